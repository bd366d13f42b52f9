#pragma once

class QString;

// The program from start to exit code. The command-line text is the whole remaining command
// line, joined with single spaces: one file path.
int runProgram(const QString &commandLine);
// Builds the main window with its views and timer, and shows it at its stored placement.
void showMainWindow();
// Saves the settings and deletes the main window.
void finishProgram();
// The command-line text as a path: a relative one is taken against the working folder.
QString commandLinePath(const QString &commandLine);
