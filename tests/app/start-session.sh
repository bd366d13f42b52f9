#!/usr/bin/env bash
# How the real program starts under Xvfb with openbox:
#   first       with no stored placement, started with a file, the window comes up with a client
#               area of 672 x 456, centred, every time
#   platform    on a Wayland desktop that also offers X (a headless Weston beside Xvfb) the program
#               runs on X; a platform set by QT_QPA_PLATFORM or -platform is the one it runs on
#   unplayable  a file on the command line that cannot play: the window shows with one message
#               box, nothing plays, and the copy still takes hand-offs
#   settings    both settings files are FIFOs, one behind a link: the program starts and plays
#               with its defaults, says so once for each file, still takes hand-offs, and leaves
#               the FIFOs and the link as they were
set -euo pipefail
program=$1
scenario=${2:?a scenario: first, platform, unplayable or settings}
source "$(dirname "$0")/../support/xsession.sh"
use_scratch
: >"$work/program.log"
export QT_LOGGING_RULES="sonexa.debug=true"
start_x_session
make_tone "$work/tone.flac" 30

# stop_program: ends the copy in $app with SIGTERM, which must end it with 0.
stop_program() {
    kill -TERM "$app"
    wait "$app" || fail "exit code $? after SIGTERM"
    app=
}

scenario_first() {
    local screen_w=1280 screen_h=800 round x y w h
    # A window manager that placed the window as it mapped it once kept that size, in some
    # starts only: several starts give the race its chances.
    for round in 1 2 3 4 5; do
        rm -f "$(settings_file)"
        "$program" "$work/tone.flac" >>"$work/program.log" 2>&1 &
        app=$!
        win=$(wait_title "Sonexa - tone.flac") || fail "start $round: no window"
        until_true eval '[ "$(client_geometry "$win" | cut -d" " -f3-)" = "672 456" ]' ||
            fail "start $round: the client area came up at $(client_geometry "$win")"
        read -r x y w h < <(client_geometry "$win")
        # Centred in the work area, as far as the frame, which the program cannot know before
        # the window is mapped, allows: within a title bar's height.
        (( x + w / 2 - screen_w / 2 <= 24 && screen_w / 2 - x - w / 2 <= 24 )) ||
            fail "start $round: not centred across: $x $y $w $h"
        (( y + h / 2 - screen_h / 2 <= 24 && screen_h / 2 - y - h / 2 <= 24 )) ||
            fail "start $round: not centred down: $x $y $w $h"
        stop_program
    done
}

scenario_platform() {
    command -v weston >/dev/null || fail "weston is not installed"
    # A Wayland compositor on a socket of the test's own, in its private runtime folder.
    weston --backend=headless-backend.so --socket=sonexa-wayland --idle-time=0 \
        >"$work/weston.log" 2>&1 &
    helpers=$!
    until_true test -S "$XDG_RUNTIME_DIR/sonexa-wayland" ||
        { cat "$work/weston.log" >&2; fail "Weston did not start"; }
    local desktop=(env -u QT_QPA_PLATFORM WAYLAND_DISPLAY=sonexa-wayland XDG_SESSION_TYPE=wayland)

    # run_on EXPECTED [ENV...] [-- OPTIONS...]: a copy started on the Wayland desktop with the
    # extra environment and options must report the expected platform.
    run_on() {
        local expected=$1 extra=() options=()
        shift
        while [ $# -gt 0 ] && [ "$1" != -- ]; do extra+=("$1"); shift; done
        [ $# -gt 0 ] && shift && options=("$@")
        : >"$work/program.log"
        "${desktop[@]}" "${extra[@]}" "$program" "${options[@]}" "$work/tone.flac" \
            >>"$work/program.log" 2>&1 &
        app=$!
        until_true grep -q "Startup: on the .* platform" "$work/program.log" ||
            fail "no platform reported with '${extra[*]} ${options[*]}'"
        grep -q "Startup: on the \"$expected\" platform" "$work/program.log" ||
            fail "'${extra[*]} ${options[*]}': $(grep -o 'Startup: on the .* platform' "$work/program.log"), expected $expected"
        if [ "$expected" = xcb ]; then
            wait_title "Sonexa - tone.flac" >/dev/null || fail "no X window on the Wayland desktop"
        fi
        stop_program
    }
    run_on xcb
    run_on wayland QT_QPA_PLATFORM=wayland
    run_on offscreen QT_QPA_PLATFORM=offscreen
    run_on wayland -- -platform wayland
    kill "$helpers"
    wait "$helpers" 2>/dev/null || true
    helpers=
}

scenario_unplayable() {
    echo "not a media file" >"$work/notes.txt"
    "$program" "$work/notes.txt" >>"$work/program.log" 2>&1 &
    app=$!
    # The program's windows titled "Sonexa" (xdotool matches case-insensitively, and Qt's
    # helper windows are named "sonexa"): its main window, and a message box, which alone
    # stands for another window.
    titled() {
        local id
        for id in $(xdotool search --all --onlyvisible --pid "$app" --name '^Sonexa$' 2>/dev/null); do
            [ "$(xdotool getwindowname "$id")" = Sonexa ] || continue
            if xprop -id "$id" WM_TRANSIENT_FOR 2>/dev/null | grep -q 'window id'; then
                [ "$1" = box ] && echo "$id"
            else
                [ "$1" = main ] && echo "$id"
            fi
        done
        return 0
    }
    has_box() { [ -n "$(titled box)" ]; }
    has_main() { [ -n "$(titled main)" ]; }
    until_true has_main || fail "no window titled Sonexa"
    win=$(titled main)
    until_true has_box || fail "no message box"
    local box
    box=$(titled box)
    [ "$(wc -l <<<"$box")" -eq 1 ] || fail "more than one message box: $box"
    ! pactl list sink-inputs 2>/dev/null | grep -q "application.process.id = \"$app\"" ||
        fail "something plays"
    focus_window "$box" || fail "the box never became active"
    xdotool key Return
    until_true eval '! has_box' || fail "the box did not close"
    [ "$(xdotool getwindowname "$win")" = Sonexa ] || fail "the title is '$(xdotool getwindowname "$win")'"

    # The copy took its place: a file started after it is handed over and plays in its window.
    "$program" "$work/tone.flac" >>"$work/program.log" 2>&1 || fail "the second copy failed"
    until_true eval '[ "$(xdotool getwindowname "$win")" = "Sonexa - tone.flac" ]' ||
        fail "the handed file did not play in the window"
    stop_program
}

scenario_settings() {
    local program_settings handoff_settings warnings windows second
    program_settings=$(settings_file)
    handoff_settings="$XDG_CONFIG_HOME/Sonexa.ini"
    mkdir -p "$(dirname "$program_settings")"
    mkfifo "$work/settings-fifo" "$handoff_settings"
    ln -s "$work/settings-fifo" "$program_settings"
    make_tone "$work/second.flac" 30
    "$program" "$work/tone.flac" >>"$work/program.log" 2>&1 &
    app=$!
    win=$(wait_title "Sonexa - tone.flac") || fail "no window: the settings held the start"

    # The copy is found by its lock, not by a handle it could not store.
    "$program" "$work/second.flac" >>"$work/second.log" 2>&1 &
    second=$!
    helpers=$second
    for _ in $(seq 600); do
        kill -0 "$second" 2>/dev/null || break
        sleep 0.05
    done
    ! kill -0 "$second" 2>/dev/null ||
        fail "the second copy plays beside the first: $(xdotool search --onlyvisible --name '^Sonexa' | wc -l) windows"
    wait "$second" || fail "the second copy ended with $?: $(cat "$work/second.log")"
    helpers=
    until_true eval '[ "$(xdotool getwindowname "$win")" = "Sonexa - second.flac" ]' ||
        fail "the handed file did not play in the window"
    windows=$(xdotool search --onlyvisible --name '^Sonexa' | wc -l)
    [ "$windows" -eq 1 ] || fail "$windows windows"
    # The exit writes the placement and the resume point, and warns no more.
    stop_program
    warnings=$(grep -c "Settings file .* is not a regular file" "$work/program.log" || true)
    [ "$warnings" -eq 2 ] || fail "$warnings warnings about the settings files, not one for each"
    grep -q "Settings file $program_settings " "$work/program.log" ||
        fail "no warning names $program_settings"
    grep -q "Settings file $handoff_settings " "$work/program.log" ||
        fail "no warning names $handoff_settings"
    [ -L "$program_settings" ] && [ -p "$work/settings-fifo" ] && [ -p "$handoff_settings" ] ||
        fail "a settings file was replaced: $(ls -l "$program_settings" "$handoff_settings" "$work/settings-fifo")"
}

case "$scenario" in
first | platform | unplayable | settings) "scenario_$scenario" ;;
*) echo "unknown scenario '$scenario'" >&2; exit 2 ;;
esac
echo "PASS: $scenario"
