#!/usr/bin/env bash
# The real program under Xvfb with openbox, as a desktop starts it:
#   folder   folders on the command line and handed over by a second copy play their first FLAC
#            file; ./--help is a folder like any other; an empty folder gets the message
#   resume   the file and position of a run that was ended while playing are stored, and Play in
#            a later start with no file goes on there
#   stale    a stored file that has gone and a garbled position: the program starts as usual,
#            and forgets them
set -euo pipefail
program=$1
scenario=${2:?a scenario: folder, resume or stale}
source "$(dirname "$0")/../support/xsession.sh"
use_scratch
: >"$work/program.log"
export QT_LOGGING_RULES="sonexa.debug=true"

# stored_resume: the stored file and position as "MS FILE"; nothing when none is stored. The INI
# file keeps each as an escaped byte array behind a kind tag (1 text, 4 number).
stored_resume() {
    perl -ne '
        chomp;
        next unless /^(RESUME_FILE|RESUME_MS)="?\@ByteArray\((.*)\)"?$/;
        my ($name, $bytes) = ($1, $2);
        my %control = (a => 7, b => 8, f => 12, n => 10, r => 13, t => 9, v => 11);
        $bytes =~ s{\\(?:x([0-9a-fA-F]+)|([0-7]+)|(.))}{
            defined $1 ? chr(hex $1) : defined $2 ? chr(oct $2) : chr($control{$3} // ord $3)
        }gse;
        $v{$name} = substr($bytes, 1);
        END {
            exit 0 unless exists $v{RESUME_FILE};
            print unpack("V", $v{RESUME_MS}), " ", $v{RESUME_FILE}, "\n";
        }
    ' "$(settings_file)" 2>/dev/null || true
}
stored_ms() { stored_resume | cut -d' ' -f1; }
stored_file() { stored_resume | cut -d' ' -f2-; }

# stop_program: ends the program as a session does and checks its exit code.
stop_program() {
    kill -TERM "$app"
    wait "$app" && status=0 || status=$?
    app=
    [ "$status" -eq 0 ] || fail "exit code $status after SIGTERM"
}

boxes() { xdotool search --all --onlyvisible --pid "$app" --name '^Sonexa$' 2>/dev/null | grep -vx "$win" || true; }
has_box() { [ -n "$(boxes)" ]; }

scenario_folder() {
    mkdir -p "$work/album" "$work/--help" "$work/empty/sub"
    # Capitals sort first in the playlist's order.
    make_tone "$work/album/a.flac" 30
    make_tone "$work/album/B.flac" 30 550
    make_tone "$work/--help/only.flac" 30 660
    make_tone "$work/empty/sub/deeper.flac" 5
    cd "$work"
    "$program" album >>"$work/program.log" 2>&1 &
    app=$!
    win=$(wait_title "Sonexa - B.flac") || fail "the folder on the command line did not play B.flac"

    timeout 10 "$program" ./--help >>"$work/program.log" 2>&1 || fail "the second copy ended with $?"
    wait_title "Sonexa - only.flac" >/dev/null || fail "the handed folder ./--help did not play"
    # Alone, --help is the option, whatever lies in the working folder.
    usage=$(timeout 5 "$program" --help) || fail "--help ended with $?"
    [[ $usage == Usage:* ]] || fail "--help printed: $usage"

    timeout 10 "$program" empty >>"$work/program.log" 2>&1 || fail "the third copy ended with $?"
    until_true has_box || fail "no message for a folder without FLAC files"
    # A box only just mapped may not take a key yet.
    close_box() {
        xdotool key --window "$(boxes | head -n 1)" Return 2>/dev/null || true
        ! has_box
    }
    until_true close_box || fail "the message did not close"
    # Playback stopped for the folder that could not be loaded.
    until_true eval '[ "$(xdotool getwindowname "$win")" = Sonexa ]' ||
        fail "after the empty folder the title is $(xdotool getwindowname "$win")"
    stop_program
}

scenario_resume() {
    mkdir -p "$work/album"
    make_tone "$work/album/a.flac" 90
    make_tone "$work/album/b.flac" 90 550
    "$program" "$work/album/b.flac" >>"$work/program.log" 2>&1 &
    app=$!
    win=$(wait_title "Sonexa - b.flac") || fail "the file did not play"
    # While it plays the point is written now and then; the first write comes within seconds.
    for _ in $(seq 300); do
        [ -n "$(stored_ms)" ] && break
        sleep 0.1
    done
    written=$(stored_ms)
    [ -n "$written" ] || fail "nothing stored within 30 s of playing"
    [ "$(stored_file)" = "$work/album/b.flac" ] || fail "stored file: $(stored_file)"
    stop_program
    at_exit=$(stored_ms)
    [ "$(stored_file)" = "$work/album/b.flac" ] || fail "stored file at exit: $(stored_file)"
    [ "$at_exit" -ge "$written" ] && [ "$at_exit" -gt 0 ] && [ "$at_exit" -lt 90000 ] ||
        fail "stored at exit: $at_exit ms, written while playing: $written ms"

    # A start with no file is the empty window; Space goes on with the stored point.
    "$program" >>"$work/program.log" 2>&1 &
    app=$!
    win=$(wait_title "Sonexa") || fail "the start without a file showed no window"
    grep -q "Resume: \"$work/album/b.flac\" at" "$work/program.log" &&
        fail "the file was opened before Play"
    xdotool windowactivate --sync "$win" 2>/dev/null || true
    xdotool key --window "$win" space
    wait_title "Sonexa - b.flac" >/dev/null || fail "Space did not resume b.flac"
    grep -q "Resume: \"$work/album/b.flac\" at $at_exit ms" "$work/program.log" ||
        fail "not resumed at $at_exit ms"
    stop_program
    [ "$(stored_file)" = "$work/album/b.flac" ] && [ "$(stored_ms)" -ge "$at_exit" ] ||
        fail "stored after the resumed run: $(stored_resume)"
}

scenario_stale() {
    mkdir -p "$(dirname "$(settings_file)")"
    printf '%s\n' '[General]' 'RESUME_FILE="@ByteArray(\x1/nowhere/gone.flac)"' 'RESUME_MS=-5' \
        >"$(settings_file)"
    "$program" >>"$work/program.log" 2>&1 &
    app=$!
    win=$(wait_title "Sonexa") || fail "no window"
    until_true grep -q "Resume: the stored file cannot be played" "$work/program.log" ||
        fail "the stored file was not looked at"
    stop_program
    ! grep -q '^RESUME_' "$(settings_file)" || fail "stale values kept: $(grep '^RESUME_' "$(settings_file)")"
}

start_x_session
"scenario_$scenario"
echo "PASS: $scenario"
