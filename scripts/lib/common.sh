# Shared by scripts/run, scripts/test and scripts/soak: packages, the build and its suites, the
# tests' environment, and a private sound server.
# shellcheck shell=bash

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD="$ROOT/build"

say() { printf '\033[1m==> %s\033[0m\n' "$*" >&2; }

# Debian packages the project builds, runs and tests with.
PACKAGES=(
    build-essential cmake pkg-config git clang-format
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libvlc-dev vlc-plugin-base
    # libvlccore: the program's own libvlc audio output module is built against it.
    libvlccore-dev
    # vlc-cache-gen: without its plugin cache libvlc loads every plugin it has at start-up
    # (about 30 MiB more memory and 200 ms later sound).
    libvlc-bin
    # libpulse: the sound output.
    libpulse-dev
    pulseaudio pulseaudio-utils flac sox
    # A private session bus for the desktop media-control tests, and real clients of it
    # (busctl comes with systemd, which need not run).
    dbus-daemon playerctl systemd
    # The accessibility bus (at-spi2-core's launcher) and pyatspi, through which the tests read
    # and drive the program as a screen reader does.
    at-spi2-core python3-pyatspi
    xvfb xauth openbox xdotool x11-utils
    # A Wayland desktop beside the X server: Qt's Wayland platform, and a headless compositor.
    qt6-wayland weston
    dpkg-dev desktop-file-utils appstream groff-base lintian
    # scripts/soak keeps the cores busy with it.
    stress-ng
    # glibc's symbols for the sanitizers: the suppressions in tests/sanitizers/ name some of
    # glibc's internal functions, which only its debug symbols name.
    libc6-dbg
)

# Installs whatever of PACKAGES is missing (apt-get, as root or through sudo).
ensure_packages() {
    local missing=() p
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    say "Installing ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure_and_build <build dir> [cmake options...]
configure_and_build() {
    local dir=$1
    shift
    cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir" --parallel "$(nproc)"
}

# The builds the tests run in. suite_config <name> sets SUITE_NAME, SUITE_DIR, SUITE_CMAKE
# (cmake options) and SUITE_CTEST (the ctest options that pick its tests); false for an unknown
# name.
SUITES=(normal asan+ubsan tsan)
suite_config() {
    SUITE_CTEST=()
    case "$1" in
    normal)
        # The build ./scripts/run makes shares the folder with tests and benchmarks off, and
        # CMake keeps options it has cached: they are asked for every time.
        SUITE_NAME=normal SUITE_DIR=$BUILD SUITE_CMAKE=(-DSONEXA_BUILD_TESTS=ON -DSONEXA_BUILD_BENCH=ON)
        ;;
    asan | asan+ubsan)
        SUITE_NAME=asan+ubsan SUITE_DIR=$BUILD/asan
        SUITE_CMAKE=(-DSONEXA_SANITIZE=address,undefined -DSONEXA_BUILD_BENCH=OFF)
        ;;
    tsan)
        SUITE_NAME=tsan SUITE_DIR=$BUILD/tsan
        SUITE_CMAKE=(-DSONEXA_SANITIZE=thread -DSONEXA_BUILD_BENCH=OFF)
        SUITE_CTEST=(-L threads)
        ;;
    *) return 1 ;;
    esac
}

# Headless tests, and the sanitizers' options (reports from system libraries are silenced in
# tests/sanitizers/; the project's own code never is).
export_test_env() {
    local supp="$ROOT/tests/sanitizers"
    export QT_QPA_PLATFORM=offscreen
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=0"
    export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export TSAN_OPTIONS="suppressions=$supp/tsan.supp:halt_on_error=1:second_deadlock_stack=1:die_after_fork=0"
}

# Starts a PulseAudio daemon with a null sink in a private runtime folder and exports
# PULSE_SERVER for it, so playback runs in real time without a sound card and never touches
# the user's own sound. stop_private_pulse ends it.
start_private_pulse() {
    PULSE_DIR=$(mktemp -d "${TMPDIR:-/tmp}/sonexa-pulse.XXXXXX")
    mkdir -p "$PULSE_DIR/runtime" "$PULSE_DIR/home"
    chmod 700 "$PULSE_DIR/runtime"
    local socket="$PULSE_DIR/runtime/native"
    HOME="$PULSE_DIR/home" XDG_RUNTIME_DIR="$PULSE_DIR/runtime" XDG_CONFIG_HOME="$PULSE_DIR/home" \
        pulseaudio --daemonize=yes -n --exit-idle-time=-1 --disallow-exit \
        --use-pid-file=yes --log-target=file:"$PULSE_DIR/pulse.log" \
        --load="module-null-sink sink_name=sonexa_null" \
        --load="module-native-protocol-unix auth-anonymous=1 socket=$socket" \
        2>>"$PULSE_DIR/pulse.log" || {
        say "PulseAudio did not start (see $PULSE_DIR/pulse.log); audio will not run in real time"
        return 0
    }
    local i
    for i in $(seq 50); do
        [ -S "$socket" ] && break
        sleep 0.1
    done
    export PULSE_SERVER="unix:$socket"
}

stop_private_pulse() {
    [ -n "${PULSE_DIR:-}" ] || return 0
    if [ -n "${PULSE_SERVER:-}" ]; then
        local pid i
        pid=$(cat "$PULSE_DIR/runtime/pulse/pid" 2>/dev/null || true)
        HOME="$PULSE_DIR/home" XDG_RUNTIME_DIR="$PULSE_DIR/runtime" pulseaudio --kill 2>/dev/null ||
            true
        # Gone before its folder goes, or it would make its runtime folder again on the way out.
        for i in $(seq 50); do
            [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
    fi
    rm -rf "$PULSE_DIR"
    unset PULSE_DIR PULSE_SERVER
}
