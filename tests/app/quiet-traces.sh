#!/usr/bin/env bash
# Plays a folder to its end in the real program under X and checks that it writes nothing to the
# terminal, neither its own traces nor libvlc's (an empty file makes libvlc complain), until
# QT_LOGGING_RULES turns traces on.
set -euo pipefail
program=$1
source "$(dirname "$0")/../support/xsession.sh"
use_scratch
log=
fail() {
    echo "FAIL: $*" >&2
    [ -f "$log" ] && tail -n 20 "$log" >&2
    exit 1
}
[ -n "${PULSE_SERVER:-}" ] || fail "needs a sound server of its own in PULSE_SERVER"

start_x_session
mkdir -p "$work/album"
: >"$work/album/01 empty.flac"
make_tone "$work/album/02 tone.flac" 3

# streaming <pid>: the sound server has a stream of that process.
streaming() { pactl list sink-inputs | grep -q "application.process.id = \"$1\""; }
silent() { ! streaming "$1"; }

# play_through <log>: starts the program with the empty file, waits for the next one's sound to
# start and to end with the folder, and ends the program; everything it writes goes to the log.
play_through() {
    log=$1
    "$program" "$work/album/01 empty.flac" >"$log" 2>&1 &
    app=$!
    wait_title "Sonexa - 02 tone.flac" >/dev/null || fail "the folder never went on to the tone"
    until_true streaming "$app" || fail "the file never played"
    until_true silent "$app" || fail "the file never ended"
    kill -TERM "$app"
    wait "$app" && status=0 || status=$?
    app=
    [ "$status" -eq 0 ] || fail "exit code $status after SIGTERM"
}

unset QT_LOGGING_RULES
play_through "$work/quiet.log"
[ ! -s "$log" ] || fail "the program wrote to the terminal with traces off"

# The same run with traces on shows them, so the check above sees what the program writes.
QT_LOGGING_RULES="sonexa.debug=true" play_through "$work/traced.log"
grep -q "PlayLogic: engine event Playing" "$log" || fail "no trace with traces on"
