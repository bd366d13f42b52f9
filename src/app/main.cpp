#include "app/CommandLineOptions.h"
#include "app/Product.h"
#include "app/Startup.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Answered before anything else: no display, no window, no hand-off, no settings.
    if (const std::optional<QString> text = CommandLineOptions::answer(argc, argv)) {
        std::fputs(text->toUtf8().constData(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    QApplication application(argc, argv);
    // Wayland desktops find the entry, and so the icon, for the window by this name.
    QGuiApplication::setDesktopFileName(QString::fromUtf16(Product::kDesktopId));
    application.setQuitOnLastWindowClosed(false);
    // Qt has taken its own options; the rest is the command-line text.
    return wWinMain(application, application.arguments().mid(1).join(u' '));
}
