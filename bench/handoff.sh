#!/usr/bin/env bash
# Handing a file to the running program under Xvfb: a first copy plays one file, then N times a
# second copy is started with the other file. Prints the medians of the time from the second
# copy's exec to its exit (the goal is under 150 ms) and to the first copy's Playing event for
# the handed file, after one warm-up hand-off.
# Usage: bench/handoff.sh [build/sonexa] [runs]   (needs Xvfb, xdotool, sox)
set -euo pipefail
program=$(realpath "${1:-build/sonexa}")
runs=${2:-20}
source "$(dirname "${BASH_SOURCE[0]}")/x-session.sh"
sox -n -r 44100 -c 2 "$work/a.flac" synth 120 sine 440 vol 0.1
sox -n -r 44100 -c 2 "$work/b.flac" synth 120 sine 550 vol 0.1
log=$work/first.log

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# stamp <variable>: microseconds since the epoch, without a fork.
stamp() { printf -v "$1" '%s' "${EPOCHREALTIME/[.,]/}"; }
# The first copy logs each Playing event; nothing but a hand-off starts a file here.
plays() { grep -c "PlayLogic: engine event Playing" "$log" || true; }
# hand_off <name>: hands <name>.flac to the first copy and prints "<ms to exit> <ms to Playing>".
hand_off() {
    local before t0 exited playing now status copy
    before=$(plays)
    stamp t0
    {
        "$program" "$work/$1.flac" >/dev/null 2>&1 && status=0 || status=$?
        stamp exited
        echo "$status $exited" >"$work/exited"
    } &
    copy=$!
    until [ "$(plays)" -gt "$before" ]; do
        stamp now
        [ "$now" -lt $((t0 + 10000000)) ] || fail "no Playing within 10 s of handing $1.flac"
        sleep 0.002
    done
    stamp playing
    wait "$copy"
    read -r status exited <"$work/exited"
    [ "$status" = 0 ] || fail "the second copy ended with $status"
    # The Playing event was the handed file's: the title names it.
    wait_title "Sonexa - $1.flac" >/dev/null || fail "the first copy does not show $1.flac"
    echo "$(((exited - t0) / 1000)) $(((playing - t0) / 1000))"
}

# report <column> <what>: the median and the slowest of one column of the times.
report() {
    local column
    column=$(cut -d' ' -f"$1" "$work/times")
    printf '%s: median %s ms, slowest %s ms (%s runs)\n' "$2" "$(median <<<"$column")" \
        "$(sort -n <<<"$column" | tail -n 1)" "$runs"
}

QT_LOGGING_RULES="sonexa.debug=true" "$program" "$work/a.flac" >"$log" 2>&1 &
app=$!
wait_title "Sonexa - a.flac" >/dev/null || fail "the first copy does not play"

hand_off b >/dev/null # warm-up
: >"$work/times"
for i in $(seq "$runs"); do
    if ((i % 2)); then
        hand_off a >>"$work/times"
    else
        hand_off b >>"$work/times"
    fi
done
report 1 "exec to the second copy's exit"
report 2 "exec to Playing of the handed file"
kill -TERM "$app"
wait "$app" || true
app=
