#pragma once

#include "engine/output/SinkInfo.h"

#include <QList>
#include <QtGlobal>

#include <functional>

class QString;

// What the engine is doing with its file. Waiting: it plays, and its sound waits for a sound
// server that has not answered or takes none.
enum class EngineState {
    None,
    Opening,
    Buffering,
    Playing,
    Paused,
    Stopped,
    Ended,
    Error,
    Waiting
};

// What the engine tells its listener.
enum class EngineEvent {
    Playing,
    Paused,
    Stopped,
    TimeChanged,
    Ended,       // the file has played to its end
    NextStarted, // the file handed to queueNext is being heard
    Waiting,     // its sound waits for the sound server; Playing follows once it is heard
};

// The event's name, for traces.
const char *engineEventName(EngineEvent event);

// Engine types: 1 is the libvlc engine; other values name no engine of this program.
namespace EngineType {
inline constexpr int None = 0;
inline constexpr int Vlc = 1;
inline constexpr int Flash = 2;
} // namespace EngineType

// The media engine as the playback controller sees it. Times and lengths are milliseconds,
// the volume is a percentage. The engine type is 1 for the libvlc engine and 0 for this base
// class.
class MediaPlayer {
public:
    using Listener = std::function<void(EngineEvent)>;
    // The factor a file's samples are scaled by (1: as the file holds them), asked for each
    // file as it is opened or queued, before its first sample is played.
    using GainSource = std::function<double(const QString &path)>;

    MediaPlayer() = default;
    virtual ~MediaPlayer();
    Q_DISABLE_COPY_MOVE(MediaPlayer)

    virtual int type() const;
    virtual bool create() = 0;
    virtual void release() = 0;
    virtual bool open(const QString &path) = 0;
    virtual void play() = 0;
    virtual bool isPlaying() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual qint64 getTime() = 0;
    virtual qint64 getLength() = 0;
    virtual void setTime(qint64 ms) = 0;
    virtual int getVolume() = 0;
    virtual bool setVolume(int percent) = 0;
    virtual EngineState getState() = 0;
    // The native id of the window that video is drawn into (0: none).
    virtual void setWindow(quintptr window) = 0;
    virtual bool getMute() = 0;
    virtual void toggleMute() = 0;
    virtual bool hasVideo();
    // Opens the file that is to follow the current one, so that it starts without a gap when
    // the current one ends; the engine then tells NextStarted as it is heard. False when the
    // engine cannot do that: the controller advances by itself.
    virtual bool queueNext(const QString &path);
    // The sound server's sinks the engine can play to, as it last heard; none while it plays
    // only to the default (no server answers, or no file has been opened yet).
    virtual QList<SinkInfo> soundOutputs() const;
    // The sink to play to, by name; empty for the server's default. The engine keeps the name,
    // also while the server has no sink of that name, and plays to that sink whenever it has.
    virtual void setSoundOutput(const QString &name);

    // Told on the GUI thread, in the order the engine saw them, never from inside a call into
    // the engine, and never after release().
    void setListener(Listener listener);
    void setGainSource(GainSource source);

protected:
    void tell(EngineEvent event) const;
    // 1 without a source, or for a factor that is not finite and positive.
    double gainFor(const QString &path) const;

    // The media length once it is known to be positive; 0 after every stop.
    qint64 cachedLength = 0;

private:
    Listener listener;
    GainSource gainSource;
};
