#!/usr/bin/env bash
# Checks the release packages as a user gets them (make dist):
#   tests/install/check_packages.sh DEB ZIP
# The .deb is unpacked into an empty folder (dpkg -x, as no package is
# installed on the machine): the program, its man page and the README are
# in place, the program carries no debugging information, names its
# version and the source revision it was built from, and converts a
# program. The zip is unpacked likewise: one folder with the .exe, stripped
# and with its version information, the manual as text beside it and the
# README's part for Windows, both as Windows tools read text; the .exe runs
# under wine in a prefix of its own, with the same version lines, and
# converts the same program.
set -euo pipefail
deb=$(realpath "$1")
zip=$(realpath "$2")
cd "$(dirname "$0")/../.."
root=$PWD
work=$(mktemp -d)
prefix=$work/wineprefix
cleanup() {
    [ -d "$prefix" ] && WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "$*"; exit 1; }
version=$(sed -n 's/^project(cc300to850 VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in CMakeLists.txt"
# The revision of the sources beside this script, which both packages
# were built from; outside a git checkout the program knows none.
revision=unknown
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$root" ]; then
    revision=$(git describe --always --dirty)
fi
versionLines=$(printf 'cc300to850 %s\nSource revision: %s' "$version" "$revision")
cp tests/fixtures/programs/flange.iso "$work/"
expected=tests/fixtures/programs/flange.main.sim

# ---- The .deb ---------------------------------------------------------------
[ "$(basename "$deb")" = "cc300to850-$version-linux-x86_64.deb" ] || fail "the .deb is named $(basename "$deb")"
[ "$(dpkg-deb -f "$deb" Package)" = cc300to850 ] || fail "the .deb holds no package cc300to850"
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "the .deb depends on no C library: $(dpkg-deb -f "$deb" Depends)"
stage=$work/deb
mkdir "$stage" && dpkg -x "$deb" "$stage"
program=$stage/usr/bin/cc300to850
for file in usr/bin/cc300to850 usr/share/man/man1/cc300to850.1 usr/share/doc/cc300to850/README.md; do
    [ -f "$stage/$file" ] || fail "not in the .deb: /$file"
done
readelf -S "$program" | grep -q '\.debug_' && fail "the program in the .deb has debugging information"
[ "$("$program" --version | head -2)" = "$versionLines" ] || fail "the .deb's program says: $("$program" --version)"
(cd "$work" && "$program" -m flange.iso >report 2>errors) || fail "the .deb's program did not convert: $(cat "$work/errors")"
[ "$(cat "$work/report")" = "flange.iso -> flange.sim" ] || fail "the .deb's program reported: $(cat "$work/report")"
cmp -s "$expected" "$work/flange.sim" || fail "the .deb's program converted flange.iso into other bytes"
rm "$work/flange.sim"

# ---- The zip ----------------------------------------------------------------
folder=cc300to850-$version-windows-x64
[ "$(basename "$zip")" = "$folder.zip" ] || fail "the zip is named $(basename "$zip")"
python3 -m zipfile -e "$zip" "$work/zip"
listed=$(cd "$work/zip" && find . -type f | sort | tr '\n' ' ')
[ "$listed" = "./$folder/README.txt ./$folder/cc300to850.exe ./$folder/cc300to850.txt " ] ||
    fail "the zip holds: $listed"
exe=$work/zip/$folder/cc300to850.exe
x86_64-w64-mingw32-objdump -h "$exe" | grep -q '\.debug_' && fail "the .exe has debugging information"
# The version information: Windows keeps its texts as UTF-16.
python3 - "$exe" "$version" "$revision" <<'PYTHON' || fail "the .exe's version information is not the build's"
import sys
program = open(sys.argv[1], "rb").read()
for key, value in (("FileVersion", sys.argv[2]), ("ProductVersion", sys.argv[2]), ("SourceRevision", sys.argv[3])):
    entry = key.encode("utf-16-le") + b"\0\0"
    at = program.find(entry)
    if at < 0:
        sys.exit(f"no {key}")
    at += len(entry)
    at += at % 4  # the value starts on a 32-bit boundary
    shown = program[at:program.find(b"\0\0", at) + 1].decode("utf-16-le")
    if shown != value:
        sys.exit(f"{key} is {shown!r}, not {value!r}")
PYTHON
for text in cc300to850.txt README.txt; do
    head -c 3 "$work/zip/$folder/$text" | cmp -s - <(printf '\357\273\277') || fail "$text is not marked as UTF-8"
    grep -qv $'\r$' "$work/zip/$folder/$text" && fail "$text has a line that does not end in CRLF"
done
grep -q '^EXIT STATUS' "$work/zip/$folder/cc300to850.txt" || fail "cc300to850.txt is not the manual"
grep -q '## On Windows' "$work/zip/$folder/README.txt" || fail "README.txt is not the README's part for Windows"
grep -q '^## What is converted' "$work/zip/$folder/README.txt" && fail "README.txt holds more than the part for Windows"

onWine() { "$root/tools/wine-run.sh" "$prefix" "$@"; }
[ "$(onWine "$exe" --version | head -2)" = "$versionLines" ] || fail "the zip's .exe says: $(onWine "$exe" --version)"
onWine "$exe" '/?' | grep -q 'cc300to850.txt beside cc300to850.exe' || fail "the .exe's /? is not its help"
(cd "$work" && onWine "$exe" -m flange.iso >report 2>errors) || fail "the zip's .exe did not convert: $(cat "$work/errors")"
[ "$(cat "$work/report")" = "flange.iso -> flange.sim" ] || fail "the zip's .exe reported: $(cat "$work/report")"
cmp -s "$expected" "$work/flange.sim" || fail "the zip's .exe converted flange.iso into other bytes"
echo "the .deb and the zip install and run"
