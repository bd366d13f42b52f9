#include "platform/WindowSystem.h"

#include <QGuiApplication>

bool WindowSystem::isWayland()
{
    // Qt names its Wayland plugins "wayland", "wayland-egl" and so on.
    return QGuiApplication::platformName().startsWith(u"wayland");
}
