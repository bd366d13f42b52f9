#pragma once

// What the window system the program runs on lets it do, as Qt's platform tells.
namespace WindowSystem {

// Whether the program runs natively on Wayland. There only the compositor knows where a window
// is, so positions are neither learnt nor set; and a native child window is a surface of its
// own, which libvlc 3 cannot draw video into.
bool isWayland();

} // namespace WindowSystem
