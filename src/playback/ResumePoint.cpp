#include "playback/ResumePoint.h"

#include "engine/MediaPlayer.h"
#include "platform/Log.h"
#include "platform/SettingsStore.h"
#include "playback/PlayLogic.h"
#include "playback/tags/FlacMetadata.h"

#include <limits>

namespace {

constexpr auto kFileValue = u"RESUME_FILE";
constexpr auto kPositionValue = u"RESUME_MS";
// A position this close to the end is a file played through: it starts over.
constexpr qint64 kEndMarginMs = 1000;

} // namespace

ResumePoint::ResumePoint(const QString &organisation, const QString &application,
                         std::chrono::milliseconds writeEvery)
    : storeOrganisation(organisation)
    , storeApplication(application)
    , writeInterval(writeEvery)
{
    sinceWrite.start();
}

ResumePoint::~ResumePoint()
{
    detach();
}

void ResumePoint::load()
{
    point.reset();
    pendingSeek.reset();
    const SettingsStore store(storeOrganisation, storeApplication);
    const std::optional<QString> file = store.readText(QString::fromUtf16(kFileValue));
    if (!file || !PlayListData::isListable(*file)) {
        if (file)
            qCDebug(lcSonexa) << "Resume: the stored file cannot be played:" << *file;
        return;
    }
    const std::optional<quint32> position = store.readNumber(QString::fromUtf16(kPositionValue));
    // Stored as a signed 32-bit number of milliseconds; anything above is no position.
    const bool valid = position && *position <= quint32(std::numeric_limits<qint32>::max());
    point = Point{*file, valid ? qint64(*position) : 0};
}

void ResumePoint::save()
{
    SettingsStore store(storeOrganisation, storeApplication);
    if (point) {
        store.writeText(QString::fromUtf16(kFileValue), point->file);
        store.writeNumber(QString::fromUtf16(kPositionValue), quint32(point->position));
    } else {
        store.remove(QString::fromUtf16(kFileValue));
        store.remove(QString::fromUtf16(kPositionValue));
    }
    sinceWrite.restart();
}

void ResumePoint::attach(PlayLogic &controller)
{
    detach();
    logic = &controller;
    logic->setResumeHook(
        {[this] { return hasFile(); }, [this] { return resume(); }, [this] { logic = nullptr; }});
    logic->addListener(this);
}

void ResumePoint::detach()
{
    if (!logic)
        return;
    logic->removeListener(this);
    logic->setResumeHook({});
    logic = nullptr;
}

bool ResumePoint::resume()
{
    if (!logic || !point)
        return false;
    const Point target = *point;
    if (!PlayListData::isListable(target.file)) {
        forget("the file has gone");
        return false;
    }
    // Opening the file makes it current, which keeps a pending position.
    pendingSeek = target.position;
    if (!logic->openFile(target.file)) {
        forget("the file does not open");
        return false;
    }
    qCDebug(lcSonexa) << "Resume:" << target.file << "at" << target.position << "ms";
    // Sought before it plays, the file starts at the position, and nothing of its beginning is
    // heard. That takes the length, which the file's own header gives.
    const qint64 length = target.position > 0 ? FlacMetadata::readLengthMs(target.file) : 0;
    if (length > 0)
        seekTo(target.position, length);
    logic->play();
    logic->listFolder(target.file);
    // Otherwise the engine's length is known once it plays; an engine that plays at once has
    // it now.
    seekWhenPlaying();
    return true;
}

void ResumePoint::forget(const char *why)
{
    qCDebug(lcSonexa) << "Resume: forgot" << file() << "-" << why;
    point.reset();
    pendingSeek.reset();
    landing.reset();
}

void ResumePoint::seekWhenPlaying()
{
    MediaPlayer *engine = logic ? logic->engine() : nullptr;
    if (!pendingSeek || !engine || engine->getState() != EngineState::Playing)
        return;
    seekTo(*pendingSeek, engine->getLength());
}

void ResumePoint::seekTo(qint64 target, qint64 length)
{
    pendingSeek.reset();
    // A position beyond the file (a corrupt setting, a file replaced) plays it from the start.
    if (target > 0 && (length <= 0 || target < length)) {
        logic->seekTo(target);
        landing = target;
    } else if (point) {
        point->position = 0;
    }
}

void ResumePoint::statusChanged(const PlaybackStatus &status)
{
    if (status.state == PlaybackState::Playing)
        seekWhenPlaying();
}

void ResumePoint::progressChanged(qint64 time, qint64 length)
{
    // Only a file that plays or is paused has a position, and only once its length is known
    // (before, both read 0): after a stop the last one stays, and until a resumed file has
    // taken its position, the one it is to take stays.
    MediaPlayer *engine = logic ? logic->engine() : nullptr;
    if (!point || pendingSeek || length <= 0 || !engine || !playingOrPaused(*engine))
        return;
    if (landing) {
        if (time < *landing)
            return;
        landing.reset();
    }
    point->position = time >= length - kEndMarginMs ? 0 : time;
    if (engine->getState() == EngineState::Playing && sinceWrite.elapsed() >= writeInterval.count())
        save();
}

void ResumePoint::seeked(qint64)
{
    // After a seek of the user's own, the reports that follow are where playback is.
    landing.reset();
}

void ResumePoint::currentFileChanged(const QString &path)
{
    landing.reset();
    if (pendingSeek && (!point || point->file != path))
        pendingSeek.reset();
    point = Point{path, pendingSeek.value_or(0)};
}
