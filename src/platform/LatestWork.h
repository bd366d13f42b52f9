#pragma once

#include "platform/GuiThread.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Runs work on a worker thread and hands its result to the receiver on the GUI thread, queued.
// Only the work started last counts: the result of earlier work, or one that arrives after this
// object is gone, is dropped, and the work may ask whether it is still wanted, to stop early.
template<typename Result>
class LatestWork {
public:
    using Receiver = std::function<void(const Result &)>;
    // True once newer work has started or this object has gone.
    using Stale = std::function<bool()>;
    using Work = std::function<Result(const Stale &stale)>;

    explicit LatestWork(Receiver resultReceiver)
        : shared(std::make_shared<Shared>())
        , receiver(std::move(resultReceiver))
    {
        shared->owner = this;
    }

    ~LatestWork()
    {
        shared->owner = nullptr;
        ++shared->generation;
    }

    Q_DISABLE_COPY_MOVE(LatestWork)

    void start(Work work)
    {
        Q_ASSERT(isGuiThread());
        const quint64 generation = ++shared->generation;
        const std::weak_ptr<Shared> weak = shared;
        QThreadPool::globalInstance()->start([weak, generation, work = std::move(work)] {
            std::optional<Result> result;
            {
                // The worker touches only the generation; the owner is the GUI thread's.
                const std::shared_ptr<Shared> now = weak.lock();
                if (!now || now->generation != generation)
                    return;
                result = work([&now, generation] { return now->generation != generation; });
            }
            auto *app = QCoreApplication::instance();
            if (!app)
                return;
            QMetaObject::invokeMethod(
                app,
                [weak, generation, result = std::move(*result)] {
                    const std::shared_ptr<Shared> now = weak.lock();
                    if (now && now->owner && now->generation == generation)
                        now->owner->receiver(result);
                },
                Qt::QueuedConnection);
        });
    }

    // The work under way is no longer wanted: its result is dropped.
    void drop()
    {
        Q_ASSERT(isGuiThread());
        ++shared->generation;
    }

private:
    // Outlives the owner while work is on its way.
    struct Shared {
        std::atomic<quint64> generation{0};
        LatestWork *owner = nullptr;
    };

    std::shared_ptr<Shared> shared;
    Receiver receiver;
};
