#!/usr/bin/env bash
# --help and --version answer at once and exit 0, with no display to open a window on, and
# leave no lock, socket or settings behind.
set -euo pipefail
program=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
version=$(sed -n 's/^project(Sonexa VERSION \([^ ]*\) .*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")

# run OPTION: prints what the program printed; fails on another exit code or a slow answer.
run() {
    local out status
    # With the xcb platform and no display, a program that made its application object would
    # fail to start.
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 5 "$program" "$1" 2>&1) &&
        status=0 || status=$?
    [ "$status" -eq 0 ] || fail "$1 ended with $status: $out"
    printf '%s\n' "$out"
}

printed=$(run --version) || exit 1
[ "$printed" = "Sonexa $version" ] || fail "--version printed: $printed"
usage=$(run --help) || exit 1
grep -q '^Usage: sonexa ' <<<"$usage" || fail "--help printed no usage: $usage"
for option in --help --version; do
    grep -qe "^ *$option " <<<"$usage" || fail "--help does not list $option"
done
left=$(find "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$HOME" -mindepth 1)
[ -z "$left" ] || fail "the options left files behind: $left"
echo "PASS: --help and --version"
