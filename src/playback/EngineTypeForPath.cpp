/*
 * Picks the engine from the extension, folded to ASCII lowercase: swf and fla give Flash; anything
 * else, no extension, or a trailing dot gives Vlc.
 */
#include "playback/EngineTypeForPath.h"

#include "engine/MediaPlayer.h"
#include "playback/PlayListData.h"

#include <QString>

int engineTypeForPath(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0 || dot + 1 == path.size())
        return EngineType::Vlc;
    const QString ext = asciiLower(QStringView(path).mid(dot + 1));
    if (ext == u"swf" || ext == u"fla")
        return EngineType::Flash;
    return EngineType::Vlc;
}
