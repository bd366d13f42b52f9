#include "platform/InputClock.h"
#include "playback/PlayLogic.h"
#include "playback/PlayWndView.h"
#include "support/EmptyAlbum.h"
#include "support/FakeMediaPlayer.h"
#include "support/ListedFolder.h"
#include "support/RecordingListener.h"
#include "support/RecordingPane.h"
#include "support/ScriptedPlayLogic.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <optional>
#include <thread>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(PlaybackState)

class TestPlayLogic : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void engineTypeForPath_data();
    void engineTypeForPath();
    void seekStep_data();
    void seekStep();
    void setVolumeClampsAndUnmutes_data();
    void setVolumeClampsAndUnmutes();
    void applyVolume_data();
    void applyVolume();
    void muteWithoutVolumeSwitch();
    void muteWhileStoppedReachesEngineOnPlay();
    void skip_data();
    void skip();
    void skipRightAfterStartIsIgnored();
    void noCurrentEntryMeansNoSkip();
    void skipWaitsForTheFolderListing();
    void unlistableFolderKeepsTheFile_data();
    void unlistableFolderKeepsTheFile();
    void endOfFile_data();
    void endOfFile();
    void playRules();
    void failedOpens();
    void hungEngineWaitsAreBounded_data();
    void hungEngineWaitsAreBounded();
    void slowStopIsWaitedFor();
    void eventsReachGuiThreadInOrder();
    void eventsAfterTeardownAreDropped();
    void eventsAfterTheCloseAreDropped();
    void statusAnnouncements_data();
    void statusAnnouncements();
    void progressAnnouncements_data();
    void progressAnnouncements();
    void seekToAsksEngineThenShowsTarget();
    void currentFileAnnouncedOnOpenAndSkip();
    void lateListenerIsBriefed_data();
    void lateListenerIsBriefed();
    void paneMadeAfterTheFileGetsItsVideo();
    void videoWithoutAWindow_data();
    void videoWithoutAWindow();

private:
    QString track(int index) const { return album->track(index); }
    void load(const QString &path);

    std::unique_ptr<EmptyAlbum> album;
    std::unique_ptr<ScriptedPlayLogic> logic;
    RecordingListener listener;
    RecordingPane pane;
};

void TestPlayLogic::init()
{
    // Some cases expect the program's traces, which are off by default.
    QLoggingCategory::setFilterRules(QStringLiteral("sonexa.debug=true"));
    listener.clear();
    pane = RecordingPane();
    logic = std::make_unique<ScriptedPlayLogic>();
    logic->addListener(&listener);
    logic->attachPane(&pane);
}

void TestPlayLogic::cleanup()
{
    logic.reset();
    album.reset();
}

// What opening a file from the window does: open, play, then list the folder.
void TestPlayLogic::load(const QString &path)
{
    QVERIFY(logic->openFile(path));
    logic->play();
    listFolderNow(*logic, path);
    logic->fake()->time = 1000;
}

void TestPlayLogic::engineTypeForPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("type");
    QTest::newRow("flac") << u"/m/a.flac"_s << 1;
    QTest::newRow("Flac") << u"/m/a.Flac"_s << 1;
    QTest::newRow("SWF") << u"/m/a.SWF"_s << 2;
    QTest::newRow("fla") << u"/m/a.fla"_s << 2;
    QTest::newRow("swf then flac") << u"/m/a.swf.flac"_s << 1;
    QTest::newRow("no dot") << u"/m/a"_s << 1;
    QTest::newRow("trailing dot") << u"/m/a."_s << 1;
    QTest::newRow("dot in folder") << u"/m/x.swf/track"_s << 1;
}

void TestPlayLogic::engineTypeForPath()
{
    QFETCH(QString, path);
    QFETCH(int, type);
    QCOMPARE(::engineTypeForPath(path), type);
}

void TestPlayLogic::seekStep_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<int>("direction");
    QTest::addColumn<bool>("made");
    QTest::addColumn<qint64>("target");
    // The media is 60 s long.
    QTest::newRow("forward") << 3 << 10000LL << 1 << true << 15000LL;
    QTest::newRow("forward 3 s before the end") << 3 << 57000LL << 1 << true << 60000LL;
    QTest::newRow("forward 5 s before the end") << 3 << 55000LL << 1 << true << 60000LL;
    QTest::newRow("forward 5.001 s before the end") << 3 << 54999LL << 1 << true << 59999LL;
    QTest::newRow("forward while paused") << 4 << 10000LL << 1 << true << 15000LL;
    QTest::newRow("back") << 3 << 12000LL << -1 << true << 7000LL;
    QTest::newRow("back from 5.001 s") << 3 << 5001LL << -1 << true << 1LL;
    QTest::newRow("back from 5 s") << 3 << 5000LL << -1 << true << 0LL;
    QTest::newRow("back from 4 s") << 4 << 4000LL << -1 << true << 0LL;
    QTest::newRow("at time 0") << 3 << 0LL << 1 << false << -1LL;
    QTest::newRow("stopped") << 5 << 10000LL << 1 << false << -1LL;
    QTest::newRow("ended") << 6 << 10000LL << -1 << false << -1LL;
}

void TestPlayLogic::seekStep()
{
    QFETCH(int, state);
    QFETCH(qint64, time);
    QFETCH(int, direction);
    QFETCH(bool, made);
    QFETCH(qint64, target);
    QVERIFY(!logic->seekStep(direction)); // no engine yet
    QVERIFY(logic->createMediaPlayer(EngineType::Vlc));
    logic->fake()->state = EngineState(state);
    logic->fake()->time = time;
    logic->fake()->length = 60000;
    QCOMPARE(logic->seekStep(direction), made);
    QCOMPARE(logic->fake()->seeks, made ? QList<qint64>{target} : QList<qint64>{});
    // A seek shows its target at once: libvlc reports no new time while paused.
    using Shown = QList<std::pair<qint64, qint64>>;
    QCOMPARE(listener.progress, (made ? Shown{{target, 60000}} : Shown{}));
}

void TestPlayLogic::setVolumeClampsAndUnmutes_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("stored");
    QTest::newRow("above") << 150 << 100;
    QTest::newRow("below") << -5 << 0;
    QTest::newRow("inside") << 55 << 55;
    QTest::newRow("edge") << 100 << 100;
}

void TestPlayLogic::setVolumeClampsAndUnmutes()
{
    QFETCH(int, percent);
    QFETCH(int, stored);
    QVERIFY(logic->createMediaPlayer(EngineType::Vlc));
    logic->fake()->state = EngineState::Paused;
    logic->toggleMute();
    QVERIFY(logic->fake()->engineMute);
    listener.clear();
    logic->setVolume(percent);
    QCOMPARE(logic->volume(), stored);
    QVERIFY(!logic->isMuted());
    QVERIFY(!logic->fake()->engineMute);
    QCOMPARE(logic->fake()->engineVolume, stored);
    QCOMPARE(listener.calls, QStringList{u"volume"_s});
    QCOMPARE(listener.volumes, (QList<std::pair<int, bool>>{{stored, false}}));
}

void TestPlayLogic::applyVolume_data()
{
    QTest::addColumn<bool>("muted");
    QTest::addColumn<bool>("engineMute");
    QTest::addColumn<int>("engineVolume");
    QTest::addColumn<int>("muteFlips");
    QTest::addColumn<int>("volumeWrites");
    // The user's volume is 70.
    QTest::newRow("in step") << false << false << 70 << 0 << 0;
    QTest::newRow("volume differs") << false << false << 100 << 0 << 1;
    QTest::newRow("engine muted") << false << true << 70 << 1 << 0;
    QTest::newRow("user muted") << true << false << 100 << 1 << 0;
    QTest::newRow("both muted") << true << true << 100 << 0 << 0;
}

void TestPlayLogic::applyVolume()
{
    QFETCH(bool, muted);
    QFETCH(bool, engineMute);
    QFETCH(int, engineVolume);
    QFETCH(int, muteFlips);
    QFETCH(int, volumeWrites);
    UserVolume user;
    user.set(70);
    if (muted)
        user.toggleMute();
    FakeMediaPlayer engine;
    engine.engineMute = engineMute;
    engine.engineVolume = engineVolume;
    user.applyTo(engine);
    QCOMPARE(engine.muteFlips, muteFlips);
    QCOMPARE(engine.volumeWrites, volumeWrites);
    QCOMPARE(engine.engineMute, muted);
    // While muted the engine keeps its level, so unmuting brings it back.
    QCOMPARE(engine.engineVolume, muted ? engineVolume : 70);
}

void TestPlayLogic::muteWithoutVolumeSwitch()
{
    logic->fakeType = 7; // an engine without a mute switch is silenced through its volume
    QVERIFY(logic->createMediaPlayer(EngineType::Vlc));
    logic->fake()->state = EngineState::Playing;
    logic->setVolume(40);
    logic->toggleMute();
    QCOMPARE(logic->fake()->engineVolume, 0);
    QCOMPARE(logic->fake()->muteFlips, 0);
    logic->toggleMute();
    QCOMPARE(logic->fake()->engineVolume, 40);
}

void TestPlayLogic::muteWhileStoppedReachesEngineOnPlay()
{
    album = std::make_unique<EmptyAlbum>(1);
    QVERIFY(logic->openFile(track(0)));
    listener.clear();
    logic->toggleMute();
    QVERIFY(logic->isMuted());
    QCOMPARE(logic->fake()->muteFlips, 0);
    QCOMPARE(listener.calls, QStringList{u"volume"_s});
    QCOMPARE(listener.volumes, (QList<std::pair<int, bool>>{{100, true}}));
    logic->play();
    QVERIFY(logic->fake()->engineMute);
}

void TestPlayLogic::skip_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<int>>("unopenable");
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("played"); // file that plays afterwards, -1 for none
    QTest::addColumn<int>("remaining");

    QTest::newRow("next") << 3 << 1 << QList<int>{} << 1 << 2 << 3;
    QTest::newRow("previous") << 3 << 1 << QList<int>{} << -1 << 0 << 3;
    QTest::newRow("next on the last wraps") << 3 << 2 << QList<int>{} << 1 << 0 << 3;
    QTest::newRow("previous on the first wraps") << 3 << 0 << QList<int>{} << -1 << 2 << 3;
    QTest::newRow("next passes a broken file") << 4 << 0 << QList<int>{1} << 1 << 2 << 3;
    QTest::newRow("previous passes a broken file") << 4 << 2 << QList<int>{1} << -1 << 0 << 3;
    QTest::newRow("previous passes broken files and wraps")
        << 4 << 1 << QList<int>{0, 3} << -1 << 2 << 2;
    QTest::newRow("all others broken: the current one again")
        << 3 << 0 << QList<int>{1, 2} << 1 << 0 << 1;
    QTest::newRow("everything broken") << 3 << 0 << QList<int>{0, 1, 2} << 1 << -1 << 0;
}

void TestPlayLogic::skip()
{
    QFETCH(int, files);
    QFETCH(int, current);
    QFETCH(QList<int>, unopenable);
    QFETCH(int, direction);
    QFETCH(int, played);
    QFETCH(int, remaining);
    album = std::make_unique<EmptyAlbum>(files);
    load(track(current));
    for (const int i : unopenable)
        logic->fake()->unopenable << track(i);

    logic->skip(direction);
    QCOMPARE(logic->playList().count(), remaining);
    if (played < 0) {
        QCOMPARE(logic->playList().currentIndex(), -1);
        QCOMPARE(logic->fake()->state, EngineState::Stopped);
        QCOMPARE(logic->currentPath(), track(current));
    } else {
        QCOMPARE(logic->playList().pathAt(logic->playList().currentIndex()), track(played));
        QCOMPARE(logic->currentPath(), track(played));
        QCOMPARE(logic->currentName(), u"%1.flac"_s.arg(played));
        QCOMPARE(logic->fake()->state, EngineState::Playing);
    }
    QCOMPARE(logic->enginesMade, 1); // the engine is kept from file to file
}

void TestPlayLogic::skipRightAfterStartIsIgnored()
{
    album = std::make_unique<EmptyAlbum>(3);
    load(track(0));
    logic->fake()->time = 0;
    logic->skip(1);
    QCOMPARE(logic->currentPath(), track(0));
    QCOMPARE(logic->fake()->stops, 0);
    logic->fake()->time = 1;
    logic->skip(1);
    QCOMPARE(logic->currentPath(), track(1));
}

void TestPlayLogic::noCurrentEntryMeansNoSkip()
{
    album = std::make_unique<EmptyAlbum>(3);
    // Spelled otherwise than the folder listing, the opened file is no entry of the list.
    load(album->path() + u"/1.FLAC"_s);
    QCOMPARE(logic->playList().count(), 3);
    QVERIFY(!logic->canSkip());
    logic->skip(1);
    logic->skip(-1);
    QCOMPARE(logic->fake()->stops, 0);
    logic->fake()->state = EngineState::Ended;
    logic->poll();
    QCOMPARE(logic->fake()->stops, 1);
    QCOMPARE(logic->fake()->opened.size(), 1);
}

// The folder is listed off the GUI thread: until it arrives the opened file is the playlist
// alone and Next and Previous do nothing; once it arrives the controls are told they can skip.
void TestPlayLogic::skipWaitsForTheFolderListing()
{
    album = std::make_unique<EmptyAlbum>(3);
    QVERIFY(logic->openFile(track(1)));
    logic->play();
    logic->fake()->time = 1000;
    logic->listFolder(track(1));
    QCOMPARE(logic->playList().count(), 1);
    QCOMPARE(logic->playList().pathAt(logic->playList().currentIndex()), track(1));
    QVERIFY(!logic->status().canSkip);
    logic->skip(+1);
    logic->skip(-1);
    QCOMPARE(logic->currentPath(), track(1));
    QCOMPARE(logic->fake()->opened.size(), 1);

    listener.clear();
    QTRY_COMPARE(logic->playList().count(), 3);
    QCOMPARE(logic->playList().currentIndex(), 1);
    QVERIFY(!listener.statuses.isEmpty());
    QVERIFY(listener.statuses.constLast().canSkip);
    QCOMPARE(listener.statuses.constLast().state, PlaybackState::Playing);
    logic->skip(+1);
    QCOMPARE(logic->currentPath(), track(2));
}

void TestPlayLogic::unlistableFolderKeepsTheFile_data()
{
    QTest::addColumn<bool>("replacedByFile");
    QTest::newRow("folder removed") << false;
    QTest::newRow("folder replaced by a file") << true;
}

// The folder of the playing file goes before it is listed: the file stays the playlist, as
// something Play can start again.
void TestPlayLogic::unlistableFolderKeepsTheFile()
{
    QFETCH(bool, replacedByFile);
    QTemporaryDir root;
    const QString folder = root.filePath(u"album"_s);
    const QString path = folder + u"/a.flac"_s;
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile(path).open(QIODevice::WriteOnly));
    QVERIFY(logic->openFile(path));
    logic->play();
    QVERIFY(QDir(folder).removeRecursively());
    if (replacedByFile)
        QVERIFY(QFile(folder).open(QIODevice::WriteOnly));

    logic->listFolder(path);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(logic->playList().count(), 1);
    QCOMPARE(logic->playList().pathAt(logic->playList().currentIndex()), path);
    QVERIFY(logic->status().canPlay);
}

void TestPlayLogic::endOfFile_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<int>>("unopenable");
    QTest::addColumn<int>("played");

    QTest::newRow("advances") << 3 << 0 << QList<int>{} << 1;
    QTest::newRow("last file stops") << 3 << 2 << QList<int>{} << -1;
    QTest::newRow("single file stops") << 1 << 0 << QList<int>{} << -1;
    QTest::newRow("broken last file wraps to the first") << 3 << 1 << QList<int>{2} << 0;
}

void TestPlayLogic::endOfFile()
{
    QFETCH(int, files);
    QFETCH(int, current);
    QFETCH(QList<int>, unopenable);
    QFETCH(int, played);
    album = std::make_unique<EmptyAlbum>(files);
    load(track(current));
    for (const int i : unopenable)
        logic->fake()->unopenable << track(i);

    logic->fake()->state = EngineState::Ended;
    QTest::ignoreMessage(QtDebugMsg, "PlayLogic: poll: Ended");
    logic->poll();
    QVERIFY(logic->fake()->stops >= 1);
    if (played < 0) {
        QCOMPARE(logic->fake()->state, EngineState::Stopped);
        QCOMPARE(logic->currentPath(), track(current));
        logic->poll(); // stays stopped
        QCOMPARE(logic->fake()->opened.size(), 1);
    } else {
        QCOMPARE(logic->fake()->state, EngineState::Playing);
        QCOMPARE(logic->currentPath(), track(played));
    }
}

void TestPlayLogic::playRules()
{
    logic->play(); // nothing loaded: only a stop is announced
    QVERIFY(!logic->engine());
    QCOMPARE(listener.calls, (QStringList{u"stopped"_s, u"progress"_s}));
    QCOMPARE(listener.progress, (QList<std::pair<qint64, qint64>>{{0, 0}}));

    album = std::make_unique<EmptyAlbum>(1);
    QVERIFY(logic->openFile(track(0)));
    logic->play();
    QCOMPARE(logic->fake()->state, EngineState::Playing);
    QCOMPARE(pane.shown, QList<bool>{true});
    logic->play(); // already playing: nothing
    QCOMPARE(pane.shown.size(), 1);
    logic->pause();
    QCOMPARE(logic->fake()->state, EngineState::Paused);
    logic->pause(); // not playing: nothing
    QCOMPARE(logic->fake()->state, EngineState::Paused);
    logic->play(); // resumes
    QCOMPARE(logic->fake()->state, EngineState::Playing);
    // Sound that waits for the sound server is paused as well: it would start by itself once
    // the server answers.
    logic->fake()->state = EngineState::Waiting;
    logic->pause();
    QCOMPARE(logic->fake()->state, EngineState::Paused);

    // With the engine gone, play opens the current file again: an open without a pane looks
    // for an engine of the file's type, and the one held goes.
    logic->attachPane(nullptr);
    QVERIFY(!logic->openFile(album->filePath(u"clip.swf"_s)));
    QVERIFY(!logic->engine());
    logic->attachPane(&pane);
    logic->play();
    QCOMPARE(logic->fake()->opened, QStringList{track(0)});
    QCOMPARE(logic->fake()->state, EngineState::Playing);
}

void TestPlayLogic::failedOpens()
{
    album = std::make_unique<EmptyAlbum>(2);
    const QString swf = album->filePath(u"clip.SWF"_s);
    QVERIFY(logic->openFile(track(0)));
    logic->fake()->unopenable << track(1);
    QVERIFY(!logic->openFile(track(1)));
    QCOMPARE(logic->currentPath(), track(0)); // a failed open keeps the current file
    QVERIFY(!logic->openFile(swf));           // the pane prepares no window for that type
    QVERIFY(logic->engine());

    // Without a pane the open goes on to look for an engine of that type; there is none,
    // and the engine of the other type is gone.
    logic->attachPane(nullptr);
    QVERIFY(!logic->openFile(swf));
    QVERIFY(!logic->engine());
    QCOMPARE(logic->currentPath(), track(0));

    logic->createSucceeds = false;
    QVERIFY(!logic->openFile(track(0)));
    QVERIFY(!logic->engine());
    logic->createSucceeds = true;
    QVERIFY(logic->openFile(track(0)));
    QCOMPARE(logic->enginesMade, 3);

    logic->attachPane(&pane);
    pane.accepts = false;
    QVERIFY(!logic->openFile(track(0)));
}

void TestPlayLogic::hungEngineWaitsAreBounded_data()
{
    QTest::addColumn<quint32>("start");
    QTest::newRow("from zero") << 0u;
    QTest::newRow("across the wrap") << quint32(0xFFFFFFFFu - 2000);
}

// The waits run on the clock seam: each sleep moves the test's clock on, so the limit is
// reached at once. Each wait must give up at the first look at or past 5000 ms, not before.
void TestPlayLogic::hungEngineWaitsAreBounded()
{
    QFETCH(quint32, start);
    album = std::make_unique<EmptyAlbum>(1);
    load(track(0));
    logic->fake()->hung = true;
    quint32 now = start;
    QList<quint32> looks; // the elapsed time at each reading of the clock
    InputClock::setSource(
        [&] {
            looks.append(now - start);
            return now;
        },
        {}, [&](quint32 ms) { now += ms; });
    auto cleanup = qScopeGuard([] { InputClock::setSource({}, {}); });
    // The first look at or past the limit gives up: not an earlier one, nor a later one.
    auto gaveUpAtTheLimit = [&] {
        return looks.size() >= 2 && looks.last() >= 5000 && looks.at(looks.size() - 2) < 5000;
    };
    auto lastLooks = [&] {
        QStringList shown;
        for (quint32 look : looks.mid(qMax(0, int(looks.size()) - 3)))
            shown << QString::number(look);
        return shown.join(u", "_s);
    };

    QTest::ignoreMessage(QtWarningMsg,
                         "PlayLogic: the engine still plays 5000 ms after pause; giving up");
    logic->pause();
    QVERIFY2(gaveUpAtTheLimit(), qPrintable(lastLooks()));

    looks.clear();
    start = now;
    QTest::ignoreMessage(QtWarningMsg,
                         "PlayLogic: the engine still plays 5000 ms after stop; giving up");
    logic->stop();
    QVERIFY2(gaveUpAtTheLimit(), qPrintable(lastLooks()));
    QCOMPARE(listener.calls.mid(listener.calls.size() - 2),
             (QStringList{u"stopped"_s, u"progress"_s}));
}

// An engine that stops late, but within the limit, is waited for without a warning.
void TestPlayLogic::slowStopIsWaitedFor()
{
    album = std::make_unique<EmptyAlbum>(1);
    load(track(0));
    logic->fake()->hung = true;
    quint32 now = 0;
    InputClock::setSource([&] { return now; }, {},
                          [&](quint32 ms) {
                              now += ms;
                              logic->fake()->hung = now < 4900;
                          });
    auto cleanup = qScopeGuard([] { InputClock::setSource({}, {}); });
    QTest::failOnWarning(QRegularExpression(u"giving up"_s));
    logic->stop();
    QVERIFY(!logic->isPlaying());
    QCOMPARE(now, 4900u);
    QCOMPARE(listener.calls.mid(listener.calls.size() - 2),
             (QStringList{u"stopped"_s, u"progress"_s}));
}

void TestPlayLogic::eventsReachGuiThreadInOrder()
{
    album = std::make_unique<EmptyAlbum>(1);
    QVERIFY(logic->openFile(track(0)));
    listener.clear();
    constexpr int kTimeEvents = 200;
    FakeMediaPlayer *engine = logic->fake();
    std::thread engineThread([engine] {
        engine->reportLater(EngineEvent::Playing);
        for (int i = 0; i < kTimeEvents; ++i)
            engine->reportLater(EngineEvent::TimeChanged);
        engine->reportLater(EngineEvent::Paused);
        engine->reportLater(EngineEvent::Ended);
        engine->reportLater(EngineEvent::Stopped);
    });
    engineThread.join();
    QVERIFY(listener.calls.isEmpty()); // nothing ran on the engine's thread

    QTest::ignoreMessage(QtDebugMsg, "PlayLogic: engine event Playing");
    QTest::ignoreMessage(QtDebugMsg, "PlayLogic: engine event Paused");
    QTest::ignoreMessage(QtDebugMsg, "PlayLogic: engine event Ended");
    QTest::ignoreMessage(QtDebugMsg, "PlayLogic: engine event Stopped");
    QTRY_COMPARE(listener.calls.size(), kTimeEvents + 3);
    QStringList expected{u"status"_s};
    for (int i = 0; i < kTimeEvents; ++i)
        expected << u"progress"_s;
    expected << u"status"_s << u"status"_s;
    QCOMPARE(listener.calls, expected);
    QCOMPARE(listener.threads, QSet<QThread *>{QThread::currentThread()});
    QCOMPARE(pane.shown, QList<bool>{true}); // shown once, never hidden by an event
}

void TestPlayLogic::eventsAfterTeardownAreDropped()
{
    album = std::make_unique<EmptyAlbum>(1);
    QVERIFY(logic->openFile(track(0)));
    listener.clear();
    FakeMediaPlayer *engine = logic->fake();
    std::thread engineThread([engine] {
        for (int i = 0; i < 100; ++i)
            engine->reportLater(EngineEvent::TimeChanged);
    });
    engineThread.join();
    // The exit sequence deletes the controller, and its engine, before the queue runs.
    logic.reset();
    QCoreApplication::processEvents();
    QVERIFY(listener.calls.isEmpty());
}

// The close stops playback; what the engine reports after it reaches nothing that is being
// torn down.
void TestPlayLogic::eventsAfterTheCloseAreDropped()
{
    album = std::make_unique<EmptyAlbum>(1);
    load(track(0));
    logic->close();
    QCOMPARE(logic->fake()->state, EngineState::Stopped);
    listener.clear();
    logic->fake()->state = EngineState::Playing;
    QTest::ignoreMessage(QtDebugMsg, "Closing: engine event Playing dropped");
    logic->fake()->report(EngineEvent::Playing);
    QVERIFY(listener.calls.isEmpty());
}

void TestPlayLogic::statusAnnouncements_data()
{
    QTest::addColumn<int>("event");
    QTest::addColumn<int>("engineState");
    QTest::addColumn<int>("files");
    QTest::addColumn<PlaybackState>("state");
    QTest::addColumn<bool>("canPlay");
    QTest::addColumn<bool>("canSkip");
    // The state is read when the event is handled, not taken from the event.
    QTest::newRow("playing, three files")
        << int(EngineEvent::Playing) << 3 << 3 << PlaybackState::Playing << true << true;
    QTest::newRow("paused, one file")
        << int(EngineEvent::Paused) << 4 << 1 << PlaybackState::Paused << true << false;
    QTest::newRow("stopped") << int(EngineEvent::Stopped) << 5 << 2 << PlaybackState::Idle << true
                             << true;
    QTest::newRow("ended") << int(EngineEvent::Stopped) << 6 << 2 << PlaybackState::Idle << true
                           << true;
    QTest::newRow("playing again by the time a stop is handled")
        << int(EngineEvent::Stopped) << 3 << 2 << PlaybackState::Playing << true << true;
    QTest::newRow("waiting for the sound server")
        << int(EngineEvent::Waiting) << int(EngineState::Waiting) << 2 << PlaybackState::Paused
        << true << true;
}

void TestPlayLogic::statusAnnouncements()
{
    QFETCH(int, event);
    QFETCH(int, engineState);
    QFETCH(int, files);
    QFETCH(PlaybackState, state);
    QFETCH(bool, canPlay);
    QFETCH(bool, canSkip);
    QCOMPARE(logic->status(), PlaybackStatus{}); // no engine, no playlist
    album = std::make_unique<EmptyAlbum>(files);
    load(track(0));
    logic->fake()->state = EngineState(engineState);
    listener.clear();
    logic->fake()->report(EngineEvent(event));
    QCOMPARE(listener.calls, QStringList{u"status"_s});
    QCOMPARE(listener.statuses, QList<PlaybackStatus>{(PlaybackStatus{state, canPlay, canSkip})});
}

void TestPlayLogic::progressAnnouncements_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("state");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("shownTime");
    QTest::addColumn<qint64>("shownLength");
    // Shown before each step: 10 s of 60 s.
    QTest::newRow("playing") << u"time"_s << 3 << 15000LL << 60000LL << 15000LL << 60000LL;
    QTest::newRow("paused") << u"time"_s << 4 << 20000LL << 60000LL << 20000LL << 60000LL;
    QTest::newRow("waiting for the sound server")
        << u"time"_s << int(EngineState::Waiting) << 20000LL << 60000LL << 20000LL << 60000LL;
    QTest::newRow("beyond the end") << u"time"_s << 3 << 70000LL << 60000LL << 60000LL << 60000LL;
    QTest::newRow("before the start") << u"time"_s << 3 << -1LL << 60000LL << 0LL << 60000LL;
    QTest::newRow("length not known yet") << u"time"_s << 3 << 500LL << -1LL << 0LL << 0LL;
    QTest::newRow("opening keeps the last") << u"time"_s << 1 << 0LL << 0LL << 10000LL << 60000LL;
    QTest::newRow("ended keeps the last") << u"time"_s << 6 << 0LL << 0LL << 10000LL << 60000LL;
    QTest::newRow("stopped event forgets the position")
        << u"stopped event"_s << 5 << 0LL << 0LL << 0LL << 60000LL;
    QTest::newRow("stop forgets both") << u"stop"_s << 3 << 30000LL << 60000LL << 0LL << 0LL;
}

void TestPlayLogic::progressAnnouncements()
{
    QFETCH(QString, step);
    QFETCH(int, state);
    QFETCH(qint64, time);
    QFETCH(qint64, length);
    QFETCH(qint64, shownTime);
    QFETCH(qint64, shownLength);
    QVERIFY(logic->createMediaPlayer(EngineType::Vlc));
    FakeMediaPlayer &engine = *logic->fake();
    engine.state = EngineState::Playing;
    engine.time = 10000;
    engine.length = 60000;
    logic->fake()->report(EngineEvent::TimeChanged);

    engine.state = EngineState(state);
    engine.time = time;
    engine.length = length;
    if (step == u"stop")
        logic->stop();
    else if (step == u"stopped event")
        logic->fake()->report(EngineEvent::Stopped);
    logic->fake()->report(EngineEvent::TimeChanged);
    QCOMPARE(listener.progress.last(), std::pair(shownTime, shownLength));
}

void TestPlayLogic::seekToAsksEngineThenShowsTarget()
{
    logic->seekTo(5000); // no engine: the progress is still shown
    QCOMPARE(listener.calls, QStringList{u"progress"_s});
    QCOMPARE(listener.progress.last(), std::pair(0LL, 0LL));

    QVERIFY(logic->createMediaPlayer(EngineType::Vlc));
    logic->fake()->state = EngineState::Paused;
    logic->fake()->time = 12000;
    logic->fake()->length = 60000;
    logic->seekTo(30000);
    QCOMPARE(logic->fake()->seeks, QList<qint64>{30000});
    QCOMPARE(listener.progress.last(), std::pair(30000LL, 60000LL));
    // Stopped, the engine takes no seek and the progress stays.
    logic->fake()->state = EngineState::Stopped;
    logic->seekTo(45000);
    QCOMPARE(listener.progress.last(), std::pair(30000LL, 60000LL));
}

void TestPlayLogic::currentFileAnnouncedOnOpenAndSkip()
{
    album = std::make_unique<EmptyAlbum>(3);
    load(track(0));
    logic->fake()->unopenable << track(1);
    QVERIFY(!logic->openFile(track(1)));
    logic->skip(+1); // passes the broken file
    QCOMPARE(listener.files, (QStringList{track(0), track(2)}));
}

void TestPlayLogic::lateListenerIsBriefed_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("tagsRead");
    QTest::addColumn<QStringList>("told");
    QTest::addColumn<PlaybackState>("state");

    const QStringList briefing{u"file"_s, u"status"_s, u"volume"_s};
    QTest::newRow("nothing opened")
        << u"nothing"_s << false << QStringList() << PlaybackState::Idle;
    QTest::newRow("playing, tags not read yet")
        << u"play"_s << false << briefing << PlaybackState::Playing;
    QTest::newRow("playing, tags read") << u"play"_s << true << briefing << PlaybackState::Playing;
    QTest::newRow("paused") << u"pause"_s << true << briefing << PlaybackState::Paused;
    // A stopped file stays the current one: Play starts it again.
    QTest::newRow("stopped") << u"stop"_s << false << briefing << PlaybackState::Idle;
}

// The file of the command line starts before the window's views and the media controls
// exist: what joins later must show that file as if it had been told all along.
void TestPlayLogic::lateListenerIsBriefed()
{
    QFETCH(QString, before);
    QFETCH(bool, tagsRead);
    QFETCH(QStringList, told);
    QFETCH(PlaybackState, state);

    album = std::make_unique<EmptyAlbum>(2);
    logic->setVolume(40);
    logic->toggleMute();
    if (before != u"nothing") {
        load(track(0));
        if (tagsRead) {
            logic->poll(); // past opening: the tags are read
            QTRY_COMPARE(listener.infos.size(), 1);
        }
        if (before == u"pause")
            logic->pause();
        else if (before == u"stop")
            logic->stop();
    }

    RecordingListener late;
    logic->addListener(&late);
    QCOMPARE(late.calls, told);
    if (told.isEmpty())
        return;
    QCOMPARE(late.files, QStringList{track(0)});
    QCOMPARE(late.statuses.constLast().state, state);
    QCOMPARE(late.volumes, (QList<std::pair<int, bool>>{{40, true}}));
    QCOMPARE(late.infos.size(), tagsRead ? 1 : 0);
    if (tagsRead)
        QCOMPARE(late.infos.constFirst().path, track(0));
    // From then on it is told like the others.
    logic->setVolume(70);
    QCOMPARE(late.volumes.constLast(), std::pair(70, false));
}

void TestPlayLogic::paneMadeAfterTheFileGetsItsVideo()
{
    album = std::make_unique<EmptyAlbum>(1);
    logic->attachPane(nullptr);
    load(track(0));
    QCOMPARE(logic->fake()->window, quintptr(0));

    logic->attachPane(&pane);
    QCOMPARE(logic->fake()->window, pane.videoWindow());
}

void TestPlayLogic::videoWithoutAWindow_data()
{
    QTest::addColumn<quintptr>("window");
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("told");
    QTest::newRow("video, no window") << quintptr(0) << true << true;
    QTest::newRow("no video, no window") << quintptr(0) << false << false;
    QTest::newRow("video, shown in the window") << quintptr(0x2a) << true << false;
}

// A pane without a video window (Wayland) cannot show a file's video: the listeners are told
// once each time a file is opened, however many of the engine's events look at its tracks.
void TestPlayLogic::videoWithoutAWindow()
{
    QFETCH(quintptr, window);
    QFETCH(bool, video);
    QFETCH(bool, told);
    album = std::make_unique<EmptyAlbum>(2);
    pane.window = window;
    const QStringList opened{track(0), track(1), track(1)};
    for (const QString &path : opened) {
        QVERIFY(logic->openFile(path));
        logic->fake()->video = video;
        logic->play();
        logic->fake()->report(EngineEvent::Playing);
        for (int i = 0; i < 3; ++i)
            logic->fake()->report(EngineEvent::TimeChanged);
    }
    QCOMPARE(listener.unshownVideo, told ? opened : QStringList());
    QCOMPARE(pane.visible, window != 0 && video);
}

QTEST_GUILESS_MAIN(TestPlayLogic)
#include "tst_playlogic.moc"
