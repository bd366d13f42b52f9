/*
 * Holds each track's converted samples in chunks until fill() writes them to a stream, then maps
 * stream frames back to tracks. begin(), append() and end() build a track. next() picks where its
 * unwritten samples go, and fill() writes them, stamping streamStart and framesWritten. settle()
 * and dueFrame() read those stamps against the heard frame. heldBytes is kept in step by every
 * path that adds, writes or discards queued bytes.
 */
#include "engine/output/TrackQueue.h"

#include <algorithm>

bool TrackQueue::Track::whollyWritten() const
{
    return ended && chunks.empty() && streamStart >= 0;
}

qint64 TrackQueue::Track::unwrittenBytes() const
{
    qint64 bytes = 0;
    for (const QByteArray &chunk : chunks)
        bytes += chunk.size();
    // chunkOffset points into the front chunk only, so it comes off the total: chunks of 4096 and
    // 4096 bytes with offset 1024 leave 7168.
    return chunks.empty() ? 0 : bytes - chunkOffset;
}

TrackQueue::Track &TrackQueue::begin(int serial, Format decoded, qint64 startMs, double gain)
{
    // A serial begun again replaces its old track, whose unwritten bytes leave heldBytes with it.
    drop(serial);
    Track track;
    track.serial = serial;
    track.gain = SampleGain(decoded.sample, gain);
    track.format = track.gain.output(decoded);
    track.startMs = startMs;
    tracks.push_back(std::move(track));
    highestSerial = std::max(highestSerial, serial);
    return tracks.back();
}

bool TrackQueue::append(int serial, const void *samples, int frames)
{
    Track *track = find(serial);
    if (!track || frames <= 0)
        return false;
    // The gain takes samples, not frames: 100 stereo frames are 200 samples. heldBytes grows by
    // the converted size.
    track->chunks.push_back(track->gain.apply(samples, qsizetype(frames) * track->format.channels));
    heldBytes += track->chunks.back().size();
    return true;
}

bool TrackQueue::end(int serial)
{
    Track *track = find(serial);
    if (!track)
        return false;
    track->ended = true;
    return true;
}

bool TrackQueue::restart(int serial, qint64 startMs)
{
    Track *track = find(serial);
    if (!track)
        return false;
    heldBytes -= track->unwrittenBytes();
    track->chunks.clear();
    track->chunkOffset = 0;
    track->ended = false;
    track->startMs = startMs;
    // A track no stream holds yet keeps its place; only its samples go.
    if (track->streamStart < 0)
        return false;
    // The tracks before it go, together with the track's old place, and their unwritten bytes
    // leave heldBytes; the kept track goes back in at the front.
    const auto end = std::find_if(tracks.begin(), tracks.end(),
                                  [serial](const Track &t) { return t.serial == serial; });
    for (auto it = tracks.begin(); it != end; ++it)
        heldBytes -= it->unwrittenBytes();
    Track kept = std::move(*track);
    tracks.erase(tracks.begin(), end + 1);
    tracks.push_front(std::move(kept));
    // The stream counts from zero again, so no track keeps a position in it.
    for (Track &t : tracks) {
        t.streamStart = -1;
        t.framesWritten = 0;
    }
    return true;
}

void TrackQueue::drop(int serial)
{
    std::erase_if(tracks, [this, serial](const Track &t) {
        if (t.serial != serial)
            return false;
        heldBytes -= t.unwrittenBytes();
        return true;
    });
}

void TrackQueue::clear()
{
    // highestSerial stays, so reached() still knows tracks from before the clear.
    tracks.clear();
    heardSerial = 0;
    heldBytes = 0;
}

void TrackQueue::dropPlayedOut(Format format)
{
    while (!tracks.empty() && tracks.front().whollyWritten() && tracks.front().format == format)
        tracks.pop_front();
}

TrackQueue::Next TrackQueue::next(Format streamFormat)
{
    // Example: the front track is written at 44100 Hz and the next is unwritten at 48000 Hz, with
    // a 44100 Hz stream: WaitingStream. Had the front one been unwritten, NewStream.
    const auto it = std::find_if(tracks.begin(), tracks.end(),
                                 [](const Track &t) { return !t.whollyWritten(); });
    if (it == tracks.end())
        return {};
    if (it->format == streamFormat)
        return {&*it, Place::Stream};
    return {&*it, it == tracks.begin() ? Place::NewStream : Place::WaitingStream};
}

bool TrackQueue::fill(Track &track, qint64 &frames, size_t room, const Writer &write)
{
    // With nothing queued, this is true only for a track already ended and written; one still
    // being decoded gives false.
    if (track.chunks.empty())
        return track.whollyWritten();
    // frames is the stream's running count, so the first write fixes where the track starts in it.
    if (track.streamStart < 0)
        track.streamStart = frames;
    const qint64 bytesPerFrame = track.format.frameBytes();
    while (room >= size_t(bytesPerFrame) && !track.chunks.empty()) {
        const QByteArray &chunk = track.chunks.front();
        const qsizetype left = chunk.size() - track.chunkOffset;
        // Only whole frames go: room 1000 with 8-byte frames writes 992 bytes, and the loop stops
        // once fewer than 8 are left.
        const qsizetype bytes =
            std::min<qsizetype>(left, qsizetype(room) / bytesPerFrame * bytesPerFrame);
        // A refused write counts nothing and leaves the offset, so the same bytes go next time.
        if (!write(QByteArrayView(chunk).sliced(track.chunkOffset, bytes)))
            return false;
        room -= size_t(bytes);
        heldBytes -= bytes;
        frames += bytes / bytesPerFrame;
        track.framesWritten += bytes / bytesPerFrame;
        track.chunkOffset += bytes;
        if (track.chunkOffset == chunk.size()) {
            track.chunks.pop_front();
            track.chunkOffset = 0;
        }
    }
    return track.whollyWritten();
}

qint64 TrackQueue::heardMs(int serial, qint64 heardFrame) const
{
    const Track *track = find(serial);
    if (!track || track->format.rate <= 0)
        return -1;
    qint64 frames = 0;
    if (track->streamStart >= 0)
        frames = std::clamp(heardFrame - track->streamStart, qint64(0), track->framesWritten);
    return track->startMs + frames * 1000 / track->format.rate;
}

qint64 TrackQueue::dueFrame() const
{
    // As settle() decides: the front track's first sample heard, then its last one.
    if (tracks.empty())
        return -1;
    const Track &front = tracks.front();
    if (front.streamStart < 0)
        return -1;
    // settle() reports a track heard once the heard frame passes streamStart, hence one frame on.
    if (front.serial != heardSerial)
        return front.streamStart + 1;
    if (front.whollyWritten())
        return front.streamStart + front.framesWritten;
    return -1;
}

std::optional<TrackQueue::Report> TrackQueue::settle(qint64 heardFrame)
{
    while (!tracks.empty()) {
        const Track &front = tracks.front();
        // A track heard to its end leaves silently while others follow; TrackEnded is told only
        // when the last one goes.
        if (!front.whollyWritten() || heardFrame < front.streamStart + front.framesWritten)
            break;
        const int serial = front.serial;
        tracks.pop_front();
        if (tracks.empty())
            return Report{Report::Kind::TrackEnded, serial};
    }
    if (tracks.empty())
        return std::nullopt;
    const Track &front = tracks.front();
    // At most one report per call: the new front's TrackHeard, once a frame past its start is
    // heard.
    if (front.serial != heardSerial && front.streamStart >= 0 && heardFrame > front.streamStart) {
        heardSerial = front.serial;
        return Report{Report::Kind::TrackHeard, front.serial};
    }
    return std::nullopt;
}

qint64 TrackQueue::unwrittenFrames(Format format) const
{
    qint64 bytes = 0;
    for (const Track &track : tracks) {
        // Counting stops at the first track of another format; written tracks ahead add nothing.
        if (track.format != format)
            break;
        bytes += track.unwrittenBytes();
    }
    return bytes / format.frameBytes();
}

bool TrackQueue::awaits(Format format) const
{
    return !tracks.empty() && !tracks.back().ended && tracks.back().format == format;
}

bool TrackQueue::holds(int serial) const
{
    return find(serial) != nullptr;
}

bool TrackQueue::inStream(int serial) const
{
    const Track *track = find(serial);
    return track && track->streamStart >= 0;
}

bool TrackQueue::reached(int serial) const
{
    // This holds only while serials are begun in rising order.
    return serial <= highestSerial;
}

TrackQueue::Track *TrackQueue::find(int serial)
{
    const auto it = std::find_if(tracks.begin(), tracks.end(),
                                 [serial](const Track &t) { return t.serial == serial; });
    return it == tracks.end() ? nullptr : &*it;
}

const TrackQueue::Track *TrackQueue::find(int serial) const
{
    return const_cast<TrackQueue *>(this)->find(serial);
}
