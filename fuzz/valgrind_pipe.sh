#!/usr/bin/env bash
# Runs the program in a pipe under valgrind's memcheck on the example
# program, in a scratch directory, and fails on any memory error or any
# definite or indirect leak, on an exit status other than 0, and on an
# output other than the expected main-program conversion.
#
#   fuzz/valgrind_pipe.sh [program]      (default: build/cc300to850)
#
# Without valgrind the script installs it with apt-get when it runs as
# root, and otherwise skips with a message.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program="${1:-$root/build/cc300to850}"
program="$(cd "$(dirname "$program")" && pwd)/$(basename "$program")"

if [ ! -x "$program" ]; then
    echo "valgrind: $program is not built (make build)"
    exit 1
fi
if ! command -v valgrind >/dev/null 2>&1; then
    if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -q
        apt-get install -y -q valgrind
    else
        echo "valgrind: SKIPPED: valgrind is not installed (as root: apt-get install valgrind)"
        exit 0
    fi
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$root/examples/FLANGE.iso" "$work/"
cd "$work"

status=0
printf 'FLANGE.iso\nn\n' |
    valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
        --log-file=memcheck.log "$program" >screen.out 2>&1 || status=$?

expected=$'% MPF 1001\r\n(FLANGE 40)\r\nN10 G90 G95 G0 X200 G64Z50\r\n(CLAMP THE BLANK)\r\n'
expected+=$'N20 G0 X62 Z2 F1000\r\nN30 G1 X60 Z0 F0.2\r\nN40 G1 Z-40\r\nN50 G1 X80\r\nN60 G0 X200 Z50\r\nN70 M30\r\n'

failed=0
if [ "$status" -ne 0 ]; then
    echo "valgrind: FAILED: exit status $status (99: memcheck found errors)"
    failed=1
fi
if ! cmp -s FLANGE.iso "$root/examples/FLANGE.iso"; then
    echo "valgrind: FAILED: the input was changed"
    failed=1
fi
if [ "$(cat FLANGE.sim 2>/dev/null; printf x)" != "${expected}x" ]; then
    echo "valgrind: FAILED: FLANGE.sim is not the expected conversion"
    failed=1
fi
grep -E 'ERROR SUMMARY|definitely lost|indirectly lost|possibly lost|in use at exit' memcheck.log |
    sed 's/^==[0-9]*== /valgrind: /'
if [ "$failed" -ne 0 ]; then
    sed 's/^/    /' memcheck.log
    exit 1
fi
echo "valgrind: clean"
