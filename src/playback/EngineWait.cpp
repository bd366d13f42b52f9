#include "playback/EngineWait.h"

#include "engine/MediaPlayer.h"
#include "platform/InputClock.h"
#include "platform/Log.h"

namespace {

constexpr quint32 kWaitStepMs = 100;
constexpr quint32 kWaitLimitMs = 5000;

} // namespace

void waitWhilePlaying(MediaPlayer &player, const char *operation)
{
    // Measured on the clock rather than counted in sleeps, which a busy machine stretches;
    // the unsigned difference holds across the tick count's wrap.
    const quint32 start = InputClock::tickCount();
    while (player.isPlaying()) {
        if (InputClock::tickCount() - start >= kWaitLimitMs) {
            qCWarning(lcSonexa, "PlayLogic: the engine still plays %u ms after %s; giving up",
                      kWaitLimitMs, operation);
            return;
        }
        InputClock::sleep(kWaitStepMs);
    }
}
