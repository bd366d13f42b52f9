#!/usr/bin/env bash
# Installs the build tree into a temporary root under /usr, as a package does, and checks what a
# desktop reads there: the program, a valid desktop entry and AppStream file that name it and
# its icon, the icons at the sizes their folders claim, and a manual page groff reads cleanly.
# The advertisement library stays out unless its component is asked for.
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$root cmake --install "$build" --prefix /usr >"$root/install.log" ||
    { cat "$root/install.log" >&2; fail "the install failed"; }
usr=$root/usr
[ -x "$usr/bin/sonexa" ] || fail "no program in /usr/bin"

desktop=$(find "$usr/share/applications" -name '*.desktop')
[ "$(wc -l <<<"$desktop")" -eq 1 ] || fail "expected one desktop entry, found: $desktop"
id=$(basename "$desktop" .desktop)
out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ] || fail "desktop-file-validate: $out"
metainfo=$usr/share/metainfo/$id.metainfo.xml
[ -f "$metainfo" ] || fail "no AppStream file named after the desktop entry $id"
appstreamcli validate --no-net --strict "$metainfo" >"$root/appstream.log" 2>&1 ||
    { cat "$root/appstream.log" >&2; fail "appstreamcli validate"; }
# The tree as a whole: the component's launchable is the installed desktop entry.
appstreamcli validate-tree --no-net --strict "$usr" >"$root/appstream.log" 2>&1 ||
    { cat "$root/appstream.log" >&2; fail "appstreamcli validate-tree"; }

entry() { sed -n "s/^$1=//p" "$desktop"; }
# Opening folders belongs to the file manager: claiming them would take it over.
! grep -qx 'inode/directory' <<<"$(entry MimeType | tr ';' '\n')" ||
    fail "the desktop entry claims folders: $(entry MimeType)"
program=$(entry Exec | cut -d' ' -f1)
[ -x "$usr/bin/$program" ] || fail "the desktop entry runs $program, which is not in /usr/bin"
icon=$(entry Icon)
icons=$usr/share/icons/hicolor
[ -f "$icons/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon"
for n in 16 24 32 48 64 128 256; do
    png=$icons/${n}x$n/apps/$icon.png
    [ -f "$png" ] || fail "no ${n}x$n icon $icon"
    # The width and height are the big-endian words at bytes 16 and 20 of a PNG.
    size=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3 * 256 + $4 "x" $7 * 256 + $8}')
    [ "$size" = "${n}x$n" ] || fail "${png#"$root"} is $size"
done

man=$usr/share/man/man1/$program.1.gz
[ -f "$man" ] || fail "no manual page for $program"
out=$(zcat "$man" | LC_ALL=C.UTF-8 groff -man -ww -z 2>&1) && [ -z "$out" ] ||
    fail "groff on the manual page: $out"
page=$(zcat "$man" | LC_ALL=C.UTF-8 groff -man -Tutf8 -P-cbou 2>/dev/null)
for option in --help --version; do
    grep -qE -e "^ +$option( |\$)" <<<"$page" || fail "the manual page does not list $option"
done
for f in copyright changelog.gz; do
    [ -f "$usr/share/doc/sonexa/$f" ] || fail "no /usr/share/doc/sonexa/$f"
done

[ -z "$(find "$root" -name 'libads*')" ] || fail "a plain install put in the advertisement library"
DESTDIR=$root cmake --install "$build" --prefix /usr --component ads >"$root/install.log"
# Where the loader looks when the program asks for "ads" by name.
ads=$(find "$usr/lib" -name libads.so)
[ -n "$ads" ] && [[ "$(dirname "$ads")" =~ ^$usr/lib(/[a-z0-9_]+-linux-gnu[a-z0-9_]*)?$ ]] ||
    fail "the ads component did not install libads.so into the library folder: ${ads:-none}"

echo "PASS: $id installed with its program, icons, manual page and AppStream file"
