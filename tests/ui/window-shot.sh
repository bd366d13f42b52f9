#!/usr/bin/env bash
# Plays a FLAC file in the real program under Xvfb and checks screenshots of its window against
# the expected geometry: a file with a solid-colour cover, given on the command line, shows the
# cover in the logo's place; then a file without one, handed to the running program, playing at
# the first size and paused at another width, both with the logo. The pictures are kept in the
# artefact folder.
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

mkdir -p "$work/album" "$work/covered"
make_tone "$work/album/01 one.flac" 30
make_tone "$work/album/02 two.flac" 30 550
# A 64 x 64 picture of one colour (a binary PPM, which Qt reads), embedded as the front cover.
cover_rgb=C81E28
{
    printf 'P6\n64 64\n255\n'
    printf '\xc8\x1e\x28%.0s' $(seq 4096)
} >"$work/cover.ppm"
make_tone "$work/covered/03 three.flac" 30 660
metaflac --set-tag=TITLE=Three --set-tag=ARTIST=Tester \
    "--import-picture-from=3|image/x-portable-pixmap||64x64x24|$work/cover.ppm" \
    "$work/covered/03 three.flac"
# The file of the command line starts before the window is built: the window still shows its
# cover and tags.
"$program" "$work/covered/03 three.flac" >"$work/program.log" 2>&1 &
app=$!
win=$(wait_title "Sonexa - 03 three.flac") || fail "the window never showed the file"

# check <state> <picture>: waits, for up to 30 s, until the window shows the state as the layout
# wants it; the bar follows the engine's events, which a busy machine delays.
check() {
    local deadline=$((SECONDS + 30))
    until "$checker" "$win" "$skin" "$1" "$artefacts/$2" >"$work/check.txt" 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] || {
            cat "$work/check.txt" >&2
            fail "the $1 window does not look as expected (see $artefacts/$2)"
        }
        sleep 0.2
    done
    cat "$work/check.txt"
}

check "cover:$cover_rgb" window-cover.png

# The running program plays the file handed to it; without a cover, the logo is back.
"$program" "$work/album/01 one.flac" >>"$work/program.log" 2>&1
wait_title "Sonexa - 01 one.flac" >/dev/null || fail "the handed file never played"
# Space pauses only what plays, so the playing picture comes first.
check playing window-playing.png
xdotool windowactivate --sync "$win" 2>/dev/null || true
xdotool key --window "$win" space
xdotool windowsize --sync "$win" 860 540
check paused window-paused.png
echo "PASS: cover, playing and paused windows match the layout; pictures in $artefacts"
