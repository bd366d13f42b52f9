#include "engine/VlcPlayer.h"
#include "playback/tags/TrackInfoReader.h"
#include "support/FlacFixture.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// libvlc reads tags too, with a plugin of its own that it unloads with its last instance. What
// the program's reader loads must not outlive that plugin's state: engines made one after the
// other each read the tags of the file they play, beside the program's own reads. The plugins
// must be free to unload here, so this test keeps none loaded (and LeakSanitizer cannot name
// what they leak: it runs without leak detection).
class TestTagsBesideTheEngine : public QObject {
    Q_OBJECT

private slots:
    void enginesComeAndGo();
};

void TestTagsBesideTheEngine::enginesComeAndGo()
{
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"tagged.flac"_s);
    // Long enough to be playing still when a busy machine gets round to looking.
    QVERIFY(FlacFixture::write(path, 20));
    QVERIFY(FlacFixture::tag(path, {u"--set-tag=TITLE=One"_s, u"--set-tag=ARTIST=Tester"_s}));
    for (int round = 0; round < 3; ++round) {
        QCOMPARE(readTrackInfo(path, 256).title, u"One"_s);
        VlcPlayer engine;
        QVERIFY(engine.create());
        QVERIFY(engine.open(path));
        engine.play();
        QTRY_COMPARE(engine.getState(), EngineState::Playing);
        engine.release();
    }
}

QTEST_GUILESS_MAIN(TestTagsBesideTheEngine)
#include "tst_tagsbesidetheengine.moc"
