/*
 * Answers --help and --version from argv before the program starts, and builds the usage text and
 * the version line.
 */
#include "app/CommandLineOptions.h"

#include "app/Product.h"

#include <cstring>

using namespace Qt::StringLiterals;

// Only a single argument is looked at: none, two or more, or any other single argument yields
// nothing, so the program starts and takes it as a path.
std::optional<QString> CommandLineOptions::answer(int argc, const char *const *argv)
{
    if (argc != 2)
        return std::nullopt;
    if (std::strcmp(argv[1], "--help") == 0)
        return usage();
    if (std::strcmp(argv[1], "--version") == 0)
        return version();
    return std::nullopt;
}

QString CommandLineOptions::usage()
{
    return u"Usage: sonexa [FILE.flac | FOLDER]\n"
           "       sonexa --help | --version\n"
           "\n"
           "Plays a FLAC file, or the first FLAC file of a folder, and makes the FLAC files of\n"
           "that folder the playlist. When a copy is already running, it takes the file and\n"
           "this one ends. Started without a file, Play goes on where the last run stopped.\n"
           "\n"
           "  --help     print this help and exit\n"
           "  --version  print the version and exit\n"
           "\n"
           "Everything else on the command line is one path, spaces included: a file named\n"
           "--help is given as ./--help.\n"_s;
}

QString CommandLineOptions::version()
{
    // Product's name and version are UTF-16 strings; the line ends in a newline so it prints as
    // is.
    return QString::fromUtf16(Product::kDisplayName) + u' ' +
           QString::fromUtf16(Product::kVersion) + u'\n';
}
