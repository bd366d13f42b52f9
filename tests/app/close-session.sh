#!/usr/bin/env bash
# Ends the real program under Xvfb with openbox the ways a session, a terminal or an unlucky user
# do, and checks that nothing outruns the close: exit code 0, the placement stored and sane, the
# hand-off socket gone, no sanitizer report.
# Usage: close-session.sh PROGRAM SCENARIO
#   handoff-flood  SIGTERM while hand-off requests stream in
#   input-flood    SIGTERM while bar clicks and keys arrive
#   sighup         SIGHUP, then SIGTERM, in full screen with a panel that answers "keep open"
#   two-copies     two copies started at the same instant with different files
#   later-copy     a copy without a file started beside the one that plays, and closed
#   placements     stored placements that no screen can show
#   minimised      a maximised window minimised, then closed
set -euo pipefail
program=$1
scenario=$2
source "$(dirname "$0")/../support/xsession.sh"
use_scratch
log="$work/program.log"
fail() {
    echo "FAIL ($scenario): $*" >&2
    [ -f "$log" ] && grep -v "engine event\|poll:\|dropped" "$log" | tail -n 60 >&2
    exit 1
}

start_x_session
export QT_LOGGING_RULES="sonexa.debug=true"
for name in first second; do
    make_tone "$work/$name.flac" 120
done

covers_the_screen() { [ "$(client_geometry "$1")" = "0 0 1280 800" ]; }
# plays <pid> <name>: that copy's window shows the file <name>.flac.
plays() { xdotool search --pid "$1" --onlyvisible --name "^Sonexa - $2.flac\$" >/dev/null 2>&1; }
placed_at() { [ "$(client_geometry "$1")" = "$2" ]; }
is_running() { kill -0 "$1" 2>/dev/null; }
# minimise_seen N: the program has traced its window's minimise N times.
minimise_seen() { [ "$(grep -c "window state.*WindowMinimized" "$log" || true)" -ge "$1" ]; }

# on_screen "X Y WIDTH HEIGHT": a client area no smaller than the window can be made, no larger
# than the 1280x800 screen, and with its top on it.
on_screen() {
    local x y w h
    read -r x y w h <<<"$1"
    [ "$w" -ge 480 ] && [ "$w" -le 1280 ] && [ "$h" -ge 300 ] && [ "$h" -le 800 ] &&
        [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1280 ] && [ $((y + h)) -le 800 ]
}

# ends_cleanly <pid> <what>: the program ends with 0, its socket gone, with no sanitizer report.
ends_cleanly() {
    local status=0
    wait "$1" || status=$?
    app=
    [ "$status" -eq 0 ] || fail "exit code $status after $2"
    [ ! -e "$XDG_RUNTIME_DIR/sonexa-$1" ] || fail "the socket was left behind after $2"
    ! grep -q "runtime error\|AddressSanitizer" "$log" || fail "sanitizer report after $2"
}

# stored_on_screen: the stored placement exists and describes a sane window.
stored_on_screen() {
    local stored
    stored=$(stored_placement) || fail "no stored placement"
    on_screen "${stored#* }" || fail "stored an insane placement: $stored"
}

# start_playing <file>: starts the program with the file and sets $app and $win.
start_playing() {
    "$program" "$work/$1.flac" >>"$log" 2>&1 &
    app=$!
    win=$(wait_title "Sonexa - $1.flac") || fail "the title never showed $1.flac"
}

# A client that speaks the hand-off protocol as a new copy does, about 90 requests a second,
# until it is killed (run in the background, it is the process in $!); requests that find no
# listener are simply lost.
flood_hand_offs() {
    exec perl -MIO::Socket::UNIX -MTime::HiRes=sleep -e '
        my ($socket, $file) = @ARGV;
        my $request = pack("V", 0x81F7) . pack("VV", 0x81F8, length $file) . $file;
        while (1) {
            if (my $s = IO::Socket::UNIX->new(Type => SOCK_STREAM(), Peer => $socket)) {
                syswrite($s, $request);
                close($s);
            }
            sleep(0.011);
        }' "$1" "$2"
}

# The bar's buttons sit along the bottom of the client area: Play, Pause and Stop.
flood_input() {
    local x y w h
    read -r x y w h <<<"$(client_geometry "$1")"
    while true; do
        for key in space Right Up Down; do
            xdotool key --window "$1" "$key" 2>/dev/null || true
        done
        for button_x in 50 80 180; do
            xdotool mousemove $((x + button_x)) $((y + h - 12)) click 1 2>/dev/null || true
        done
    done
}

case $scenario in
handoff-flood | input-flood)
    rm -f "$(settings_file)"
    start_playing first
    if [ "$scenario" = handoff-flood ]; then
        flood_hand_offs "$XDG_RUNTIME_DIR/sonexa-$app" "$work/second.flac" &
        helpers=$!
        wait_title "Sonexa - second.flac" >/dev/null || fail "the handed file never played"
    else
        xdotool windowactivate --sync "$win" 2>/dev/null || true
        flood_input "$win" &
        helpers=$!
        until_true grep -q "PlayLogic: engine event Paused" "$log" || fail "the input changed nothing"
    fi
    kill -TERM "$app"
    ends_cleanly "$app" "SIGTERM in the $scenario"
    stored_on_screen
    ;;
sighup)
    store_placement 1 120 90 640 480
    SONEXA_ADS_RESULT=2 SONEXA_ADS_LOG="$work/ads.log" start_playing first
    until_true placed_at "$win" "120 90 640 480" ||
        fail "the stored placement came up at $(client_geometry "$win")"
    xdotool windowactivate --sync "$win" 2>/dev/null || true
    xdotool key --window "$win" f
    until_true covers_the_screen "$win" || fail "f did not cover the screen"
    kill -HUP "$app"
    kill -TERM "$app" # a second signal while the close runs
    ends_cleanly "$app" "SIGHUP in full screen"
    [ "$(stored_placement)" = "1 120 90 640 480" ] ||
        fail "stored '$(stored_placement)', not the placement from before full screen"
    [ ! -s "$work/ads.log" ] || fail "a signal asked the advertisement panel"
    ;;
two-copies)
    for round in $(seq "${ROUNDS:-5}"); do
        "$program" "$work/first.flac" >>"$log" 2>&1 &
        one=$!
        "$program" "$work/second.flac" >>"$log" 2>&1 &
        two=$!
        app="$one $two"
        # The copy that hands its file over ends; under load that waits for the other's start.
        for _ in $(seq 600); do
            is_running "$one" && is_running "$two" || break
            sleep 0.05
        done
        if ! is_running "$one"; then
            handed=first running=$two ended=$one
        elif ! is_running "$two"; then
            handed=second running=$one ended=$two
        else
            fail "round $round: both copies still run, $(xdotool search --name '^Sonexa' | wc -l) windows"
        fi
        wait "$ended" || fail "round $round: the copy that handed $handed.flac over ended with $?"
        app=$running
        win=$(wait_title "Sonexa - $handed.flac") || fail "round $round: $handed.flac never played"
        windows=$(xdotool search --onlyvisible --name '^Sonexa' | wc -l)
        [ "$windows" -eq 1 ] || fail "round $round: $windows windows"
        kill -TERM "$running"
        ends_cleanly "$running" "round $round"
    done
    ;;
later-copy)
    # The copy that plays stays the one a new copy's file goes to while a copy started without a
    # file runs beside it, and after that one has closed; once it has gone itself, the copy that
    # runs on takes its place.
    start_playing first
    first=$app
    # without_file: starts a copy without a file and sets $later once its window shows.
    without_file() {
        "$program" >>"$log" 2>&1 &
        later=$!
        helpers=$later
        wait_title "Sonexa" >/dev/null || fail "the copy without a file showed no window"
    }
    # hands_over <file> <copy>: a new copy with the file ends, and the copy plays the file.
    hands_over() {
        "$program" "$work/$1.flac" >>"$log" 2>&1 &
        local new=$!
        app="$2 $new"
        for _ in $(seq 600); do
            is_running "$new" || break
            sleep 0.05
        done
        is_running "$new" &&
            fail "the copy with $1.flac plays beside the others: $(xdotool search --onlyvisible --name '^Sonexa' | wc -l) windows"
        wait "$new" || fail "the copy that handed $1.flac over ended with $?"
        app=$2
        until_true plays "$2" "$1" || fail "the copy that runs did not play $1.flac"
        windows=$(xdotool search --onlyvisible --name '^Sonexa' | wc -l)
        [ "$windows" -eq 1 ] || fail "$windows windows after $1.flac was handed over"
    }
    without_file
    # A signal is taken once the event loop runs, after the channel was registered.
    kill -TERM "$later"
    wait "$later" || fail "the copy without a file ended with $?"
    helpers=
    hands_over second "$first"

    without_file
    kill -TERM "$first"
    ends_cleanly "$first" "the first copy's close"
    # It listens once it is published, and not before.
    until_true test -S "$XDG_RUNTIME_DIR/sonexa-$later" || fail "the copy left running took no place"
    helpers=
    hands_over first "$later"
    kill -TERM "$later"
    ends_cleanly "$later" "the close of the copy that took over"
    ;;
placements)
    # The default size, centred on the screen.
    centred() {
        local x y w h
        read -r x y w h <<<"$(client_geometry "$1")"
        [ "$w" -eq 672 ] && on_screen "$x $y $w $h" && [ $((2 * x + w - 1280)) -ge -4 ] &&
            [ $((2 * x + w - 1280)) -le 4 ]
    }
    # name, stored SHOWCMD X Y WIDTH HEIGHT
    while read -r name placement; do
        # shellcheck disable=SC2086
        store_placement $placement
        "$program" >>"$log" 2>&1 &
        app=$!
        win=$(wait_title "Sonexa") || fail "$name: no window"
        until_true centred "$win" || fail "$name: the window came up at $(client_geometry "$win")"
        kill -TERM "$app"
        ends_cleanly "$app" "$name"
        stored_on_screen
    done <<'EOF'
32767-square 1 0 0 32767 32767
100000-square 1 0 0 100000 100000
1x1 1 100 100 1 1
title-bar-above-the-screen 1 100 -200 640 480
top-below-the-screen 1 100 790 640 480
INT_MIN-corner 1 -2147483648 -2147483648 640 480
INT_MAX-corner 1 2147483007 2147483167 640 480
EOF
    ;;
minimised)
    for round in $(seq "${ROUNDS:-5}"); do
        store_placement 3 150 100 640 480
        "$program" >>"$log" 2>&1 &
        app=$!
        win=$(wait_title "Sonexa") || fail "round $round: no window"
        until_true is_maximised "$win" || fail "round $round: came up $(net_state "$win")"
        xdotool windowminimize --sync "$win"
        until_true is_minimised "$win" || fail "round $round: the window did not minimise"
        # The signal may otherwise overtake the state change in the program's own queue.
        until_true minimise_seen "$round" || fail "round $round: the program did not see the minimise"
        kill -TERM "$app"
        ends_cleanly "$app" "round $round"
        [ "$(stored_placement)" = "2 150 100 640 480" ] ||
            fail "round $round: stored '$(stored_placement)', expected '2 150 100 640 480'"
    done
    ;;
*)
    fail "unknown scenario"
    ;;
esac
echo "PASS: $scenario"
