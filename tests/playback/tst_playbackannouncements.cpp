#include "engine/MediaPlayer.h"
#include "playback/PlayLogic.h"
#include "support/FlacFixture.h"
#include "support/ListedFolder.h"
#include "support/VlcPluginKeeper.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QString stateName(PlaybackState state)
{
    switch (state) {
    case PlaybackState::Playing:
        return u"Playing"_s;
    case PlaybackState::Paused:
        return u"Paused"_s;
    case PlaybackState::Idle:
        break;
    }
    return u"Idle"_s;
}

// One announcement as it arrived.
struct Told {
    QString what; // "file a.flac", "status Playing", "progress", "stopped", "volume"
    qint64 time = 0;
    qint64 length = 0;
};

// Writes down every announcement, and checks each arrives on the GUI thread.
class StoryListener : public PlaybackListener {
public:
    void statusChanged(const PlaybackStatus &status) override
    {
        note({u"status "_s + stateName(status.state)});
    }
    void progressChanged(qint64 time, qint64 length) override
    {
        note({u"progress"_s, time, length});
    }
    void volumeChanged(int, bool) override { note({u"volume"_s}); }
    void currentFileChanged(const QString &path) override
    {
        note({u"file "_s + path.section(u'/', -1)});
    }
    void playbackStopped() override { note({u"stopped"_s}); }

    QList<Told> story;
    bool offThread = false;

    int count(const QString &what) const
    {
        return int(std::count_if(story.cbegin(), story.cend(),
                                 [&](const Told &told) { return told.what == what; }));
    }
    // Where the first such announcement since that index lies, or -1.
    qsizetype indexSince(qsizetype since, const QString &what) const
    {
        for (qsizetype i = since; i < story.size(); ++i) {
            if (story.at(i).what == what)
                return i;
        }
        return -1;
    }
    const Told *last(const QString &what) const
    {
        for (auto it = story.crbegin(); it != story.crend(); ++it) {
            if (it->what == what)
                return &*it;
        }
        return nullptr;
    }

private:
    void note(const Told &told)
    {
        offThread = offThread || QThread::currentThread() != QCoreApplication::instance()->thread();
        story << told;
    }
};

} // namespace

// A listener follows the real engine on real files through open, play, pause, seek, next and
// the end of the folder, polled by the program's 260 ms timer.
class TestPlaybackAnnouncements : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void followsAWholeSession();

private:
    QTemporaryDir dir;
};

void TestPlaybackAnnouncements::initTestCase()
{
    keepVlcPluginsLoaded();
    QVERIFY(dir.isValid());
    // Long enough that pause and seek land well inside the first file on a busy machine.
    QVERIFY(FlacFixture::write(dir.filePath(u"a.flac"_s), 20, 440));
    QVERIFY(FlacFixture::write(dir.filePath(u"b.flac"_s), 2.5, 550));
}

void TestPlaybackAnnouncements::followsAWholeSession()
{
    PlayLogic logic;
    // Ends before the controller, so nothing reaches it through the state as it goes.
    StoryListener listener;
    logic.addListener(&listener);
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&logic] { logic.poll(); });
    ticker.start(260);
    // Playing announced since the story had that many entries, then a position from on.
    const auto playingSince = [&](qsizetype since, qint64 from) {
        const qsizetype playing = listener.indexSince(since, u"status Playing"_s);
        return playing >= 0 && listener.indexSince(playing, u"progress"_s) >= 0 &&
               listener.last(u"progress"_s)->time >= from;
    };

    // Open and play the first file of the folder.
    const QString first = dir.filePath(u"a.flac"_s);
    QVERIFY(logic.openFile(first));
    logic.play();
    listFolderNow(logic, first);
    QCOMPARE(listener.story.first().what, u"file a.flac"_s);
    QTRY_VERIFY_WITH_TIMEOUT(playingSince(0, 1), 10000);
    QVERIFY(qAbs(listener.last(u"progress"_s)->length - 20000) < 200);

    // Pause, then seek while paused: the new position is announced before playback resumes.
    logic.pause();
    QTRY_VERIFY_WITH_TIMEOUT(listener.last(u"status Paused"_s), 10000);
    const qint64 target = logic.engine()->getTime() + 5000;
    QVERIFY(logic.seekStep(+1));
    QTRY_VERIFY_WITH_TIMEOUT(listener.last(u"progress"_s)->time >= target - 500, 10000);
    const qsizetype seekShown = listener.story.size();
    logic.play();
    QTRY_VERIFY_WITH_TIMEOUT(playingSince(seekShown, target - 500), 10000);

    // Next: the stop of the first file, then the second file plays to the end of the folder.
    logic.skip(+1);
    QCOMPARE(logic.currentName(), u"b.flac"_s);
    QTRY_VERIFY_WITH_TIMEOUT(listener.count(u"stopped"_s) == 2 &&
                                 logic.engine()->getState() == EngineState::Stopped,
                             20000);
    QSignalSpy ticks(&ticker, &QTimer::timeout);
    for (int i = 0; i < 3; ++i)
        QVERIFY(ticks.wait(2000)); // nothing starts again after the last file
    ticker.stop();
    QCoreApplication::processEvents();

    QVERIFY(!listener.offThread);
    // The story in order, with runs of progress and volume folded into one.
    QStringList story;
    for (const Told &told : std::as_const(listener.story)) {
        if (told.what == u"volume"_s)
            continue;
        if (story.isEmpty() || story.last() != told.what || told.what != u"progress"_s)
            story << told.what;
    }
    const QStringList expected{
        u"file a.flac"_s, u"status Playing"_s, u"progress"_s,       u"status Paused"_s,
        u"progress"_s,    u"status Playing"_s, u"progress"_s,       u"stopped"_s,
        u"progress"_s,    u"file b.flac"_s,    u"status Playing"_s, u"progress"_s,
        u"stopped"_s,     u"progress"_s,       u"status Idle"_s,
    };
    // Stopped events of libvlc arrive queued and may add an idle status in between.
    QStringList seen;
    qsizetype at = 0;
    for (const QString &step : expected) {
        at = story.indexOf(step, at);
        if (at < 0)
            break;
        seen << step;
        ++at;
    }
    QVERIFY2(seen == expected, qPrintable(story.join(u", "_s)));
    QCOMPARE(listener.count(u"file b.flac"_s), 1);
    QCOMPARE(story.last(), u"status Idle"_s);
    QCOMPARE(story.count(u"stopped"_s), 2);

    // Every position lies within its length, each stop shows zero, and the second file's
    // length is its own.
    for (qsizetype i = 0; i < listener.story.size(); ++i) {
        const Told &told = listener.story.at(i);
        if (told.what != u"progress"_s)
            continue;
        QVERIFY(told.time >= 0 && told.time <= told.length);
        if (i > 0 && listener.story.at(i - 1).what == u"stopped"_s)
            QCOMPARE(std::pair(told.time, told.length), std::pair(0LL, 0LL));
    }
    qint64 longestAfterB = 0;
    bool afterB = false;
    for (const Told &told : std::as_const(listener.story)) {
        afterB = afterB || told.what == u"file b.flac"_s;
        if (afterB && told.what == u"progress"_s)
            longestAfterB = std::max(longestAfterB, told.length);
    }
    QVERIFY2(qAbs(longestAfterB - 2500) < 200, qPrintable(QString::number(longestAfterB)));
}

QTEST_GUILESS_MAIN(TestPlaybackAnnouncements)
#include "tst_playbackannouncements.moc"
