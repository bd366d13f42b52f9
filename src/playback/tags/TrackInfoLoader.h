#pragma once

#include "platform/LatestWork.h"
#include "playback/TrackInfo.h"

#include <QString>

#include <functional>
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
    Q_DISABLE_COPY_MOVE(TrackInfoLoader)

    // Makes path the current file. Its result comes later, or at once when it is known already.
    // A held read waits for startHeld(): while the engine opens a file, the machine is its.
    void request(const QString &path, bool held = false);
    // Starts the current file's read if it is held; nothing otherwise.
    void startHeld();
    // What was read of the current file, once its read has ended.
    const std::optional<TrackInfo> &known() const { return result; }

private:
    Receiver receiver;
    QString currentPath;
    bool readHeld = false;
    std::optional<TrackInfo> result;
    LatestWork<TrackInfo> reads;
};
