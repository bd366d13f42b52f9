#pragma once

#include <vector>

// On a Wayland desktop with Qt's Wayland plugin installed, Qt would run the program natively.
// There the window manager's placement is not told to the program, and libvlc 3 draws video
// only into X windows, so the program runs on X through XWayland wherever an X display is
// named. A platform the user sets, by QT_QPA_PLATFORM or by Qt's -platform option, wins.
namespace DisplayPlatform {

// The arguments to make the application object with: argv, with "-platform xcb;wayland" put
// first where X is preferred (Wayland follows, should the X display not answer), so that a
// -platform of the user's, read later, wins.
// Given as an option rather than set in the environment, it reaches no program started from
// here, and no thread reads the environment while it changes. Ends with a null pointer, as
// argv does; the strings are argv's own or static.
std::vector<char *> applicationArguments(int argc, char **argv);

} // namespace DisplayPlatform
