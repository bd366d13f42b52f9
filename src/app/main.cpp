#include "app/CommandLineOptions.h"
#include "app/DisplayPlatform.h"
#include "app/Product.h"
#include "app/Startup.h"
#include "engine/VlcInstanceStart.h"
#include "engine/VlcOptions.h"
#include "engine/vlcmodule/PcmOutputModule.h"
#include "platform/LocalFileName.h"

#include <QApplication>
#include <QStringList>

#include <clocale>
#include <cstdio>

int main(int argc, char *argv[])
{
    // Answered before anything else: no display, no window, no hand-off, no settings.
    if (const std::optional<QString> text = CommandLineOptions::answer(argc, argv)) {
        std::fputs(text->toUtf8().constData(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // Qt sets the user's locale as it starts; set first, it stays the same while libvlc reads
    // its configuration beside Qt.
    std::setlocale(LC_ALL, "");
    // Before any thread: it changes the environment.
    PcmOutputModule::makeFindable();
    // libvlc loads its plugins while Qt loads its own and connects to the display; the engine
    // takes the instance when the first file opens. An exit before then waits for it.
    VlcInstanceStart engineStart(VlcOptions::instanceFactory());
    std::vector<char *> arguments = DisplayPlatform::applicationArguments(argc, argv);
    int count = int(arguments.size()) - 1;
    QApplication application(count, arguments.data());
    // Wayland desktops find the entry, and so the icon, for the window by this name.
    QGuiApplication::setDesktopFileName(QString::fromUtf16(Product::kDesktopId));
    application.setQuitOnLastWindowClosed(false);
    // Qt has taken its own options out of the arguments; the rest is the command-line text, read
    // as file names are: QApplication::arguments() would replace what is not UTF-8.
    QStringList rest;
    for (int i = 1; i < count; ++i)
        rest.append(LocalFileName::decode(arguments[size_t(i)]));
    return runProgram(rest.join(u' '));
}
