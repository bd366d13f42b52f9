#include "playback/tags/TrackInfoLoader.h"

#include "platform/GuiThread.h"
#include "playback/tags/TrackInfoReader.h"

#include <QCoreApplication>
#include <QThreadPool>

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

void TrackInfoLoader::request(const QString &path)
{
    Q_ASSERT(isGuiThread());
    if (path == currentPath) {
        if (result)
            receiver(*result);
        return;
    }
    currentPath = path;
    result.reset();
    const quint64 generation = ++shared->generation;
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
