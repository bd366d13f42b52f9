#include "support/FlacFixture.h"
#include "support/RecordingListener.h"
#include "support/ScriptedPlayLogic.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <vlc/vlc.h>

#include <functional>

using namespace Qt::StringLiterals;

// The controller hands what its worker read to the listeners on the GUI thread, for the file
// that is current when the read ends and for no other.
class TestTrackInfoLoader : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void arrivesQueuedAfterTheFile();
    void onlyTheCurrentFileCounts_data();
    void onlyTheCurrentFileCounts();
    void keptWhileCurrent();
    void droppedWhenTheControllerIsGone();
    void readOnceTheEngineIsPastOpening_data();
    void readOnceTheEngineIsPastOpening();

private:
    // Lets every read end and its result be handed over.
    static void settle()
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
    }
    // The engine reports the file playing: its tags are read from then on.
    void started() { logic->fake()->report(EngineEvent::Playing); }

    QTemporaryDir dir;
    QString first;
    QString second;
    std::unique_ptr<ScriptedPlayLogic> logic;
    RecordingListener listener;
};

void TestTrackInfoLoader::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(dir.isValid());
    first = dir.filePath(u"1.flac"_s);
    second = dir.filePath(u"2.flac"_s);
    QVERIFY(FlacFixture::write(first, 1));
    QVERIFY(FlacFixture::tag(first, {u"--set-tag=TITLE=One"_s}));
    QVERIFY(FlacFixture::write(second, 1));
    QVERIFY(FlacFixture::tag(second, {u"--set-tag=TITLE=Two"_s}));
}

void TestTrackInfoLoader::init()
{
    logic = std::make_unique<ScriptedPlayLogic>();
    logic->addListener(&listener);
    listener.clear();
}

void TestTrackInfoLoader::cleanup()
{
    logic.reset();
    settle();
}

void TestTrackInfoLoader::arrivesQueuedAfterTheFile()
{
    QVERIFY(logic->openFile(first));
    QCOMPARE(listener.files, QStringList{first});
    started();
    QVERIFY2(listener.infos.isEmpty(), "read on the GUI thread");
    QTRY_COMPARE(listener.infos.size(), 1);
    QCOMPARE(listener.infos[0].path, first);
    QCOMPARE(listener.infos[0].title, u"One"_s);
    QCOMPARE(listener.infos[0].lengthMs, 1000);
    QCOMPARE(listener.threads, QSet<QThread *>{QThread::currentThread()});
}

void TestTrackInfoLoader::onlyTheCurrentFileCounts_data()
{
    QTest::addColumn<bool>("firstStarted");
    QTest::newRow("skipped before it played") << false;
    // The second file's read waits for the engine; the first one's is no longer wanted.
    QTest::newRow("skipped while it is read") << true;
}

void TestTrackInfoLoader::onlyTheCurrentFileCounts()
{
    QFETCH(bool, firstStarted);
    QVERIFY(logic->openFile(first));
    if (firstStarted)
        started();
    QVERIFY(logic->openFile(second));
    settle();
    QCOMPARE(listener.infos.size(), 0);
    started();
    settle();
    QCOMPARE(listener.infos.size(), 1);
    QCOMPARE(listener.infos[0].title, u"Two"_s);
}

void TestTrackInfoLoader::keptWhileCurrent()
{
    QVERIFY(logic->openFile(first));
    started();
    QTRY_COMPARE(listener.infos.size(), 1);
    // The same file again: told at once, from what was read.
    QVERIFY(logic->openFile(first));
    QCOMPARE(listener.infos.size(), 2);
    QCOMPARE(listener.infos[1], listener.infos[0]);
    // Another file, then the first again: read anew.
    QVERIFY(logic->openFile(second));
    QVERIFY(logic->openFile(first));
    started();
    QCOMPARE(listener.infos.size(), 2);
    settle();
    QCOMPARE(listener.infos.size(), 3);
    QCOMPARE(listener.infos[2].title, u"One"_s);
}

void TestTrackInfoLoader::droppedWhenTheControllerIsGone()
{
    QVERIFY(logic->openFile(first));
    started();
    logic.reset();
    settle();
    QVERIFY(listener.infos.isEmpty());
}

void TestTrackInfoLoader::readOnceTheEngineIsPastOpening_data()
{
    // What the engine does after the file was opened and started, and what is told then.
    QTest::addColumn<std::function<void(ScriptedPlayLogic &)>>("engine");
    QTest::addColumn<QStringList>("told");
    QTest::newRow("reports it playing")
        << std::function([](ScriptedPlayLogic &l) { l.fake()->report(EngineEvent::Playing); })
        << QStringList{u"file"_s, u"status"_s};
    QTest::newRow("reports it stopped")
        << std::function([](ScriptedPlayLogic &l) { l.fake()->report(EngineEvent::Stopped); })
        << QStringList{u"file"_s, u"status"_s};
    QTest::newRow("fails without a word, seen on a tick")
        << std::function([](ScriptedPlayLogic &l) {
               l.fake()->state = EngineState::Error;
               l.poll();
           })
        << QStringList{u"file"_s};
}

void TestTrackInfoLoader::readOnceTheEngineIsPastOpening()
{
    QFETCH(std::function<void(ScriptedPlayLogic &)>, engine);
    QFETCH(QStringList, told);
    QVERIFY(logic->openFile(first));
    logic->fake()->state = EngineState::Opening;
    // Nothing is read while the engine opens the file, whatever the timer does.
    logic->poll();
    settle();
    QVERIFY(listener.infos.isEmpty());
    engine(*logic);
    QTRY_COMPARE(listener.infos.size(), 1);
    QCOMPARE(listener.infos[0].title, u"One"_s);
    // Told after what the engine's report brought, as a read that ends later would be.
    QCOMPARE(listener.calls, told);
    settle();
    QCOMPARE(listener.infos.size(), 1);
}

QTEST_GUILESS_MAIN(TestTrackInfoLoader)
#include "tst_trackinfoloader.moc"
