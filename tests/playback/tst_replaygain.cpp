/*
 * Checks how ReplayGain tags and user settings become a playback factor, at three levels. The rule
 * rows pass tag values, with NaN standing for an absent tag, plus a mode and preamp to
 * replayGainFactor and compare the factor it returns. The settings rows save and load
 * ReplayGainSettings through a SettingsStore, and also plant raw malformed values to see what load
 * falls back to. The engine tests tag two FLAC files in a temporary folder, drive a
 * ScriptedPlayLogic through them, and read in order the factors its fake engine was given for each
 * file it opened.
 */
#include "platform/SettingsStore.h"
#include "playback/replaygain/ReplayGainRule.h"
#include "playback/replaygain/ReplayGainSettings.h"
#include "support/FlacFixture.h"
#include "support/ListedFolder.h"
#include "support/RawSettings.h"
#include "support/ScriptedPlayLogic.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Organisation and application name the settings location that both storeRaw and SettingsStore
// open, so raw values planted by one are what the other reads.
const QString kOrganisation = u"Brightfold"_s;
const QString kApplication = u"ReplayGainTest"_s;
// Keys under which mode and preamp are kept; storedGarbage writes them directly to bypass save.
const QString kMode = u"REPLAYGAIN_MODE"_s;
const QString kPreamp = u"REPLAYGAIN_PREAMP"_s;

// Gains whose factors are round numbers.
constexpr double kHalf = -6.0206;  // 0.5
constexpr double kDouble = 6.0206; // 2
constexpr double kTenth = -20;     // 0.1

// NaN marks an absent tag in the double-typed data columns; given turns it into an empty optional
// before the rule sees it.
const double kNone = std::numeric_limits<double>::quiet_NaN();

std::optional<double> given(double value)
{
    return std::isnan(value) ? std::nullopt : std::optional<double>(value);
}

// Builds a number in the tagged form RawSettings writes, so rows can plant values the loader must
// parse.
QByteArray storedNumber(quint32 value)
{
    return RawSettings::tagged(4, RawSettings::number(value));
}

// Writes both keys in one call; rows pass an empty QVariant where a key should hold nothing
// usable.
void storeRaw(const QVariant &mode, const QVariant &preamp)
{
    RawSettings::store(kOrganisation, kApplication, {{kMode, mode}, {kPreamp, preamp}});
}

} // namespace

// Lets addColumn and QFETCH carry the enum as test data.
Q_DECLARE_METATYPE(ReplayGainMode)

// How a file's ReplayGain tags become the factor it plays at: the rule, the settings it reads,
// and the source the controller hands its engine.
class TestReplayGain : public QObject {
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
    void settingsRoundTrip_data();
    void settingsRoundTrip();
    void storedGarbage_data();
    void storedGarbage();
    void engineAsksEachFile_data();
    void engineAsksEachFile();
    void changeAppliesToTheNextFile();

private:
    // Two files of a folder with tags of their own, as metaflac writes them.
    void makeAlbum();

    // Optional so that each makeAlbum call gets a fresh temporary folder through emplace, which
    // destroys the previous one.
    std::optional<QTemporaryDir> album;
    QString first;
    QString second;
};

void TestReplayGain::rule_data()
{
    QTest::addColumn<double>("trackGain"); // NaN: no such tag
    QTest::addColumn<double>("trackPeak");
    QTest::addColumn<double>("albumGain");
    QTest::addColumn<double>("albumPeak");
    QTest::addColumn<ReplayGainMode>("mode");
    QTest::addColumn<double>("preamp");
    QTest::addColumn<double>("factor");

    using enum ReplayGainMode;
    // Off ignores tags and preamp alike and gives exactly 1.0; Album takes -20 dB to 10^(-20/20) =
    // 0.1, Track takes -6.0206 dB to 0.5.
    QTest::newRow("off") << kHalf << 0.5 << kTenth << 0.5 << Off << 0.0 << 1.0;
    QTest::newRow("off with a preamp") << kHalf << 0.5 << kTenth << 0.5 << Off << 6.0 << 1.0;
    QTest::newRow("album") << kHalf << 0.5 << kTenth << 0.5 << Album << 0.0 << 0.1;
    QTest::newRow("track") << kHalf << 0.5 << kTenth << 0.5 << Track << 0.0 << 0.5;
    // A mode whose own gain is missing takes the other kind's gain, together with that kind's
    // peak, as the later fallback row shows.
    QTest::newRow("album falls back to track")
        << kHalf << 0.5 << kNone << 0.5 << Album << 0.0 << 0.5;
    QTest::newRow("track falls back to album")
        << kNone << 0.5 << kTenth << 0.5 << Track << 0.0 << 0.1;
    // With no gain at all the preamp is not applied: the factor stays exactly 1.0 even at +6 dB.
    QTest::newRow("untagged") << kNone << kNone << kNone << kNone << Album << 0.0 << 1.0;
    QTest::newRow("untagged with a preamp")
        << kNone << kNone << kNone << kNone << Track << 6.0 << 1.0;
    // Peaks without a gain change nothing.
    QTest::newRow("peaks alone") << kNone << 0.5 << kNone << 0.5 << Album << 0.0 << 1.0;
    // The peak holds the factor to full scale: 2 would take a peak of 0.8 to 1.6.
    QTest::newRow("album clipping held") << kHalf << 0.1 << kDouble << 0.8 << Album << 0.0 << 1.25;
    QTest::newRow("track clipping held") << kDouble << 0.8 << kHalf << 0.1 << Track << 0.0 << 1.25;
    // A factor of 2 times a peak of 0.25 reaches only 0.5, so nothing is held.
    QTest::newRow("peak below the limit")
        << kNone << kNone << kDouble << 0.25 << Album << 0.0 << 2.0;
    // Album mode reads only the album peak; the track peak of 0.8 would have held 2 down to 1.25.
    QTest::newRow("the other kind's peak is not used")
        << kNone << 0.8 << kDouble << kNone << Album << 0.0 << 2.0;
    // With no album gain, the track gain of +6.02 dB and the track peak of 0.8 are used: 2 held to
    // 1/0.8 = 1.25.
    QTest::newRow("fallback takes the track peak")
        << kDouble << 0.8 << kNone << 0.25 << Album << 0.0 << 1.25;
    // A peak above 1 lowers even a 0 dB gain: 1 held to 1/1.25 = 0.8.
    QTest::newRow("peak over full scale at 0 dB")
        << kNone << kNone << 0.0 << 1.25 << Album << 0.0 << 0.8;
    // +20 dB with no peak gives 10, unchecked.
    QTest::newRow("no peak, no limit") << kNone << kNone << 20.0 << kNone << Album << 0.0 << 10.0;
    // -20 + 6.02 = -13.98 dB, a factor of 0.1 × 2 = 0.2.
    QTest::newRow("preamp added") << kNone << kNone << kTenth << 0.5 << Album << kDouble << 0.2;
    // 0 + 6.02 dB gives 2, held by the peak of 0.8 to 1.25.
    QTest::newRow("preamp held by the peak")
        << kNone << kNone << 0.0 << 0.8 << Album << kDouble << 1.25;
    // -6.02 plus -6.02 dB gives 0.25; a peak of 1.0 holds nothing below 1.
    QTest::newRow("negative preamp") << kHalf << 1.0 << kNone << kNone << Track << kHalf << 0.25;
}

void TestReplayGain::rule()
{
    QFETCH(double, trackGain);
    QFETCH(double, trackPeak);
    QFETCH(double, albumGain);
    QFETCH(double, albumPeak);
    QFETCH(ReplayGainMode, mode);
    QFETCH(double, preamp);
    QFETCH(double, factor);
    const ReplayGainTags tags{given(trackGain), given(trackPeak), given(albumGain),
                              given(albumPeak)};
    const double got = replayGainFactor(tags, {mode, preamp});
    // Other factors are compared within a relative 1e-4, since gains like -6.0206 dB give 0.5 only
    // approximately.
    if (factor == 1.0)
        QCOMPARE(got, 1.0); // exactly: a file left as it is
    else
        QVERIFY2(std::abs(got - factor) < factor * 1e-4, qPrintable(QString::number(got)));
}

void TestReplayGain::settingsRoundTrip_data()
{
    QTest::addColumn<ReplayGainMode>("mode");
    QTest::addColumn<double>("preamp");
    QTest::newRow("off") << ReplayGainMode::Off << 0.0;
    QTest::newRow("track, -6.5 dB") << ReplayGainMode::Track << -6.5;
    QTest::newRow("album, +12.25 dB") << ReplayGainMode::Album << 12.25;
    QTest::newRow("lowest preamp") << ReplayGainMode::Track << -ReplayGainSettings::kMaxPreampDb;
    QTest::newRow("highest preamp") << ReplayGainMode::Album << ReplayGainSettings::kMaxPreampDb;
}

// What is saved reads back, beside the values already in the file, which stay as they were.
void TestReplayGain::settingsRoundTrip()
{
    QFETCH(ReplayGainMode, mode);
    QFETCH(double, preamp);
    // Resets both keys before each row so nothing saved by an earlier row is read back.
    storeRaw({}, {});
    SettingsStore store(kOrganisation, kApplication);
    // An unrelated binary value that save must leave untouched, compared byte for byte at the end.
    const QByteArray placement(44, '\x11');
    QVERIFY(store.writeBinary(u"MAIN_WP"_s, placement));

    ReplayGainSettings{mode, preamp}.save(store);
    // Reading goes through a second, fresh store rather than the one that saved.
    const SettingsStore reread(kOrganisation, kApplication);
    const ReplayGainSettings loaded = ReplayGainSettings::load(reread);
    QCOMPARE(loaded.mode, mode);
    // Compared exactly: -6.5 and 12.25 must come back with no rounding.
    QCOMPARE(loaded.preampDb, preamp);
    QCOMPARE(reread.readBinary(u"MAIN_WP"_s).value_or(QByteArray()), placement);
}

void TestReplayGain::storedGarbage_data()
{
    QTest::addColumn<QVariant>("mode");
    QTest::addColumn<QVariant>("preamp");
    QTest::addColumn<ReplayGainMode>("expectedMode");
    QTest::addColumn<double>("expectedPreamp");

    using enum ReplayGainMode;
    // Each missing or unreadable key falls back on its own, to Album and 0 dB.
    const QVariant none;
    QTest::newRow("nothing stored") << none << none << Album << 0.0;
    // The range rows below load 0 as Off and 1 as Track, so 3 lies beyond the modes.
    QTest::newRow("mode beyond the list") << QVariant(storedNumber(3)) << none << Album << 0.0;
    QTest::newRow("mode all ones") << QVariant(storedNumber(0xFFFFFFFF)) << none << Album << 0.0;
    QTest::newRow("mode as text") << QVariant(QByteArray("\x01Track")) << none << Album << 0.0;
    // A plain string is refused even when it names a mode.
    QTest::newRow("mode written by hand") << QVariant(u"Track"_s) << none << Album << 0.0;
    QTest::newRow("mode of 3 bytes")
        << QVariant(QByteArray("\x04\x01\x00\x00", 4)) << none << Album << 0.0;
    // The preamp is kept in hundredths of a dB as a signed 32-bit number, as the last row shows
    // with -350 loading as -3.5; 2001 and -2001 are refused while the mode beside them still
    // loads.
    QTest::newRow("preamp over the range")
        << QVariant(storedNumber(1)) << QVariant(storedNumber(2001)) << Track << 0.0;
    QTest::newRow("preamp under the range")
        << QVariant(storedNumber(0)) << QVariant(storedNumber(quint32(-2001))) << Off << 0.0;
    // 0x80000000 is the lowest signed 32-bit value.
    QTest::newRow("preamp at the lowest number")
        << none << QVariant(storedNumber(0x80000000)) << Album << 0.0;
    QTest::newRow("preamp written by hand") << none << QVariant(u"-3.5"_s) << Album << 0.0;
    QTest::newRow("garbage mode beside a good preamp")
        << QVariant(u"x"_s) << QVariant(storedNumber(quint32(-350))) << Album << -3.5;
}

void TestReplayGain::storedGarbage()
{
    QFETCH(QVariant, mode);
    QFETCH(QVariant, preamp);
    QFETCH(ReplayGainMode, expectedMode);
    QFETCH(double, expectedPreamp);
    storeRaw(mode, preamp);
    const ReplayGainSettings loaded =
        ReplayGainSettings::load(SettingsStore(kOrganisation, kApplication));
    QCOMPARE(loaded.mode, expectedMode);
    QCOMPARE(loaded.preampDb, expectedPreamp);
}

void TestReplayGain::makeAlbum()
{
    album.emplace();
    QVERIFY(album->isValid());
    first = album->filePath(u"1.flac"_s);
    second = album->filePath(u"2.flac"_s);
    QVERIFY(FlacFixture::write(first, 0.2));
    QVERIFY(FlacFixture::write(second, 0.2));
    // First file: track -6.02 dB gives 0.5, which its 0.3 peak does not hold; album -20 dB gives
    // 0.1. The second uses lower-case names and a +6.02 dB track gain that its 0.8 peak holds to
    // 1.25.
    QVERIFY(FlacFixture::tag(first, {u"--set-tag=REPLAYGAIN_TRACK_GAIN=-6.02 dB"_s,
                                     u"--set-tag=REPLAYGAIN_TRACK_PEAK=0.3"_s,
                                     u"--set-tag=REPLAYGAIN_ALBUM_GAIN=-20.00 dB"_s,
                                     u"--set-tag=REPLAYGAIN_ALBUM_PEAK=0.8"_s}));
    QVERIFY(FlacFixture::tag(second, {u"--set-tag=replaygain_track_gain=+6.02 dB"_s,
                                      u"--set-tag=replaygain_track_peak=0.8"_s,
                                      u"--set-tag=replaygain_album_gain=-20.00 dB"_s,
                                      u"--set-tag=replaygain_album_peak=0.8"_s}));
}

void TestReplayGain::engineAsksEachFile_data()
{
    QTest::addColumn<ReplayGainMode>("mode");
    QTest::addColumn<double>("preamp");
    QTest::addColumn<double>("firstFactor");
    QTest::addColumn<double>("secondFactor");
    QTest::newRow("off") << ReplayGainMode::Off << 0.0 << 1.0 << 1.0;
    // First file 0.5; second file 2 held to 1/0.8 = 1.25.
    QTest::newRow("track") << ReplayGainMode::Track << 0.0 << 0.5 << 1.25;
    // Both files share the -20 dB album gain, 0.1, which the 0.8 album peak does not hold.
    QTest::newRow("album") << ReplayGainMode::Album << 0.0 << 0.1 << 0.1;
    // -20 + 6.02 dB gives 0.2 for both.
    QTest::newRow("album with a preamp") << ReplayGainMode::Album << kDouble << 0.2 << 0.2;
}

// The engine the controller makes asks its gain source for each file it opens, the next file
// of the folder included, and is given the factor of that file's tags.
void TestReplayGain::engineAsksEachFile()
{
    QFETCH(ReplayGainMode, mode);
    QFETCH(double, preamp);
    QFETCH(double, firstFactor);
    QFETCH(double, secondFactor);
    makeAlbum();
    ScriptedPlayLogic logic;
    // Set before opening, so the first file is already asked under this mode.
    logic.setReplayGain({mode, preamp});
    QVERIFY(logic.openFile(first));
    logic.play();
    // Lists the folder now so that skip(+1) has a next file to open.
    listFolderNow(logic, first);
    logic.fake()->time = 1000;
    logic.skip(+1);
    QCOMPARE(logic.currentPath(), second);

    const QList<double> gains = logic.fake()->gains;
    // One factor per opened file, in opening order.
    QCOMPARE(gains.size(), 2);
    QVERIFY2(std::abs(gains[0] - firstFactor) < 1e-3, qPrintable(QString::number(gains[0])));
    QVERIFY2(std::abs(gains[1] - secondFactor) < 1e-3, qPrintable(QString::number(gains[1])));
}

void TestReplayGain::changeAppliesToTheNextFile()
{
    makeAlbum();
    ScriptedPlayLogic logic;
    QVERIFY(logic.openFile(first));
    logic.play();
    // Changing the setting asks for no new factor on its own; only the three opens add to gains.
    logic.setReplayGain({ReplayGainMode::Track, 0});
    QVERIFY(logic.openFile(second));
    logic.setReplayGain({ReplayGainMode::Off, 0});
    QVERIFY(logic.openFile(first));

    const QList<double> gains = logic.fake()->gains;
    QCOMPARE(gains.size(), 3);
    // Album by default, then the file after each change under the new mode.
    QVERIFY2(std::abs(gains[0] - 0.1) < 1e-3, qPrintable(QString::number(gains[0])));
    QVERIFY2(std::abs(gains[1] - 1.25) < 1e-3, qPrintable(QString::number(gains[1])));
    // Off gives exactly 1.0, not merely close to it.
    QCOMPARE(gains[2], 1.0);
}

QTEST_GUILESS_MAIN(TestReplayGain)
#include "tst_replaygain.moc"
