/*
 * Checks SampleGain in two cases, each fed by its own data table. A factor it treats as no change
 * leaves the stream alone: scales() is false, the output format matches the decoded one, and
 * apply() returns the input bytes as they were. A factor that scales turns every sample into a
 * float times the factor: the output format keeps rate and channels but becomes F32.
 */
#include "engine/output/SampleGain.h"

#include <QTest>

#include <cstring>
#include <limits>
#include <vector>

using Sample = AudioFormat::Sample;

Q_DECLARE_METATYPE(Sample)

namespace {

// Copies the values' bytes in host order, as a decoder hands them over in memory; the size is the
// element count times the element size.
template<typename T>
QByteArray bytesOf(const std::vector<T> &values)
{
    return QByteArray(reinterpret_cast<const char *>(values.data()),
                      qsizetype(values.size() * sizeof(T)));
}

} // namespace

class TstSampleGain : public QObject {
    Q_OBJECT

private slots:
    void unityPassesBitForBit_data();
    void unityPassesBitForBit();
    void scalesIntoFloats_data();
    void scalesIntoFloats();
};

void TstSampleGain::unityPassesBitForBit_data()
{
    QTest::addColumn<Sample>("sample");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QByteArray>("input");

    const QByteArray narrow = bytesOf<qint16>({-32768, -1, 0, 1, 32767, 12345});
    // 24-bit samples as a 32-bit stream carries them, low bytes set.
    const QByteArray deep = bytesOf<qint32>({-0x7fffff00, 0x12345600, 0x00000100, -0x100});
    QTest::newRow("16-bit at 1") << Sample::S16 << 1.0 << narrow;
    QTest::newRow("32-bit at 1") << Sample::S32 << 1.0 << deep;
    // Zero, a negative factor, infinity, NaN and a factor within a float's precision of 1 must all
    // pass the input through untouched, as 1 does.
    QTest::newRow("a factor of 0") << Sample::S16 << 0.0 << narrow;
    QTest::newRow("a negative factor") << Sample::S32 << -0.5 << deep;
    QTest::newRow("infinity") << Sample::S16 << std::numeric_limits<double>::infinity() << narrow;
    QTest::newRow("not a number") << Sample::S32 << std::numeric_limits<double>::quiet_NaN()
                                  << deep;
    QTest::newRow("1 within a float's precision") << Sample::S16 << 1.0 + 1e-12 << narrow;
}

void TstSampleGain::unityPassesBitForBit()
{
    QFETCH(Sample, sample);
    QFETCH(double, factor);
    QFETCH(QByteArray, input);

    const SampleGain gain(sample, factor);
    QVERIFY(!gain.scales());
    const AudioFormat decoded{96000, 2, sample};
    QCOMPARE(gain.output(decoded), decoded);
    // apply() takes a count of samples, not frames or bytes: the six 16-bit values are 12 bytes,
    // so 12 / 2 = 6.
    const qsizetype count = input.size() / AudioFormat::sampleBytes(sample);
    QCOMPARE(gain.apply(input.constData(), count), input);
}

void TstSampleGain::scalesIntoFloats_data()
{
    QTest::addColumn<Sample>("sample");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QList<float>>("expected");

    // -32768 is full scale, so it becomes -1.0, and halving gives -0.5; 1 is 1/32768 of full
    // scale, and halving gives 0.5/32768.
    QTest::newRow("16-bit, half") << Sample::S16 << 0.5 << bytesOf<qint16>({-32768, 16384, 0, 1})
                                  << QList<float>{-0.5f, 0.25f, 0.0f, 0.5f / 32768.0f};
    // Every 24-bit step survives: a float holds 24 bits exactly.
    QTest::newRow("24-bit in 32, half")
        << Sample::S32 << 0.5 << bytesOf<qint32>({-0x80000000LL, 0x40000000, 0x100, -0x100})
        << QList<float>{-0.5f, 0.25f, 0.5f / 8388608.0f, -0.5f / 8388608.0f};
    QTest::newRow("floats, doubled") << Sample::F32 << 2.0 << bytesOf<float>({0.25f, -0.125f, 0.0f})
                                     << QList<float>{0.5f, -0.25f, 0.0f};
}

void TstSampleGain::scalesIntoFloats()
{
    QFETCH(Sample, sample);
    QFETCH(double, factor);
    QFETCH(QByteArray, input);
    QFETCH(QList<float>, expected);

    const SampleGain gain(sample, factor);
    QVERIFY(gain.scales());
    QCOMPARE(gain.output(AudioFormat{44100, 1, sample}),
             (AudioFormat{44100, 1, AudioFormat::Sample::F32}));
    const QByteArray out =
        gain.apply(input.constData(), input.size() / AudioFormat::sampleBytes(sample));
    // Each input sample gives exactly one float: four samples make 16 bytes.
    QCOMPARE(out.size(), expected.size() * qsizetype(sizeof(float)));
    for (qsizetype i = 0; i < expected.size(); ++i) {
        float value = 0;
        // memcpy reads each float without relying on the alignment of the byte array's data.
        std::memcpy(&value, out.constData() + i * qsizetype(sizeof(float)), sizeof value);
        QCOMPARE(value, expected[i]);
    }
}

QTEST_APPLESS_MAIN(TstSampleGain)
#include "tst_samplegain.moc"
