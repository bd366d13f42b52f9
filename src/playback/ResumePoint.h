#pragma once

#include "playback/PlaybackListener.h"

#include <QElapsedTimer>
#include <QString>

#include <chrono>
#include <optional>

class PlayLogic;

// Where playback was: the file last opened and the position in it, kept in the settings so
// that Play, with nothing loaded, goes on there. As one of the controller's listeners it
// follows the position while the file plays or is paused and keeps it when playback stops; a
// file opened replaces it. Written by save() (at exit) and, while a file plays, at most once per
// writeEvery.
class ResumePoint : public PlaybackListener {
public:
    // The settings file is organisation/application.ini, the one that holds the placement.
    ResumePoint(const QString &organisation, const QString &application,
                std::chrono::milliseconds writeEvery = std::chrono::seconds(10));
    ~ResumePoint() override;
    Q_DISABLE_COPY_MOVE(ResumePoint)

    // Reads the stored point. A file that is gone, not absolute or not FLAC, or a value of the
    // wrong kind, leaves nothing to resume; a position out of range is the file's start.
    void load();
    // Writes the point, or takes it out of the settings when there is none.
    void save();

    // Follows the controller, which it gives its resume hook for Play with nothing loaded,
    // until either goes.
    void attach(PlayLogic &logic);
    void detach();

    bool hasFile() const { return point.has_value(); }
    QString file() const { return point ? point->file : QString(); }
    qint64 position() const { return point ? point->position : 0; }

    // Opens the file, plays it from the position and makes its folder the playlist. False, and
    // the point forgotten, when the file has gone or the controller cannot open it.
    bool resume();

    void statusChanged(const PlaybackStatus &status) override;
    void progressChanged(qint64 time, qint64 length) override;
    void currentFileChanged(const QString &path) override;
    void seeked(qint64 time) override;

private:
    struct Point {
        QString file;
        qint64 position = 0;
    };

    void forget(const char *why);
    void seekWhenPlaying();
    // Takes the position, unless it lies beyond a file of this length (0: unknown).
    void seekTo(qint64 target, qint64 length);

    QString storeOrganisation;
    QString storeApplication;
    std::chrono::milliseconds writeInterval;
    QElapsedTimer sinceWrite;
    PlayLogic *logic = nullptr;
    std::optional<Point> point;
    // Set from resume() until the engine plays and takes the position.
    std::optional<qint64> pendingSeek;
    // The position resumed at, until the engine reports it: a time before it was heard before
    // the seek, and does not move the point back.
    std::optional<qint64> landing;
};
