#!/usr/bin/env bash
# The Windows program, cross-built and run under wine: its unit and
# in-process tests through CTest; batch mode on the fixture programs and a
# generated set against the Linux program, byte for byte, as main programs
# and as subprograms; archives of folders against the Linux program
# (archive_tests.sh); the failures batch mode reports, with their words and
# statuses; and the interactive program in a tmux pane of 80x25 against the
# Linux program in another: the start screen to the cell, a conversion to
# its final message, Ctrl-C at a prompt.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

tools/setup-windows.sh

# A fresh wine prefix for every run; the build makes it on first use.
rm -rf build-windows/wineprefix build-windows/wineprefix.lock
make windows CMAKE_FLAGS="-DCC300_WERROR=ON"
make build CMAKE_FLAGS="-DCC300_WERROR=ON"

linux=$root/build/cc300to850
windows=$root/build-windows/cc300to850.exe
prefix=$root/build-windows/wineprefix
onWine() { "$root/tools/wine-run.sh" "$prefix" "$@"; }
# The name wine's programs know a Linux file by.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# One start first, so that the tests find the wine server up.
onWine "$windows" --version >/dev/null
# Under parallel load wine now and then fails to start a process at all (the
# test ends in about 10 ms with no output of its own); such a test is run
# once more. A test that runs and fails still fails.
(cd build-windows && ctest --output-on-failure -j "$(nproc)" --repeat until-pass:2)

work=$(mktemp -d /tmp/cc300windows.XXXXXX)
socket=cc300windows-$$
cleanup() {
    tmux -L "$socket" kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}
same() {  # same FILE-A FILE-B WHAT
    if ! cmp -s "$1" "$2"; then
        fail "$3 differs"
        diff "$1" "$2" >&2 || true
    fi
}

# ---- The serial line: a COM port mapped to the simulated control -----------
# Wine's serial driver maps COMn to the Unix device that the prefix's
# registry names (HKLM\Software\Wine\Ports) each time its services start;
# a dosdevices link made by hand is set back then to the ports wine finds
# itself (/dev/ttyS0 for COM1), which is where a send to COM1 then goes. So
# COM12 (which must be opened as \\.\COM12) is mapped in the registry to the
# control's pseudo-terminal and the wine server started again. A
# pseudo-terminal has no line to make a frame on: it holds 8 data bits
# without parity whatever is set, and the Windows program reads the port's
# settings back, so it refuses the 7-bit starting profiles there; these runs
# use 8 data bits without parity, and the 7-bit frame is tested on Linux.
serialControl=$root/build/tests/serial_control
serial=$work/serial
mkdir -p "$serial"
# startControl NAME STORE_RATE [TRANSMIT]: a control at 19,200 baud of 10
# bits a character, its port's name in NAME.port.
startControl() {
    rm -f "$serial/$1".*
    "$serialControl" 19200 10 "$2" "$serial/$1.port" "$serial/$1.received" ${3:+"$3"} &
    controlProcess=$!
    for _ in $(seq 100); do [ -s "$serial/$1.port" ] && break; sleep 0.1; done
}
# stopControl NAME: once the program has ended, the control takes the rest
# off the line and writes what it received.
stopControl() {
    touch "$serial/$1.received.stop"
    wait "$controlProcess" || fail "the simulated control $1 failed"
}
mapCom12() {
    onWine reg add 'HKLM\Software\Wine\Ports' /v COM12 /t REG_SZ /d "$1" /f >/dev/null
    WINEPREFIX=$prefix "${WINESERVER:-/usr/lib/wine/wineserver}" -k || true
    WINEPREFIX=$prefix "${WINESERVER:-/usr/lib/wine/wineserver}" -w || true
    onWine cmd /c exit 0
    [ "$(readlink "$prefix/dosdevices/com12")" = "$1" ] || fail "COM12 is $(readlink "$prefix/dosdevices/com12"), not $1"
}
python3 - "$serial/long.sim" <<'PROGRAM'
import sys
with open(sys.argv[1], "w", newline="") as program:
    program.write("% MPF 5\r\n" + "".join("N%d G1 X10.5 Z-2.5\r\n" % (n * 10) for n in range(1, 150)) + "N9999 M30\r\n")
PROGRAM
cp tests/fixtures/programs/flange.iso "$serial/"
eightBits=(--baud=19200 --data-bits=8 --parity=none --stop-bits=1)
# The same send from both programs, byte for byte at the control: a stored
# program to a control that stores slowly and stops the line with DC3 over
# and over, and an input converted on the way, in CR LF with a leader and a
# trailer.
while IFS='|' read -r name storeRate options; do
    read -r -a extra <<<"$options"
    startControl "$name.linux" "$storeRate"
    (cd "$serial" && "$linux" --send="$(head -1 "$serial/$name.linux.port")" "${eightBits[@]}" "${extra[@]}" \
        >"$name.linux.report" 2>"$name.linux.errors") || fail "serial $name on Linux: $(cat "$serial/$name.linux.errors")"
    stopControl "$name.linux"
    startControl "$name.windows" "$storeRate"
    mapCom12 "$(head -1 "$serial/$name.windows.port")"
    (cd "$serial" && set +e && onWine "$windows" --send=COM12 "${eightBits[@]}" "${extra[@]}" \
        >"$name.windows.report" 2>"$name.windows.errors"; echo $? >"$name.windows.status")
    stopControl "$name.windows"
    [ "$(cat "$serial/$name.windows.status")" = 0 ] ||
        fail "serial $name: status $(cat "$serial/$name.windows.status"): $(cat "$serial/$name.windows.errors")"
    [ -s "$serial/$name.linux.received" ] || fail "serial $name: nothing reached the Linux control"
    same "$serial/$name.linux.received" "$serial/$name.windows.received" "serial $name: what reached the control"
    grep -qx "$(sed 's/^\(.*\) -> .*/\1/' "$serial/$name.linux.report") -> COM12" "$serial/$name.windows.report" ||
        fail "serial $name: the report $(cat "$serial/$name.windows.report")"
    read -r stops _ overrun lost <"$serial/$name.windows.received.tally"
    [ "$overrun" = 0 ] && [ "$lost" = 0 ] || fail "serial $name: $overrun bytes beyond the skid, $lost lost"
    if [ "$storeRate" != 0 ] && [ "$stops" -lt 3 ]; then fail "serial $name: the control stopped the line $stops times"; fi
done <<'CASES'
stored|500|long.sim
converted|0|-m --end-of-block=cr-lf --leader=20 --trailer=20 flange.iso
CASES
# One transmission of two programs received, saved and converted as on
# Linux.
printf '\0\0\0%%\r\nDFS,P1001,SHAFT,\r\nN10 G0 X100 Z5\r\nN20 M30\r\n%% MPF 1002\r\nN10 G0 X1\r\nN20 M30\r\n%%\r\n\0\0' \
    >"$serial/transmission"
for side in linux windows; do
    rm -rf "$serial/received.$side" && mkdir -p "$serial/received.$side"
    startControl "receive.$side" 0 "$serial/transmission"
    port=$(head -1 "$serial/receive.$side.port")
    if [ "$side" = linux ]; then
        (cd "$serial/received.$side" && "$linux" --receive="$port" -m "${eightBits[@]}" >../receive.report 2>&1) ||
            fail "serial receive on Linux: $(cat "$serial/receive.report")"
    else
        mapCom12 "$port"
        (cd "$serial/received.$side" && set +e && onWine "$windows" --receive=COM12 -m "${eightBits[@]}" \
            >../receive.report 2>&1; echo $? >../receive.status)
        [ "$(cat "$serial/receive.status")" = 0 ] || fail "serial receive: $(cat "$serial/receive.report")"
        grep -qxF 'COM12 -> .\MPF1002.sim' "$serial/receive.report" || fail "serial receive: $(cat "$serial/receive.report")"
    fi
    stopControl "receive.$side"
done
for file in P1001.iso P1001.sim MPF1002.sim; do
    [ -f "$serial/received.linux/$file" ] || fail "serial receive: no $file on Linux"
    same "$serial/received.linux/$file" "$serial/received.windows/$file" "serial receive: $file"
done
# The starting profile's 7 data bits with even parity on the pseudo-
# terminal: refused before the first byte, as on a port that cannot make
# that frame.
startControl frame 0
mapCom12 "$(head -1 "$serial/frame.port")"
(cd "$serial" && set +e && onWine "$windows" --send=COM12 long.sim >/dev/null 2>frame.errors; echo $? >frame.status)
stopControl frame
grep -qF "COM12: the port cannot make the profile's frame (7 data bits" "$serial/frame.errors" ||
    fail "serial 7E2 on a pseudo-terminal: $(cat "$serial/frame.errors")"
[ "$(cat "$serial/frame.status")" = 1 ] || fail "serial 7E2: status $(cat "$serial/frame.status")"
[ -s "$serial/frame.received" ] && fail "serial 7E2: bytes reached the control"

# ---- Batch mode: the same bytes as on Linux --------------------------------
programs=$work/programs
mkdir -p "$programs"
cp tests/fixtures/programs/*.iso "$programs/"
python3 tests/windows/make_programs.py "$programs" 40 850
for mode in --main --subprogram; do
    for side in linux windows; do
        rm -rf "$work/$side" && cp -r "$programs" "$work/$side"
    done
    (cd "$work/linux" && set +e && "$linux" "$mode" *.iso >report 2>errors; echo $? >status)
    # The Windows program expands the pattern itself, as it must for cmd
    # and PowerShell, which pass it on as typed.
    (cd "$work/windows" && set +e && onWine "$windows" "$mode" '*.iso' >report 2>errors; echo $? >status)
    count=0
    for output in "$work"/linux/*.sim; do
        same "$output" "$work/windows/$(basename "$output")" "$mode $(basename "$output")"
        count=$((count + 1))
    done
    [ "$count" -gt 10 ] || fail "$mode: too few outputs ($count)"
    for file in report errors status; do same "$work/linux/$file" "$work/windows/$file" "$mode $file"; done
    # The check's warnings, byte for byte.
    (cd "$work/linux" && set +e && "$linux" "$mode" --check *.iso >/dev/null 2>check; echo $? >check.status)
    (cd "$work/windows" && set +e && onWine "$windows" "$mode" --check '*.iso' >/dev/null 2>check; echo $? >check.status)
    grep -q ': warning: ' "$work/linux/check" || fail "$mode --check: no warnings to compare"
    for file in check check.status; do same "$work/linux/$file" "$work/windows/$file" "$mode $file"; done

    # Standard input to standard output: no CR is added to the program.
    for input in "$programs"/flange.iso "$programs"/gen007.iso; do
        "$linux" "$mode" - <"$input" >"$work/piped.linux"
        onWine "$windows" "$mode" - <"$input" >"$work/piped.windows"
        same "$work/piped.linux" "$work/piped.windows" "$mode - < $(basename "$input")"
    done
done

# ---- Batch mode: archives of folders -------------------------------------
source tests/windows/archive_tests.sh

# ---- The application manifest: long names, no UTF-8 code page assumed -----
grep -aq '<longPathAware[^>]*>true</longPathAware>' "$windows" || fail "the manifest declares no long-path awareness"
grep -aq '<activeCodePage' "$windows" && fail "the manifest sets a code page"
# A file whose full name is more than 300 characters long, named from the
# test folder, whose own name has a full stop that would name the output.
deep=$(printf 'folder%03d\\' $(seq 1 30))
mkdir -p "$work/${deep//\\//}" && cp tests/fixtures/programs/flange.iso "$work/${deep//\\//}"
(cd "$work" && onWine "$windows" -m "${deep}flange.iso" >/dev/null) || fail "a name of more than 300 characters"
same tests/fixtures/programs/flange.main.sim "$work/${deep//\\//}flange.sim" "the output under a long name"

# ---- The diff read back by patch -------------------------------------------
# No patch.exe comes with wine: Linux patch reads the Windows program's diff,
# whose header quotes the name with a blank as GNU diff does.
patched=$work/patched
mkdir -p "$patched/windows" "$patched/copy"
cp tests/fixtures/programs/flange.iso "$patched/windows/my part.iso"
tr -d '\r' <tests/fixtures/programs/flange.iso >"$patched/copy/my part.iso"
(cd "$patched/windows" && onWine "$windows" -m -w --diff "my part.iso" >../diff) || fail "the diff for patch"
grep -q '^--- "my part.iso"'$'\t' "$patched/diff" || fail "the diff header: $(head -2 "$patched/diff")"
(cd "$patched/copy" && patch -s -p0 <../diff) || fail "patch did not take the Windows program's diff"
tr -d '\r' <"$patched/windows/my part.sim" >"$patched/expected"
same "$patched/expected" "$patched/copy/my part.iso" "the program patched by the Windows program's diff"

# ---- Batch mode: the failures, in words and statuses -----------------------
# (A directory named as a FILE stands for the programs in it; an output
# that is a directory is refused.)
mkdir -p "$work/failing/folder.sim"
printf 'N1 G0\r\n' >"$work/failing/folder.iso"
while IFS='|' read -r name words; do
    (cd "$work/failing" && set +e && "$linux" --main "$name" >/dev/null 2>"$work/errors.linux"; echo $? >"$work/status.linux")
    (cd "$work/failing" && set +e && onWine "$windows" --main "$name" >/dev/null 2>"$work/errors.windows"; echo $? >"$work/status.windows")
    same "$work/errors.linux" "$work/errors.windows" "the report for $name"
    same "$work/status.linux" "$work/status.windows" "the status for $name"
    grep -q "$words" "$work/errors.windows" || fail "no '$words' for $name: $(cat "$work/errors.windows")"
    [ "$(cat "$work/status.windows")" = 1 ] || fail "status $(cat "$work/status.windows") for $name"
done <<'CASES'
missing.iso|file not found
folder.iso|is a directory
nowhere/part.iso|directory missing
folder.iso/|not a directory
nothing*.iso|file not found
CASES

# ---- Batch mode: output names and one output under two spellings ----------
# Each name gives its output where the table says, relative to the working
# directory "work", and no other file appears anywhere in the tree.
names=$work/names
while IFS='|' read -r options name output; do
    rm -rf "$names" && mkdir -p "$names/work/out" "$names/progs"
    input=$(printf '%s' "$name" | tr '\\' '/')
    mkdir -p "$names/work/$(dirname "$input")"
    printf 'N1 G0\r\n' >"$names/work/$input"
    expected=$( (cd "$names" && find . -type f && echo "./work/$(printf '%s' "$output" | tr '\\' '/')") |
        sed 's|/\./|/|g; s|work/\.\./||' | sort)
    # shellcheck disable=SC2086
    (cd "$names/work" && set +e && onWine "$windows" --main $options "$name" >/dev/null 2>"$work/errors"; echo $? >"$work/status")
    [ "$(cat "$work/status")" = 0 ] || fail "$options $name: status $(cat "$work/status"): $(cat "$work/errors")"
    found=$(cd "$names" && find . -type f | sort)
    [ "$found" = "$expected" ] || fail "$options $name: files $(echo $found), not $(echo $expected)"
done <<'CASES'
|part.iso.bak|part.sim
|.\part.iso|.\part.sim
|..\progs\part.iso|..\progs\part.sim
|nc.v2\part.iso|nc.v2\part.sim
|first.last/part.iso|first.last/part.sim
-o out|sub\part.iso|out\part.sim
-o out|v2.d\part.iso|out\part.sim
CASES

# The second input whose output is the first's, by a name that differs in
# letter case or by a doubled separator, is refused, and the first's output
# is its own. (The files are made under their Linux names.)
while IFS='|' read -r first second secondOnDisk; do
    rm -rf "$names" && mkdir -p "$names/x"
    printf 'N1 G0\r\n' >"$names/x/a.iso"
    printf 'N2 G1\r\n' >"$names/$secondOnDisk"
    (cd "$names" && set +e && onWine "$windows" --main "$first" "$second" >/dev/null 2>"$work/errors"; echo $? >"$work/status")
    [ "$(cat "$work/status")" = 1 ] || fail "$first $second: status $(cat "$work/status")"
    grep -q "would overwrite the output of" "$work/errors" || fail "$first $second: $(cat "$work/errors")"
    cmp -s "$names/x/a.sim" "$names/x/a.iso" || fail "$first $second: the first output is not its own"
    [ "$(find "$names" -type f | wc -l)" = 3 ] || fail "$first $second: $(find "$names" -type f)"
done <<'CASES'
x\a.iso|X\A.b.iso|x/A.b.iso
x\a.iso|x\\a.old.iso|x/a.old.iso
CASES

# A closed standard output: the report cannot be written, in the same words.
cp tests/fixtures/programs/flange.iso "$work/failing/closed.iso"
(cd "$work/failing" && set +e && "$linux" -m closed.iso >&- 2>"$work/errors.linux"; echo $? >"$work/status.linux")
(cd "$work/failing" && set +e && onWine "$windows" -m closed.iso >&- 2>"$work/errors.windows"; echo $? >"$work/status.windows")
same "$work/errors.linux" "$work/errors.windows" "the report with standard output closed"
same "$work/status.linux" "$work/status.windows" "the status with standard output closed"
grep -q "bad file descriptor" "$work/errors.windows" || fail "standard output closed: $(cat "$work/errors.windows")"

# Names Windows takes for devices, as a folder on a share served by Linux
# holds them: each is the file of that name, read and written like any
# other, with the Linux program's output. The console named as an input is
# no program to read, as a device is not on Linux.
devices=$work/devices
mkdir -p "$devices"
for file in nul.iso Con.Txt COM1.iso; do cp tests/fixtures/programs/flange.iso "$devices/$file"; done
(cd "$devices" && set +e && onWine "$windows" -m -w nul.iso Con.Txt COM1.iso >"$work/report" 2>"$work/errors"; echo $? >"$work/status")
printf 'nul.iso -> nul.sim\nCon.Txt -> Con.sim\nCOM1.iso -> COM1.sim\n' >"$work/expected"
same "$work/expected" "$work/report" "the report for files named like devices"
[ "$(cat "$work/status")" = 0 ] || fail "files named like devices: status $(cat "$work/status"): $(cat "$work/errors")"
"$linux" -m -w - <tests/fixtures/programs/flange.iso >"$work/expected"
for output in nul.sim Con.sim COM1.sim; do same "$work/expected" "$devices/$output" "the output $output"; done
(cd "$devices" && set +e && onWine "$windows" -m CON >"$work/report" 2>"$work/errors" </dev/null; echo $? >"$work/status")
grep -qxF 'CON: error: not a regular file' "$work/errors" || fail "-m CON: $(cat "$work/errors")"
[ "$(cat "$work/status")" = 1 ] || fail "-m CON: status $(cat "$work/status")"

# ---- An output that another program holds open -----------------------------
held=$work/held
mkdir -p "$held" && cp tests/fixtures/programs/flange.iso "$held/" && echo old >"$held/flange.sim"
(cd "$held" && onWine "$root/build-windows/tests/hold_file.exe" flange.sim release >holding) &
holder=$!
for _ in $(seq 100); do grep -q holding "$held/holding" 2>/dev/null && break; sleep 0.1; done
(cd "$held" && set +e && onWine "$windows" -m flange.iso >/dev/null 2>errors; echo $? >status)
touch "$held/release"
wait "$holder" || fail "the program holding the output failed: $(cat "$held/holding")"
grep -qxF "flange.iso: error: cannot create flange.sim: file in use by another program" "$held/errors" ||
    fail "the output in use: $(cat "$held/errors")"
[ "$(cat "$held/status")" = 1 ] || fail "the output in use: status $(cat "$held/status")"
[ "$(cat "$held/flange.sim")" = old ] || fail "the output in use was changed"
find "$held" -name '~cc300*' | grep -q . && fail "the output in use: a temporary file was left"

# ---- An existing output is replaced by the whole conversion ----------------
replaced=$work/replaced
mkdir -p "$replaced" && cp tests/fixtures/programs/flange.iso "$replaced/" && echo old >"$replaced/flange.sim"
(cd "$replaced" && set +e && onWine "$windows" -m flange.iso >/dev/null 2>errors; echo $? >status)
[ "$(cat "$replaced/status")" = 0 ] || fail "replacing an output: status $(cat "$replaced/status"): $(cat "$replaced/errors")"
same tests/fixtures/programs/flange.main.sim "$replaced/flange.sim" "the replaced output"
find "$replaced" -name '~cc300*' | grep -q . && fail "replacing an output: a temporary file was left"

# ---- The interactive program in a tmux pane --------------------------------
printf 'set -g status off\nset -g remain-on-exit on\n' >"$work/tmux.conf"
tmuxDo() { tmux -L "$socket" -f "$work/tmux.conf" "$@"; }
# start NAME FOLDER COMMAND...: a pane of 80x25 running the command; the
# shell line after it tells the exit status.
start() {
    local name=$1 folder=$2
    shift 2
    # The shell traps SIGINT, so that a Ctrl-C that ends the program by its
    # signal leaves the shell to tell the status (the program gets the
    # signal's default action back, as every trapped signal in a child).
    local line
    line="trap true INT; $(printf '%q ' "$@"); echo \"exit=\$?\"; sleep 600"
    tmuxDo new-session -d -s "$name" -x 80 -y 25 -c "$folder" "bash -c $(printf '%q' "$line")"
}
screen() { tmuxDo capture-pane -p -t "$1"; }
cursor() { tmuxDo display-message -p -t "$1" '#{cursor_y} #{cursor_x}'; }
# waitFor NAME TEXT: until the pane shows the text, at most 20 s.
waitFor() {
    local tries=0
    until screen "$1" | grep -qF -- "$2"; do
        tries=$((tries + 1))
        if [ "$tries" -gt 200 ]; then
            fail "$1 never showed '$2'"
            screen "$1" >&2
            return 1
        fi
        sleep 0.1
    done
}
samePanes() {  # samePanes WHAT: the Linux and Windows panes show the same cells
    screen lin >"$work/pane.linux"
    screen win >"$work/pane.windows"
    if ! cmp -s "$work/pane.linux" "$work/pane.windows"; then
        fail "$1: the screens differ"
        diff "$work/pane.linux" "$work/pane.windows" >&2 || true
    fi
    [ "$(cursor lin)" = "$(cursor win)" ] || fail "$1: cursor $(cursor lin) on Linux, $(cursor win) on Windows"
}
stopPanes() { tmuxDo kill-session -t lin; tmuxDo kill-session -t win; }
# exitRow PANE ROW: the shell's "exit=" line starts at column 1 of the row.
exitRow() {
    local row
    row=$(screen "$1" | grep -n '^exit=' | head -1 | cut -d: -f1)
    [ "$row" = "$2" ] || fail "$1: the shell went on at row '${row:-none}', not at column 1 of row $2"
}

# ---- Batch mode in a console window ----------------------------------------
# inConsole NAME FOLDER CMD-LINE: the line run by wine's cmd in a pane; the
# pane shows what the program wrote to the console, and "exit=" after it.
inConsole() {
    start "$1" "$2" "$root/tools/wine-run.sh" "$prefix" cmd /c "$3"
    waitFor "$1" "exit="
}
console=$work/console
mkdir -p "$console"
cp tests/fixtures/programs/flange.iso "$console/деталь.iso"
# The names are right whatever the console's code page: the console is
# written UTF-16, not in bytes of its code page.
for page in 866 1251; do
    rm -f "$console"/*.sim
    if inConsole cp$page "$console" "chcp $page >nul & $(winpath "$windows") -m деталь.iso nosuch.iso"; then
        screen cp$page | grep -qxF "деталь.iso -> деталь.sim" || fail "code page $page: $(screen cp$page | head -3)"
        screen cp$page | grep -qxF "nosuch.iso: error: file not found" || fail "code page $page: no failure line"
    fi
    tmuxDo kill-session -t cp$page
done
# In a file or a pipe the reports and failures are in the console's code
# page, as cmd's own tools write them; --encoding=utf-8 keeps UTF-8.
for page in 866 1251; do
    rm -f "$console"/*.sim "$console"/log.* "$console"/errors.*
    if inConsole log$page "$console" "chcp $page >nul & $(winpath "$windows") -m деталь.iso nosuch.iso >log.$page 2>errors.$page & $(winpath "$windows") -m --encoding=utf-8 деталь.iso >log.utf8"; then
        printf 'деталь.iso -> деталь.sim\n' | iconv -f UTF-8 -t "CP$page" >"$work/expected"
        same "$work/expected" "$console/log.$page" "the report in a file under code page $page"
        grep -qxF "nosuch.iso: error: file not found" "$console/errors.$page" ||
            fail "code page $page: $(cat "$console/errors.$page")"
        printf 'деталь.iso -> деталь.sim\n' >"$work/expected"
        same "$work/expected" "$console/log.utf8" "the report with --encoding=utf-8"
    fi
    tmuxDo kill-session -t log$page
done
# A letter the code page lacks is a question mark.
if inConsole log437 "$console" "chcp 437 >nul & $(winpath "$windows") -m -n деталь.iso >log.437"; then
    grep -qxF "??????.iso -> ??????.sim" "$console/log.437" || fail "code page 437: $(cat "$console/log.437")"
fi
tmuxDo kill-session -t log437
# Alone on its console (wine gives a program started from a Unix shell one
# of its own, as Windows does a double-clicked one) the program keeps the
# window after a failure until a key is pressed; under cmd it does not.
start lone "$console" "$root/tools/wine-run.sh" "$prefix" "$windows" -m nosuch.iso
if waitFor lone "Press any key to close this window."; then
    screen lone | grep -qxF "nosuch.iso: error: file not found" || fail "alone: $(screen lone | head -3)"
    screen lone | grep -qF "exit=" && fail "alone: the program ended before a key"
    tmuxDo send-keys -t lone x
    waitFor lone "exit=1"
fi
tmuxDo kill-session -t lone
# cmd expands no wildcards: the program does.
if inConsole glob "$programs" "$(winpath "$windows") -n -m -w gen00?.iso fl*.ISO"; then
    for name in gen001 gen002 gen009 flange; do
        screen glob | grep -qxF "$name.iso -> $name.sim" || fail "cmd /c: no $name.iso: $(screen glob | head -3)"
    done
    screen glob | grep -qF "gen010" && fail "cmd /c: gen00? matched gen010"
fi
tmuxDo kill-session -t glob
# Colours on the console: virtual-terminal processing is turned on, so the
# sequences are colours, not characters; NO_COLOR turns them off.
# A Windows console names no terminal type (TERM is unset there); a dumb
# terminal gets no colour, as on Linux.
if inConsole colour "$console" "set TERM=& $(winpath "$windows") -m -n -w --diff деталь.iso"; then
    tmuxDo capture-pane -e -p -t colour | grep -qF $'\e[31m-N50 M30 M05' || fail "no colour on the console"
    screen colour | grep -qF '[31m' && fail "colour sequences shown as characters"
fi
tmuxDo kill-session -t colour
if inConsole dumb "$console" "set TERM=dumb& $(winpath "$windows") -m -n -w --diff деталь.iso"; then
    tmuxDo capture-pane -e -p -t dumb | grep -qF $'\e[31m' && fail "colour on the console with TERM=dumb"
    screen dumb | grep -qxF -- "-N50 M30 M05" || fail "TERM=dumb: no diff on the console"
fi
tmuxDo kill-session -t dumb
if inConsole plain "$console" "set NO_COLOR=1& $(winpath "$windows") -m -n -w --diff деталь.iso"; then
    tmuxDo capture-pane -e -p -t plain | grep -qF $'\e[31m' && fail "colour on the console with NO_COLOR"
    screen plain | grep -qxF -- "-N50 M30 M05" || fail "NO_COLOR: no diff on the console"
fi
tmuxDo kill-session -t plain
# The progress line of a long batch run on a console window: drawn while
# the files convert, and at the end the summary in its place.
start progress "$work/long-archive" "$root/tools/wine-run.sh" "$prefix" cmd /c \
    "$(winpath "$windows") -m -w -r -j 2 progs >nul"
if waitFor progress "/300 files, " && waitFor progress "exit="; then
    screen progress | grep -qxF "cc300to850: 300 converted, 0 failed, 0 warnings" ||
        fail "no summary on the console: $(screen progress | head -3)"
    screen progress | grep -qF "files, " && fail "the progress line was left on the console"
fi
tmuxDo kill-session -t progress
# typeFirst PANE KEY: types the key and waits until the pane echoes it
# after the prompt. A freshly started wine program takes the keys that
# reach its console seconds after its first screen is out; once it has
# echoed one it reads them as they come, Ctrl-C included.
typeFirst() {
    tmuxDo send-keys -t "$1" -l "$2"
    waitFor "$1" "$prompt $2"
}

prompt="(*.*) >"
closing="Press any key to close this window."
for side in linux windows; do
    mkdir -p "$work/pane-$side" && cp tests/fixtures/programs/flange.iso "$work/pane-$side/"
done
# Ctrl-C at the file name prompt ends the program at once, without a word.
start lin "$work/pane-linux" "$linux"
start win "$work/pane-windows" "$root/tools/wine-run.sh" "$prefix" "$windows"
if waitFor lin "$prompt" && waitFor win "$prompt" && typeFirst lin p && typeFirst win p; then
    # Ctrl-C goes around the keys that wait to be read: it is sent once
    # every key typed before it has been echoed.
    for pane in lin win; do
        tmuxDo send-keys -t "$pane" -l "art"
        waitFor "$pane" "$prompt part"
        tmuxDo send-keys -t "$pane" C-c
    done
    if waitFor lin "exit=" && waitFor win "exit="; then
        screen lin | grep -q 'exit=130' || fail "Linux: Ctrl-C did not end with status 130"
        # Windows' STATUS_CONTROL_C_EXIT, 0xC000013A, of which wine passes on the low byte.
        screen win | grep -q 'exit=58' || fail "Windows: Ctrl-C did not end with 0xC000013A: $(screen win | grep exit=)"
        screen lin | head -10 | sed "s/exit=.*//" >"$work/pane.linux"
        screen win | head -10 | sed "s/exit=.*//" >"$work/pane.windows"
        same "$work/pane.linux" "$work/pane.windows" "the screen after Ctrl-C"
        # The shell goes on at column 1 of the line below the prompt, as on
        # Linux, not after the typed characters.
        exitRow lin 11
        exitRow win 11
    fi
fi
stopPanes

start lin "$work/pane-linux" "$linux"
start win "$work/pane-windows" "$root/tools/wine-run.sh" "$prefix" "$windows"
if waitFor lin "$prompt" && waitFor win "$prompt"; then
    sleep 0.3
    samePanes "the start screen"
fi
if typeFirst lin f && typeFirst win f; then
    for pane in lin win; do
        # Ctrl-H is Backspace.
        tmuxDo send-keys -t "$pane" -l "langx"
        tmuxDo send-keys -t "$pane" C-h
        tmuxDo send-keys -t "$pane" -l "e.iso"
        tmuxDo send-keys -t "$pane" Enter
        tmuxDo send-keys -t "$pane" -l "n"
        tmuxDo send-keys -t "$pane" Enter
    done
    # Wine gives a program started from a Unix shell a console of its own:
    # it keeps the window until a key is pressed, one line below the
    # screen's, where the Linux shell goes on.
    if waitFor lin "exit=" && waitFor win "$closing"; then
        screen lin | sed '/^exit=/d' >"$work/pane.linux"
        screen win | sed "/^$closing/d" >"$work/pane.windows"
        same "$work/pane.linux" "$work/pane.windows" "the final message"
        row=$(screen lin | grep -n '^exit=' | head -1 | cut -d: -f1)
        [ "$(screen win | grep -n "^$closing" | head -1 | cut -d: -f1)" = "$row" ] ||
            fail "the line before the window closes is not at row $row"
        tmuxDo send-keys -t win x
        if waitFor win "exit="; then
            screen win | grep -q 'exit=0' || fail "the conversion did not end with status 0"
            exitRow win $((row + 1))
        fi
        same "$work/pane-linux/flange.sim" "$work/pane-windows/flange.sim" "the interactive output"
    fi
fi
stopPanes

# A name no file can have is not found, as on Linux; after Ctrl-C at the
# restarted dialogue the shell goes on below the message on row 15.
start lin "$work/pane-linux" "$linux"
start win "$work/pane-windows" "$root/tools/wine-run.sh" "$prefix" "$windows"
if waitFor lin "$prompt" && waitFor win "$prompt" && typeFirst lin '*' && typeFirst win '*'; then
    for pane in lin win; do
        tmuxDo send-keys -t "$pane" -l ".iso"
        tmuxDo send-keys -t "$pane" Enter
        tmuxDo send-keys -t "$pane" -l "n"
        tmuxDo send-keys -t "$pane" Enter
    done
    if waitFor lin "Файл не найден" && waitFor win "Файл не найден"; then
        sleep 0.3
        samePanes "a name with a wildcard at the dialogue"
        for pane in lin win; do
            tmuxDo send-keys -t "$pane" C-c
            waitFor "$pane" "exit=" && exitRow "$pane" 16
        done
    fi
fi
stopPanes

# The cursor is hidden while the program works, as on Linux.
mkdir -p "$work/long"
python3 - "$work/long/long.iso" <<'PROGRAM'
import sys
with open(sys.argv[1], "w", newline="") as program:
    program.write("%\r\nDFS,P1,LONG,1\r\n" + "N10 G1 X10.5 Z-5.25 F0.2\r\n" * 1500000)
PROGRAM
start win "$work/long" "$root/tools/wine-run.sh" "$prefix" "$windows"
if waitFor win "$prompt" && typeFirst win l; then
    tmuxDo send-keys -t win -l "ong.iso"
    tmuxDo send-keys -t win Enter
    tmuxDo send-keys -t win -l "n"
    tmuxDo send-keys -t win Enter
    if waitFor win " %"; then
        [ "$(tmuxDo display-message -p -t win '#{cursor_flag}')" = 0 ] || fail "the cursor is shown during the work"
        tmuxDo send-keys -t win C-c
        waitFor win "exit=" && exitRow win 16
    fi
fi
tmuxDo kill-session -t win

# The output of a name typed with a folder whose name holds a full stop lies
# in that folder, named by the name's last component.
mkdir -p "$work/pane-windows/nc.v2" && cp tests/fixtures/programs/flange.iso "$work/pane-windows/nc.v2/"
start win "$work/pane-windows" "$root/tools/wine-run.sh" "$prefix" "$windows"
if waitFor win "$prompt" && typeFirst win n; then
    tmuxDo send-keys -t win -l 'c.v2\flange.iso'
    tmuxDo send-keys -t win Enter
    tmuxDo send-keys -t win -l n
    tmuxDo send-keys -t win Enter
    if waitFor win "$closing" && tmuxDo send-keys -t win x && waitFor win "exit="; then
        screen win | grep -qF 'nc.v2\flange.sim !!!' || fail "the final message does not name nc.v2\\flange.sim"
        same "$work/pane-linux/flange.sim" "$work/pane-windows/nc.v2/flange.sim" "the output in nc.v2"
        [ ! -e "$work/pane-windows/nc.sim" ] || fail "an output nc.sim beside the folder"
    fi
fi
tmuxDo kill-session -t win

# Keys through a pipe are read by the same key decoder as on Linux: ESC [ D
# is the left arrow. The screen goes nowhere when standard output is no
# console: the file gets nothing.
mkdir -p "$work/piped-keys"
cp tests/fixtures/programs/flange.iso "$work/piped-keys/"
(cd "$work/piped-keys" && printf 'flangx\033[De.iso\nn\n' | onWine "$windows" >screen; echo $? >status)
same "$work/pane-linux/flange.sim" "$work/piped-keys/flange.sim" "the output of keys through a pipe"
[ "$(cat "$work/piped-keys/status")" = 0 ] || fail "keys through a pipe: status $(cat "$work/piped-keys/status")"
[ -s "$work/piped-keys/screen" ] && fail "the screen was written to a standard output that is no console"

if [ "$failures" -ne 0 ]; then
    echo "Windows tests: $failures failed" >&2
    exit 1
fi
echo "Windows tests passed"
