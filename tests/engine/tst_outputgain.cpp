#include "engine/VlcDeck.h"
#include "engine/VlcOptions.h"
#include "engine/VlcPlayer.h"
#include "support/FlacFixture.h"
#include "support/SinkRecording.h"
#include "support/VlcPluginKeeper.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

enum class Route { OwnOutput, Libvlc };

constexpr double kToneSeconds = 4;

} // namespace

Q_DECLARE_METATYPE(Route)

// A file's gain as the listener hears it: the level of a steady tone on the sound server's
// monitor, against the same tone played unscaled.
class TstOutputGain : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void scalesTheLevel_data();
    void scalesTheLevel();

private:
    // The tone's level through the route at the gain; nullopt when nothing was heard.
    std::optional<double> level(Route route, double gain);

    QTemporaryDir dir;
    QString tone;
};

void TstOutputGain::initTestCase()
{
    keepVlcPluginsLoaded();
    QVERIFY2(SinkRecording::takeOwnSink(), "no sink of its own: is the test sound server running?");
    QVERIFY(dir.isValid());
    tone = dir.filePath(u"tone.flac"_s);
    QVERIFY(FlacFixture::write(tone, kToneSeconds));
}

void TstOutputGain::cleanupTestCase()
{
    SinkRecording::giveBackOwnSink();
}

std::optional<double> TstOutputGain::level(Route route, double gain)
{
    SinkRecording recording;
    if (!recording.start())
        return std::nullopt;
    VlcPlayer player;
    std::unique_ptr<libvlc_instance_t, void (*)(libvlc_instance_t *)> instance(nullptr,
                                                                               &libvlc_release);
    std::unique_ptr<VlcDeck> deck;
    if (route == Route::OwnOutput) {
        player.setGainSource([gain](const QString &) { return gain; });
        if (!player.create() || !player.open(tone))
            return std::nullopt;
        player.play();
    } else {
        // libvlc's own output to the same server, as files with video play.
        QByteArray reason;
        instance.reset(VlcOptions::instanceFactory()(reason));
        if (!instance)
            return std::nullopt;
        deck = VlcDeck::make(instance.get(), tone, nullptr, "pulse", 0, gain);
        if (!deck)
            return std::nullopt;
        deck->start(1);
    }
    return recording.steadyLevel();
}

void TstOutputGain::scalesTheLevel_data()
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<double>("gain");
    QTest::addColumn<double>("tolerance");

    // -6.02 dB, the level of half the amplitude.
    QTest::newRow("own output, half") << Route::OwnOutput << 0.5 << 0.01;
    QTest::newRow("own output, louder") << Route::OwnOutput << 1.5 << 0.01;
    // libvlc's equalizer filters as well: its level is less exact.
    QTest::newRow("libvlc's output, half") << Route::Libvlc << 0.5 << 0.05;
}

void TstOutputGain::scalesTheLevel()
{
    QFETCH(Route, route);
    QFETCH(double, gain);
    QFETCH(double, tolerance);

    const std::optional<double> unscaled = level(route, 1.0);
    QVERIFY2(unscaled && *unscaled > 100, "the unscaled tone was not heard");
    const std::optional<double> scaled = level(route, gain);
    QVERIFY2(scaled, "the scaled tone was not heard");
    const double ratio = *scaled / *unscaled;
    QVERIFY2(qAbs(ratio - gain) <= tolerance * gain,
             qPrintable(u"level %1 against %2: a gain of %3, not %4"_s.arg(*scaled)
                            .arg(*unscaled)
                            .arg(ratio)
                            .arg(gain)));
}

QTEST_GUILESS_MAIN(TstOutputGain)
#include "tst_outputgain.moc"
