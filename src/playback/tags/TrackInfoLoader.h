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
    // A held read waits for startHeld(): while the engine opens a file, the machine is its.
    void request(const QString &path, bool held = false);
    // Starts the current file's read if it is held; nothing otherwise.
    void startHeld();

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
    // The generation of the current file's read while it is held, 0 once it has started.
    quint64 heldGeneration = 0;
    std::optional<TrackInfo> result;
};
