#pragma once

#include "engine/output/SinkInfo.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <functional>
#include <initializer_list>

class PulseStream;
struct pa_context;
struct pa_sink_info;

// The sound server's sinks, kept up to date from its events, and the one chosen for the
// output's streams. The choice is kept by name, also while the server has no sink of that name:
// streams then play to the server's default, and go back to the chosen sink when it appears
// again.
//
// Every call is made with the main loop's lock held. What it tells is told on the main loop's
// thread with that lock held, or from inside stop(): the receiver must only queue a copy
// elsewhere, or move the output's streams.
class SinkChoice {
public:
    // The sinks as they are now, in the server's order.
    using Reporter = std::function<void(const QList<SinkInfo> &sinks)>;
    // The chosen sink has appeared: the streams are to move() to it.
    using Handler = void (*)(void *owner);

    SinkChoice(Handler appeared, void *handlerOwner)
        : handler(appeared)
        , owner(handlerOwner)
    {}
    Q_DISABLE_COPY_MOVE(SinkChoice)

    // Follows the sinks of the context's server from here on, telling the reporter each change
    // once the first listing is in.
    void start(pa_context *context, Reporter reporter);
    // Forgets the sinks, reported as none, and follows them no more; requests under way end with
    // the context.
    void stop();

    // The sink to play to, by name; empty, or a name that can name no sink, for the default.
    void choose(const QString &name);
    // The sink a new stream is to play to: the chosen one, unless the server is known to lack
    // it; empty for the server's default.
    QByteArray device() const;
    // Moves a stream that has just connected to device(), should the choice have changed since.
    void place(PulseStream &stream) const;
    // Moves the streams that play to device(), wherever the server has put them meanwhile.
    void move(std::initializer_list<PulseStream *> streams) const;

private:
    struct Known {
        uint32_t index;
        SinkInfo sink;
    };
    // libpulse's callbacks.
    struct Callbacks;

    void take(const pa_sink_info &info);
    void remove(uint32_t index);
    void report() const;
    bool present(const QString &name) const;

    const Handler handler;
    void *const owner;
    pa_context *context = nullptr;
    Reporter reporter;
    // In the order of the server's indexes.
    QList<Known> sinks;
    // The first listing is in: a sink missing from it is known to be absent.
    bool listedAll = false;
    QString chosen;
};
