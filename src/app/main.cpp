#include "app/Product.h"
#include "app/Startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // Wayland desktops find the entry, and so the icon, for the window by this name.
    QGuiApplication::setDesktopFileName(QString::fromUtf16(Product::kDesktopId));
    application.setQuitOnLastWindowClosed(false);
    // Qt has taken its own options; the rest is the command-line text.
    return wWinMain(application, application.arguments().mid(1).join(u' '));
}
