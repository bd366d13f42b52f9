#include "engine/VlcPlayer.h"
#include "support/FlacFixture.h"
#include "support/PcmCapture.h"
#include "support/PcmComparison.h"
#include "support/VlcPluginKeeper.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// What the sound server receives from the engine at full volume, with no gain, is the decoded
// file, sample for sample: at 16 and at 24 bits, across the join of two files, and from where a
// seek lands on. Each case records a null sink at the file's own format, so that the server
// converts nothing on the way, and holds the recording against sox's decoding of the file.

namespace {

// The block the fixtures are encoded in.
constexpr int kBlockFrames = 4096;
// Sound before or after the file shows in this much of the recording either side of it.
constexpr int kMarginMs = 100;

int marginFrames(int rate)
{
    return rate * kMarginMs / 1000;
}

// A 24-bit sample reaches the server in 32 bits.
PcmCapture::Format formatOf(int bits, int rate)
{
    return {bits == 16 ? 2 : 4, rate, 2};
}

// Within a few steps of a 16-bit sample: the file's frames are told from any others even where
// the bits below the 16th are lost.
qint64 nearTolerance(int sampleBytes)
{
    return qint64(4) << (8 * sampleBytes - 16);
}

// Fails unless the comparison finds the recording the same as the reference and the rest is
// right too, with the first differences printed when there are any.
void expectSame(const PcmComparison &comparison, const QString &what, bool restRight = true)
{
    if (!comparison.same()) {
        for (const QString &line : comparison.details())
            qInfo("%s", qPrintable(line));
    }
    QVERIFY2(restRight && comparison.same(), qPrintable(what + u": "_s + comparison.summary()));
}

// The shift at which the recording's first sound lines up with the reference's.
std::optional<qint64> startShift(const PcmFrames &reference, const PcmFrames &recording)
{
    const std::optional<qint64> heard = recording.firstSound();
    const std::optional<qint64> first = reference.firstSound();
    if (!heard || !first)
        return std::nullopt;
    return PcmComparison::bestShift(reference, recording, *first, kBlockFrames / 4, *heard - *first,
                                    kBlockFrames);
}

// The shift at which the recording's last sound lines up with the reference's last frame.
std::optional<qint64> endShift(const PcmFrames &reference, const PcmFrames &recording)
{
    const std::optional<qint64> heard = recording.lastSound();
    if (!heard || reference.size() < kBlockFrames)
        return std::nullopt;
    const qint64 window = kBlockFrames / 4;
    return PcmComparison::bestShift(reference, recording, reference.size() - window, window,
                                    *heard - (reference.size() - 1), kBlockFrames);
}

// The engine playing files into a capture of their format, at full volume, and the files as sox
// decodes them.
class Playback {
public:
    Playback(int bits, int rateHz)
        : capture(formatOf(bits, rateHz))
        , sampleBits(bits)
        , rate(rateHz)
    {}

    // Plays the first file with the others queued to follow it, and checks that the engine's one
    // stream is all that plays into the sink, unscaled.
    void start(const QStringList &files)
    {
        decode(files);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(capture.start(), "no sink to record: is the test sound server running?");
        QVERIFY(player.create());
        player.setListener([this](EngineEvent event) {
            nextStarted += event == EngineEvent::NextStarted ? 1 : 0;
            ended = ended || event == EngineEvent::Ended;
        });
        QVERIFY(player.open(files.first()));
        QVERIFY(player.playsThroughOwnOutput());
        QVERIFY(player.setVolume(100));
        player.play();
        for (const QString &next : files.sliced(1))
            QVERIFY(player.queueNext(next));
        QVERIFY(QTest::qWaitFor([this] { return !capture.inputs().isEmpty(); }, 10000));
        const QList<PcmCapture::Input> inputs = capture.inputs();
        QCOMPARE(inputs.size(), 1);
        QCOMPARE(inputs.first().pid, QCoreApplication::applicationPid());
        QVERIFY(!inputs.first().muted);
        const QList<qint64> full(2, PcmCapture::kFullVolume);
        QCOMPARE(inputs.first().volume, full);
        QCOMPARE(capture.sinkVolume().value_or(QList<qint64>()), full);
        stream = inputs.first().sampleFormat;
    }

    // Waits for the engine to tell the end, and for the recording to go quiet after it.
    void waitForTheEnd()
    {
        const qint64 lengthMs = reference().size() * 1000 / rate;
        QVERIFY(QTest::qWaitFor([this] { return ended; }, int(lengthMs) + 20000));
        QVERIFY(QTest::qWaitFor(
            [this] {
                capture.collect();
                return capture.frames().quietTail() > 2 * marginFrames(rate);
            },
            10000));
    }

    PcmFrames reference() const { return {expected, formatOf(sampleBits, rate).sampleBytes, 2}; }
    PcmFrames recording() const { return capture.frames(); }

    // Declared before the engine, which goes first: no stream is left on a sink that goes.
    PcmCapture capture;
    VlcPlayer player;
    const int sampleBits;
    const int rate;
    // The stream's format, as the server has it, for the messages.
    QString stream;
    int nextStarted = 0;
    bool ended = false;

private:
    // The files one after the other, as a stream of their format carries them.
    void decode(const QStringList &files)
    {
        for (const QString &file : files) {
            QVERIFY(!file.isEmpty());
            const std::optional<QByteArray> decoded = FlacFixture::decode(file, sampleBits);
            QVERIFY(decoded);
            expected += *decoded;
        }
        if (sampleBits == 16)
            return;
        // Bits below the 16th carry sound: a 24-bit sample played at 16 bits would differ.
        const PcmFrames frames = reference();
        qint64 lowBitsUsed = 0;
        for (qint64 frame = 0; frame < frames.size(); ++frame)
            lowBitsUsed += (frames.at(frame, 0) & 0xff00) != 0 ? 1 : 0;
        QVERIFY2(lowBitsUsed > frames.size() * 9 / 10, "the 24-bit fixture uses 16 bits only");
    }

    QByteArray expected;
};

} // namespace

class TestBitExact : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void playsTheFileAsDecoded_data() { addFormats(); }
    void playsTheFileAsDecoded();
    void joinsTwoFilesSampleForSample_data() { addFormats(); }
    void joinsTwoFilesSampleForSample();
    void playsOnFromWhereASeekLands_data() { addFormats(); }
    void playsOnFromWhereASeekLands();

private:
    static void addFormats();
    // A noise file of the length, at the row's format; empty when it cannot be made.
    QString noiseFile(const QString &name, qint64 frames);
    // Plays the files through and compares all of the recording's sound with them.
    void expectPlayedAsDecoded(const QStringList &files, const QString &what);

    QTemporaryDir dir;
};

void TestBitExact::initTestCase()
{
    keepVlcPluginsLoaded();
    QVERIFY(dir.isValid());
}

void TestBitExact::addFormats()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("rate");
    QTest::newRow("16-bit 44.1 kHz") << 16 << 44100;
    QTest::newRow("24-bit 96 kHz") << 24 << 96000;
}

QString TestBitExact::noiseFile(const QString &name, qint64 frames)
{
    QFETCH(int, bits);
    QFETCH(int, rate);
    const QString path = dir.filePath(u"%1-%2-%3.flac"_s.arg(name).arg(bits).arg(rate));
    return FlacFixture::writeNoise(path, frames, rate, bits, kBlockFrames) ? path : QString();
}

void TestBitExact::expectPlayedAsDecoded(const QStringList &files, const QString &what)
{
    QFETCH(int, bits);
    QFETCH(int, rate);
    Playback playback(bits, rate);
    playback.start(files);
    if (QTest::currentTestFailed())
        return;
    playback.waitForTheEnd();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(playback.nextStarted, int(files.size()) - 1);

    const PcmFrames reference = playback.reference();
    const PcmFrames recording = playback.recording();
    const std::optional<qint64> shift = startShift(reference, recording);
    QVERIFY2(shift, "the recording holds no sound");
    const qint64 margin = marginFrames(rate);
    expectSame(PcmComparison(reference, recording, *shift, -margin, reference.size() + margin),
               what + u", through a stream of "_s + playback.stream);
}

void TestBitExact::playsTheFileAsDecoded()
{
    QFETCH(int, rate);
    expectPlayedAsDecoded({noiseFile(u"whole"_s, 4LL * rate)}, u"the file"_s);
}

void TestBitExact::joinsTwoFilesSampleForSample()
{
    QFETCH(int, rate);
    // The join falls inside a block of the first file, at an odd frame.
    const qint64 firstFrames = 3LL * rate + 1;
    QVERIFY(firstFrames % 2 == 1);
    expectPlayedAsDecoded({noiseFile(u"first"_s, firstFrames), noiseFile(u"second"_s, 2LL * rate)},
                          u"two files joined at frame %1"_s.arg(firstFrames));
}

void TestBitExact::playsOnFromWhereASeekLands()
{
    QFETCH(int, bits);
    QFETCH(int, rate);
    const qint64 frames = 6LL * rate;
    constexpr qint64 kTargetMs = 3000;
    const qint64 target = kTargetMs * rate / 1000;
    // libvlc goes on after a seek from the start of a block, one to two blocks past the target
    // (3000 ms at 44.1 kHz: from 3158 ms).
    const qint64 earliest = target - kBlockFrames;
    const qint64 latest = target + 3 * kBlockFrames;
    Playback playback(bits, rate);
    playback.start({noiseFile(u"sought"_s, frames)});
    if (QTest::currentTestFailed())
        return;
    QVERIFY(QTest::qWaitFor([&] { return playback.player.getTime() > 1000; }, 10000));
    playback.player.setTime(kTargetMs);
    playback.waitForTheEnd();
    if (QTest::currentTestFailed())
        return;

    const PcmFrames reference = playback.reference();
    const PcmFrames recording = playback.recording();
    // From the end of the recording back, as far as it holds the file: there, the seek landed.
    const std::optional<qint64> shift = endShift(reference, recording);
    QVERIFY2(shift, "the recording holds no sound");
    const qint64 landed = PcmComparison::closeFrom(reference, recording, *shift, frames,
                                                   nearTolerance(reference.sampleBytes()));
    const bool nearTarget = landed >= earliest && landed <= latest;
    // Compared from the target when the recording holds the file back to nowhere near it.
    const qint64 from = nearTarget ? landed : target;
    expectSame(PcmComparison(reference, recording, *shift, from, frames + marginFrames(rate)),
               u"after the seek to %1 ms (frame %2), the recording holds the file from frame %3 "
               "on, through a stream of %4"_s.arg(kTargetMs)
                   .arg(target)
                   .arg(landed)
                   .arg(playback.stream),
               nearTarget);
}

QTEST_GUILESS_MAIN(TestBitExact)
#include "tst_bitexact.moc"
