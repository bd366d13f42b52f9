/*
 * Measures how loud the real engine plays a FLAC tone under each ReplayGain mode, as a ratio to
 * the same tone played untagged. initTestCase takes a sink of its own, writes the tone and records
 * its untagged level once. Each case then copies the tone, tags the copy through FlacFixture,
 * plays it through a fresh PlayLogic while a SinkRecording listens, and divides the steady level
 * by the untagged one. The sink must be taken before any measurement, and it is given back in
 * cleanupTestCase.
 */
#include "engine/MediaPlayer.h"
#include "playback/PlayLogic.h"
#include "playback/replaygain/ReplayGainSettings.h"
#include "support/FlacFixture.h"
#include "support/SinkRecording.h"
#include "support/VlcPluginKeeper.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

// Lets a QTest data column and QFETCH carry the mode.
Q_DECLARE_METATYPE(ReplayGainMode)

namespace {

// Length of the tone that FlacFixture writes; it must last long enough for a steady level to be
// measured.
constexpr double kToneSeconds = 4;

// Turns each tag into one tool argument. For example, "REPLAYGAIN_TRACK_GAIN=-6.02 dB" becomes
// "--set-tag=REPLAYGAIN_TRACK_GAIN=-6.02 dB". An empty list gives no arguments.
QStringList tagArguments(const QStringList &tags)
{
    QStringList arguments;
    for (const QString &tag : tags)
        arguments << u"--set-tag="_s + tag;
    return arguments;
}

} // namespace

// Files play at the level their ReplayGain tags give, as the listener hears it on the sound
// server's monitor: a tagged tone against the same tone untagged, through the controller and
// the real engine.
class TstLoudness : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void playsAtTheTaggedLevel_data();
    void playsAtTheTaggedLevel();
    void trackAndAlbumDiffer();

private:
    // A copy of the tone with the tags, named name.
    QString taggedTone(const QString &name, const QStringList &tags);
    // The file's level in the mode; nullopt when it was not heard.
    std::optional<double> level(const QString &path, ReplayGainMode mode);

    QTemporaryDir dir;
    // Reference level for every ratio, set once in initTestCase; it stays 0 until then.
    double untagged = 0;
};

void TstLoudness::initTestCase()
{
    keepVlcPluginsLoaded();
    QVERIFY2(SinkRecording::takeOwnSink(), "no sink of its own: is the test sound server running?");
    QVERIFY(dir.isValid());
    QVERIFY(FlacFixture::write(dir.filePath(u"tone.flac"_s), kToneSeconds));
    const std::optional<double> heard = level(dir.filePath(u"tone.flac"_s), ReplayGainMode::Album);
    // Requiring more than 100 shows the tone was really heard and keeps the later divisions away
    // from a near-zero divisor.
    QVERIFY2(heard && *heard > 100, "the untagged tone was not heard");
    untagged = *heard;
}

void TstLoudness::cleanupTestCase()
{
    SinkRecording::giveBackOwnSink();
}

QString TstLoudness::taggedTone(const QString &name, const QStringList &tags)
{
    const QString path = dir.filePath(name);
    // QFile::copy does not overwrite an existing file, so the copy left by the previous data row
    // has to go first.
    QFile::remove(path);
    if (!QFile::copy(dir.filePath(u"tone.flac"_s), path) ||
        !FlacFixture::tag(path, tagArguments(tags)))
        return {};
    return path;
}

std::optional<double> TstLoudness::level(const QString &path, ReplayGainMode mode)
{
    // Each measurement gets its own recording and controller. Stopping after steadyLevel leaves
    // the sink silent for the next call.
    SinkRecording recording;
    if (!recording.start())
        return std::nullopt;
    PlayLogic logic;
    ReplayGainSettings settings;
    settings.mode = mode;
    logic.setReplayGain(settings);
    if (!logic.openFile(path))
        return std::nullopt;
    logic.play();
    const std::optional<double> heard = recording.steadyLevel();
    logic.stop();
    return heard;
}

void TstLoudness::playsAtTheTaggedLevel_data()
{
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<ReplayGainMode>("mode");
    QTest::addColumn<double>("expected");

    const QStringList halfTrack{u"REPLAYGAIN_TRACK_GAIN=-6.02 dB"_s,
                                u"REPLAYGAIN_TRACK_PEAK=0.2"_s};
    // 20·log10(0.5) ≈ -6.02, so the gain halves the amplitude. With the peak at 0.2, nothing
    // limits it.
    QTest::newRow("-6.02 dB is half the amplitude") << halfTrack << ReplayGainMode::Track << 0.5;
    QTest::newRow("album falls back to the track gain")
        << halfTrack << ReplayGainMode::Album << 0.5;
    // With ReplayGain off, the tags are ignored and the tone plays as loud as the untagged one.
    QTest::newRow("off") << halfTrack << ReplayGainMode::Off << 1.0;
    // +12 dB would take the tone's peak of about 0.2 to 0.8; a peak tag of 0.5 holds it to 2.
    QTest::newRow("held to the peak")
        << QStringList{u"REPLAYGAIN_ALBUM_GAIN=+12 dB"_s, u"REPLAYGAIN_ALBUM_PEAK=0.5"_s}
        << ReplayGainMode::Album << 2.0;

    // Builds a file holding 5,000 copies of one unparsable album gain.
    QStringList copies;
    for (int i = 0; i < 5000; ++i)
        copies << u"REPLAYGAIN_ALBUM_GAIN=abc dB"_s;
    const QList<std::pair<const char *, QStringList>> garbage{
        {"abc dB", {u"REPLAYGAIN_ALBUM_GAIN=abc dB"_s}},
        {"+inf", {u"REPLAYGAIN_ALBUM_GAIN=+inf"_s}},
        {"1e308", {u"REPLAYGAIN_ALBUM_GAIN=1e308"_s, u"REPLAYGAIN_TRACK_GAIN=1e308 dB"_s}},
        {"an empty value", {u"REPLAYGAIN_ALBUM_GAIN="_s, u"REPLAYGAIN_TRACK_GAIN="_s}},
        {"5,000 copies", copies},
    };
    // Each malformed gain, whether unparsable, infinite, huge or empty, must leave the level at
    // 1.0 in Album mode.
    for (const auto &[name, tags] : garbage)
        QTest::newRow(name) << tags << ReplayGainMode::Album << 1.0;
}

void TstLoudness::playsAtTheTaggedLevel()
{
    QFETCH(QStringList, tags);
    QFETCH(ReplayGainMode, mode);
    QFETCH(double, expected);

    const QString path = taggedTone(u"tagged.flac"_s, tags);
    QVERIFY(!path.isEmpty());
    const std::optional<double> heard = level(path, mode);
    QVERIFY2(heard, "the tagged tone was not heard");
    // A 1% relative tolerance: for an expected 0.5, any ratio from 0.495 to 0.505 passes.
    const double ratio = *heard / untagged;
    QVERIFY2(qAbs(ratio - expected) <= 0.01 * expected,
             qPrintable(u"played at %1 of the untagged level, not %2"_s.arg(ratio).arg(expected)));
}

void TstLoudness::trackAndAlbumDiffer()
{
    // Two files of one album tagged differently: Album plays both at the album's gain, Track
    // each at its own.
    const QString loud = taggedTone(u"1 loud.flac"_s, {u"REPLAYGAIN_TRACK_GAIN=-12.04 dB"_s,
                                                       u"REPLAYGAIN_ALBUM_GAIN=-6.02 dB"_s});
    const QString quiet = taggedTone(u"2 quiet.flac"_s, {u"REPLAYGAIN_TRACK_GAIN=-6.02 dB"_s,
                                                         u"REPLAYGAIN_ALBUM_GAIN=-6.02 dB"_s});
    QVERIFY(!loud.isEmpty() && !quiet.isEmpty());
    struct Case {
        ReplayGainMode mode;
        double loudRatio;
        double quietRatio;
    };
    // -12.04 dB is a quarter of the amplitude and -6.02 dB is half. Track mode therefore gives
    // 0.25 and 0.5, while Album mode gives both files their shared -6.02 dB, so 0.5 each.
    for (const Case &c :
         {Case{ReplayGainMode::Track, 0.25, 0.5}, Case{ReplayGainMode::Album, 0.5, 0.5}}) {
        const std::optional<double> first = level(loud, c.mode);
        const std::optional<double> second = level(quiet, c.mode);
        QVERIFY(first && second);
        QVERIFY2(qAbs(*first / untagged - c.loudRatio) <= 0.01 * c.loudRatio,
                 qPrintable(u"the first file at %1"_s.arg(*first / untagged)));
        QVERIFY2(qAbs(*second / untagged - c.quietRatio) <= 0.01 * c.quietRatio,
                 qPrintable(u"the second file at %1"_s.arg(*second / untagged)));
    }
}

QTEST_GUILESS_MAIN(TstLoudness)
#include "tst_loudness.moc"
