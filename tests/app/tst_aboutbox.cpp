#include "app/ApplicationState.h"
#include "app/HandOffChannel.h"
#include "app/MainWindow.h"
#include "app/OpenFile.h"
#include "platform/CommandEvent.h"
#include "platform/CommandIds.h"
#include "support/AppStateScope.h"
#include "support/ScriptedPlayLogic.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <future>
#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

enum class Way { OkButton, Enter, Escape, CloseButton };

// Runs `act` on the About box once it is up, inside the box's own event loop, and notes what
// the box showed. A box that the action leaves open is closed after a while, so a fault shows
// as a failed check rather than a hung test.
struct AboutBoxWatch {
    bool seen = false;
    QString title;
    QStringList lines;
    QString okText;
    int result = -1;
    bool leftOpen = false;

    void arm(std::function<void(QDialog &)> act)
    {
        QTimer::singleShot(0, [this, act] {
            auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen = true;
            title = box->windowTitle();
            for (const QLabel *label : box->findChildren<QLabel *>())
                lines << label->text();
            if (const auto *buttons = box->findChild<QDialogButtonBox *>())
                if (const QPushButton *ok = buttons->button(QDialogButtonBox::Ok))
                    okText = ok->text();
            QObject::connect(box, &QDialog::finished, [this](int code) { result = code; });
            QTimer::singleShot(3000, box, [this, box] {
                leftOpen = true;
                box->done(QDialog::Rejected);
            });
            // Keys go where the window system sends them: the box must be the active window.
            if (QTest::qWaitForWindowActive(box))
                act(*box);
        });
    }
};

void closeTheWay(Way way, QDialog &box)
{
    // A key reaches the widget that has the focus, as a real key press would.
    QWidget *focused = box.focusWidget() ? box.focusWidget() : &box;
    switch (way) {
    case Way::OkButton:
        QTest::mouseClick(box.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
        break;
    case Way::Enter:
        QTest::keyClick(focused, Qt::Key_Return);
        break;
    case Way::Escape:
        QTest::keyClick(focused, Qt::Key_Escape);
        break;
    case Way::CloseButton:
        // What the window system delivers for the title bar's close button.
        box.windowHandle()->close();
        break;
    }
}

} // namespace

class TestAboutBox : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsTheVersionAndCloses_data();
    void showsTheVersionAndCloses();
    void handOffIsCarriedOutWhileOpen();

private:
    std::optional<AppStateScope> freshState;
    // Opens the box the way the keys and the menu do: a command posted to the main window.
    void openAboutBox();

    std::unique_ptr<MainWindow> window;
    std::unique_ptr<ScriptedPlayLogic> logic;
};

void TestAboutBox::init()
{
    freshState.emplace();
    window = std::make_unique<MainWindow>();
    logic = std::make_unique<ScriptedPlayLogic>();
    appState.mainWindow = window.get();
    appState.playLogic = logic.get();
    // Shown, so that its application-wide keys (Esc leaves full screen) are live.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestAboutBox::cleanup()
{
    freshState.reset();
    logic.reset();
    window.reset();
}

void TestAboutBox::openAboutBox()
{
    postCommand(window.get(), CommandId::ID_ABOUT);
    QCoreApplication::sendPostedEvents(window.get());
}

void TestAboutBox::showsTheVersionAndCloses_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<int>("result");
    QTest::newRow("OK button") << Way::OkButton << int(QDialog::Accepted);
    QTest::newRow("Enter") << Way::Enter << int(QDialog::Accepted);
    QTest::newRow("Esc") << Way::Escape << int(QDialog::Rejected);
    QTest::newRow("close button") << Way::CloseButton << int(QDialog::Rejected);
}

void TestAboutBox::showsTheVersionAndCloses()
{
    QFETCH(Way, way);
    QFETCH(int, result);
    AboutBoxWatch watch;
    watch.arm([way](QDialog &box) { closeTheWay(way, box); });

    openAboutBox(); // returns once the box has closed
    QVERIFY(watch.seen);
    QCOMPARE(watch.title, u"About"_s);
    QVERIFY(!watch.lines.isEmpty());
    QCOMPARE(watch.lines.constFirst(), u"Sonexa, Version 1.0"_s);
    QCOMPARE(watch.okText, u"OK"_s);
    QVERIFY2(!watch.leftOpen, "the box did not close");
    QCOMPARE(watch.result, result);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

// The box runs a loop of its own; a second copy's file must not wait for the box to close.
void TestAboutBox::handOffIsCarriedOutWhileOpen()
{
    QTemporaryDir album;
    const QString handed = album.filePath(u"handed.flac"_s);
    QVERIFY(QFile(handed).open(QIODevice::WriteOnly));
    HandOffChannel channel;
    connect(&channel, &HandOffChannel::openRequested, &channel, &onHandOff);
    QVERIFY(channel.registerMainWindow());

    bool handedOver = false;
    bool playedWhileOpen = false;
    AboutBoxWatch watch;
    watch.arm([&](QDialog &box) {
        // The second copy blocks on its socket, so it runs beside this loop.
        auto client = std::async(std::launch::async, [handed] {
            return HandOffChannel::handOffToRunningInstance(handed);
        });
        playedWhileOpen = QTest::qWaitFor([&] { return logic->currentPath() == handed; }, 5000) &&
                          box.isVisible();
        handedOver = client.wait_for(5s) == std::future_status::ready && client.get();
        box.accept();
    });

    openAboutBox();
    QVERIFY(watch.seen);
    QVERIFY(handedOver);
    QVERIFY(playedWhileOpen);
    QVERIFY2(!watch.leftOpen, "the box closed before the file played");
    QCOMPARE(logic->fake()->opened, QStringList{handed});
    QCOMPARE(logic->fake()->state, EngineState::Playing);
}

QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
