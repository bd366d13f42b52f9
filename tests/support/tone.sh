# Test tones as FLAC files. Source it from bash (tests/support/xsession.sh does).
# shellcheck shell=bash

# make_tone FILE SECONDS [HZ]: a quiet stereo sine of HZ (440 unless given), 44.1 kHz, as FLAC.
make_tone() {
    sox -n -r 44100 -c 2 "$1" synth "$2" sine "${3:-440}" vol 0.1
}
