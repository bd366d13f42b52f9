#include "platform/SettingsStore.h"
#include "playback/PlayLogic.h"
#include "playback/ResumePoint.h"
#include "support/EmptyAlbum.h"
#include "support/RawSettings.h"
#include "support/RecordingListener.h"
#include "support/ScriptedPlayLogic.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <vlc/vlc.h>

#include <optional>

using namespace Qt::StringLiterals;
using namespace RawSettings;
using namespace std::chrono_literals;

namespace {

const QString kOrganisation = u"Brightfold"_s;
const QString kApplication = u"ResumeTest"_s;
const QString kFile = u"RESUME_FILE"_s;
const QString kPosition = u"RESUME_MS"_s;

QByteArray text(const QString &value)
{
    return tagged(1, value.toUtf8());
}

QByteArray position(quint32 ms)
{
    return tagged(4, number(ms));
}

void storeRaw(const QVariant &file, const QVariant &ms)
{
    RawSettings::store(kOrganisation, kApplication, {{kFile, file}, {kPosition, ms}});
}

} // namespace

// Where playback was, with the controller over a scripted engine: what is read back from the
// settings, what Play with nothing loaded does, and what is remembered and written meanwhile.
class TestResumePoint : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void storedValues_data();
    void storedValues();
    void playResumes();
    void earlyReportKeepsTheResumedPosition_data();
    void earlyReportKeepsTheResumedPosition();
    void positionBeyondTheFileStartsOver();
    void vanishedFileIsForgotten();
    void followsWhatPlays();
    void writesWhilePlaying_data();
    void writesWhilePlaying();
    void controllerGoesFirst();

private:
    std::unique_ptr<EmptyAlbum> album;
    std::unique_ptr<ResumePoint> resume;
    std::unique_ptr<ScriptedPlayLogic> logic;
    RecordingListener listener;

    void makePoint(std::chrono::milliseconds writeEvery = 10s);
    void timeChanged(qint64 ms);
};

void TestResumePoint::init()
{
    storeRaw({}, {});
    album = std::make_unique<EmptyAlbum>(3);
    logic = std::make_unique<ScriptedPlayLogic>();
    listener.clear();
    logic->addListener(&listener);
}

void TestResumePoint::cleanup()
{
    resume.reset();
    logic.reset();
    album.reset();
}

void TestResumePoint::makePoint(std::chrono::milliseconds writeEvery)
{
    resume = std::make_unique<ResumePoint>(kOrganisation, kApplication, writeEvery);
    resume->load();
    resume->attach(*logic);
}

// The engine reports a new position, as libvlc does while it plays.
void TestResumePoint::timeChanged(qint64 ms)
{
    logic->fake()->time = ms;
    logic->fake()->report(EngineEvent::TimeChanged);
}

void TestResumePoint::storedValues_data()
{
    QTest::addColumn<QString>("name"); // a file in the album; "<album>" for the folder itself
    QTest::addColumn<QVariant>("file");
    QTest::addColumn<QVariant>("ms");
    QTest::addColumn<bool>("hasFile");
    QTest::addColumn<qint64>("position");

    const QVariant none;
    const QVariant good = position(83000);
    QTest::newRow("file and position") << u"1.flac"_s << QVariant() << good << true << 83000LL;
    QTest::newRow("nothing stored") << QString() << none << none << false << 0LL;
    QTest::newRow("no position") << u"1.flac"_s << QVariant() << none << true << 0LL;
    QTest::newRow("file gone") << u"gone.flac"_s << QVariant() << good << false << 0LL;
    QTest::newRow("not FLAC") << u"notes.txt"_s << QVariant() << good << false << 0LL;
    // The engine would be given the path up to the NUL: the text file.
    QTest::newRow("a NUL before .flac")
        << u"notes.txt"_s + QChar::Null + u".flac"_s << QVariant() << good << false << 0LL;
    QTest::newRow("a folder") << u"<album>"_s << QVariant() << good << false << 0LL;
    QTest::newRow("relative path")
        << QString() << QVariant(text(u"1.flac"_s)) << good << false << 0LL;
    QTest::newRow("empty path") << QString() << QVariant(text(QString())) << good << false << 0LL;
    QTest::newRow("path stored as a number")
        << QString() << QVariant(tagged(4, number(7))) << good << false << 0LL;
    QTest::newRow("path not UTF-8")
        << QString() << QVariant(tagged(1, "/tmp/\xff\xfe.flac")) << good << false << 0LL;
    QTest::newRow("path written by hand")
        << QString() << QVariant(u"/tmp/a.flac"_s) << good << false << 0LL;
    QTest::newRow("path of control bytes")
        << QString() << QVariant(tagged(1, QByteArray("\x01\x02\x00\x03", 4))) << good << false
        << 0LL;
    QTest::newRow("position as text")
        << u"1.flac"_s << QVariant() << QVariant(text(u"83000"_s)) << true << 0LL;
    QTest::newRow("position written by hand")
        << u"1.flac"_s << QVariant() << QVariant(u"-5"_s) << true << 0LL;
    QTest::newRow("negative position")
        << u"1.flac"_s << QVariant() << QVariant(position(quint32(-5))) << true << 0LL;
    QTest::newRow("position beyond 32 bits signed")
        << u"1.flac"_s << QVariant() << QVariant(position(0x80000000u)) << true << 0LL;
    QTest::newRow("position of five bytes")
        << u"1.flac"_s << QVariant() << QVariant(tagged(4, number(83000) + '\0')) << true << 0LL;
    QTest::newRow("position of no bytes")
        << u"1.flac"_s << QVariant() << QVariant(tagged(4, {})) << true << 0LL;
}

// What the last run stored is believed only when it can be played: anything else is as if
// nothing was stored, and a bad position is the file's start. Nothing crashes on it.
void TestResumePoint::storedValues()
{
    QFETCH(QString, name);
    QFETCH(QVariant, file);
    QFETCH(QVariant, ms);
    QFETCH(bool, hasFile);
    QFETCH(qint64, position);
    QVERIFY(QFile(album->filePath(u"notes.txt"_s)).open(QIODevice::WriteOnly));
    const QString path = name == u"<album>" ? album->path() : album->filePath(name);
    storeRaw(name.isEmpty() ? file : QVariant(text(path)), ms);

    makePoint();
    QCOMPARE(resume->hasFile(), hasFile);
    QCOMPARE(resume->file(), hasFile ? path : QString());
    QCOMPARE(resume->position(), position);
    QCOMPARE(logic->status().canPlay, hasFile);
}

// Play with nothing loaded opens the remembered file, plays it from its position and makes
// its folder the playlist, with the file current, listed as for any file opened.
void TestResumePoint::playResumes()
{
    storeRaw(text(album->track(1)), position(83000));
    makePoint();
    QCOMPARE(logic->playList().count(), 0);
    QVERIFY(logic->status().canPlay);

    logic->play();
    QCOMPARE(logic->fake()->opened, QStringList{album->track(1)});
    QCOMPARE(logic->fake()->state, EngineState::Playing);
    QCOMPARE(logic->fake()->seeks, QList<qint64>{83000});
    QCOMPARE(logic->currentPath(), album->track(1));
    // The file alone, until its folder has been listed off the GUI thread.
    QCOMPARE(logic->playList().count(), 1);
    QTRY_COMPARE(logic->playList().count(), 3);
    QCOMPARE(logic->playList().currentIndex(), 1);
    QCOMPARE(resume->position(), 83000);

    // Once something is loaded, Play is the ordinary Play again.
    logic->stop();
    logic->play();
    QCOMPARE(logic->fake()->opened.size(), 1);
    QCOMPARE(logic->fake()->seeks.size(), 1);
}

void TestResumePoint::earlyReportKeepsTheResumedPosition_data()
{
    QTest::addColumn<QList<qint64>>("reports");
    QTest::addColumn<qint64>("userSeek"); // -1: none
    QTest::addColumn<QList<qint64>>("reportsAfter");
    QTest::addColumn<qint64>("position");
    QTest::newRow("heard before the seek")
        << QList<qint64>{0, 250} << qint64(-1) << QList<qint64>{} << qint64(83000);
    QTest::newRow("the seek landed")
        << QList<qint64>{0, 83400} << qint64(-1) << QList<qint64>{} << qint64(83400);
    QTest::newRow("then plays on")
        << QList<qint64>{83400} << qint64(-1) << QList<qint64>{1500} << qint64(1500);
    QTest::newRow("the user seeks back first")
        << QList<qint64>{0} << qint64(1000) << QList<qint64>{1250} << qint64(1250);
}

// Right after the resume's seek the engine may still report what it played before it; that
// must not move the point back, or a program ended at once would store the file's start.
void TestResumePoint::earlyReportKeepsTheResumedPosition()
{
    QFETCH(QList<qint64>, reports);
    QFETCH(qint64, userSeek);
    QFETCH(QList<qint64>, reportsAfter);
    QFETCH(qint64, position);
    storeRaw(text(album->track(1)), ::position(83000));
    logic->fakeLength = 200000;
    makePoint();
    logic->play();
    QCOMPARE(logic->fake()->seeks, QList<qint64>{83000});
    for (const qint64 ms : reports)
        timeChanged(ms);
    if (userSeek >= 0)
        logic->seekTo(userSeek);
    for (const qint64 ms : reportsAfter)
        timeChanged(ms);
    QCOMPARE(resume->position(), position);
}

// A position the file does not reach (a corrupt value, or a file replaced by a shorter one)
// plays it from the start.
void TestResumePoint::positionBeyondTheFileStartsOver()
{
    storeRaw(text(album->track(0)), position(2000000000));
    logic->fakeLength = 60000;
    makePoint();
    logic->play();
    QCOMPARE(logic->fake()->opened, QStringList{album->track(0)});
    QCOMPARE(logic->fake()->seeks, QList<qint64>{});
    QCOMPARE(resume->position(), 0);
}

// A file that goes while the program runs is forgotten at Play: nothing opens, nothing is
// shown, and the controls learn that Play has nothing left to offer. The next save takes the
// point out of the settings.
void TestResumePoint::vanishedFileIsForgotten()
{
    storeRaw(text(album->track(2)), position(5000));
    makePoint();
    QVERIFY(logic->status().canPlay);
    QVERIFY(QFile::remove(album->track(2)));

    logic->play();
    QVERIFY(!logic->engine() || logic->fake()->opened.isEmpty());
    QVERIFY(!resume->hasFile());
    QVERIFY(!listener.statuses.isEmpty());
    QVERIFY(!listener.statuses.constLast().canPlay);
    QVERIFY(!logic->status().canPlay);

    resume->save();
    const SettingsStore store(kOrganisation, kApplication);
    QVERIFY(!store.readText(kFile));
    QVERIFY(!store.readNumber(kPosition));
}

// The point is the file last opened, at the position it played or was paused at; a stop keeps
// the position it stopped at, and a file played to its end starts over.
void TestResumePoint::followsWhatPlays()
{
    storeRaw(text(album->track(0)), position(40000));
    logic->fakeLength = 60000;
    makePoint();
    QVERIFY(logic->openFile(album->track(2)));
    QCOMPARE(resume->file(), album->track(2));
    QCOMPARE(resume->position(), 0);

    logic->play();
    timeChanged(12000);
    QCOMPARE(resume->position(), 12000);
    logic->pause();
    QVERIFY(logic->seekStep(+1));
    QCOMPARE(resume->position(), 17000);
    logic->play();
    timeChanged(21000);
    logic->stop();
    timeChanged(0); // a stopped engine's position says nothing
    QCOMPARE(resume->position(), 21000);

    resume->save();
    ResumePoint next(kOrganisation, kApplication);
    next.load();
    QCOMPARE(next.file(), album->track(2));
    QCOMPARE(next.position(), 21000);

    logic->play();
    timeChanged(59500);
    QCOMPARE(resume->position(), 0);
}

void TestResumePoint::writesWhilePlaying_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("writeEveryMs");
    QTest::addColumn<bool>("written");
    QTest::newRow("playing, interval not yet passed")
        << int(EngineState::Playing) << 10000 << false;
    QTest::newRow("playing, interval passed") << int(EngineState::Playing) << 0 << true;
    QTest::newRow("paused") << int(EngineState::Paused) << 0 << false;
}

// While a file plays the point is written once the interval has passed since the last write,
// not on every change of position; while paused it waits for the exit.
void TestResumePoint::writesWhilePlaying()
{
    QFETCH(int, state);
    QFETCH(int, writeEveryMs);
    QFETCH(bool, written);
    logic->fakeLength = 60000;
    makePoint(std::chrono::milliseconds(writeEveryMs));
    QVERIFY(logic->openFile(album->track(1)));
    logic->play();
    logic->fake()->state = EngineState(state);
    for (qint64 ms = 1000; ms <= 20000; ms += 250)
        timeChanged(ms);

    const SettingsStore store(kOrganisation, kApplication);
    QCOMPARE(store.readText(kFile), written ? std::optional(album->track(1)) : std::nullopt);
    QCOMPARE(store.readNumber(kPosition), written ? std::optional(20000u) : std::nullopt);
}

// At exit the controller goes with the views while the point stays to be saved: it lets go of
// the controller then, and still saves what it knew.
void TestResumePoint::controllerGoesFirst()
{
    storeRaw(text(album->track(1)), position(7000));
    makePoint();
    logic.reset();
    QVERIFY(!resume->resume());
    resume->save();
    resume.reset();
    const SettingsStore store(kOrganisation, kApplication);
    QCOMPARE(store.readText(kFile), std::optional(album->track(1)));
    QCOMPARE(store.readNumber(kPosition), std::optional(7000u));
}

QTEST_GUILESS_MAIN(TestResumePoint)
#include "tst_resumepoint.moc"
