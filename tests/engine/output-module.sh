#!/usr/bin/env bash
# The program finds its libvlc audio output module beside itself and plays a 24-bit file to the
# sound server at 32 bits. Without the module, or with one built for another libvlc (its entry
# point renamed, as another libvlc's would be), it warns once and plays the file at 16 bits.
# Usage: output-module.sh PROGRAM built|foreign|missing
set -euo pipefail
program=$1
case=$2
source "$(dirname "$0")/../support/xsession.sh"
use_scratch
[ -n "${PULSE_SERVER:-}" ] || fail "needs a sound server of its own in PULSE_SERVER"
unset VLC_PLUGIN_PATH

# A copy of the program, with the module beside it as the case has it.
bin=$work/bin
mkdir -p "$bin/vlc-plugins"
cp "$program" "$bin/sonexa"
module=$(dirname "$program")/vlc-plugins/libsonexa_pcm_plugin.so
case $case in
built)
    cp "$module" "$bin/vlc-plugins/"
    expected=s32le warnings=0
    ;;
foreign)
    # libvlc 3.0 looks for vlc_entry__3_0_0f; another libvlc's suffix is as long.
    perl -pe 's/__3_0_0f/__9_9_9f/g' "$module" >"$bin/vlc-plugins/libsonexa_pcm_plugin.so"
    ! grep -q __3_0_0f "$bin/vlc-plugins/libsonexa_pcm_plugin.so" || fail "the entry point stayed"
    expected=s16le warnings=1
    ;;
missing)
    expected=s16le warnings=1
    ;;
*) fail "unknown case $case" ;;
esac

start_x_session
mkdir -p "$work/music"
sox -n -r 96000 -b 24 -c 2 "$work/music/deep.flac" synth 20 sine 440 vol 0.5

"$bin/sonexa" "$work/music/deep.flac" >"$work/program.log" 2>&1 &
app=$!
wait_title "Sonexa - deep.flac" >/dev/null || fail "the file never showed"
# streams_at <format>: the program's stream carries samples of that format at the file's rate.
streams_at() {
    pactl list sink-inputs | awk -v RS='Sink Input #' -v pid="application.process.id = \"$app\"" \
        -v format="$1 2ch 96000Hz" \
        'index($0, pid) && index($0, format) { found = 1 } END { exit !found }'
}
# The sample formats of every stream on the server, for the failure message.
stream_formats() { pactl list sink-inputs | grep -oE '[a-z0-9]+ [0-9]+ch [0-9]+Hz' || echo none; }
until_true streams_at "$expected" || fail "no $expected stream: $(stream_formats)"

kill -TERM "$app"
wait "$app" && status=0 || status=$?
app=
[ "$status" -eq 0 ] || fail "exit code $status after SIGTERM"
told=$(grep -c "has not loaded the program's audio output module" "$work/program.log" || true)
[ "$told" -eq "$warnings" ] || fail "$told warnings about the module, expected $warnings"
echo "PASS: $case: a $expected stream, $told warning(s)"
