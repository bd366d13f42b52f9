// Many copies handing their files to the running program at once, as when a file manager opens
// a selection of files with it: one thread per copy, each running the real hand-off of a new
// copy, all released together.
//
// Usage: handoff_flood COUNT PATH [LAST]
//   PATH may hold "%1", replaced by the request's number (1 to COUNT). Once all COUNT requests
//   have returned, LAST (when given) is handed over alone, so it is the last request the
//   running copy receives. Prints "handed N of M in T ms" and ends with 0 when every request
//   was handed over.

#include "app/HandOffChannel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    bool counted = false;
    const int count = arguments.size() >= 3 ? arguments.at(1).toInt(&counted) : 0;
    if (!counted || count <= 0 || arguments.size() > 4) {
        QTextStream(stderr) << "usage: handoff_flood COUNT PATH [LAST]\n";
        return 2;
    }
    const QString pattern = arguments.at(2);
    const QString last = arguments.value(3);

    std::atomic<int> handed = 0;
    std::latch start(count + 1);
    QElapsedTimer clock;
    {
        std::vector<std::jthread> copies;
        copies.reserve(count);
        for (int i = 1; i <= count; ++i) {
            const QString path = pattern.contains(u"%1"_s) ? pattern.arg(i) : pattern;
            copies.emplace_back([&start, &handed, path] {
                start.arrive_and_wait();
                if (HandOffChannel::handOffToRunningInstance(path))
                    ++handed;
            });
        }
        clock.start();
        start.arrive_and_wait();
    }
    int total = count;
    if (!last.isEmpty()) {
        ++total;
        if (HandOffChannel::handOffToRunningInstance(last))
            ++handed;
    }
    QTextStream(stdout) << "handed " << handed << " of " << total << " in " << clock.elapsed()
                        << " ms\n";
    return handed == total ? 0 : 1;
}
