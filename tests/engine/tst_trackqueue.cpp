#include "engine/output/TrackQueue.h"

#include <QTest>

#include <vector>

using Format = TrackQueue::Format;
using Kind = TrackQueue::Report::Kind;
using Place = TrackQueue::Place;

Q_DECLARE_METATYPE(Place)

namespace {

constexpr Format kCd{44100, 2};

// Samples that tell the track and the frame they belong to, so a join shows in what is written.
QByteArray samples(int serial, int firstFrame, int frames, Format format = kCd)
{
    QByteArray bytes;
    for (int frame = firstFrame; frame < firstFrame + frames; ++frame) {
        for (int channel = 0; channel < format.channels; ++channel) {
            const qint32 value = serial * 1000 + frame % 1000;
            const qint16 narrow = qint16(value);
            const float real = float(value);
            switch (format.sample) {
            case Format::Sample::S16:
                bytes.append(reinterpret_cast<const char *>(&narrow), sizeof narrow);
                break;
            case Format::Sample::S32:
                bytes.append(reinterpret_cast<const char *>(&value), sizeof value);
                break;
            case Format::Sample::F32:
                bytes.append(reinterpret_cast<const char *>(&real), sizeof real);
                break;
            }
        }
    }
    return bytes;
}

void append(TrackQueue &queue, int serial, const QByteArray &bytes, Format format = kCd)
{
    queue.append(serial, bytes.constData(), int(bytes.size() / format.frameBytes()));
}

// Queues a track of `frames` frames in chunks of 100 frames, decoded in the format.
void queueTrack(TrackQueue &queue, int serial, int frames, Format format = kCd, bool ended = true,
                qint64 startMs = 0, double gain = 1.0)
{
    constexpr int chunkFrames = 100;
    queue.begin(serial, format, startMs, gain);
    for (int first = 0; first < frames; first += chunkFrames)
        append(queue, serial, samples(serial, first, std::min(chunkFrames, frames - first), format),
               format);
    if (ended)
        queue.end(serial);
}

// Writes what goes to a stream of the format as the output does, `room` bytes a write callback,
// until it takes no more; returns what was written.
QByteArray feed(TrackQueue &queue, Format format, qint64 &frames, size_t room = 1 << 20)
{
    QByteArray written;
    const TrackQueue::Writer sink = [&written](QByteArrayView bytes) {
        written += bytes;
        return true;
    };
    for (;;) {
        const TrackQueue::Next next = queue.next(format);
        if (next.place != Place::Stream)
            return written;
        const qint64 before = frames;
        if (!queue.fill(*next.track, frames, room, sink) && frames == before)
            return written;
    }
}

// The tests look at the first and the last track only.
const TrackQueue::Track &track(const TrackQueue &queue, int serial)
{
    return queue.front().serial == serial ? queue.front() : queue.back();
}

} // namespace

class TstTrackQueue : public QObject {
    Q_OBJECT

private slots:
    void join_data();
    void join();
    void next_data();
    void next();
    void formatChange();
    void restart_data();
    void restart();
    void end_data();
    void end();
};

void TstTrackQueue::join_data()
{
    QTest::addColumn<size_t>("room");
    QTest::newRow("all at once") << size_t(1 << 20);
    QTest::newRow("less than a chunk") << size_t(7 * 4);
    // What is left over of a frame is never written: a frame is never split.
    QTest::newRow("room for part of a frame") << size_t(7 * 4 + 3);
}

void TstTrackQueue::join()
{
    QFETCH(size_t, room);
    TrackQueue queue;
    queueTrack(queue, 1, 250);
    queueTrack(queue, 2, 882);

    qint64 frames = 0;
    QCOMPARE(feed(queue, kCd, frames, room), samples(1, 0, 250) + samples(2, 0, 882));
    QCOMPARE(frames, 250 + 882);
    QCOMPARE(track(queue, 1).framesWritten, 250);
    QCOMPARE(track(queue, 2).streamStart, 250);

    QCOMPARE(queue.dueFrame(), 1);
    QCOMPARE(queue.settle(1)->kind, Kind::TrackHeard);
    QCOMPARE(queue.dueFrame(), 250);
    QVERIFY(!queue.settle(249));
    // The first track is heard to its end; the second is heard once the join frame is.
    QVERIFY(!queue.settle(250));
    QCOMPARE(queue.front().serial, 2);
    QCOMPARE(queue.dueFrame(), 251);
    const std::optional<TrackQueue::Report> heard = queue.settle(251);
    QVERIFY(heard);
    QCOMPARE(heard->kind, Kind::TrackHeard);
    QCOMPARE(heard->serial, 2);
    QCOMPARE(queue.heardMs(2, 251 + 441), 10);
}

void TstTrackQueue::next_data()
{
    QTest::addColumn<Format>("first");
    QTest::addColumn<bool>("firstEnded");
    QTest::addColumn<Format>("second");
    QTest::addColumn<Format>("stream");
    QTest::addColumn<int>("serial");
    QTest::addColumn<Place>("place");
    QTest::addColumn<double>("secondGain");

    const Format mono{44100, 1};
    const Format dat{48000, 2};
    const Format deep{44100, 2, Format::Sample::S32};
    QTest::newRow("same format") << kCd << true << kCd << kCd << 2 << Place::Stream << 1.0;
    QTest::newRow("rate change") << kCd << true << dat << kCd << 2 << Place::WaitingStream << 1.0;
    QTest::newRow("channel change")
        << kCd << true << mono << kCd << 2 << Place::WaitingStream << 1.0;
    QTest::newRow("depth change") << kCd << true << deep << kCd << 2 << Place::WaitingStream << 1.0;
    QTest::newRow("a scaled track is of floats")
        << kCd << true << kCd << kCd << 2 << Place::WaitingStream << 0.5;
    QTest::newRow("change after a track still being written")
        << kCd << false << dat << kCd << 1 << Place::Stream << 1.0;
    QTest::newRow("stream of another format")
        << dat << false << dat << kCd << 1 << Place::NewStream << 1.0;
}

void TstTrackQueue::next()
{
    QFETCH(Format, first);
    QFETCH(bool, firstEnded);
    QFETCH(Format, second);
    QFETCH(Format, stream);
    QFETCH(int, serial);
    QFETCH(Place, place);
    QFETCH(double, secondGain);

    TrackQueue queue;
    queueTrack(queue, 1, 100, first, firstEnded);
    // Still being decoded.
    queueTrack(queue, 2, 100, second, false, 0, secondGain);
    if (first == stream) {
        qint64 frames = 0;
        feed(queue, stream, frames);
        QCOMPARE(track(queue, 1).whollyWritten(), firstEnded);
    }

    const TrackQueue::Next next = queue.next(stream);
    QCOMPARE(next.place, place);
    QVERIFY(next.track);
    QCOMPARE(next.track->serial, serial);
}

void TstTrackQueue::formatChange()
{
    const Format dat{48000, 2};
    TrackQueue queue;
    queueTrack(queue, 1, 300);
    queueTrack(queue, 2, 480, dat);

    qint64 frames = 0;
    QCOMPARE(feed(queue, kCd, frames), samples(1, 0, 300));
    QCOMPARE(queue.unwrittenFrames(kCd), 0);
    QCOMPARE(queue.unwrittenFrames(dat), 0);
    TrackQueue::Next next = queue.next(kCd);
    QCOMPARE(next.place, Place::WaitingStream);

    // The waiting stream counts its own frames, from zero.
    qint64 waitingFrames = 0;
    QByteArray written;
    QVERIFY(queue.fill(*next.track, waitingFrames, 1 << 20, [&written](QByteArrayView bytes) {
        written += bytes;
        return true;
    }));
    QCOMPARE(written, samples(2, 0, 480, dat));
    QCOMPARE(track(queue, 2).streamStart, 0);
    QCOMPARE(queue.next(kCd).place, Place::None);

    QVERIFY(queue.settle(1));
    // The first stream has drained: the waiting one is the stream, its track heard at its start.
    queue.dropPlayedOut(kCd);
    QCOMPARE(queue.size(), 1);
    QCOMPARE(queue.dueFrame(), 1);
    QVERIFY(!queue.settle(0));
    const std::optional<TrackQueue::Report> heard = queue.settle(1);
    QVERIFY(heard);
    QCOMPARE(heard->kind, Kind::TrackHeard);
    QCOMPARE(heard->serial, 2);
    QCOMPARE(queue.heardMs(2, 480), 10);
}

void TstTrackQueue::restart_data()
{
    QTest::addColumn<int>("serial");
    QTest::addColumn<bool>("flush");
    QTest::addColumn<int>("tracksLeft");
    QTest::addColumn<bool>("heardAgain");

    // What the stream holds of the track and of those before it is no longer wanted.
    QTest::newRow("the track being heard") << 1 << true << 3 << false;
    QTest::newRow("the next track, in the stream") << 2 << true << 2 << true;
    // The stream holds nothing of it: it keeps playing.
    QTest::newRow("a track not written yet") << 3 << false << 3 << false;
}

void TstTrackQueue::restart()
{
    QFETCH(int, serial);
    QFETCH(bool, flush);
    QFETCH(int, tracksLeft);
    QFETCH(bool, heardAgain);

    TrackQueue queue;
    queueTrack(queue, 1, 4410, kCd, true, 1000);
    queueTrack(queue, 2, 4410, kCd, true, 1000);
    queueTrack(queue, 3, 0, {48000, 2}, false);
    qint64 frames = 0;
    feed(queue, kCd, frames);
    QCOMPARE(queue.settle(1)->serial, 1);
    QCOMPARE(queue.heardMs(1, 2205), 1000 + 50);
    // Decoded before the seek, not written yet.
    append(queue, serial, samples(serial, 0, 100));
    QCOMPARE(queue.unwrittenBytes(), 100 * kCd.frameBytes());

    QCOMPARE(queue.restart(serial, 60000), flush);
    QCOMPARE(queue.size(), tracksLeft);
    QCOMPARE(queue.heardMs(serial, 2205), 60000);

    const QByteArray after = samples(serial, 5000, 480);
    append(queue, serial, after);
    const TrackQueue::Next next = queue.next(kCd);
    QVERIFY(next.track);
    QCOMPARE(next.track->serial, serial);
    // Frames count from zero in a flushed stream, and in a stream of its own.
    qint64 streamFrames = 0;
    QByteArray written;
    queue.fill(*next.track, streamFrames, 1 << 20, [&written](QByteArrayView bytes) {
        written += bytes;
        return true;
    });
    QCOMPARE(written, after);
    // What the writers wait on counts what went and what was dropped.
    QCOMPARE(queue.unwrittenBytes(), 0);
    QCOMPARE(next.track->streamStart, 0);
    const int rate = next.track->format.rate;
    QCOMPARE(queue.heardMs(serial, rate / 100), 60000 + 10);
    if (flush)
        QCOMPARE(queue.settle(1).has_value(), heardAgain);
}

void TstTrackQueue::end_data()
{
    QTest::addColumn<int>("tracks");
    QTest::addColumn<bool>("ended");

    QTest::newRow("one track") << 1 << true;
    QTest::newRow("two tracks") << 2 << true;
    // The stream ran dry, but more is to come.
    QTest::newRow("not ended") << 1 << false;
}

void TstTrackQueue::end()
{
    QFETCH(int, tracks);
    QFETCH(bool, ended);

    TrackQueue queue;
    for (int serial = 1; serial <= tracks; ++serial)
        queueTrack(queue, serial, 300, kCd, ended);
    qint64 frames = 0;
    feed(queue, kCd, frames);
    const qint64 last = frames;
    QCOMPARE(last, 300 * tracks);
    QCOMPARE(queue.awaits(kCd), !ended);

    std::vector<int> heard;
    for (qint64 frame = 0; frame < last; ++frame) {
        if (const std::optional<TrackQueue::Report> due = queue.settle(frame)) {
            QCOMPARE(due->kind, Kind::TrackHeard);
            heard.push_back(due->serial);
        }
    }
    QCOMPARE(int(heard.size()), tracks);
    if (!ended) {
        QCOMPARE(queue.dueFrame(), -1);
        QVERIFY(!queue.settle(last));
        QVERIFY(queue.holds(1));
        return;
    }
    QCOMPARE(queue.dueFrame(), last);
    const std::optional<TrackQueue::Report> due = queue.settle(last);
    QVERIFY(due);
    QCOMPARE(due->kind, Kind::TrackEnded);
    QCOMPARE(due->serial, tracks);
    QVERIFY(queue.empty());
    QCOMPARE(queue.dueFrame(), -1);
}

QTEST_APPLESS_MAIN(TstTrackQueue)
#include "tst_trackqueue.moc"
