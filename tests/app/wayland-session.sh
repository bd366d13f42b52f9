#!/usr/bin/env bash
# The real program natively on Wayland, with no X at all: a headless Weston that draws (pixman)
# and takes screenshots (its debug protocol), on a socket in the test's private runtime folder,
# and a session bus of the test's own for the media controls, which stand in for the keys that
# no one can type here. The screenshots are checked with check_window_shot, which finds the
# window in them; the pictures are kept in the artefact folder.
# Usage: wayland-session.sh PROGRAM CHECKER SKIN ARTEFACTS SCENARIO
#   play       a file with a cover plays: the bar's time knob moves on the screen; full screen
#              shows the cover and the title line; back from it the window has its size again;
#              after the close the size is stored, and no position
#   maximised  a stored maximised size comes up maximised, and is maximised again after full
#              screen; the placement stored on X is left as it was
#   video      a file with a video track says once that its video cannot be shown, and its
#              sound plays on through the program's own output
set -euo pipefail
program=$1 checker=$2 skin=$3 artefacts=$4
scenario=${5:?a scenario: play, maximised or video}
if [ -z "${SONEXA_PRIVATE_BUS:-}" ]; then
    exec dbus-run-session -- env SONEXA_PRIVATE_BUS=1 "$0" "$@"
fi
# The shared helpers (a scratch folder, polling, the settings file); no X server is started.
source "$(dirname "$0")/../support/xsession.sh"
source "$(dirname "$0")/../support/video.sh"
use_scratch
log="$work/program.log"
fail() {
    echo "FAIL ($scenario): $*" >&2
    [ -f "$log" ] && grep -v "poll:" "$log" | tail -n 30 >&2
    [ -f "$work/check.txt" ] && cat "$work/check.txt" >&2
    [ -f "$work/weston.log" ] && tail -n 10 "$work/weston.log" >&2
    exit 1
}
[ -n "${PULSE_SERVER:-}" ] || fail "needs a sound server of its own in PULSE_SERVER"
mkdir -p "$artefacts"
: >"$log"

unset DISPLAY
export WAYLAND_DISPLAY=sonexa-wayland QT_QPA_PLATFORM=wayland XDG_SESSION_TYPE=wayland
export QT_LOGGING_RULES="sonexa.debug=true"
weston --backend=headless-backend.so --use-pixman --width=1024 --height=640 --no-config \
    --idle-time=0 --debug --socket="$WAYLAND_DISPLAY" >"$work/weston.log" 2>&1 &
helpers=$!
until_true test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ||
    until_true test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || fail "Weston did not start"

readonly path=/org/mpris/MediaPlayer2 root=org.mpris.MediaPlayer2
# set_full_screen true|false: the media controls' Fullscreen property.
set_full_screen() {
    dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.sonexa "$path" \
        org.freedesktop.DBus.Properties.Set "string:$root" string:Fullscreen "variant:boolean:$1" \
        >/dev/null
}
on_the_bus() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.mpris.MediaPlayer2.sonexa |
        grep -q "boolean true"
}
traced() { grep -c "$1" "$log" || true; }
traced_since() { [ "$(traced "$1")" -gt "$2" ]; }

# shot <name>: a screenshot of the whole screen as $work/<name>.png (the screenshooter writes
# into the folder it runs in, under a name of the second it was taken).
shot() {
    local dir
    dir=$(mktemp -d "$work/shot.XXXXXX")
    (cd "$dir" && weston-screenshooter >/dev/null 2>&1) || return 1
    mv "$dir"/*.png "$work/$1.png" 2>/dev/null
}

# check <state> <picture> [<what the check prints>]: takes screenshots for up to 30 s until the
# window found in one shows the state as the layout wants it, and prints what the checker
# found; the bar follows the engine's events, and the compositor the window's, which a busy
# machine delays. With a third argument the check must also print that.
check() {
    local deadline=$((SECONDS + 30))
    until shot screen && QT_QPA_PLATFORM=offscreen "$checker" "$work/screen.png" "$skin" "$1" \
        "$artefacts/$2" >"$work/check.txt" 2>&1 && grep -q -- "${3:-}" "$work/check.txt"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the window does not show '$1' ${3:-} (see $artefacts/$2)"
        sleep 0.3
    done
    cat "$work/check.txt"
}
# knob_x: where the last check found the time slider's knob.
knob_x() { sed -n 's/^ok: time slider knob .* found at x \([0-9]*\)$/\1/p' "$work/check.txt"; }

# framed_and_moving <state> <picture> <size>: waits until the window, framed and of the size
# ("WIDTH x HEIGHT", a pattern), shows the state, and then until its time knob moves on the
# screen; prints the size.
framed_and_moving() {
    local first deadline
    check "$1" "$2-before.png" "^window $3, kept" >/dev/null
    first=$(knob_x)
    deadline=$((SECONDS + 30))
    until check "$1" "$2.png" "^window $3, kept" >/dev/null && [ "$(knob_x)" -gt "$first" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the time knob stayed at x $first on the screen"
        sleep 0.3
    done
    sed -n 's/^window \([0-9]* x [0-9]*\), kept.*/\1/p' "$work/check.txt"
}

# start_program <file>: starts the copy in $app with the file, and waits until it plays and
# takes the media controls.
start_program() {
    "$program" "$1" >>"$log" 2>&1 &
    app=$!
    until_true traced_since "PlayLogic: engine event Playing" 0 ||
        until_true traced_since "PlayLogic: engine event Playing" 0 || fail "nothing played"
    until_true on_the_bus || fail "the program took no name on the bus"
}

stop_program() {
    kill -TERM "$app"
    wait "$app" || fail "exit code $? after SIGTERM"
    app=
}

# A 64 x 64 cover of one colour (a binary PPM, which Qt reads), embedded in the file.
cover_rgb=C81E28
make_covered() {
    printf 'P6\n64 64\n255\n' >"$work/cover.ppm"
    printf '\xc8\x1e\x28%.0s' $(seq 4096) >>"$work/cover.ppm"
    make_tone "$1" 120
    metaflac --set-tag=TITLE=Covered --set-tag=ARTIST=Tester \
        "--import-picture-from=3|image/x-portable-pixmap||64x64x24|$work/cover.ppm" "$1"
}

scenario_play() {
    make_covered "$work/covered.flac"
    start_program "$work/covered.flac"
    # The first size: the pane's 672 x 420 above the bar.
    framed_and_moving "cover:$cover_rgb" wayland-framed "672 x 456" >/dev/null
    set_full_screen true
    check "cover:$cover_rgb" wayland-full-screen.png "full screen" >/dev/null
    set_full_screen false
    framed_and_moving "cover:$cover_rgb" wayland-back "672 x 456" >/dev/null
    stop_program

    [ "$(stored_record MAIN_SIZE 3)" = "1 672 456" ] ||
        fail "stored size '$(stored_record MAIN_SIZE 3)', expected '1 672 456'"
    ! grep -q "^MAIN_WP" "$(settings_file)" || fail "a position was stored: $(cat "$(settings_file)")"
}

scenario_maximised() {
    local onX="44 0 1 -1 -1 -1 -1 150 100 790 580"
    store_records MAIN_SIZE "3 640 480" MAIN_WP "$onX"
    make_covered "$work/covered.flac"
    start_program "$work/covered.flac"
    # Maximised, as wide as the 1024 px screen but for the frame's borders.
    local maximised
    maximised=$(framed_and_moving "cover:$cover_rgb" wayland-maximised "10[0-2][0-9] x [0-9]*")
    set_full_screen true
    check "cover:$cover_rgb" wayland-maximised-full-screen.png "full screen" >/dev/null
    set_full_screen false
    framed_and_moving "cover:$cover_rgb" wayland-maximised-back "$maximised" >/dev/null
    stop_program

    [ "$(stored_record MAIN_SIZE 3)" = "3 640 480" ] ||
        fail "stored size '$(stored_record MAIN_SIZE 3)', expected '3 640 480'"
    [ "$(stored_record MAIN_WP 11)" = "$onX" ] ||
        fail "the placement stored on X became '$(stored_record MAIN_WP 11)'"
}

scenario_video() {
    make_video "$work/clip.flac" 60
    start_program "$work/clip.flac"
    # Its sound reaches the server from the program's own output, and goes on.
    streaming() { pactl list sink-inputs | grep -q "application.process.id = \"$app\""; }
    until_true streaming || fail "no sound reaches the server"
    until_true traced_since "PulseOutput: track 1 heard" 0 || fail "the program's output plays nothing"
    until_true traced_since "VideoNotice:.*clip.flac" 0 || fail "no notice that the video cannot be shown"
    position() {
        dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.sonexa "$path" \
            org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2.Player \
            string:Position | sed -n 's/.*int64 \([0-9]*\)$/\1/p'
    }
    local from
    from=$(position)
    # Five seconds of play: many of the engine's events, each of which looks at the tracks.
    until_true eval '[ "$(position)" -gt $((from + 5000000)) ]' ||
        until_true eval '[ "$(position)" -gt $((from + 5000000)) ]' || fail "the time stands at $(position) us"
    streaming || fail "the sound stopped"
    [ "$(traced "VideoNotice:")" -eq 1 ] || fail "$(traced "VideoNotice:") notices for one file"
    [ "$(traced "has video: libvlc's own audio output plays")" -eq 0 ] ||
        fail "the sound left the program's own output"
    stop_program
}

case "$scenario" in
play | maximised | video) "scenario_$scenario" ;;
*) echo "unknown scenario '$scenario'" >&2; exit 2 ;;
esac
echo "PASS: $scenario"
