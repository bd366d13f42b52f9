#pragma once

#include "engine/MediaPlayer.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

// A scripted engine for the controller rules the real one cannot reach on demand: refusing
// to open some paths, failing to start, never stopping. It records what the controller asked,
// and tells the controller the events a test reports, as the real engine tells its own.
class FakeMediaPlayer : public MediaPlayer {
public:
    int type() const override { return engineType; }
    bool create() override { return createSucceeds; }
    void release() override { ++releases; }
    bool open(const QString &path) override;
    void play() override;
    bool isPlaying() override { return state == EngineState::Playing || hung; }
    void pause() override;
    void stop() override;
    qint64 getTime() override { return time; }
    qint64 getLength() override { return length; }
    void setTime(qint64 ms) override { seeks.append(ms); }
    int getVolume() override { return engineVolume; }
    bool setVolume(int percent) override;
    EngineState getState() override { return state; }
    void setWindow(quintptr id) override { window = id; }
    bool getMute() override { return engineMute; }
    void toggleMute() override;
    bool hasVideo() override { return video; }
    // Tells the listener at once, as the real engine does once its event reaches the GUI
    // thread.
    void report(EngineEvent event) const { tell(event); }
    // Queues the event as the real engine does: it is told later, unless the engine has gone.
    void reportLater(EngineEvent event);
    QList<SinkInfo> soundOutputs() const override { return sinks; }
    void setSoundOutput(const QString &name) override { soundOutputsChosen.append(name); }

    int engineType = EngineType::Vlc;
    bool createSucceeds = true;
    bool hung = false; // keeps reporting "playing" whatever it is told
    QSet<QString> unopenable;
    EngineState state = EngineState::None;
    qint64 time = 0;
    qint64 length = 0;
    int engineVolume = 100;
    bool engineMute = false;
    quintptr window = 0;
    bool video = true;

    int releases = 0;
    int stops = 0;
    int volumeWrites = 0;
    int muteFlips = 0;
    QStringList opened;
    QList<double> gains; // the gain source's factor for each file opened, as the engine asks it
    QList<qint64> seeks;
    QList<SinkInfo> sinks;          // what the engine says the server has
    QStringList soundOutputsChosen; // every sink name the controller handed it

private:
    QObject receiver;
};
