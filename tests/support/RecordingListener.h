#pragma once

#include "playback/PlaybackListener.h"

#include <QSet>
#include <QStringList>
#include <QThread>

// Follows the playback and records what it was told, and on which thread.
class RecordingListener : public PlaybackListener {
public:
    void statusChanged(const PlaybackStatus &status) override
    {
        record(QStringLiteral("status"));
        statuses << status;
    }
    void progressChanged(qint64 time, qint64 length) override
    {
        record(QStringLiteral("progress"));
        progress << std::pair(time, length);
    }
    void volumeChanged(int volume, bool muted) override
    {
        record(QStringLiteral("volume"));
        volumes << std::pair(volume, muted);
    }
    void currentFileChanged(const QString &path) override
    {
        record(QStringLiteral("file"));
        files << path;
    }
    void playbackStopped() override { record(QStringLiteral("stopped")); }
    // Kept apart from calls: the info arrives whenever its read ends.
    void trackInfoChanged(const TrackInfo &info) override
    {
        infos << info;
        threads << QThread::currentThread();
    }

    // Kept apart from calls too: the engine's events find out about video at their own pace.
    void videoNotShown(const QString &path) override { unshownVideo << path; }

    void clear()
    {
        calls.clear();
        threads.clear();
        statuses.clear();
        progress.clear();
        volumes.clear();
        files.clear();
        infos.clear();
        unshownVideo.clear();
    }

    QStringList calls;
    QSet<QThread *> threads;
    QList<PlaybackStatus> statuses;
    QList<std::pair<qint64, qint64>> progress;
    QList<std::pair<int, bool>> volumes;
    QStringList files;
    QList<TrackInfo> infos;
    QStringList unshownVideo;

private:
    void record(const QString &call)
    {
        calls << call;
        threads << QThread::currentThread();
    }
};
