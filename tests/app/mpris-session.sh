#!/usr/bin/env bash
# The real program on the desktop's media controls (MPRIS2), under Xvfb with openbox, on a
# session bus of the test's own (dbus-run-session), driven by playerctl, dbus-send and the
# keyboard, with dbus-monitor listening for its signals.
# Usage: mpris-session.sh PROGRAM SCENARIO
#   controls    every command through playerctl and dbus-send, the signals a listener sees, the
#               metadata's types, Raise and Quit
#   two-copies  a second copy takes a name of its own beside the first
#   no-bus      with no session bus the program plays and stays silent
#   names       file names that are not UTF-8 (Latin-1) play from the command line, handed over
#               by a second copy, as the next file of their folder and through OpenUri, and the
#               metadata's url names them by their bytes
set -euo pipefail
program=$1
scenario=${2:?a scenario: controls, two-copies, no-bus or names}
# Every scenario but no-bus runs on a bus of its own, which ends with the script; none ever
# reaches the user's.
if [ "$scenario" != no-bus ] && [ -z "${SONEXA_PRIVATE_BUS:-}" ]; then
    exec dbus-run-session -- env SONEXA_PRIVATE_BUS=1 "$0" "$@"
fi
source "$(dirname "$0")/../support/xsession.sh"
use_scratch
fail() {
    echo "FAIL ($scenario): $*" >&2
    # What there is to see; a part with nothing to show does not end the report.
    {
        [ -f "$work/program.log" ] && grep -v "engine event\|poll:" "$work/program.log" | tail -n 20
        [ -f "$work/monitor.log" ] && tail -n 40 "$work/monitor.log"
        [ -s "$work/quiet.log" ] && tail -n 20 "$work/quiet.log"
        # A program that is still there but shows nothing: its windows and where its threads wait.
        if [ -n "${app:-}" ] && kill -0 "$app" 2>/dev/null; then
            xdotool search --pid "$app" 2>/dev/null | while read -r w; do
                echo "window $w: '$(xdotool getwindowname "$w" 2>/dev/null)'"
            done
            gdb -p "$app" -batch -ex "thread apply all bt 15" 2>/dev/null | grep "^#\|^Thread" |
                head -n 80
            # Stuck before its event loop, it would not take the SIGTERM that ends the test,
            # and would outlive it with whatever it started.
            pkill -KILL -P "$app" 2>/dev/null
            kill -KILL "$app" 2>/dev/null
        fi
    } >&2 || true
    exit 1
}

start_x_session
mkdir -p "$work/album"
make_tone "$work/album/01 first.flac" 30
make_tone "$work/album/02 second.flac" 30 550
make_tone "$work/album/03 third.flac" 30 660
make_tone "$work/handed.flac" 30 330
: >"$work/program.log"

readonly path=/org/mpris/MediaPlayer2 player=org.mpris.MediaPlayer2.Player
ctl() { playerctl --player=sonexa "$@" 2>>"$work/playerctl.log"; }
status_is() { [ "$(ctl status)" = "$1" ]; }
title_is() { [ "$(xdotool getwindowname "$win" 2>/dev/null)" = "$1" ]; }
# get <interface> <property>: the property as dbus-send prints it, types and all.
get() {
    dbus-send --session --print-reply --dest="${dest:-org.mpris.MediaPlayer2.sonexa}" "$path" \
        org.freedesktop.DBus.Properties.Get "string:$1" "string:$2"
}
# send <interface.method> [args...]: a call that must be answered without an error.
send() { dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.sonexa "$path" "$@" >/dev/null; }
# position_between <low> <high>: the Position property, in seconds, lies within.
position_between() {
    local p
    p=$(ctl position) || return 1
    awk -v p="$p" -v lo="$1" -v hi="$2" 'BEGIN { exit !(p >= lo && p <= hi) }'
}
monitored() { grep -q "$1" "$work/monitor.log"; }
# count_of <pattern>: lines of the monitor's log that match.
count_of() { grep -c "$1" "$work/monitor.log" || true; }
more_than() { [ "$(count_of "$1")" -gt "$2" ]; }
is_owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q "boolean true"
}

# start_monitor: dbus-monitor prints every signal of the program's object to monitor.log; it
# listens once a signal sent for the purpose shows up.
start_monitor() {
    dbus-monitor --session "type='signal',path='$path'" >"$work/monitor.log" 2>&1 &
    helpers="${helpers:-} $!"
    ping_seen() {
        dbus-send --session --type=signal "$path" org.example.Monitor.Ping
        monitored "member=Ping"
    }
    until_true ping_seen || fail "dbus-monitor does not listen"
}

scenario_controls() {
    start_monitor
    QT_LOGGING_RULES="sonexa.debug=true" "$program" "$work/album/01 first.flac" \
        >>"$work/program.log" 2>&1 &
    app=$!
    win=$(wait_title "Sonexa - 01 first.flac") || fail "the program does not play the file"
    until_true status_is Playing || fail "status $(ctl status), not Playing"

    # What plays, with D-Bus's own types, as another process receives it.
    local metadata
    until_true ctl metadata mpris:length >/dev/null || fail "no length in the metadata"
    metadata=$(get "$player" Metadata)
    grep -q 'object path "/org/brightfold/Sonexa/track/' <<<"$metadata" ||
        fail "the trackid is no object path: $metadata"
    grep -q 'string "01 first.flac"' <<<"$metadata" || fail "no title in $metadata"
    grep -q 'string "file://.*/album/01%20first.flac"' <<<"$metadata" || fail "no url in $metadata"
    grep -q 'int64 30000000' <<<"$metadata" || fail "the length is not 30 s in µs: $metadata"
    get org.mpris.MediaPlayer2 Identity | grep -q 'string "Sonexa"' || fail "no identity"

    # Commands from the bus take the keys' way; what changes reaches a listener.
    ctl pause
    until_true status_is Paused || fail "pause: status $(ctl status)"
    until_true monitored 'string "Paused"' || fail "no PropertiesChanged for the pause"
    ctl play
    until_true status_is Playing || fail "play: status $(ctl status)"
    ctl play-pause
    until_true status_is Paused || fail "play-pause: status $(ctl status)"
    ctl play-pause
    until_true status_is Playing || fail "play-pause again: status $(ctl status)"

    # A skip while the engine still reports time 0 is ignored, by the key as by the bus.
    until_true position_between 0.5 30 || fail "the first file never moved on"
    ctl next
    until_true title_is "Sonexa - 02 second.flac" || fail "next did not play the second file"
    until_true monitored 'object path "/org/brightfold/Sonexa/track/2"' ||
        fail "no PropertiesChanged with the next file's metadata"
    until_true status_is Playing || fail "after next: status $(ctl status)"
    until_true monitored 'string "CanGoNext"' || fail "no PropertiesChanged for CanGoNext"
    [ "$(ctl metadata xesam:title)" = "02 second.flac" ] || fail "the title is not the next file"
    # Right after a file has started, Previous waits for its first position, as the key does.
    until_true position_between 0.5 30 || fail "the second file never moved on"
    ctl previous
    until_true title_is "Sonexa - 01 first.flac" || fail "previous did not go back"

    # Jumps from the bus and from the keys are signalled; the position is read.
    until_true position_between 0.5 30 || fail "the first file never moved on after previous"
    local seeks
    seeks=$(count_of "member=Seeked")
    ctl position 20
    until_true position_between 19.5 29 || fail "position 20 gave $(ctl position)"
    until_true more_than "member=Seeked" "$seeks" || fail "no Seeked after SetPosition"
    seeks=$(count_of "member=Seeked")
    ctl position 10-
    until_true position_between 9.5 19 || fail "seek back 10 s gave $(ctl position)"
    until_true more_than "member=Seeked" "$seeks" || fail "no Seeked after Seek"
    seeks=$(count_of "member=Seeked")
    xdotool windowactivate --sync "$win" 2>/dev/null || true
    xdotool key --window "$win" Right
    until_true more_than "member=Seeked" "$seeks" || fail "no Seeked after the Right key"

    ctl volume 0.4
    until_true eval '[ "$(ctl volume)" = 0.400000 ]' || fail "volume 0.4 gave $(ctl volume)"
    until_true monitored 'double 0.4' || fail "no PropertiesChanged for the volume"
    xdotool key --window "$win" m
    until_true eval '[ "$(ctl volume)" = 0.000000 ]' || fail "muted, the volume is $(ctl volume)"

    ctl stop
    until_true status_is Stopped || fail "stop: status $(ctl status)"
    ctl play
    until_true status_is Playing || fail "play after stop: status $(ctl status)"

    # A file opened from the bus plays as a hand-off; other addresses are refused.
    ctl open "file://$work/handed.flac"
    until_true title_is "Sonexa - handed.flac" || fail "OpenUri did not play the file"
    ! send "$player.OpenUri" string:http://example.org/x.flac 2>/dev/null ||
        fail "an http address was accepted"
    [ "$(ctl metadata xesam:title)" = handed.flac ] || fail "the refused address changed the file"

    # Raise brings a minimised window back; Quit runs the window's close.
    xdotool windowminimize --sync "$win"
    until_true is_minimised "$win" || fail "the window did not minimise"
    send org.mpris.MediaPlayer2.Raise || fail "Raise failed"
    until_true eval '! is_minimised "$win"' || fail "Raise left the window minimised"
    send org.mpris.MediaPlayer2.Quit || fail "Quit failed"
    wait "$app" && status=0 || status=$?
    app=
    [ "$status" -eq 0 ] || fail "exit code $status after Quit"
}

scenario_two-copies() {
    "$program" >>"$work/program.log" 2>&1 &
    app=$!
    until_true is_owned org.mpris.MediaPlayer2.sonexa || fail "the first copy took no name"
    # Started without a file, the second copy runs beside the first.
    "$program" >>"$work/program.log" 2>&1 &
    local second=$!
    helpers="${helpers:-} $second"
    until_true is_owned "org.mpris.MediaPlayer2.sonexa.instance$second" ||
        fail "the second copy took no name of its own"
    dest="org.mpris.MediaPlayer2.sonexa.instance$second" get org.mpris.MediaPlayer2 Identity |
        grep -q 'string "Sonexa"' || fail "the second copy does not answer under its name"
    # Neither waits for the other's name: when the first ends, the common name is free.
    kill -TERM "$app"
    wait "$app" || fail "the first copy ended with $?"
    app=
    until_true eval '! is_owned org.mpris.MediaPlayer2.sonexa' ||
        fail "the common name passed to the second copy"
    is_owned "org.mpris.MediaPlayer2.sonexa.instance$second" || fail "the second copy lost its name"
    kill -TERM "$second"
    wait "$second" || fail "the second copy ended with $?"
}

scenario_no-bus() {
    # No address at all (a session without a bus), then one where nothing listens.
    local address addresses=(none "unix:path=$work/no-bus")
    # With no address libdbus forks a helper to look for a bus (X11 autolaunch), while other
    # threads run. GCC 12's AddressSanitizer does not make its allocator safe across fork: now
    # and then the helper waits for good on an allocator lock held by another thread, and so
    # does the program. The plain build covers that case.
    if [[ $(ldd "$program") == *libasan* ]]; then
        echo "no bus (none): not run under AddressSanitizer, whose allocator a fork can hang"
        addresses=("${addresses[@]:1}")
    fi
    for address in "${addresses[@]}"; do
        if [ "$address" = none ]; then
            unset DBUS_SESSION_BUS_ADDRESS
        else
            export DBUS_SESSION_BUS_ADDRESS=$address
        fi
        : >"$work/quiet.log"
        "$program" "$work/handed.flac" >"$work/quiet.log" 2>&1 &
        app=$!
        win=$(wait_title "Sonexa - handed.flac") || fail "no bus ($address): the file does not play"
        kill -TERM "$app"
        wait "$app" && status=0 || status=$?
        app=
        [ "$status" -eq 0 ] || fail "no bus ($address): exit code $status after SIGTERM"
        [ ! -s "$work/quiet.log" ] ||
            fail "no bus ($address): the program wrote $(head -c 500 "$work/quiet.log")"
    done
}

# url_is <address>: the metadata's xesam:url, as another process receives it.
url_is() { [ "$(ctl metadata xesam:url)" = "$1" ]; }
# plays <address>: that file plays, and its position moves.
plays() {
    until_true url_is "$1" || fail "$1 does not play; the url is $(ctl metadata xesam:url)"
    until_true status_is Playing || fail "$1: status $(ctl status), not Playing"
    until_true position_between 0.5 30 || fail "$1 does not move on"
}

scenario_names() {
    # Capitals sort before small letters, so Caf\xe9 comes after "A first" and before Na\xefve.
    mkdir -p "$work/latin1"
    make_tone "$work/latin1/A first.flac" 30
    make_tone "$work/latin1/"$'Caf\xe9.flac' 30 550
    make_tone "$work/latin1/"$'Na\xefve.flac' 30 660
    make_tone "$work/"$'handed \xe0.flac' 30 330
    local folder="file://$work/latin1"
    QT_LOGGING_RULES="sonexa.debug=true" "$program" "$work/latin1/"$'Caf\xe9.flac' \
        >>"$work/program.log" 2>&1 &
    app=$!
    plays "$folder/Caf%E9.flac"

    timeout 10 "$program" "$work/"$'handed \xe0.flac' >>"$work/program.log" 2>&1 ||
        fail "the second copy ended with $?"
    plays "file://$work/handed%20%E0.flac"

    send "$player.OpenUri" "string:$folder/A%20first.flac" || fail "OpenUri of A first.flac failed"
    plays "$folder/A%20first.flac"
    ctl next
    plays "$folder/Caf%E9.flac"
    # The url the metadata shows opens that very file again.
    send "$player.OpenUri" "string:$folder/Na%EFve.flac" || fail "OpenUri of Na\xefve.flac failed"
    plays "$folder/Na%EFve.flac"
    ! send "$player.OpenUri" "string:$folder/Caf%E9.flac%00.flac" 2>/dev/null ||
        fail "an address with a NUL was accepted"
    kill -TERM "$app"
    wait "$app" && status=0 || status=$?
    app=
    [ "$status" -eq 0 ] || fail "exit code $status after SIGTERM"
}

"scenario_$scenario"
