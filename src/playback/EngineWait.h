#pragma once

class MediaPlayer;

// Waits until the engine no longer plays after a pause or a stop (operation names it for the
// warning). A hung engine must not freeze the program: the wait gives up after five seconds.
void waitWhilePlaying(MediaPlayer &player, const char *operation);
