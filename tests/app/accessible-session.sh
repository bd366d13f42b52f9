#!/usr/bin/env bash
# The real program as a screen reader sees it: under Xvfb with openbox, on a session bus of the
# test's own (dbus-run-session) with at-spi2-core's accessibility bus on it, read and driven
# through AT-SPI by accessible-client.py (pyatspi) and the keyboard.
# Usage: accessible-session.sh PROGRAM SCENARIO
#   names    every button and slider is named, and the pane by what plays
#   sliders  both sliders follow the playback, and a value set acts
#   press    the buttons' Press action acts
#   tab      Tab walks every enabled control, and the keys keep their meaning there
#   dump     prints the accessible tree of a playing file (not a check)
set -euo pipefail
program=$1
scenario=${2:?a scenario: names, sliders, press, tab or dump}
# The bus, and with it the accessibility bus, ends with the script; none reaches the user's.
if [ -z "${SONEXA_PRIVATE_BUS:-}" ]; then
    exec dbus-run-session -- env SONEXA_PRIVATE_BUS=1 "$0" "$@"
fi
here=$(dirname "$0")
source "$here/../support/xsession.sh"
use_scratch
fail() {
    echo "FAIL ($scenario): $*" >&2
    [ -f "$work/program.log" ] && grep -v "engine event\|poll:" "$work/program.log" | tail -n 20 >&2
    exit 1
}

start_x_session
# The accessibility bus comes up before the program, which then finds it at once. Qt reports to
# it without a desktop's setting for it only when told to.
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/at-spi.log" 2>&1 &
helpers=$!
a11y_bus_up() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q "boolean true"
}
until_true a11y_bus_up || fail "the accessibility bus did not start: $(cat "$work/at-spi.log")"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

# Long enough that playing never reaches what the checks set or wait for.
mkdir -p "$work/album"
make_tone "$work/album/01 first.flac" 120
make_tone "$work/album/02 second.flac" 120 550
metaflac --set-tag=TITLE=Dawn --set-tag=ARTIST=Tester "$work/album/01 first.flac"
QT_LOGGING_RULES="sonexa.debug=true" "$program" "$work/album/01 first.flac" \
    >"$work/program.log" 2>&1 &
app=$!
win=$(wait_title "Sonexa - 01 first.flac") || fail "the program does not play the file"
focus_window "$win" || fail "the window never became active"

client() { /usr/bin/python3 "$here/accessible-client.py" "$1" "$app" "$win" "${@:2}"; }
case "$scenario" in
names) client names "Dawn — Tester" "02 second.flac" || fail "see above" ;;
sliders) client sliders 120 || fail "see above" ;;
press) client press "02 second.flac" || fail "see above" ;;
tab) client tab || fail "see above" ;;
dump) client dump ;;
*) echo "unknown scenario '$scenario'" >&2; exit 2 ;;
esac
kill -TERM "$app"
wait "$app" || fail "exit code $? after SIGTERM"
app=
[ "$scenario" = dump ] || echo "PASS: $scenario"
