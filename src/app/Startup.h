#pragma once

class QString;

// The program from start to exit code. The command-line text is the whole remaining command
// line, joined with single spaces: one file path.
int wWinMain(const QString &commandLine);
void InitInstance();
void ExitInstance();
// The command-line text as a path: a relative one is taken against the working folder.
QString commandLinePath(const QString &commandLine);
