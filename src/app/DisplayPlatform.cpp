#include "app/DisplayPlatform.h"

#include <QtGlobal>

std::vector<char *> DisplayPlatform::applicationArguments(int argc, char **argv)
{
    static char option[] = "-platform";
    static char platforms[] = "xcb;wayland";
    std::vector<char *> arguments(argv, argv + argc);
    // X where an X display is named and the user chose no platform; otherwise Qt's own choice.
    const bool preferX =
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY");
    if (preferX && !arguments.empty())
        arguments.insert(arguments.begin() + 1, {option, platforms});
    arguments.push_back(nullptr);
    return arguments;
}
