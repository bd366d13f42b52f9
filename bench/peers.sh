#!/usr/bin/env bash
# Sonexa next to the engine alone and to the other desktop players installed here, in one run:
# each player plays the same 60 s FLAC under Xvfb + openbox into a private PulseAudio null sink.
# The players take turns (interleaved rounds); in each round every player is started twice and
# the second start is measured:
#   window ms  exec to the first window the window manager manages
#   audio ms   exec to the first playback stream (sink input) on the sound server
#   CPU %      of one core, user + system time of all its threads over 15 s of playback,
#              from 2 s after the stream appeared
#   wake-ups   a second, of all its threads over the same 15 s (context switches): each keeps
#              a core from its deep sleep, which is what costs a laptop's battery
#   RSS, PSS   resident and proportional set size at the end of those 15 s, MiB
# and the medians over the rounds are printed as a Markdown table.
#
# Usage: bench/peers.sh [--install-peers] [--rounds N] [--only REGEX] [build dir]
#   --install-peers  installs the missing peers first (vlc, audacious, qmmp, mpv; apt-get, root)
#   --only REGEX     only the players whose names match
# Needs Xvfb, openbox, sox, pulseaudio, pactl, xprop and dbus-daemon. Run as root, the players
# run as nobody (VLC refuses root).
set -euo pipefail

rounds=3
only=
install=false
build=build
while [ $# -gt 0 ]; do
    case "$1" in
    --install-peers) install=true ;;
    --rounds) rounds=$2 && shift ;;
    --only) only=$2 && shift ;;
    -h | --help) awk 'NR > 1 && !/^#/ {exit} NR > 1 {sub(/^# ?/, ""); print}' "$0" && exit 0 ;;
    *) build=$1 ;;
    esac
    shift
done
build=$(realpath "$build")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
PEERS=(vlc audacious qmmp mpv)

if $install; then
    missing=()
    for p in "${PEERS[@]}"; do
        command -v "$p" >/dev/null || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        [ "$(id -u)" -eq 0 ] || { echo "--install-peers needs root" >&2 && exit 1; }
        # Another install may hold the lock: wait for it rather than fail.
        DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
            --no-install-recommends "${missing[@]}" >&2
    fi
fi

source "$here/../scripts/lib/common.sh"
source "$here/x-session.sh"
start_private_pulse
[ -n "${PULSE_SERVER:-}" ] || { echo "no private PulseAudio" >&2 && exit 1; }
# VLC refuses to run as root: as root, every player runs as nobody, so that all run alike.
as_player=()
if [ "$(id -u)" -eq 0 ]; then
    as_player=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
    chmod 711 "$work" "$PULSE_DIR" "$PULSE_DIR/runtime"
fi
# A session bus of its own: the players that look for one find it, and nothing is autolaunched.
eval "$(env -u XDG_RUNTIME_DIR "${as_player[@]}" dbus-daemon --session --fork --print-address=1 --print-pid=1 |
    { read -r a && read -r p && echo "export DBUS_SESSION_BUS_ADDRESS='$a'; bus_pid=$p"; })"
trap 'kill ${app:-} ${helpers:-} $bus_pid 2>/dev/null || true; stop_x_session; stop_private_pulse;
    rm -rf "$work"' EXIT

tone=$work/tone.flac
make_tone "$tone" 60
chmod 644 "$tone"

# The players: a name for the table, and the command that plays $tone at once, with no dialog.
names=() commands=()
add() { [[ $1 =~ $only ]] && names+=("$1") && commands+=("$2") || true; }
add Sonexa "$build/sonexa $tone"
if command -v cvlc >/dev/null; then
    add "libvlc alone, no interface (cvlc $("${as_player[@]}" vlc --version 2>/dev/null | awk 'NR==1 {print $3}'))" \
        "cvlc --no-metadata-network-access $tone"
fi
[ -x "$build/bench/bench_engine_floor" ] &&
    add "engine alone (bench_engine_floor)" "$build/bench/bench_engine_floor $tone 55"
command -v vlc >/dev/null &&
    add "VLC $("${as_player[@]}" vlc --version 2>/dev/null | awk 'NR==1 {print $3}') (Qt)" \
        "vlc --no-qt-privacy-ask --no-metadata-network-access $tone"
command -v audacious >/dev/null &&
    add "Audacious $(audacious --version 2>/dev/null | awk '{print $2}')" "audacious $tone"
command -v qmmp >/dev/null &&
    add "qmmp $(dpkg-query -W -f='${Version}' qmmp 2>/dev/null | cut -d- -f1)" "qmmp $tone"
command -v mpv >/dev/null &&
    add "mpv $(mpv --version 2>/dev/null | awk 'NR==1 {print $2}')" \
        "mpv --force-window=immediate --no-terminal --idle=no $tone"

# The window manager's list of managed windows, each change stamped in microseconds as it
# arrives, and the sound server's events on fd 3, read as they come.
stamped() { while IFS= read -r line; do echo "${EPOCHREALTIME/[.,]/} $line"; done; }
stdbuf -oL xprop -root -spy _NET_CLIENT_LIST 2>/dev/null | stamped >"$work/x.events" &
helpers="$!"
exec 3< <(exec stdbuf -oL pactl subscribe 2>/dev/null)
helpers="$helpers $!"
until [ -s "$work/x.events" ]; do sleep 0.01; done
until pactl list short sink-inputs >/dev/null 2>&1; do sleep 0.01; done

now_us() { echo "${EPOCHREALTIME/[.,]/}"; }
ticks() {
    [ -r "/proc/$app/stat" ] || { echo "${names[$i]} ended while playing:" >&2 &&
        tail -n 20 "$work/player-$i.log" >&2 && return 1; }
    awk '{print $14 + $15}' "/proc/$app/stat"
}
# The context switches of all the player's threads so far (threads that ended are not counted).
switches() {
    cat /proc/"$app"/task/*/status 2>/dev/null |
        awk '/^(non)?voluntary_ctxt_switches/ {n += $2} END {print n + 0}'
}

# start <index>: starts the player as $app in a profile of its own and returns once its stream
# is on the sound server; sets t0 and audio (µs).
start() {
    local i=$1 profile=$work/profile-$1 line
    mkdir -p "$profile/config" "$profile/runtime" && chmod 700 "$profile/runtime"
    # qmmp plays through ALSA unless told to use its PulseAudio output, like the others.
    if [[ ${commands[$i]} == qmmp* ]]; then
        mkdir -p "$profile/.qmmp"
        printf '[Output]\ncurrent_plugin=pulse\n' >"$profile/.qmmp/qmmprc"
    fi
    [ ${#as_player[@]} -eq 0 ] || chown -R nobody:nogroup "$profile"
    # What the last player left on fd 3.
    while read -r -t 0.2 -u 3 line; do :; done
    t0=$(now_us)
    # shellcheck disable=SC2086 # the command line is split on purpose
    HOME=$profile XDG_CONFIG_HOME=$profile/config XDG_RUNTIME_DIR=$profile/runtime \
        "${as_player[@]}" ${commands[$i]} >>"$work/player-$i.log" 2>&1 &
    app=$!
    audio=
    while IFS= read -r -t 30 -u 3 line; do
        [[ $line == *"'new' on sink-input"* ]] && audio=$(now_us) && return 0
    done
    echo "${names[$i]}: no stream within 30 s" >&2
    return 1
}

stop() {
    kill -TERM "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    app=
    # The next start begins with no stream and no window left over.
    until [ -z "$(pactl list short sink-inputs 2>/dev/null)" ]; do sleep 0.02; done
    until ! tail -n 1 "$work/x.events" | grep -q 0x; do sleep 0.02; done
}

# measure <index>: appends "window-ms audio-ms cpu-% rss-MiB pss-MiB wake-ups" to results-<index>.
measure() {
    local i=$1 before after woke window window_ms=- cpu rss pss wakeups
    start "$i"
    sleep 2
    before=$(ticks)
    woke=$(switches)
    sleep 15
    after=$(ticks)
    wakeups=$(awk -v n=$(($(switches) - woke)) 'BEGIN {printf "%.0f", n / 15}')
    cpu=$(awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" \
        'BEGIN {printf "%.2f", 100 * t / hz / 15}')
    rss=$(awk '/^VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$app/status")
    pss=$(awk '/^Pss:/ {printf "%.1f", $2 / 1024}' "/proc/$app/smaps_rollup")
    window=$(awk -v t="$t0" '$1 > t && /0x/ {print $1; exit}' "$work/x.events")
    [ -z "$window" ] || window_ms=$(((window - t0) / 1000))
    echo "$window_ms $(((audio - t0) / 1000)) $cpu $rss $pss $wakeups" >>"$work/results-$i"
    stop
}

for round in $(seq "$rounds"); do
    for i in "${!names[@]}"; do
        echo "round $round/$rounds: ${names[$i]}" >&2
        start "$i" && stop # the first start fills the caches and the profile
        measure "$i"
    done
done

column_median() {
    cut -d' ' -f"$1" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'
}
echo
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(uname -m), medians of $rounds rounds"
echo
echo "| player | window ms | audio ms | CPU % of one core | wake-ups a second | resident MiB | PSS MiB |"
echo "|---|---|---|---|---|---|---|"
for i in "${!names[@]}"; do
    r=$work/results-$i
    w=$(column_median 1 <"$r")
    [[ $w =~ ^[0-9]+$ ]] || w=–
    echo "| ${names[$i]} | $w | $(column_median 2 <"$r") | $(column_median 3 <"$r") |" \
        "$(column_median 6 <"$r") | $(column_median 4 <"$r") | $(column_median 5 <"$r") |"
done
