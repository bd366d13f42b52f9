#!/usr/bin/env bash
# Makes the Debian package from the build tree, checks its control fields, unpacks it into a
# temporary root and runs the program from there the way a file manager does: through the
# desktop entry's Exec line, once to open a file and once more to hand a second file to the
# running window.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/xsession.sh"
build=$1
use_scratch
fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/program.log" ] && tail -n 20 "$work/program.log" >&2
    exit 1
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(find "$work/out" -maxdepth 1 -name '*.deb')
[ -n "$deb" ] || fail "cpack made no .deb"
field() { dpkg-deb -f "$deb" "$1"; }

depends=$(field Depends | tr ',|' '\n' | sed 's/^ *//; s/ .*//')
grep -Eqx 'libvlc[0-9]+' <<<"$depends" || fail "Depends names no libvlc: $(field Depends)"
for package in vlc-plugin-base libvlc-bin libqt6widgets6; do
    grep -qx "$package" <<<"$depends" || fail "Depends lacks $package: $(field Depends)"
done
[ "$(field Section)" = sound ] || fail "section $(field Section)"
[ -z "$(field Homepage)" ] || fail "a Homepage field: $(field Homepage)"

root=$work/root
dpkg -x "$deb" "$root"
module=$(find "$root/usr/lib" -path '*/sonexa/vlc-plugins/libsonexa_pcm_plugin.so')
[ -n "$module" ] || fail "the package holds no libvlc audio output module"
unresolved=$(ldd "$root/usr/bin/sonexa" "$module" | grep 'not found' || true)
[ -z "$unresolved" ] || fail "libraries not found: $unresolved"
changelog=$(zcat "$root/usr/share/doc/sonexa/changelog.gz" | sed -n '1s/^sonexa (\([^)]*\)).*/\1/p')
[ "$changelog" = "$(field Version)" ] ||
    fail "the changelog's last entry is ${changelog:-unreadable}, the package $(field Version)"

desktop=$(find "$root/usr/share/applications" -name '*.desktop')
entry() { sed -n "s/^$1=//p" "$desktop"; }
export PATH="$root/usr/bin:$PATH"
# exec_line <file>: sets argv to the Exec line with %f replaced by the file, as one argument.
exec_line() {
    read -ra argv <<<"$(entry Exec)"
    local i
    for i in "${!argv[@]}"; do
        if [ "${argv[$i]}" = %f ]; then argv[i]=$1; fi
    done
}

start_x_session
mkdir -p "$work/music"
# A 24-bit file reaches the sound server at full depth.
sox -n -r 96000 -b 24 -c 2 "$work/music/first track.flac" synth 30 sine 440 vol 0.5
make_tone "$work/music/second track.flac" 30 550

exec_line "$work/music/first track.flac"
[ "$(command -v "${argv[0]}")" = "$root/usr/bin/sonexa" ] ||
    fail "the desktop entry runs ${argv[0]}, not the packaged program"
"${argv[@]}" >"$work/program.log" 2>&1 &
app=$!
win=$(wait_title "Sonexa - first track.flac") || fail "the packaged program never showed the file"
# full_depth: the program's stream carries 32-bit samples at the file's rate.
full_depth() {
    pactl list sink-inputs | awk -v RS='Sink Input #' -v pid="application.process.id = \"$app\"" \
        'index($0, pid) && index($0, "s32le 2ch 96000Hz") { found = 1 }
         END { exit !found }'
}
until_true full_depth || fail "the 24-bit file did not reach the sound server at 32 bits: $(
    pactl list sink-inputs | grep -oE '[a-z0-9]+ [0-9]+ch [0-9]+Hz')"
wm_class=$(xprop -id "$win" WM_CLASS | sed -n 's/.*", "\(.*\)"$/\1/p')
[ "$wm_class" = "$(entry StartupWMClass)" ] ||
    fail "the window's class is $wm_class, the desktop entry's $(entry StartupWMClass)"

exec_line "$work/music/second track.flac"
timeout 10 "${argv[@]}" >>"$work/program.log" 2>&1 || fail "the second start ended with $?"
wait_title "Sonexa - second track.flac" >/dev/null || fail "the running window did not take the file"

kill -TERM "$app"
wait "$app" && status=0 || status=$?
app=
[ "$status" -eq 0 ] || fail "exit code $status after SIGTERM"
echo "PASS: $(basename "$deb") depends on $(field Depends)"
