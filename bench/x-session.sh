# Sourced by the benchmarks that run the real program: a profile and an X session of their own,
# both gone on exit (with the program in $app, if it still runs), and the figures' helpers.
# shellcheck shell=bash
source "$(dirname "${BASH_SOURCE[0]}")/../tests/support/xsession.sh"
use_scratch
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
start_x_session

now_ms() { date +%s%3N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
