#include "playback/tags/TrackInfoLoader.h"

#include "platform/GuiThread.h"
#include "playback/tags/TrackInfoReader.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <utility>

TrackInfoLoader::TrackInfoLoader(Receiver infoReceiver)
    : shared(std::make_shared<Shared>())
    , receiver(std::move(infoReceiver))
{
    shared->owner = this;
}

TrackInfoLoader::~TrackInfoLoader()
{
    shared->owner = nullptr;
    ++shared->generation;
}

void TrackInfoLoader::request(const QString &path, bool held)
{
    Q_ASSERT(isGuiThread());
    if (path == currentPath) {
        if (result)
            receiver(*result);
        else if (!held)
            startHeld();
        return;
    }
    currentPath = path;
    result.reset();
    heldGeneration = ++shared->generation;
    if (!held)
        startHeld();
}

void TrackInfoLoader::startHeld()
{
    Q_ASSERT(isGuiThread());
    if (heldGeneration == 0)
        return;
    const quint64 generation = std::exchange(heldGeneration, 0);
    const QString path = currentPath;
    const std::weak_ptr<Shared> weak = shared;
    QThreadPool::globalInstance()->start([weak, generation, path] {
        {
            // Skipped quickly through, files that are no longer current are not read at all.
            const std::shared_ptr<Shared> now = weak.lock();
            if (!now || now->generation != generation)
                return;
        }
        TrackInfo info = readTrackInfo(path, kMaxCoverSide);
        auto *app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [weak, generation, info = std::move(info)] {
                const std::shared_ptr<Shared> now = weak.lock();
                if (now && now->owner)
                    now->owner->deliver(generation, info);
            },
            Qt::QueuedConnection);
    });
}

void TrackInfoLoader::deliver(quint64 generation, const TrackInfo &info)
{
    if (generation != shared->generation)
        return;
    result = info;
    receiver(info);
}
