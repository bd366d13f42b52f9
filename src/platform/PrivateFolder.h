#pragma once

class QString;

// The folder of this user's socket and locks: one that no other user can enter or replace, so
// that nobody else can listen or lock in the program's place. The runtime folder when it is
// private. Otherwise (unset under su, someone else's /tmp/runtime-<user>, or one open to all) a
// folder of the program's own, sonexa-runtime in the user's cache or, when that cannot be had,
// sonexa-<uid> in the temporary folder: made mode 0700, or made so again when this user owns it,
// and never taken when it is a link or another user's. Every copy of the user's finds the same
// one. Empty only when both of those are taken by something else.
QString privateFolder();
