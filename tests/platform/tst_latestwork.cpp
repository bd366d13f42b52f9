#include "platform/LatestWork.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

// Lets every worker finish and hands over what they queued: after this, nothing more arrives.
void settle()
{
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
}

// Work that says it has started, then waits at the gate, and notes whether it was still wanted.
struct GatedWork {
    QSemaphore started;
    QSemaphore gate;
    std::atomic<bool> sawStale{false};

    LatestWork<int>::Work work(int result)
    {
        return [this, result](const LatestWork<int>::Stale &stale) {
            started.release();
            gate.acquire();
            sawStale = stale();
            return result;
        };
    }
};

} // namespace

class TestLatestWork : public QObject {
    Q_OBJECT

private slots:
    void resultArrivesOnTheGuiThread();
    void onlyTheLastWorkCounts_data();
    void onlyTheLastWorkCounts();
    void nothingArrivesOnceGone_data();
    void nothingArrivesOnceGone();
};

void TestLatestWork::resultArrivesOnTheGuiThread()
{
    QList<QThread *> received;
    LatestWork<QThread *> latest([&received](QThread *const &worker) {
        QVERIFY(QThread::currentThread() == QCoreApplication::instance()->thread());
        received << worker;
    });
    latest.start([](const LatestWork<QThread *>::Stale &) { return QThread::currentThread(); });
    QTRY_COMPARE(received.size(), 1);
    QVERIFY(received.constFirst() != QThread::currentThread());
}

void TestLatestWork::onlyTheLastWorkCounts_data()
{
    QTest::addColumn<bool>("startNewer");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("newer work started") << true << QList<int>{2};
    QTest::newRow("dropped") << false << QList<int>{};
}

// Work started, or the work dropped, while earlier work still runs: the earlier result is
// dropped, and the earlier work can tell that it is no longer wanted.
void TestLatestWork::onlyTheLastWorkCounts()
{
    QFETCH(bool, startNewer);
    QFETCH(QList<int>, expected);
    QList<int> received;
    LatestWork<int> latest([&received](const int &result) { received << result; });
    GatedWork first;
    latest.start(first.work(1));
    first.started.acquire();
    if (startNewer)
        latest.start([](const LatestWork<int>::Stale &stale) { return stale() ? -2 : 2; });
    else
        latest.drop();
    first.gate.release();
    settle();
    QCOMPARE(received, expected);
    QVERIFY(first.sawStale);
}

void TestLatestWork::nothingArrivesOnceGone_data()
{
    QTest::addColumn<bool>("stillRunning");
    QTest::newRow("result already queued") << false;
    QTest::newRow("work still running") << true;
}

// The owner goes (the program ends) with work on its way: the receiver is never called, and
// running work can tell that it may stop.
void TestLatestWork::nothingArrivesOnceGone()
{
    QFETCH(bool, stillRunning);
    QList<int> received;
    auto latest = std::make_unique<LatestWork<int>>([&received](const int &r) { received << r; });
    GatedWork work;
    latest->start(work.work(1));
    work.started.acquire();
    if (!stillRunning) {
        work.gate.release();
        QThreadPool::globalInstance()->waitForDone();
    }
    latest.reset();
    if (stillRunning)
        work.gate.release();
    settle();
    QCOMPARE(received, QList<int>{});
    QCOMPARE(work.sawStale.load(), stillRunning);
}

QTEST_GUILESS_MAIN(TestLatestWork)
#include "tst_latestwork.moc"
