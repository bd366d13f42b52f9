#!/usr/bin/env bash
# Starts the real program under Xvfb with openbox, plays a FLAC file, drives it from the
# keyboard, closes it, and checks that the placement was stored and is restored next time, also
# when the window is closed while paused or in full screen.
set -euo pipefail
program=$1
scenario=${2:?a scenario: keys, panel, framed, maximised, minimised, raise or cursor}
source "$(dirname "$0")/../support/xsession.sh"
use_scratch
fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/program.log" ] && grep -v "engine event\|poll:" "$work/program.log" | tail -n 20 >&2
    xwininfo -root -tree 2>/dev/null | grep -i sonexa >&2 || true
    exit 1
}

start_x_session
mkdir -p "$work/album"
make_tone "$work/album/01 first.flac" 20
make_tone "$work/album/02 second.flac" 20 550
make_tone "$work/handed.flac" 20 660
settings="$XDG_CONFIG_HOME/Brightfold/Sonexa.ini"
: >"$work/program.log"

panel_calls() { cat "$work/ads.log" 2>/dev/null | grep -c . || true; }
panel_called_since() { [ "$(panel_calls)" -gt "$1" ]; }
panel_called_or_ended() { panel_called_since "$1" || ! kill -0 "$app" 2>/dev/null; }
covers_the_screen() { [ "$(client_geometry "$1")" = "0 0 1280 800" ]; }
pauses() { grep -c "PlayLogic: engine event Paused" "$work/program.log" || true; }
paused_since() { [ "$(pauses)" -gt "$1" ]; }
plays() { grep -c "PlayLogic: engine event Playing" "$work/program.log" || true; }
playing_since() { [ "$(plays)" -gt "$1" ]; }
title_is() { [ "$(xdotool getwindowname "$1" 2>/dev/null)" = "$2" ]; }
placed_at() { [ "$(client_geometry "$1")" = "$2" ]; }
asks_attention() {
    [[ $(net_state "$1") == *DEMANDS_ATTENTION* ]] || xprop -id "$1" WM_HINTS | grep -qi urgen
}

hidings() { grep -c "PlayWnd: cursor hidden" "$work/program.log" || true; }
hidden_since() { [ "$(hidings)" -gt "$1" ]; }

# keys: plays a file given by a relative path, takes keys, hands over, closes with Alt+F4 and
# comes back where it was.
scenario_keys() {
    cd "$work/album"
    "$program" "01 first.flac" >>"$work/program.log" 2>&1 &   # relative, as a shell passes it
    app=$!
    win=$(wait_title "Sonexa - 01 first.flac") || fail "the title never showed the file"
    xdotool windowactivate --sync "$win" 2>/dev/null || true
    for key in space space Right Up m m f Escape; do
        xdotool key --window "$win" "$key"
        sleep 0.3
    done
    xdotool windowmove --sync "$win" 200 150
    xdotool windowsize --sync "$win" 700 500
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$win")"
    first_geometry="$X $Y $WIDTH $HEIGHT"
    xdotool key --window "$win" Next
    wait_title "Sonexa - 02 second.flac" >/dev/null || fail "Page Down did not play the next file"

    # A second copy started with a file hands it to this one and ends at once.
    start=$(date +%s%3N)
    "$program" "$work/handed.flac" >>"$work/program.log" 2>&1 || fail "the second copy failed"
    elapsed=$(($(date +%s%3N) - start))
    [ "$elapsed" -lt 3000 ] || fail "the hand-off took $elapsed ms"
    wait_title "Sonexa - handed.flac" >/dev/null || fail "the handed file did not play"

    focus_window "$win" || fail "the window never became active"
    xdotool key alt+F4
    wait "$app" && status=0 || status=$?
    app=
    [ "$status" -eq 0 ] || fail "exit code $status after Alt+F4"
    [ -f "$settings" ] && grep -q MAIN_WP "$settings" || fail "no stored placement in $settings"
    sleep 1

    "$program" >>"$work/program.log" 2>&1 &
    app=$!
    win=$(wait_title "Sonexa") || fail "the second start showed no window"
    sleep 0.5
    kill -0 "$app" 2>/dev/null || { wait "$app"; fail "the second start ended early with $?"; }
    unset X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$win")"
    [ "$X $Y $WIDTH $HEIGHT" = "$first_geometry" ] ||
        fail "placement not restored: $X $Y $WIDTH $HEIGHT, expected $first_geometry"
    kill -TERM "$app"
    wait "$app" && status=0 || status=$?
    app=
    [ "$status" -eq 0 ] || fail "exit code $status after SIGTERM"
}

# panel: the advertisement panel's answer decides whether a close goes on.
scenario_panel() {

    # close_with_panel <answer or "none">: starts a copy, closes it with Alt+F4 and prints whether
    # it is still running afterwards. "none" runs a copy that has no advertisement library.
    close_with_panel() {
        local copy=$program calls
        calls=$(panel_calls)
        if [ "$1" = none ]; then
            mkdir -p "$work/bare" && cp "$program" "$work/bare/" && copy="$work/bare/$(basename "$program")"
        fi
        SONEXA_ADS_RESULT=$1 SONEXA_ADS_LOG="$work/ads.log" "$copy" "$work/handed.flac" \
            >>"$work/program.log" 2>&1 &
        app=$!
        win=$(wait_title "Sonexa - handed.flac") || fail "no window for the panel's answer $1"
        focus_window "$win" || fail "the window never became active for the panel's answer $1"
        xdotool key alt+F4
        # Seen rarely under load: the close never reached the window, although it was the active
        # one and the program sat idle in its event loop. It is asked for once more; a close that
        # came through twice would show as a second panel call in the count at the end.
        if ! until_true panel_called_or_ended "$calls"; then
            echo "Alt+F4 for the panel's answer $1 had no effect in 10 s; pressed again" >&2
            focus_window "$win" && xdotool key alt+F4
        fi
        # Answer 2 keeps the program: once the panel was called, a moment shows whether it wrongly
        # ends. The other answers end it, which a busy machine may take a while to do.
        local grace=20
        if [ "$1" = 2 ]; then
            until_true panel_called_since "$calls" || fail "the panel was not called for answer 2"
            grace=2
        fi
        for _ in $(seq $((grace * 10))); do
            kill -0 "$app" 2>/dev/null || break
            sleep 0.1
        done
        if kill -0 "$app" 2>/dev/null; then
            echo running
            kill -KILL "$app"
        else
            wait "$app" || fail "exit code $? with the panel's answer $1"
            echo ended
        fi
        wait "$app" 2>/dev/null || true
        app=
    }
    [ "$(close_with_panel 2)" = running ] || fail "the panel's answer 2 did not keep the program open"
    [ "$(close_with_panel 0)" = ended ] || fail "the panel's answer 0 did not let the program close"
    [ "$(close_with_panel none)" = ended ] || fail "without the library the program did not close"
    [ "$(grep -c '^Sonexa https://ads.brightfold.example/ads/sonexa/ads.php$' "$work/ads.log")" = 2 ] ||
        fail "the panel was not called once per close with the product name and the address"
}

# framed: closed while paused or in full screen, the framed window is stored.
scenario_framed() {

    # close_keeps_framed <keys>: a copy placed in a framed window takes the keys (Space pauses, f
    # goes full screen), is closed with Alt+F4, and must have stored that framed window, shown
    # normal.
    close_keeps_framed() {
        local keys=$1 paused playing framed key
        rm -f "$settings"
        paused=$(pauses)
        playing=$(plays)
        QT_LOGGING_RULES="sonexa.debug=true" "$program" "$work/handed.flac" >>"$work/program.log" 2>&1 &
        app=$!
        win=$(wait_title "Sonexa - handed.flac") || fail "no window before closing after '$keys'"
        xdotool windowactivate --sync "$win" 2>/dev/null || true
        xdotool windowmove --sync "$win" 120 90
        xdotool windowsize --sync "$win" 640 480
        sleep 0.5
        framed=$(client_geometry "$win")
        [ "$framed" = "120 90 640 480" ] || fail "the window did not take its place: $framed"
        # Space pauses only what already plays.
        until_true playing_since "$playing" || fail "the handed file did not start playing"
        for key in $keys; do
            xdotool key --window "$win" "$key"
            sleep 0.3
        done
        case " $keys " in *" space "*)
            until_true paused_since "$paused" || fail "Space did not pause" ;;
        esac
        case " $keys " in *" f "*)
            until_true covers_the_screen "$win" || fail "f did not cover the screen" ;;
        esac
        focus_window "$win" || fail "the window never became active after '$keys'"
        xdotool key alt+F4
        wait "$app" || fail "exit code $? after closing after '$keys'"
        app=
        [ "$(stored_placement)" = "1 $framed" ] ||
            fail "closed after '$keys', stored '$(stored_placement)', expected '1 $framed'"
    }
    close_keeps_framed space
    close_keeps_framed f
    close_keeps_framed "space f"
}

# maximised: a stored maximised placement comes up maximised and stays so through full screen,
# a hand-off while minimised, and restoring.
scenario_maximised() {

    # A stored maximised placement comes up maximised, and stays so through full screen and back.
    store_placement 3 150 100 640 480
    "$program" "$work/handed.flac" >>"$work/program.log" 2>&1 &
    app=$!
    win=$(wait_title "Sonexa - handed.flac") || fail "no window for the stored maximised placement"
    until_true is_maximised "$win" || fail "a stored maximised placement came up $(net_state "$win")"
    xdotool windowactivate --sync "$win" 2>/dev/null || true
    xdotool key --window "$win" f
    until_true covers_the_screen "$win" || fail "f did not cover the screen from maximised"
    xdotool key --window "$win" f
    until_true is_maximised "$win" || fail "back from full screen the window is $(net_state "$win")"

    # A file handed to the minimised window plays there; the window asks for attention and stays
    # minimised, and comes back maximised when the user restores it.
    xdotool windowminimize --sync "$win"
    until_true is_minimised "$win" || fail "the window did not minimise"
    make_tone "$work/while minimised.flac" 20 330
    "$program" "$work/while minimised.flac" >>"$work/program.log" 2>&1 || fail "the third copy failed"
    until_true title_is "$win" "Sonexa - while minimised.flac" ||
        fail "the file handed to the minimised window did not play"
    until_true asks_attention "$win" || fail "the minimised window did not ask for attention"
    is_minimised "$win" || fail "the hand-off restored the minimised window: $(net_state "$win")"
    xdotool windowactivate --sync "$win" 2>/dev/null || true
    until_true is_maximised "$win" || fail "restored after the hand-off: $(net_state "$win")"

    kill -TERM "$app"
    wait "$app" || fail "exit code $? after SIGTERM"
    app=
}

# minimised: closed while minimised, the placement is stored as such.
scenario_minimised() {
    # Closed while minimised, the window stores its placement as such, normal geometry and all;
    # the next start comes up normal there.
    store_placement 1 150 100 640 480
    QT_LOGGING_RULES="sonexa.debug=true" "$program" >>"$work/program.log" 2>&1 &
    app=$!
    win=$(wait_title "Sonexa") || fail "no window for the stored normal placement"
    until_true placed_at "$win" "150 100 640 480" ||
        fail "the stored normal placement came up at $(client_geometry "$win")"
    xdotool windowminimize --sync "$win"
    until_true is_minimised "$win" || fail "the normal window did not minimise"
    # The window manager's new state reaches the program as an event of its own, which a close
    # sent at once can overtake.
    until_true grep -q "window state.*WindowMinimized" "$work/program.log" ||
        fail "the program never saw its window minimised"
    kill -TERM "$app" # closes the window as the task bar's Close does
    wait "$app" || fail "exit code $? after closing while minimised"
    app=
    [ "$(stored_placement)" = "2 150 100 640 480" ] ||
        fail "closed while minimised, stored '$(stored_placement)', expected '2 150 100 640 480'"
    "$program" >>"$work/program.log" 2>&1 &
    app=$!
    win=$(wait_title "Sonexa") || fail "no window after closing while minimised"
    until_true placed_at "$win" "150 100 640 480" ||
        fail "after a minimised close the window came up at $(client_geometry "$win")"
    ! is_minimised "$win" && ! is_maximised "$win" || fail "came up $(net_state "$win"), not normal"
    kill -TERM "$app"
    wait "$app" || fail "exit code $? after SIGTERM"
    app=
}

# raise: a file handed over from behind another window brings the window to the front; one that
# cannot play does not.
scenario_raise() {
    "$program" "$work/album/01 first.flac" >>"$work/program.log" 2>&1 &
    app=$!
    win=$(wait_title "Sonexa - 01 first.flac") || fail "no window"
    xmessage -geometry 300x200+0+0 "another program" >/dev/null 2>&1 &
    helpers=$!
    other=$(wait_title xmessage) || fail "no other window"
    focus_window "$other" || fail "the other window never became active"

    "$program" "$work/handed.flac" >>"$work/program.log" 2>&1 || fail "the second copy failed"
    until_true title_is "$win" "Sonexa - handed.flac" || fail "the handed file did not play"
    until_true eval '[ "$(xdotool getactivewindow)" = "$win" ]' ||
        fail "the window did not come to the front for a file it plays"

    focus_window "$other" || fail "the other window never became active again"
    echo "not a media file" >"$work/notes.txt"
    "$program" "$work/notes.txt" >>"$work/program.log" 2>&1 || fail "the third copy failed"
    # The message box says why; the window manager may bring the window up with its box, but
    # the program does not activate it.
    box_shown() { [ -n "$(xdotool search --all --onlyvisible --pid "$app" --name '^Sonexa$' | grep -vx "$win")" ]; }
    until_true box_shown || fail "no message box for a file that cannot play"
    [ "$(xdotool getactivewindow)" != "$win" ] || fail "the window came to the front for a failed file"
    kill -TERM "$app"
    wait "$app" || fail "exit code $? after SIGTERM"
    app=
}

# cursor: over the playing pane the cursor hides after five seconds at rest, also once a modal box
# opened and closed by keyboard has taken the pointer's enter away from the window.
scenario_cursor() {
    QT_LOGGING_RULES="sonexa.debug=true" "$program" "$work/handed.flac" >>"$work/program.log" 2>&1 &
    app=$!
    win=$(wait_title "Sonexa - handed.flac") || fail "no window"
    local x y w h before
    read -r x y w h < <(client_geometry "$win")
    # Away from the middle, where the About box shows.
    xdotool mousemove $((x + 40)) $((y + 40))
    until_true hidden_since 0 || until_true hidden_since 0 || fail "the cursor never hid"
    xdotool mousemove $((x + 90)) $((y + 90))
    until_true grep -q "PlayWnd: cursor shown" "$work/program.log" || fail "a move did not show it"
    before=$(hidings)
    focus_window "$win" || fail "the window never became active"
    xdotool key alt+slash
    about_box() { xdotool search --all --onlyvisible --pid "$app" --name '^About' 2>/dev/null | head -n 1; }
    about() { [ -n "$(about_box)" ]; }
    until_true about || fail "Alt+/ showed no About box"
    focus_window "$(about_box)" || fail "the About box never became active"
    xdotool key Escape
    until_true eval '! about' || fail "Esc did not close the About box"
    # The pointer has not moved: five seconds after the move above it hides.
    until_true hidden_since "$before" || until_true hidden_since "$before" ||
        fail "after the box the cursor never hid"
    kill -TERM "$app"
    wait "$app" || fail "exit code $? after SIGTERM"
    app=
}

case "$scenario" in
keys | panel | framed | maximised | minimised | raise | cursor) "scenario_$scenario" ;;
*) echo "unknown scenario '$scenario'" >&2; exit 2 ;;
esac
echo "PASS: $scenario"
