#!/usr/bin/env bash
# A flood of hand-offs against the real program under Xvfb with openbox, as when a file manager
# opens a large selection with it: many copies hand their files over at once.
# Usage: handoff-flood.sh PROGRAM HANDOFF_FLOOD SCENARIO
#   unsupported  1,000 requests for a file it cannot play: one message box at a time, Alt+F4
#                then ends it with 0
#   good         200 requests for good files, then one more: that last one plays; the Exit
#                command ends it with 0
#   about        the same floods while the About box is open
#   close        Alt+F4 and SIGTERM while the flood still runs
# Prints the flood's figures: time to settle, peak descriptors, peak memory.
set -euo pipefail
program=$1
flood=$2
scenario=$3
source "$(dirname "$0")/../support/xsession.sh"
use_scratch
fail() {
    echo "FAIL ($scenario): $*" >&2
    [ -f "$work/program.log" ] && grep -v "engine event\|poll:\|Hand-off request" \
        "$work/program.log" | tail -n 20 >&2
    exit 1
}

start_x_session
make_tone "$work/first.flac" 60
mkdir -p "$work/album"
make_tone "$work/album/track.flac" 60 550
make_tone "$work/album/last.flac" 60 660
for i in $(seq 200); do ln "$work/album/track.flac" "$work/album/$i.flac"; done
echo "not a media file" >"$work/notes.txt"

# start_program: a copy playing first.flac, with its traces in program.log; sets app and win.
start_program() {
    QT_LOGGING_RULES="sonexa.debug=true" "$program" "$work/first.flac" >"$work/program.log" 2>&1 &
    app=$!
    win=$(wait_title "Sonexa - first.flac") || fail "the program does not play first.flac"
}

# boxes: the program's visible windows titled "Sonexa" other than the main window, one id a
# line: its message boxes.
boxes() { xdotool search --all --onlyvisible --pid "$app" --name '^Sonexa$' 2>/dev/null | grep -vx "$win" || true; }
box_count() { boxes | grep -c . || true; }
has_box() { [ "$(box_count)" -ge 1 ]; }

# Figures sampled while the flood runs; each call checks that no two boxes are open.
peak_fds=0 peak_boxes=0
sample() {
    local fds boxes_now
    fds=$(find "/proc/$app/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
    [ "$fds" -gt "$peak_fds" ] && peak_fds=$fds
    boxes_now=$(box_count)
    [ "$boxes_now" -gt "$peak_boxes" ] && peak_boxes=$boxes_now
    [ "$boxes_now" -le 1 ] || fail "$boxes_now message boxes open at once"
}
peak_memory() { awk '/^VmHWM/ {print $2 " kB"}' "/proc/$app/status"; }

# Every request the program received is either handed on or dropped for a later one.
taken() { grep -c "Hand-off request handed on\|Hand-off request dropped for a later one" "$work/program.log" || true; }

# run_flood COUNT PATH [LAST]: floods in the background; sets flood_pid and flood_start, and
# fds_before, the program's descriptors before.
run_flood() {
    fds_before=$(find "/proc/$app/fd" -mindepth 1 -maxdepth 1 | wc -l)
    flood_start=$(date +%s%3N)
    "$flood" "$@" >"$work/flood.out" 2>&1 &
    flood_pid=$!
}

# settle: samples until the flood has ended, then closes message boxes until every handed
# request has been taken and no box is open; prints the figures.
settle() {
    while kill -0 "$flood_pid" 2>/dev/null; do sample; sleep 0.05; done
    # Copies released at the same instant queue for the settings file's lock, and some give up
    # at their own deadline: those start normally in real life. Every one handed over counts.
    wait "$flood_pid" || true
    local handed box closed=0
    handed=$(awk '/^handed/ {print $2}' "$work/flood.out")
    [ "${handed:-0}" -gt 0 ] || fail "nothing was handed over: $(cat "$work/flood.out")"
    for _ in $(seq 600); do
        sample
        box=$(boxes | head -n 1)
        if [ -n "$box" ]; then
            until_true press_on Return "$box" || fail "Return did not close the message box"
            closed=$((closed + 1))
        elif [ "$(taken)" -ge "$handed" ]; then
            # 64 connections served at once, and a few files of the program's own.
            [ "$peak_fds" -le $((fds_before + 80)) ] ||
                fail "$peak_fds descriptors open at the peak, $fds_before before the flood"
            echo "$scenario: $(cat "$work/flood.out"), settled in $(($(date +%s%3N) - flood_start)) ms," \
                "$closed message boxes one after another, peak $peak_fds descriptors ($fds_before before)," \
                "peak memory $(peak_memory)"
            return 0
        fi
        sleep 0.05
    done
    fail "the flood did not settle: $(taken) of $handed requests taken"
}
box_gone() { ! boxes | grep -qx "$1"; }
window_gone() { ! xdotool search --onlyvisible --pid "$app" --name '.*' 2>/dev/null | grep -qx "$1"; }
# gone_soon WINDOW: true once the window has gone, false if it is still there after 30 s.
gone_soon() {
    for _ in $(seq 300); do
        window_gone "$1" && return 0
        sleep 0.1
    done
    return 1
}
# press_on KEY WINDOW: sends the key to the window, true once the window has gone. A window that
# has only just been mapped may not take a key yet, so the caller asks again, but only once this
# one had all the time a busy program may need to go: to a window that has the focus, xdotool
# types through the server, and a key sent while the window goes reaches the one below it (the
# About box).
press_on() {
    xdotool key --window "$2" "$1" 2>/dev/null || true
    gone_soon "$2"
}
# alt_f4_on WINDOW: Alt+F4 is the window manager's, so it goes to the active window, and only
# when that is this one.
alt_f4_on() {
    focus_window "$1" && xdotool key alt+F4
    gone_soon "$1"
}
about_open() { xdotool search --onlyvisible --name '^About$' 2>/dev/null | grep -qx "$about"; }
# The pane's menu is a window of its own, with no title.
menu_open() { xdotool search --all --onlyvisible --pid "$app" --name '^$' 2>/dev/null | grep -q .; }
ended_or_blocked() { ! kill -0 "$app" 2>/dev/null || has_box; }
title_is() { [ "$(xdotool getwindowname "$win" 2>/dev/null)" = "$1" ]; }

# ends_within_a_second: the program ends with 0 within a second.
ends_within_a_second() {
    local start=$(date +%s%3N) status
    for _ in $(seq 100); do
        kill -0 "$app" 2>/dev/null || break
        sleep 0.01
    done
    kill -0 "$app" 2>/dev/null && fail "still running a second after the close"
    wait "$app" && status=0 || status=$?
    app=
    [ "$status" -eq 0 ] || fail "exit code $status"
    echo "$scenario: ended $(($(date +%s%3N) - start)) ms after the close"
}
close_with_alt_f4() {
    xdotool windowactivate --sync "$win" 2>/dev/null || true
    xdotool key alt+F4
    ends_within_a_second
}

case $scenario in
unsupported)
    start_program
    run_flood 1000 "$work/notes.txt"
    settle
    until_true title_is "Sonexa" || fail "what played did not stop"
    close_with_alt_f4
    ;;
good)
    start_program
    run_flood 200 "$work/album/%1.flac" "$work/album/last.flac"
    settle
    [ "$peak_boxes" -eq 0 ] || fail "a good file showed a message box"
    until_true title_is "Sonexa - last.flac" || fail "the last file does not play"
    # Exit, the last entry of the pane's menu.
    xdotool mousemove --window "$win" 200 150 click 3
    until_true menu_open || fail "no menu"
    xdotool key Up Return
    ends_within_a_second
    ;;
about)
    start_program
    xdotool windowactivate --sync "$win" 2>/dev/null || true
    xdotool key --window "$win" alt+slash
    about=$(wait_title "About") || fail "no About box"
    run_flood 500 "$work/notes.txt" "$work/album/last.flac"
    settle
    until_true title_is "Sonexa - last.flac" || fail "the last file does not play"
    # One search can miss it while other windows go during it; a box that went stays gone.
    until_true about_open || fail "the About box went"
    until_true press_on Return "$about" || fail "the About box did not close"
    kill -TERM "$app"
    ends_within_a_second
    ;;
close)
    # Alt+F4 goes to whatever is active: each message box in turn, then the main window, whose
    # close a box that opened meanwhile may have blocked.
    start_program
    run_flood 1000 "$work/notes.txt"
    until_true has_box || fail "no message box"
    deadline=$(($(date +%s) + 60))
    for presses in $(seq 100); do
        [ "$(date +%s)" -lt "$deadline" ] || fail "still running a minute into the flood"
        box=$(boxes | head -n 1)
        if [ -n "$box" ]; then
            until_true alt_f4_on "$box" || fail "Alt+F4 did not close the message box"
            continue
        fi
        xdotool windowactivate --sync "$win" 2>/dev/null || true
        pressed=$(date +%s%3N)
        xdotool key alt+F4
        until_true ended_or_blocked || fail "neither ended nor showed a message box"
        if ! kill -0 "$app" 2>/dev/null; then
            wait "$app" || fail "exit code $? after Alt+F4 during the flood"
            app=
            echo "close: ended $(($(date +%s%3N) - pressed)) ms after Alt+F4, press $presses"
            break
        fi
    done
    [ -z "$app" ] || fail "still running after $presses presses of Alt+F4"
    wait "$flood_pid" || true
    # SIGTERM while a message box is open and requests still arrive.
    start_program
    run_flood 1000 "$work/notes.txt"
    until_true has_box || fail "no message box"
    kill -TERM "$app"
    ends_within_a_second
    wait "$flood_pid" || true
    ;;
*)
    fail "unknown scenario"
    ;;
esac
echo "PASS: $scenario"
