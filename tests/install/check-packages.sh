#!/usr/bin/env bash
# A package installed by hand stays installed, so a tree can build and pass its tests here and
# still fail on a fresh machine, which has only what scripts/lib/common.sh installs. This finds
# the Debian package behind everything the build and the tests use: every header the compiler
# read, every file the linker was given, every library the program loads, and the tools the
# tests and scripts run. It fails unless PACKAGES brings each package in, itself or through its
# dependencies.
# Usage: check-packages.sh BUILD_DIR PROGRAM SOURCE_DIR
set -euo pipefail
build=$(realpath "$1")
program=$2
src=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The commands that the tests, scripts/ and bench/ run. Most are named in strings the shell or
# QProcess runs, where a command cannot be told from a word, so the list is kept by hand. Left
# out: the shell's builtins and the Essential packages' basics (coreutils, grep, sed, findutils),
# which every Debian system has; apt-get and sudo, which install the rest; gdb, which a hung MPRIS
# test runs only if it is there; and the players bench/peers.sh compares with, which it installs
# itself.
TOOLS=(
    # The build, its tests of the sources' format, and this test.
    cmake ctest git clang-format dpkg-query ldd perl
    # cpack making the .deb: the file types, the debug symbols and the libraries' packages.
    cpack file readelf objcopy dpkg-shlibdeps dpkg-deb dpkg
    # The install's checks.
    desktop-file-validate appstreamcli groff zcat od
    # Test tones, their tags, the private sound server and recordings from it.
    sox metaflac pulseaudio pactl parec
    # X sessions and their windows.
    Xvfb xvfb-run xauth openbox xprop xwininfo xdotool xmessage weston
    # Private session buses and clients of them.
    dbus-daemon dbus-run-session dbus-send dbus-monitor busctl playerctl
    # The accessibility bus, and the Python that reads the program through it with pyatspi.
    /usr/libexec/at-spi-bus-launcher /usr/bin/python3
    # The scripts and the benchmarks.
    awk timeout pkill setsid setpriv stdbuf getconf stress-ng lintian dpkg-buildflags
)

[ -x "$program" ] || fail "no program at $program: build first"
(source "$src/scripts/lib/common.sh" && printf '%s\n' "${PACKAGES[@]}") >"$work/declared"

# The link commands of this build tree, not of the sanitizer builds below it, each of which has
# a CMakeCache.txt of its own.
prune=()
while IFS= read -r nested; do
    prune+=(-path "$nested" -prune -o)
done < <(find "$build" -mindepth 2 -name CMakeCache.txt -printf '%h\n')
find "$build" "${prune[@]}" -path '*/CMakeFiles/*.dir/link.txt' -print >"$work/links"

ldd "$program" >"$work/ldd"
for tool in "${TOOLS[@]}"; do
    printf '%s\t%s\n' "$tool" "$(command -v "$tool" || true)"
done >"$work/tools"

dpkg-query -W -f='${Package}\t${Status}\t${Essential}\t${Provides}\t${Pre-Depends}, ${Depends}\n' \
    >"$work/status"

perl - "$build" "$src" "$work" <<'PERL'
use strict;
use warnings;
use Cwd qw(realpath);
use File::Basename qw(dirname);

my ($build, $src, $work) = @ARGV;
sub lines { open my $fh, '<', "$work/$_[0]" or die "$_[0]: $!"; chomp(my @l = <$fh>); @l }

# The installed packages and the dependency closure of PACKAGES. Every package the scripts
# install is installed here, and with it whatever satisfies its dependencies, so dpkg's own
# records say what a fresh machine gets, offline.
my (%installed, %providers, %depends, @essential);
for (lines('status')) {
    my ($package, $status, $essential, $provides, $depends) = split /\t/;
    next unless $status =~ / installed$/;
    $installed{$package} = 1;
    # Nothing declares a dependency on an Essential package: every Debian system has them all.
    push @essential, $package if $essential eq 'yes';
    for (split /\s*,\s*/, $provides) {
        push @{ $providers{$1} }, $package if /^\s*([^\s(:]+)/;
    }
    push @{ $depends{$package} }, grep { /\S/ } split /\s*,\s*/, $depends;
}
# What satisfies a name here: the package of that name or, for a virtual one, its providers.
sub satisfiers { $installed{ $_[0] } ? ($_[0]) : @{ $providers{ $_[0] } // [] } }

my (@problems, %closure);
my @queue = @essential;
for my $name (lines('declared')) {
    my @found = satisfiers($name);
    push @problems, "$name, in PACKAGES, is not installed here (scripts/test installs it)"
        unless @found;
    push @queue, @found;
}
while (defined(my $package = shift @queue)) {
    next if $closure{$package}++;
    for my $group (@{ $depends{$package} }) {
        # Of "a | b", the first one installed here is the one that satisfied it.
        for my $alternative (split /\|/, $group) {
            my ($name) = $alternative =~ /^\s*([^\s(:]+)/ or next;
            my @found = satisfiers($name) or next;
            push @queue, @found;
            last;
        }
    }
}

# What the build and the tests used, outside the source and build trees: path => what for, and
# the paths in the order they came, so that a report names a header the sources include before
# the headers that one includes in turn.
my (%used, @used);
sub lexical {
    my @parts;
    for (split m{/+}, shift) {
        next if $_ eq '' || $_ eq '.';
        $_ eq '..' ? pop @parts : push @parts, $_;
    }
    '/' . join '/', @parts;
}
sub inside { my $p = shift; defined $p && grep { $p eq $_ || index($p, "$_/") == 0 } $build, $src }
sub uses {
    my ($path, $why) = @_;
    $path = lexical($path);
    return if exists $used{$path} || inside($path) || inside(realpath($path));
    $used{$path} = $why;
    push @used, $path;
}

# The objects each link command names (relative to the folder of its CMakeFiles), their
# dependency files, and the absolute files it hands the linker. An object of a source that has
# left the build is named by no link command, so its stale dependency file is not read.
my %depfiles;
for my $link (lines('links')) {
    my $dir = dirname(dirname(dirname($link)));
    open my $fh, '<', $link or die "$link: $!";
    for my $token (map { split ' ' } <$fh>) {
        if ($token =~ m{^/}) {
            uses($token, 'link input') if -f $token;
        } elsif ($token =~ /\.o$/ && -f "$dir/$token.d") {
            $depfiles{ lexical("$dir/$token.d") } = 1;
        }
    }
}
push @problems, "the build has no dependency files (*.o.d): is it built?" unless %depfiles;
for my $depfile (sort keys %depfiles) {
    open my $fh, '<', $depfile or die "$depfile: $!";
    my $text = do { local $/; <$fh> };
    $text =~ s/\\\n/ /g;
    for my $token (split /(?<!\\)\s+/, $text) {
        next if $token eq '' || $token =~ /:$/;
        $token =~ s/\\(.)/$1/g;
        $token =~ s/\$\$/\$/g;
        uses($token, 'header') if $token =~ m{^/};
    }
}

for (lines('ldd')) {
    if (/^\s*(\S+) => not found/) {
        push @problems, "the program needs $1, which no installed package provides";
    } elsif (m{=> (/\S+)} || m{^\s*(/\S+)}) {
        uses($1, 'library');
    }
}

for (lines('tools')) {
    my ($tool, $path) = split /\t/, $_, -1;
    if ($path =~ m{^/}) {
        uses($path, "tool $tool");
    } else {
        push @problems, "$tool, which the tests or scripts run, is not on the PATH";
    }
}

# Which package owns each file. dpkg knows a file by the path its package ships, which may be
# neither the path the build saw (/usr/bin/c++ is an alternative's link) nor its real path:
# with /bin, /sbin and /lib* merged into /usr, dpkg may record /lib/x/libc.so.6 while ldd says
# /usr/lib/x/libc.so.6, or the other way round. The twin across the merge is asked for only
# when it is the very same file.
sub same_file {
    my @a = stat $_[0] or return 0;
    my @b = stat $_[1] or return 0;
    $a[0] == $b[0] && $a[1] == $b[1];
}
sub twin {
    my $p = shift;
    my $t = $p =~ m{^/usr(/(?:s?bin|lib\w*)/.*)} ? $1
          : $p =~ m{^/(?:s?bin|lib\w*)/}        ? "/usr$p"
          :                                       undef;
    defined $t && same_file($p, $t) ? ($t) : ();
}
my %candidates;
for my $path (keys %used) {
    my $real = realpath($path);
    my %seen;
    $candidates{$path} =
        [ grep { !$seen{$_}++ } $path, twin($path), defined $real ? ($real, twin($real)) : () ];
}
my %asked;
my @ask = sort grep { !$asked{$_}++ } map { @$_ } values %candidates;
my %owners;
while (my @batch = splice @ask, 0, 2000) {
    my $pid = open(my $fh, '-|') // die "fork: $!";
    if (!$pid) {
        open STDERR, '>', '/dev/null';
        exec 'dpkg', '-S', '--', @batch or die "dpkg: $!";
    }
    while (<$fh>) {
        chomp;
        next if /^(?:local )?diversion /;
        next unless /^(.+?): (\/.*)$/;
        $owners{$2} = [ map { s/:.*//r } split /, /, $1 ];
    }
    close $fh;
}

my (%missing, @unowned);
for my $path (@used) {
    my ($owners) = grep { defined } map { $owners{$_} } @{ $candidates{$path} };
    if (!$owners) {
        push @unowned, "$path (a $used{$path})";
    } elsif (!grep { $closure{$_} } @$owners) {
        $missing{ $owners->[0] } //= $path;
    }
}
# A folder of files from no package, such as /usr/local/include, would bury the rest.
push @problems, "no package owns $_" for splice @unowned, 0, 10;
push @problems, "and " . @unowned . " more files no package owns" if @unowned;
push @problems, "$_ (e.g. $missing{$_})" for sort keys %missing;

my %count;
$count{ $used{$_} =~ s/ .*//r }++ for keys %used;
if (@problems) {
    print STDERR "FAIL: the build or the tests use what scripts/lib/common.sh does not install,",
        " neither in PACKAGES nor as a dependency of one; a fresh machine lacks:\n";
    print STDERR "  $_\n" for @problems;
    exit 1;
}
printf "PASS: %d headers, %d link inputs, %d libraries and %d tools, all from PACKAGES" .
    " and their dependencies (%d packages)\n",
    map({ $count{$_} // 0 } qw(header link library tool)), scalar keys %closure;
PERL
