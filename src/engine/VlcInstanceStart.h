#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>
#include <thread>

struct libvlc_instance_t;

// Makes the libvlc instance ahead of time. libvlc_new loads and probes libvlc's plugins, which
// takes a while; made on a worker thread while the program builds its window, the instance is
// ready (or nearly) when the first engine wants it. The first engine made while a start lives
// takes its instance, waiting for the worker if need be; every other engine makes its own. The
// instance is used only by the thread that takes it.
class VlcInstanceStart {
public:
    // Makes an instance; null with libvlc's reason when it cannot.
    using Factory = std::function<libvlc_instance_t *(QByteArray &reason)>;

    // Starts the worker. One start at a time: this one is what take() finds while it lives.
    explicit VlcInstanceStart(Factory factory);
    // Waits for the worker, which cannot be interrupted, and releases an instance no engine took.
    ~VlcInstanceStart();
    Q_DISABLE_COPY_MOVE(VlcInstanceStart)

    // The instance made ahead, once; with no start living, or once its instance is taken, a
    // new one from factory on this thread. Null with libvlc's reason when it cannot be made.
    static libvlc_instance_t *take(const Factory &factory, QByteArray &reason);

private:
    std::thread worker;
    libvlc_instance_t *made = nullptr;
    QByteArray reason;
};
