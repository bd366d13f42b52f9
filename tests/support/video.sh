# A file with a video track, for the tests of what the program does with one. Source it from
# bash.
# shellcheck shell=bash

# make_video FILE SECONDS: an AVI of raw 16 x 16 frames, five a second, and a quiet 440 Hz stereo
# tone at 44.1 kHz, whatever FILE's name says: libvlc tells a file by its contents.
make_video() {
    sox -n -r 44100 -c 2 -b 16 -e signed-integer -t raw - synth "$2" sine 440 vol 0.1 |
        perl -e '
        use strict;
        use warnings;
        my ($out, $seconds) = @ARGV;
        binmode STDIN;
        my $pcm = do { local $/; <STDIN> };
        my ($width, $height, $fps, $rate) = (16, 16, 5, 44100);
        my $frames = $seconds * $fps;
        my $frame_bytes = $width * $height * 3;
        my $sound_bytes = $rate * 4 / $fps;    # the sound that goes with one frame
        sub chunk {
            my ($id, $data) = @_;
            return $id . pack("V", length $data) . $data . (length($data) % 2 ? "\0" : "");
        }
        sub list { my ($type, $data) = @_; return chunk("LIST", $type . $data) }
        # The main header (with an index), then a stream header and format for each stream:
        # uncompressed 24-bit frames, and 16-bit PCM.
        my $avih = pack("V14", 1_000_000 / $fps, $frame_bytes * $fps + $rate * 4, 0, 0x10,
            $frames, 0, 2, $sound_bytes, $width, $height, 0, 0, 0, 0);
        my $video = chunk("strh", "vidsDIB " . pack("VvvVVVVVVVVv4", 0, 0, 0, 0, 1, $fps, 0,
                $frames, $frame_bytes, 0xFFFFFFFF, 0, 0, 0, $width, $height))
            . chunk("strf", pack("VVVvvVVVVVV", 40, $width, $height, 1, 24, 0, $frame_bytes,
                0, 0, 0, 0));
        my $sound = chunk("strh", "auds" . pack("VVvvVVVVVVVVv4", 0, 0, 0, 0, 0, 4, $rate * 4, 0,
                length($pcm) / 4, $sound_bytes, 0xFFFFFFFF, 4, 0, 0, 0, 0))
            . chunk("strf", pack("vvVVvv", 1, 2, $rate, $rate * 4, 4, 16));
        my $headers = list("hdrl", chunk("avih", $avih) . list("strl", $video)
            . list("strl", $sound));
        my ($movi, $index) = ("", "");
        for my $i (0 .. $frames - 1) {
            for ([ "00db", chr(($i * 37) % 256) x $frame_bytes ],
                 [ "01wb", substr($pcm, $i * $sound_bytes, $sound_bytes) ]) {
                my ($id, $data) = @$_;
                next unless length $data;
                $index .= $id . pack("VVV", 0x10, 4 + length $movi, length $data);
                $movi .= chunk($id, $data);
            }
        }
        my $body = "AVI " . $headers . list("movi", $movi) . chunk("idx1", $index);
        open(my $file, ">", $out) or die "$out: $!";
        binmode $file;
        print $file "RIFF" . pack("V", length $body) . $body;
        close($file) or die "$out: $!";
    ' "$1" "$2"
}
