# A private X session for tests that run the real program: Xvfb on a free display with openbox
# as the window manager, and helpers to find the program's window. Source it from bash.
# shellcheck shell=bash

source "$(dirname "${BASH_SOURCE[0]}")/tone.sh"

# use_scratch: a scratch folder in $work; on exit the program in $app and any helper processes in
# $helpers (if they still run), the X session and the folder go.
use_scratch() {
    work=$(mktemp -d)
    trap 'kill ${app:-} ${helpers:-} 2>/dev/null || true; stop_x_session; rm -rf "$work"' EXIT
}

# fail MESSAGE: ends the test with the message and the end of the program's log in $work, its
# engine and timer traces left out. A script that has more to show defines its own.
fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/program.log" ] && grep -v "engine event\|poll:" "$work/program.log" | tail -n 20 >&2
    exit 1
}

# start_x_session [WIDTHxHEIGHT]: starts Xvfb and openbox, exports DISPLAY and QT_QPA_PLATFORM,
# and returns once the window manager manages the screen. The display number is drawn at random
# from a wide range rather than taken as the lowest free one: a number that another session has
# just given up is then almost never reused while that server still tears its sockets down. A
# session that fails to come up (the number was taken, or the server died) is started afresh on
# another number.
start_x_session() {
    local attempt
    for attempt in 1 2 3 4 5; do
        try_x_session "${1:-1280x800}" && return 0
        stop_x_session
    done
    echo "no X session after $attempt attempts" >&2
    return 1
}

# try_x_session WIDTHxHEIGHT: one attempt of start_x_session.
try_x_session() {
    local fd_file display="" number=$((RANDOM % 50000 + 100))
    fd_file=$(mktemp)
    # -displayfd makes Xvfb write the number once it accepts clients.
    Xvfb ":$number" -displayfd 3 -screen 0 "${1}x24" -nolisten tcp 3>"$fd_file" >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 600); do
        display=$(head -n 1 "$fd_file")
        [ -n "$display" ] && break
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.05
    done
    rm -f "$fd_file"
    [ -n "$display" ] || { echo "Xvfb did not start on :$number" >&2; return 1; }
    export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
    local wm_log
    wm_log=$(mktemp)
    openbox >"$wm_log" 2>&1 &
    WM_PID=$!
    # A window shown before the window manager runs is never decorated nor placed by it.
    for _ in $(seq 600); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
            { rm -f "$wm_log"; return 0; }
        kill -0 "$WM_PID" 2>/dev/null || break
        sleep 0.05
    done
    echo "openbox did not start on $DISPLAY:" >&2
    cat "$wm_log" >&2
    rm -f "$wm_log"
    return 1
}

# stop_x_session: returns once Xvfb has gone. Xvfb reuses the lowest free display, and a server
# still shutting down would take the next session's socket away with it.
stop_x_session() {
    if [ -n "${WM_PID:-}" ]; then
        kill "$WM_PID" 2>/dev/null || true
        wait "$WM_PID" 2>/dev/null || true
    fi
    if [ -n "${XVFB_PID:-}" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
    fi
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

# focus_window <window>: returns once the window manager has made the window the active one,
# asking again while it has not; false after 10 s. Alt+F4 is the window manager's own key and
# closes whatever window is active, and a busy machine may not have activated a new window yet.
focus_window() {
    for _ in $(seq 100); do
        [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] && return 0
        xdotool windowactivate "$1" 2>/dev/null || true
        sleep 0.1
    done
    return 1
}

# settings_file: the program's per-user settings, in the test's own config folder.
settings_file() { printf '%s\n' "$XDG_CONFIG_HOME/Brightfold/Sonexa.ini"; }

# client_geometry <window>: its client area on the screen as "X Y WIDTH HEIGHT" (xdotool's own
# position is off by the frame).
client_geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
        /Width:/ {w = $NF} /Height:/ {h = $NF} END {print x, y, w, h}'
}

# stored_record NAME COUNT: the stored binary value NAME as its COUNT little-endian 32-bit fields,
# space-separated; false unless it is there with exactly that many. The INI file keeps it as an
# escaped byte array: a kind tag (3), then the fields.
stored_record() {
    perl -ne '
        BEGIN { ($name, $count) = splice(@ARGV, 0, 2); $found = 0 }
        chomp;
        next unless /^\Q$name\E="?\@ByteArray\((.*)\)"?$/;
        my $bytes = $1;
        my %control = (a => 7, b => 8, f => 12, n => 10, r => 13, t => 9, v => 11);
        $bytes =~ s{\\(?:x([0-9a-fA-F]+)|([0-7]+)|(.))}{
            defined $1 ? chr(hex $1) : defined $2 ? chr(oct $2) : chr($control{$3} // ord $3)
        }gse;
        exit 1 unless length($bytes) == 1 + 4 * $count && ord($bytes) == 3;
        print join(" ", unpack("l<$count", substr($bytes, 1))), "\n";
        $found = 1;
        END { $? = 1 unless $found }
    ' "$1" "$2" "$(settings_file)"
}

# stored_placement: the stored MAIN_WP, eleven fields, as "SHOWCMD X Y WIDTH HEIGHT".
stored_placement() {
    local fields f
    fields=$(stored_record MAIN_WP 11) || return 1
    read -ra f <<<"$fields"
    echo "${f[2]} ${f[7]} ${f[8]} $((f[9] - f[7])) $((f[10] - f[8]))"
}

# store_records NAME FIELDS [NAME FIELDS...]: makes the settings file hold just these binary
# values, each a quoted list of 32-bit fields, as the program writes them.
store_records() {
    mkdir -p "$(dirname "$(settings_file)")"
    perl -e '
        print "[General]\n";
        while (my ($name, $fields) = splice(@ARGV, 0, 2)) {
            my $bytes = chr(3) . pack("l<*", split(" ", $fields));
            print "$name=\"\@ByteArray(", join("", map { sprintf("\\x%x", ord) } split //, $bytes), ")\"\n";
        }
    ' "$@" >"$(settings_file)"
}

# store_placement SHOWCMD X Y WIDTH HEIGHT: stores MAIN_WP as the program writes it.
store_placement() {
    store_records MAIN_WP "44 0 $1 -1 -1 -1 -1 $2 $3 $(($2 + $4)) $(($3 + $5))"
}

# net_state, is_minimised, is_maximised <window>: the window manager's view of its state.
net_state() { xprop -id "$1" _NET_WM_STATE 2>/dev/null || true; }
is_minimised() { [[ $(net_state "$1") == *_HIDDEN* ]]; }
is_maximised() {
    local state
    state=$(net_state "$1")
    [[ $state == *MAXIMIZED_VERT* && $state == *MAXIMIZED_HORZ* && $state != *_HIDDEN* &&
        $state != *FULLSCREEN* ]]
}
