#include "app/DisplayPlatform.h"

bool DisplayPlatform::prefersX(const QByteArray &qpaPlatform, const QByteArray &display)
{
    return qpaPlatform.isEmpty() && !display.isEmpty();
}

std::vector<char *> DisplayPlatform::applicationArguments(int argc, char **argv)
{
    static char option[] = "-platform";
    static char platforms[] = "xcb;wayland";
    std::vector<char *> arguments(argv, argv + argc);
    if (prefersX(qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY")) && !arguments.empty())
        arguments.insert(arguments.begin() + 1, {option, platforms});
    arguments.push_back(nullptr);
    return arguments;
}
