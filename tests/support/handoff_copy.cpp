// Another copy of the program as the hand-off channel sees it, in a process of its own: it
// registers its channel and prints "published" or "not published", then "opened PATH" for each
// path handed to it, and ends once its standard input closes.

#include "app/HandOffChannel.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QByteArray &line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    HandOffChannel channel;
    QObject::connect(&channel, &HandOffChannel::openRequested,
                     [](const QString &path) { say("opened " + path.toUtf8()); });
    say(channel.registerMainWindow() ? "published" : "not published");
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&application] {
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            application.quit();
    });
    return application.exec();
}
