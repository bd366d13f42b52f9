#pragma once

#include "engine/MediaPlayer.h"

#include <QTest>

// Waits for what a player does, never for a moment: long enough for a busy machine.
constexpr int kPlayerWaitMs = 20000;

inline bool waitForState(MediaPlayer &player, EngineState state)
{
    return QTest::qWaitFor([&] { return player.getState() == state; }, kPlayerWaitMs);
}

// Waits until the position has moved on by a third of a second.
inline bool advances(MediaPlayer &player)
{
    const qint64 from = player.getTime();
    return QTest::qWaitFor([&] { return player.getTime() >= from + 300; }, kPlayerWaitMs);
}
