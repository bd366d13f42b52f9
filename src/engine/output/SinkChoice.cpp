/*
 * Keeps the server's sinks in a list sorted by the server's index, and decides from it which sink
 * name streams are sent to. start() subscribes to sink events and asks for a full listing.
 * listed() fills the list and reports it only once the listing has ended, while changed() and
 * described() keep it current. A null context marks a stopped choice, so callbacks that arrive
 * after stop() change nothing. The owner's handler is called when a sink with the chosen name
 * appears again.
 */
#include "engine/output/SinkChoice.h"

#include "engine/output/PulseStream.h"
#include "platform/Log.h"

#include <algorithm>
#include <pulse/pulseaudio.h>

namespace {

void unref(pa_operation *operation)
{
    if (operation)
        pa_operation_unref(operation);
}

} // namespace

struct SinkChoice::Callbacks {
    static void changed(pa_context *, pa_subscription_event_type_t type, uint32_t index, void *self)
    {
        auto *watch = static_cast<SinkChoice *>(self);
        // Only sink events are handled; a null context means stop() has run and the event comes
        // too late.
        if (!watch->context ||
            (type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK)
            return;
        // A removal carries only the index, which is all remove() needs.
        if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE) {
            watch->remove(index);
            return;
        }
        // A new sink, or one changed: its name and description are asked for.
        unref(
            pa_context_get_sink_info_by_index(watch->context, index, &Callbacks::described, watch));
    }

    static void listed(pa_context *, const pa_sink_info *info, int eol, void *self)
    {
        auto *watch = static_cast<SinkChoice *>(self);
        if (!watch->context)
            return;
        // The listing calls once per sink and then once more with eol set; the whole list is
        // reported only then, never part of it.
        if (!eol) {
            watch->take(*info);
            return;
        }
        watch->listedAll = true;
        watch->report();
    }

    static void described(pa_context *, const pa_sink_info *info, int eol, void *self)
    {
        // A sink gone again before it could be described ends the request with an error.
        auto *watch = static_cast<SinkChoice *>(self);
        if (watch->context && !eol)
            watch->take(*info);
    }
};

void SinkChoice::start(pa_context *serverContext, Reporter sinkReporter)
{
    // A restart first drops the old list and subscription, reporting an empty list when a complete
    // one had been reported.
    stop();
    context = serverContext;
    reporter = std::move(sinkReporter);
    pa_context_set_subscribe_callback(context, &Callbacks::changed, this);
    unref(pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SINK, nullptr, nullptr));
    // Events may arrive between the listing's entries; take() matches sinks by index, so a sink
    // seen twice is updated in place, not doubled.
    unref(pa_context_get_sink_info_list(context, &Callbacks::listed, this));
}

void SinkChoice::stop()
{
    if (context)
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
    context = nullptr;
    // An empty list is reported only to a receiver that was given a complete, non-empty one, so
    // that it learns the sinks are gone.
    const bool told = listedAll && !sinks.isEmpty();
    sinks.clear();
    listedAll = false;
    if (told)
        report();
    reporter = nullptr;
}

void SinkChoice::choose(const QString &name)
{
    // A name that SinkInfo::usableName rejects becomes empty: the server's default.
    chosen = SinkInfo::usableName(name) ? name : QString();
    if (chosen != name)
        qCDebug(lcSonexa,
                "SinkChoice: a sink name of %lld characters that no sink can have: the "
                "default plays",
                qint64(name.size()));
}

QByteArray SinkChoice::device() const
{
    // Before the first listing the chosen sink is asked for: a stream it refuses plays to the
    // default instead.
    if (chosen.isEmpty() || (listedAll && !present(chosen)))
        return {};
    return chosen.toUtf8();
}

void SinkChoice::place(PulseStream &stream) const
{
    const QByteArray sink = device();
    if (stream.sink() != sink)
        stream.moveTo(sink);
}

void SinkChoice::move(std::initializer_list<PulseStream *> streams) const
{
    const QByteArray sink = device();
    for (PulseStream *stream : streams) {
        if (stream && stream->ready())
            stream->moveTo(sink);
    }
}

void SinkChoice::take(const pa_sink_info &info)
{
    const SinkInfo sink{QString::fromUtf8(info.name), QString::fromUtf8(info.description)};
    // The list stays sorted by index: with sinks 1, 4 and 9, a new sink 6 goes in before 9.
    const auto at =
        std::lower_bound(sinks.begin(), sinks.end(), info.index,
                         [](const Known &known, uint32_t index) { return known.index < index; });
    if (at != sinks.end() && at->index == info.index) {
        // Most changes are of its volume or its state, which the list does not show.
        if (at->sink == sink)
            return;
        at->sink = sink;
        report();
        return;
    }
    // This is worked out before the insert, because present() would find the new sink afterwards.
    const bool returned = !chosen.isEmpty() && sink.name == chosen && !present(chosen);
    sinks.insert(at, Known{info.index, sink});
    // Sinks found during the first listing are kept without a report; listed() reports them all
    // together.
    if (listedAll)
        report();
    if (returned) {
        qCDebug(lcSonexa, "SinkChoice: the chosen sink %s is there", info.name);
        // The owner learns that the chosen sink is back, so that it can move streams onto it.
        handler(owner);
    }
}

void SinkChoice::remove(uint32_t index)
{
    const qsizetype before = sinks.size();
    sinks.removeIf([index](const Known &known) { return known.index == index; });
    // An unknown index removes nothing and reports nothing.
    if (sinks.size() != before && listedAll)
        report();
}

void SinkChoice::report() const
{
    if (!reporter)
        return;
    QList<SinkInfo> list;
    list.reserve(sinks.size());
    for (const Known &known : sinks)
        list.append(known.sink);
    reporter(list);
}

bool SinkChoice::present(const QString &name) const
{
    return std::any_of(sinks.cbegin(), sinks.cend(),
                       [&name](const Known &known) { return known.sink.name == name; });
}
