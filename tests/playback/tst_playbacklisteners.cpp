/*
 * Checks how PlaybackListeners behaves when listeners are added, removed or destroyed, including
 * while an announcement is running. Each NamedListener appends its name to the fixture's shared
 * log when told the volume, and may run a one-shot reaction that changes the list or the
 * listeners. init builds a fresh list for every test. The fixture keeps the listeners by name in a
 * map, so that resetting an entry destroys one. The order of names in the log shows who was told
 * and in what order.
 */
#include "playback/PlaybackListeners.h"

#include <QTest>

#include <functional>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Writes its name into a shared log when told the volume; its reaction runs the first time.
class NamedListener : public PlaybackListener {
public:
    NamedListener(QString listenerName, QStringList &sharedLog)
        : name(std::move(listenerName))
        , log(sharedLog)
    {}

    void volumeChanged(int, bool) override
    {
        log << name;
        // The reaction is cleared before it runs, so a nested announcement that reaches this
        // listener again only logs. Without this, the "announce" case would recurse without end.
        if (auto once = std::exchange(reaction, {}))
            once();
    }

    std::function<void()> reaction;

private:
    QString name;
    QStringList &log;
};

} // namespace

class TestPlaybackListeners : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void reactions_data();
    void reactions();
    void removedOrDestroyedListenersAreNotTold();
    void listenersOutliveTheirList();

private:
    NamedListener &make(const QString &name);
    void announce() { list->announce(&PlaybackListener::volumeChanged, 50, false); }

    std::unique_ptr<PlaybackListeners> list;
    // Owns every listener. Resetting an entry destroys that listener, possibly while the list
    // still holds it, which is what the "destroy" rows rely on.
    std::map<QString, std::unique_ptr<NamedListener>> listeners;
    QStringList log;
};

void TestPlaybackListeners::init()
{
    list = std::make_unique<PlaybackListeners>();
    log.clear();
}

void TestPlaybackListeners::cleanup()
{
    // Listeners go before the list here; listenersOutliveTheirList checks the opposite order.
    listeners.clear();
    list.reset();
}

NamedListener &TestPlaybackListeners::make(const QString &name)
{
    // operator[] creates an empty slot for a new name. For an existing name, the old listener is
    // destroyed and replaced.
    auto &slot = listeners[name];
    slot = std::make_unique<NamedListener>(name, log);
    return *slot;
}

void TestPlaybackListeners::reactions_data()
{
    QTest::addColumn<QString>("actor");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("first");  // who is told, in order, in the announcement
    QTest::addColumn<QStringList>("second"); // and in the next one
    const QStringList abc{u"a"_s, u"b"_s, u"c"_s};
    QTest::newRow("nothing") << u"a"_s << u"none"_s << QString() << abc << abc;
    // c is removed before its turn, so it is missing from both announcements.
    QTest::newRow("removes a later one")
        << u"a"_s << u"remove"_s << u"c"_s << QStringList{u"a"_s, u"b"_s}
        << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("destroys a later one")
        << u"a"_s << u"destroy"_s << u"b"_s << QStringList{u"a"_s, u"c"_s}
        << QStringList{u"a"_s, u"c"_s};
    // a has already been told when it removes itself, so only the second announcement loses it.
    QTest::newRow("removes itself")
        << u"a"_s << u"remove"_s << u"a"_s << abc << QStringList{u"b"_s, u"c"_s};
    QTest::newRow("destroys itself")
        << u"b"_s << u"destroy"_s << u"b"_s << abc << QStringList{u"a"_s, u"c"_s};
    QTest::newRow("removes an earlier one")
        << u"b"_s << u"remove"_s << u"a"_s << abc << QStringList{u"b"_s, u"c"_s};
    QTest::newRow("adds one") << u"a"_s << u"add"_s << u"d"_s << abc
                              << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    // a announces again inside its reaction, and b removes c inside that announcement: the
    // outer announcement must still find b and still skip c.
    QTest::newRow("removal inside a nested announcement")
        << u"a"_s << u"announce"_s << QString() << QStringList{u"a"_s, u"a"_s, u"b"_s, u"b"_s}
        << QStringList{u"a"_s, u"b"_s};
}

void TestPlaybackListeners::reactions()
{
    QFETCH(QString, actor);
    QFETCH(QString, action);
    QFETCH(QString, target);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    for (const QString &name : {u"a"_s, u"b"_s, u"c"_s})
        list->add(&make(name));

    NamedListener &who = *listeners.at(actor);
    if (action == u"remove") {
        // The lambdas capture by reference; target is a QFETCH local that outlives both
        // announcements.
        who.reaction = [&] { list->remove(listeners.at(target).get()); };
    } else if (action == u"destroy") {
        who.reaction = [&] { listeners.at(target).reset(); };
    } else if (action == u"add") {
        who.reaction = [&] { list->add(&make(target)); };
    } else if (action == u"announce") {
        // Trace: a logs, then announces again. Inner round: a logs (its reaction is now empty), b
        // logs and removes c, and c is skipped. The outer round resumes at b, which logs, and c is
        // skipped. Log: a, a, b, b.
        who.reaction = [&] { announce(); };
        listeners.at(u"b"_s)->reaction = [&] { list->remove(listeners.at(u"c"_s).get()); };
    }
    announce();
    QCOMPARE(log, first);
    log.clear();
    announce();
    QCOMPARE(log, second);
}

void TestPlaybackListeners::removedOrDestroyedListenersAreNotTold()
{
    NamedListener &a = make(u"a"_s);
    list->add(&a);
    list->add(&make(u"b"_s));
    // If the second add made a second entry, the single remove below would leave a still being
    // told.
    list->add(&a); // once only
    list->remove(&a);
    // b is destroyed while still in the list, and the announcement must not reach it.
    listeners.at(u"b"_s).reset();
    announce();
    QVERIFY(log.isEmpty());

    // A listener follows one list: adding it to another takes it out of the first.
    PlaybackListeners other;
    list->add(&a);
    other.add(&a);
    announce();
    QVERIFY(log.isEmpty());
    other.announce(&PlaybackListener::volumeChanged, 50, false);
    QCOMPARE(log, QStringList{u"a"_s});
}

void TestPlaybackListeners::listenersOutliveTheirList()
{
    // The controller goes before the views at exit; the views' teardown must not reach it.
    list->add(&make(u"a"_s));
    list->add(&make(u"b"_s));
    // The list goes while a and b are still in it. Clearing the map then destroys a, now in next,
    // and b, now in no list, so only c is told.
    list.reset();
    PlaybackListeners next;
    next.add(listeners.at(u"a"_s).get());
    listeners.clear();
    next.add(&make(u"c"_s));
    next.announce(&PlaybackListener::volumeChanged, 50, false);
    QCOMPARE(log, QStringList{u"c"_s});
}

// No application object is needed, since these listeners use no event loop.
QTEST_APPLESS_MAIN(TestPlaybackListeners)
#include "tst_playbacklisteners.moc"
