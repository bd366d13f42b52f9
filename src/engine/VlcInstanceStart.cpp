#include "engine/VlcInstanceStart.h"

#include <vlc/vlc.h>

#include <utility>

namespace {

// The living start whose instance no engine has taken yet. Touched only on the thread that
// makes the starts and the engines (the GUI thread).
VlcInstanceStart *waiting = nullptr;

} // namespace

VlcInstanceStart::VlcInstanceStart(Factory factory)
{
    Q_ASSERT(!waiting);
    // The worker writes only made and reason, read after it is joined.
    worker = std::thread([this, factory = std::move(factory)] { made = factory(reason); });
    waiting = this;
}

VlcInstanceStart::~VlcInstanceStart()
{
    if (waiting == this)
        waiting = nullptr;
    if (worker.joinable())
        worker.join();
    if (made)
        libvlc_release(made);
}

libvlc_instance_t *VlcInstanceStart::take(const Factory &factory, QByteArray &reason)
{
    VlcInstanceStart *start = waiting;
    if (!start)
        return factory(reason);
    waiting = nullptr;
    start->worker.join();
    reason = start->reason;
    return std::exchange(start->made, nullptr);
}
