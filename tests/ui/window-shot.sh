#!/usr/bin/env bash
# Plays a FLAC file in the real program under Xvfb and checks screenshots of its window against
# the expected geometry: playing at the first size, then paused at another width. The pictures
# are kept in the artefact folder.
# Usage: window-shot.sh <program> <check_window_shot> <skin folder> <artefact folder>
set -euo pipefail
program=$1 checker=$2 skin=$3 artefacts=$4
source "$(dirname "$0")/../support/xsession.sh"
use_scratch
fail() {
    echo "FAIL: $*" >&2
    tail -n 20 "$work/program.log" >&2 || true
    exit 1
}
mkdir -p "$artefacts"
start_x_session

mkdir -p "$work/album"
sox -n -r 44100 -c 2 "$work/album/01 one.flac" synth 30 sine 440 vol 0.1
sox -n -r 44100 -c 2 "$work/album/02 two.flac" synth 30 sine 550 vol 0.1
"$program" "$work/album/01 one.flac" >"$work/program.log" 2>&1 &
app=$!
win=$(wait_title "Sonexa - 01 one.flac") || fail "the window never showed the file"

# check <state> <picture>: the bar follows the engine within a timer tick or two; retry briefly.
check() {
    local attempt
    for attempt in $(seq 10); do
        "$checker" "$win" "$skin" "$1" "$artefacts/$2" >"$work/check.txt" 2>&1 && {
            cat "$work/check.txt"
            return 0
        }
        sleep 0.5
    done
    cat "$work/check.txt" >&2
    fail "the $1 window does not look as expected (see $artefacts/$2)"
}

sleep 1.5
check playing window-playing.png
xdotool windowactivate --sync "$win" 2>/dev/null || true
xdotool key --window "$win" space
xdotool windowsize --sync "$win" 860 540
check paused window-paused.png
echo "PASS: playing and paused windows match the layout; pictures in $artefacts"
