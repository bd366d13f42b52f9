#pragma once

#include <QString>

#include <optional>

// The two options the program answers without starting: --help and --version, each alone on
// the command line. Anything else is the text of one path, so a file named "--help" is opened
// as "./--help".
class CommandLineOptions {
public:
    // The text to print and exit with, or nothing when the program is to start. Needs no
    // application object, so it can run before there is a display or a lock.
    static std::optional<QString> answer(int argc, const char *const *argv);

    static QString usage();
    static QString version();
};
