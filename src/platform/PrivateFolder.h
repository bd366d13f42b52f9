#pragma once

class QString;

// The folder of this user's socket and locks: one that no other user can enter or replace, so
// that nobody else can listen or lock in the program's place. The runtime folder when it is
// private. Otherwise (unset under su, or someone else's /tmp/runtime-<user>) a folder of the
// program's own in the user's cache. Empty when there is none.
QString privateFolder();
