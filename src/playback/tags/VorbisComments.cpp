/*
 * Walks a comment block's length-prefixed fields in order and hands each named one to take.
 */
#include "playback/tags/VorbisComments.h"

#include "playback/tags/FlacFieldReader.h"

void VorbisComments::forEachField(const QByteArray &block, const Take &take)
{
    FlacFieldReader reader(block, false);
    if (!reader.counted())
        return;
    const std::optional<quint32> count = reader.number();
    for (quint32 i = 0; count && i < *count; ++i) {
        const std::optional<QByteArrayView> field = reader.counted();
        if (!field)
            return;
        const qsizetype eq = field->indexOf('=');
        // indexOf gives -1 for no '=' and 0 for an empty name; both are skipped.
        if (eq <= 0 || eq > kMaxNameBytes)
            continue;
        take(field->first(eq).toByteArray().toUpper(), field->sliced(eq + 1));
    }
}
