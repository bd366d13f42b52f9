#pragma once

#include "playback/TrackInfo.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Reads what is known about the current file on a worker thread and hands it to the receiver
// on the GUI thread, queued. Only the file asked for last counts: a result for an earlier one,
// or one that arrives after the loader is gone, is dropped. The result is kept while its file
// stays current, so asking again for the same file answers at once without reading it again.
class TrackInfoLoader {
public:
    // Covers are decoded no larger than this, enough for a full-screen pane.
    static constexpr int kMaxCoverSide = 2048;

    using Receiver = std::function<void(const TrackInfo &)>;

    explicit TrackInfoLoader(Receiver receiver);
    ~TrackInfoLoader();
    Q_DISABLE_COPY_MOVE(TrackInfoLoader)

    // Makes path the current file. Its result comes later, or at once when it is known already.
    void request(const QString &path);

private:
    // Outlives the loader while a read is on its way; the worker touches only the generation.
    struct Shared {
        std::atomic<quint64> generation{0};
        TrackInfoLoader *owner = nullptr; // GUI thread only
    };

    void deliver(quint64 generation, const TrackInfo &info);

    std::shared_ptr<Shared> shared;
    Receiver receiver;
    QString currentPath;
    std::optional<TrackInfo> result;
};
