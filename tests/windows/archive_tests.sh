# shellcheck shell=bash
# shellcheck disable=SC2154 # the programs and folders are the sourcing script's
# Batch mode on folders under wine, sourced by run_windows_tests.sh, whose
# programs and helpers it uses ($linux, $windows, onWine, winpath, same,
# fail, $work, $root, $programs). The Windows program on an archive of
# folders against the Linux program on the same tree: the same outputs in
# the same places byte for byte, and the same reports, failures and
# warnings once its "\" separators are "/" and wine's drive Z: is the Linux
# root; with one worker and with eight; directory links as wine shows the
# Linux ones; the collisions only a file system that ignores letter case
# has; the separators and drive letters a Windows user writes; the
# wildcards the program expands itself beside directories; the progress
# line; a break in the middle.

# The Linux spelling of the Windows program's names. (No program of these
# tests quotes a backslash in a block.)
linuxNames() { sed -e 's|\\|/|g' -e 's|Z:/|/|g' "$1"; }

# run SIDE DIR RESULT ARGUMENT...: the program of the side (linux or
# windows) in DIR; RESULT.report, RESULT.errors and RESULT.status get its
# standard output, its standard error and its exit status.
run() {
    local side=$1 dir=$2 result=$3
    shift 3
    if [ "$side" = linux ]; then
        (cd "$dir" && set +e && "$linux" "$@" >"$result.report" 2>"$result.errors"; echo $? >"$result.status")
    else
        (cd "$dir" && set +e && onWine "$windows" "$@" >"$result.report" 2>"$result.errors"; echo $? >"$result.status")
    fi
}

# The Linux program's report in the order Windows lists names: the FILEs
# as given (the lines of one FILE follow each other and share its first
# component), and below each within a folder by the names in upper case,
# then as written, each folder's programs where its name stands. (The
# upper case of these tests' names is Python's as it is Windows'.)
dirOrder() {
    python3 -c '
import itertools, sys
def parts(line):
    return line.split(" -> ")[0].split("/")
def key(line):
    return [(part.upper(), part) for part in parts(line)]
lines = sys.stdin.read().splitlines(keepends=True)
for _, group in itertools.groupby(lines, key=lambda line: parts(line)[0]):
    sys.stdout.write("".join(sorted(group, key=key)))' <"$1"
}

# sameRun LINUX WINDOWS WHAT: the Windows run said what the Linux run said,
# its report in the order Windows lists the names.
sameRun() {
    local file
    dirOrder "$1.report" >"$1.report.windows"
    for file in report errors; do
        linuxNames "$2.$file" >"$2.$file.linux"
    done
    same "$1.report.windows" "$2.report.linux" "$3: the report"
    same "$1.errors" "$2.errors.linux" "$3: the errors"
    same "$1.status" "$2.status" "$3: the status"
}

# sameTree A B WHAT: the same folders and files, byte for byte (links
# compared as links).
sameTree() {
    if ! diff -r --no-dereference "$1" "$2" >"$work/tree.diff" 2>&1; then
        fail "$3: the trees differ"
        cat "$work/tree.diff" >&2
    fi
}

# archive DIR: a fresh archive in DIR, with a Linux link back up from
# progs/sub and one to a folder outside the archive.
archive() {
    rm -rf "$1" && mkdir -p "$1"
    python3 tests/windows/make_archive.py "$1"
    ln -s .. "$1/progs/sub/up"
    ln -s ../../elsewhere "$1/progs/Other/away"
}

# ---- An archive: one worker, eight, and Linux ------------------------------
# The outputs, the reports in the order of the files, the failures and the
# status are the same for -j 1 and -j 8 and the same as Linux's. With -R
# the link back up is a loop the program knows by the folder's identity and
# does not enter, and the link outside is followed; with -r neither is.
archives=$work/archives
mkdir -p "$archives"
while IFS='|' read -r what reports status options linuxOptions; do
    for side in linux windows-1 windows-8; do
        archive "$archives/$side"
        mkdir "$archives/$side/out"
    done
    # shellcheck disable=SC2086
    run linux "$archives/linux" "$archives/linux" ${linuxOptions:-$options} -j 1 progs
    # shellcheck disable=SC2086
    run windows "$archives/windows-1" "$archives/windows-1" $options -j 1 progs
    # shellcheck disable=SC2086
    run windows "$archives/windows-8" "$archives/windows-8" $options -j 8 progs
    sameRun "$archives/linux" "$archives/windows-1" "$what"
    for file in report errors status; do
        same "$archives/windows-1.$file" "$archives/windows-8.$file" "$what: the $file of -j 8"
    done
    sameTree "$archives/linux" "$archives/windows-1" "$what"
    sameTree "$archives/windows-1" "$archives/windows-8" "$what: -j 8"
    [ "$(grep -c ' -> ' "$archives/windows-1.report")" = "$reports" ] ||
        fail "$what: not $reports reports: $(cat "$archives/windows-1.report")"
    grep -q '\\' "$archives/windows-1.report" || fail "$what: no Windows separators in the report"
    [ "$(cat "$archives/windows-1.status")" = "$status" ] || fail "$what: status $(cat "$archives/windows-1.status")"
    if [ "$what" = "the whole tree, links followed, mirrored" ]; then
        grep -qxF 'cc300to850: warning: progs\sub\up: recursive directory loop' "$archives/windows-1.errors" ||
            fail "$what: no loop named: $(cat "$archives/windows-1.errors")"
        # Each output is what converting its input alone gives.
        while IFS= read -r line; do
            input=$(printf '%s' "${line% -> *}" | tr '\\' '/')
            output=$(printf '%s' "${line#* -> }" | tr '\\' '/')
            rm -rf "$archives/alone" && mkdir -p "$archives/alone"
            cp "$archives/windows-1/$input" "$archives/alone/p.iso"
            (cd "$archives/alone" && onWine "$windows" -m -w p.iso >/dev/null 2>&1) || fail "$input alone"
            same "$archives/alone/p.sim" "$archives/windows-1/$output" "$input converted alone"
        done <"$archives/windows-1.report"
    fi
    [ -e "$archives/windows-1/out/progs/empty" ] && fail "$what: a folder without programs was mirrored"
    find "$archives" -name '~cc300*' | grep -q . && fail "$what: a temporary file was left"
done <<'CASES'
the folder alone|3|0|-m
the whole tree, beside the inputs|10|1|-m -r
the whole tree, links followed|11|1|-m -R
the whole tree, mirrored|10|1|-m -r -o out
the whole tree, links followed, mirrored|11|1|-m -R -o out
the names --include takes, in any letter case|4|1|-m -r -o out --include=*.nc --include=[ab]*|-m -r -o out --include=*.[nN][cC] --include=[aAbB]*
the names --include takes, written in upper case|10|1|-m -r -o out --include=*.ISO|-m -r -o out --include=*.[iI][sS][oO]
CASES

# ---- Names that only a file system ignoring letter case makes one ---------
# Two inputs whose outputs differ in letter case alone are two files on
# Linux and one on Windows: the second is refused, and the first's output
# is its own, the first in the order Windows lists them. Part.iso and
# PART.nc can lie in one Windows folder; A.iso and a.ISO can only on a
# Linux folder that wine shows.
collisions=$work/collisions
while IFS='|' read -r first second options; do
    rm -rf "$collisions" && mkdir -p "$collisions/progs"
    cp "$programs/flange.iso" "$collisions/progs/$first"
    cp "$programs/gen001.iso" "$collisions/progs/$second"
    # shellcheck disable=SC2086
    run windows "$collisions" "$collisions/run" -m -w -j 8 $options progs
    firstOutput=${first%%.*}.sim
    printf 'progs\\%s -> progs\\%s\n' "$first" "$firstOutput" >"$collisions/expected.report"
    printf 'progs\\%s: error: the output progs\\%s would overwrite the output of progs\\%s\n' \
        "$second" "${second%%.*}.sim" "$first" >"$collisions/expected.errors"
    printf 'cc300to850: 1 converted, 1 failed, 0 warnings\n' >>"$collisions/expected.errors"
    same "$collisions/expected.report" "$collisions/run.report" "$first and $second: the report"
    same "$collisions/expected.errors" "$collisions/run.errors" "$first and $second: the errors"
    [ "$(cat "$collisions/run.status")" = 1 ] || fail "$first and $second: status $(cat "$collisions/run.status")"
    "$linux" -m -w - <"$programs/flange.iso" >"$collisions/expected.sim"
    same "$collisions/expected.sim" "$collisions/progs/$firstOutput" "$first and $second: the first output"
    [ "$(find "$collisions/progs" -name '*.sim' | wc -l)" = 1 ] || fail "$first and $second: $(ls "$collisions/progs")"
done <<'CASES'
Part.iso|PART.nc|--include=*.iso --include=*.nc
A.iso|a.ISO|
CASES

# A program whose output is itself but for letter case (B.SIM gives B.sim)
# is refused and kept, where on Linux B.sim would be another file.
rm -rf "$collisions" && mkdir -p "$collisions/progs"
cp "$programs/flange.iso" "$collisions/progs/B.SIM"
cp "$programs/flange.iso" "$collisions/progs/a.iso"
run windows "$collisions" "$collisions/run" -m -w --include=* progs
printf 'progs\\a.iso -> progs\\a.sim\n' >"$collisions/expected.report"
printf 'progs\\B.SIM: error: the output progs\\B.sim would overwrite the input\ncc300to850: 1 converted, 1 failed, 0 warnings\n' \
    >"$collisions/expected.errors"
same "$collisions/expected.report" "$collisions/run.report" "an output that is its input: the report"
same "$collisions/expected.errors" "$collisions/run.errors" "an output that is its input: the errors"
same "$programs/flange.iso" "$collisions/progs/B.SIM" "an output that is its input: the input"

# A mirrored folder that is there in another letter case is the folder:
# the outputs go into it, and no second spelling is made.
rm -rf "$collisions" && mkdir -p "$collisions/progs/sub" "$collisions/out/PROGS/Sub"
cp "$programs/flange.iso" "$collisions/progs/sub/b.iso"
run windows "$collisions" "$collisions/run" -m -w -r -o out progs
printf 'progs\\sub\\b.iso -> out\\progs\\sub\\b.sim\n' >"$collisions/expected.report"
same "$collisions/expected.report" "$collisions/run.report" "a mirrored folder in another letter case: the report"
[ "$(cd "$collisions/out" && find . | sort | tr '\n' ' ')" = ". ./PROGS ./PROGS/Sub ./PROGS/Sub/b.sim " ] ||
    fail "a mirrored folder in another letter case: $(cd "$collisions/out" && find .)"

# ---- Separators and drive letters ------------------------------------------
# Each call as a Windows user writes it against the call a Linux user
# writes: the same files in the same places, the same reports and failures,
# the names in them as the user wrote them. @ is the test folder by its
# full name (on Windows with wine's drive Z:).
places=$work/places
placesFull=$(winpath "$places")
for side in linux windows; do mkdir -p "$places.$side"; done
while IFS='|' read -r windowsCall linuxCall; do
    for side in linux windows; do
        rm -rf "$places" && mkdir -p "$places/progs/sub" "$places/out"
        cp "$programs/flange.iso" "$places/progs/a.iso"
        cp "$programs/gen001.iso" "$places/progs/sub/b.iso"
        if [ "$side" = linux ]; then call=${linuxCall//@/$places}; else call=${windowsCall//@/$placesFull}; fi
        # shellcheck disable=SC2086
        run "$side" "$places" "$places.$side/run" -m -w -r $call
        rm -rf "$places.$side/tree" && cp -a "$places" "$places.$side/tree"
    done
    sameRun "$places.linux/run" "$places.windows/run" "$windowsCall"
    sameTree "$places.linux/tree" "$places.windows/tree" "$windowsCall"
    if [ "$(cat "$places.windows/run.status")" = 0 ]; then
        named=${windowsCall##* }
        grep -qF -- "${named//@/$placesFull}" "$places.windows/run.report" ||
            fail "$windowsCall: the report does not name the files as written: $(cat "$places.windows/run.report")"
    fi
done <<'CASES'
-o out progs|-o out progs
-o out\ progs\|-o out/ progs/
-o out/ progs\sub|-o out/ progs/sub
-o .\out .\progs\sub\|-o ./out ./progs/sub/
-o @\out @\progs|-o @/out @/progs
-o @/out/ progs|-o @/out/ progs
-o out progs\sub\..\sub|-o out progs/sub/../sub
@\progs\sub|@/progs/sub
-o nowhere progs|-o nowhere progs
-o progs\a.iso progs|-o progs/a.iso progs
CASES

# Full names with the long-name prefix \\?\, which takes no "/": the
# program joins with "\" and the names keep their prefix.
prefixed=$(printf '\\\\?\\%s' "$placesFull")
rm -rf "$places" && mkdir -p "$places/progs/sub" "$places/out"
cp "$programs/flange.iso" "$places/progs/a.iso"
cp "$programs/gen001.iso" "$places/progs/sub/b.iso"
run windows "$places" "$places.windows/run" -m -w -r -o "$prefixed\\out\\" "$prefixed\\progs"
printf '%s\\progs\\a.iso -> %s\\out\\progs\\a.sim\n%s\\progs\\sub\\b.iso -> %s\\out\\progs\\sub\\b.sim\n' \
    "$prefixed" "$prefixed" "$prefixed" "$prefixed" >"$places.windows/expected"
same "$places.windows/expected" "$places.windows/run.report" "names with the long-name prefix"
cmp -s "$places/progs/sub/b.iso" "$programs/gen001.iso" || fail "names with the long-name prefix: an input changed"
[ -f "$places/out/progs/sub/b.sim" ] || fail "names with the long-name prefix: $(cd "$places" && find out)"

# A file where a mirrored folder would go fails the files that were to go
# there, and only those, in the same words.
for side in linux windows; do
    rm -rf "$places" && mkdir -p "$places/progs/sub" "$places/out/progs"
    cp "$programs/flange.iso" "$places/progs/a.iso"
    cp "$programs/gen001.iso" "$places/progs/sub/b.iso"
    echo "a file" >"$places/out/progs/sub"
    run "$side" "$places" "$places.$side/run" -m -w -r -o out progs
    rm -rf "$places.$side/tree" && cp -a "$places" "$places.$side/tree"
done
sameRun "$places.linux/run" "$places.windows/run" "a file in a mirrored folder's place"
sameTree "$places.linux/tree" "$places.windows/tree" "a file in a mirrored folder's place"
grep -qF 'cannot create directory out\progs\sub: ' "$places.windows/run.errors" ||
    fail "a file in a mirrored folder's place: $(cat "$places.windows/run.errors")"

# A drive alone is the current folder on that drive, as "." is: its
# programs are converted, named as the user wrote the drive, and with -o
# they go into the output directory itself. An output directory inside
# that folder is refused, as inside any folder being converted.
rm -rf "$places" && mkdir -p "$places/out" "$places/here/inside"
cp "$programs/flange.iso" "$places/here/a.iso"
run windows "$places/here" "$places.windows/run" -m -w Z:
printf 'Z:a.iso -> Z:a.sim\n' >"$places.windows/expected"
same "$places.windows/expected" "$places.windows/run.report" "a drive alone"
# (Only once the drive is known to be the folder: the drive's root would
# be the whole Linux tree.)
if cmp -s "$places.windows/expected" "$places.windows/run.report"; then
    run windows "$places/here" "$places.windows/run" -m -w -r -o '..\out' Z:
    printf 'Z:a.iso -> ..\\out\\a.sim\n' >"$places.windows/expected"
    same "$places.windows/expected" "$places.windows/run.report" "a drive alone, mirrored"
    "$linux" -m -w - <"$programs/flange.iso" >"$places.windows/expected"
    same "$places.windows/expected" "$places/out/a.sim" "a drive alone: the output"
    run windows "$places/here" "$places.windows/run" -m -w -r -o inside Z:
    printf 'cc300to850: output directory inside: cannot convert a directory, Z:, into itself\n' \
        >"$places.windows/expected"
    same "$places.windows/expected" "$places.windows/run.errors" "an output directory inside a drive alone"
    [ "$(cat "$places.windows/run.status")" = 1 ] || fail "inside a drive alone: status $(cat "$places.windows/run.status")"
fi

# ---- Wildcards beside directories, through cmd -----------------------------
# cmd hands the patterns on as typed; the program expands them itself, a
# directory among what a pattern matches, and converts the tree below it,
# as a Linux shell and the Linux program do.
globs=$work/globs
for side in linux windows; do
    archive "$globs.$side"
    cp "$programs"/gen0*.iso "$programs/flange.iso" "$globs.$side/"
    mkdir "$globs.$side/out"
done
(cd "$globs.linux" && set +e && "$linux" -m -w -r -o out gen00?.iso pro* fl*.iso >../globs.linux.report \
    2>../globs.linux.errors; echo $? >../globs.linux.status)
(cd "$globs.windows" && set +e &&
    onWine cmd /c "$(winpath "$windows") -m -w -r -o out gen00?.iso pro* fl*.ISO" >../globs.windows.report \
        2>../globs.windows.errors; echo $? >../globs.windows.status)
sameRun "$work/globs.linux" "$work/globs.windows" "cmd /c with wildcards and a directory"
sameTree "$globs.linux" "$globs.windows" "cmd /c with wildcards and a directory"
for name in 'gen009.iso -> out\gen009.sim' 'flange.iso -> out\flange.sim' 'progs\sub\c.iso -> out\progs\sub\c.sim'; do
    grep -qxF "$name" "$work/globs.windows.report" || fail "cmd /c: no '$name': $(head -3 "$work/globs.windows.report")"
done

# ---- The progress line -----------------------------------------------------
# Forced onto a file, it is drawn and redrawn on one line and cleared
# before the summary, as on Linux; --no-progress draws none, and the summary
# stays. The programs are long enough that the Windows run outlasts the half
# second before the line is first drawn.
long=$work/long-archive
python3 - "$long" <<'PROGRAMS'
import os, sys
text = "%\r\nDFS,P1001,ARCHIVE,\r\n" + "".join(f"N{i} G1 X{i % 97} Z-2 F5000\r\n" for i in range(1, 20001))
for folder in range(10):
    os.makedirs(f"{sys.argv[1]}/progs/f{folder}", exist_ok=True)
    for number in range(30):
        with open(f"{sys.argv[1]}/progs/f{folder}/p{1000 + number}.iso", "w", newline="") as program:
            program.write(text + "N99999 M30\r\n")
PROGRAMS
# checkProgress ERRORS DRAWN WHAT: the summary, after a progress line
# drawn at least once when DRAWN is 1 (the Linux program may finish before
# the line is due).
checkProgress() {
    python3 - "$1" "$2" <<'CHECK' || fail "$3: the progress line: $(tr '\r' '|' <"$1" | tail -c 300)"
import re, sys
with open(sys.argv[1], encoding="utf-8", newline="") as errors:
    text = errors.read()
summary = "cc300to850: 300 converted, 0 failed, 0 warnings\n"
assert text.endswith(summary), "no summary"
drawn = text[: -len(summary)]
line = r"\d+/300 files, \d+ blocks(, [0-9.]+ [kMG]?B/s(, \d+:\d\d left)?)?"
# Drawn, redrawn over a longer line, cleared for the reports, drawn again;
# cleared at the end.
assert re.fullmatch(rf"(\r{line}( *\r{line})?|\r *\r)*\r{line}.*\r *\r", drawn, re.S) or (
    drawn == "" and sys.argv[2] == "0"), drawn
CHECK
}
for side in linux windows; do
    find "$long" -name '*.sim' -delete
    run "$side" "$long" "$work/long.$side" -m -w -r -j 2 --progress progs
    [ "$(cat "$work/long.$side.status")" = 0 ] || fail "--progress on $side: status $(cat "$work/long.$side.status")"
    checkProgress "$work/long.$side.errors" "$([ "$side" = windows ] && echo 1 || echo 0)" "--progress on $side"
done
linuxNames "$work/long.windows.report" >"$work/long.windows.report.linux"
same "$work/long.linux.report" "$work/long.windows.report.linux" "--progress: the report"
find "$long" -name '*.sim' -delete
run windows "$long" "$work/long.quiet" -m -w -r -j 2 --no-progress progs
printf 'cc300to850: 300 converted, 0 failed, 0 warnings\n' >"$work/long.quiet.expected"
same "$work/long.quiet.expected" "$work/long.quiet.errors" "--no-progress"

# ---- One large program, in chunks on several threads ---------------------
# The same output, report, warnings and status as the Linux program on one
# thread, with warnings far down the file.
large=$work/large
mkdir -p "$large"
python3 - "$large/large.iso" <<'PROGRAM'
import sys
with open(sys.argv[1], "w", newline="", encoding="cp866") as program:
    program.write("%\r\nDFS,P77,LARGE,1\r\n")
    for block in range(1, 200001):
        feed = "F50000" if block % 25000 == 0 else "F5000"
        comment = " (деталь)" if block % 999 == 0 else ""
        program.write(f"N{block} G1 X{block % 97}.5 Z-{block % 13} {feed}{comment}\r\n")
    program.write("N999999 M30 M05\r\n")
PROGRAM
for jobs in 1 8; do
    rm -f "$large/large.sim"
    run windows "$large" "$work/large.windows-$jobs" -m -j "$jobs" large.iso
    mv "$large/large.sim" "$work/large.windows-$jobs.sim"
done
run linux "$large" "$work/large.linux" -m -j 1 large.iso
grep -q ':2000[0-9]*:.*-Wfeed-in-number' "$work/large.linux.errors" || fail "the large program: no warning far down"
for jobs in 1 8; do
    sameRun "$work/large.linux" "$work/large.windows-$jobs" "the large program on $jobs threads"
    same "$large/large.sim" "$work/large.windows-$jobs.sim" "the large program's output on $jobs threads"
done

# ---- A break in the middle -------------------------------------------------
# Ctrl-C (wine makes SIGINT the console's Ctrl-C) stops the workers: the
# files finished before it are there, whole and reported; nothing else was
# put in place; no temporary file is left; the status is Windows' own for a
# break. The program is stopped once a good number of files are finished:
# waiting for their commit, or renamed.
"$linux" -m -w - <"$long/progs/f0/p1000.iso" >"$work/long.expected"
find "$long" -name '*.sim' -delete
(cd "$long" && exec "$root/tools/wine-run.sh" "$prefix" "$windows" -m -w -r -j 2 progs >"$work/break.report" \
    2>"$work/break.errors") &
stopped=$!
for _ in $(seq 300); do
    [ "$(find "$long" \( -name '~cc300*' -o -name '*.sim' \) 2>/dev/null | wc -l)" -ge 20 ] && break
    sleep 0.01
done
kill -INT "$stopped"
set +e
wait "$stopped"
echo $? >"$work/break.status"
set -e
[ "$(cat "$work/break.status")" = 58 ] || fail "the break: status $(cat "$work/break.status"), not 0xC000013A's low byte"
grep -qx 'cc300to850: [0-9]* converted, 0 failed, 0 warnings, [0-9]* not converted' "$work/break.errors" ||
    fail "the break: no summary: $(cat "$work/break.errors")"
[ "$(wc -l <"$work/break.errors")" = 1 ] || fail "the break: $(cat "$work/break.errors")"
reportedCount=$(grep -c ' -> ' "$work/break.report" || true)
if [ "$reportedCount" -lt 1 ] || [ "$reportedCount" -ge 300 ]; then fail "the break: $reportedCount files reported"; fi
while IFS= read -r line; do
    same "$work/long.expected" "$long/$(printf '%s' "${line#* -> }" | tr '\\' '/')" "the break: ${line#* -> }"
done <"$work/break.report"
(cd "$long" && find progs -name '*.sim' | sort) >"$work/break.found"
tr '\\' '/' <"$work/break.report" | sed 's/.* -> //' | sort >"$work/break.reported"
same "$work/break.reported" "$work/break.found" "the break: the outputs on disk against those reported"
if find "$long" -name '~cc300*' | grep -q .; then fail "the break: a temporary file was left"; fi
