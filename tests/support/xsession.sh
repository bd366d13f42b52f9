# A private X session for tests that run the real program: Xvfb on a free display with openbox
# as the window manager, and helpers to find the program's window. Source it from bash.
# shellcheck shell=bash

# use_scratch: a scratch folder in $work; on exit the program in $app (if it still runs), the X
# session and the folder go.
use_scratch() {
    work=$(mktemp -d)
    trap 'kill ${app:-} 2>/dev/null || true; stop_x_session; rm -rf "$work"' EXIT
}

# start_x_session [WIDTHxHEIGHT]: starts Xvfb and openbox, exports DISPLAY and QT_QPA_PLATFORM.
start_x_session() {
    local display
    for _ in $(seq 20); do
        display=":$((100 + RANDOM % 800))"
        [ -e "/tmp/.X11-unix/X${display#:}" ] || break
    done
    Xvfb "$display" -screen 0 "${1:-1280x800}x24" -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    export DISPLAY=$display QT_QPA_PLATFORM=xcb
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    openbox >/dev/null 2>&1 &
    WM_PID=$!
    sleep 0.5
}

stop_x_session() {
    [ -n "${WM_PID:-}" ] && kill "$WM_PID" 2>/dev/null || true
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
    WM_PID= XVFB_PID=
}

# wait_title <title>: prints the window id once a visible window has exactly that title.
# xdotool matches case-insensitively by regex, hence the anchors; its own --sync waits in
# half-second steps, so the poll is by hand, for up to 30 s.
wait_title() {
    local id
    for _ in $(seq 1500); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) && [ -n "$id" ] &&
            { echo "$id"; return 0; }
        sleep 0.02
    done
    return 1
}

# until_true <command...>: runs the command every 0.1 s until it succeeds, for at most 10 s.
until_true() {
    for _ in $(seq 100); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
