#!/usr/bin/env bash
# Builds every fuzz target (fuzz/fuzz_*.cpp) with clang's libFuzzer and the
# address and undefined-behaviour sanitizers into build-fuzz/, replays the
# kept crash reproducers of tests/fixtures/fuzz-crashes/<target>/, then
# fuzzes each target for the given number of seconds (default 60).
#
#   fuzz/run_fuzz.sh [seconds]
#
# The corpus each target grows is kept in build-fuzz/corpus/<target>/ and
# reused by the next run. An input that breaks a target is left in
# build-fuzz/artifacts/; copy it to tests/fixtures/fuzz-crashes/<target>/
# and make it a case of the ordinary tests.
#
# Without a clang that can build the code and its libFuzzer runtime, the
# script fails.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
build=build-fuzz
crashes=tests/fixtures/fuzz-crashes

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# Any clang with libFuzzer will do; Debian's clang 14 comes with the machine.
candidates=(clang++-19 clang++-18 clang++-17 clang++-16 clang++-15 clang++-14 clang++)

compiler=""
find_compiler() {
    printf '%s\n' '#include <string>' \
        'extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, unsigned long size) {' \
        '    return static_cast<int>(std::string(reinterpret_cast<const char*>(data), size).size()) * 0;' '}' \
        >"$scratch/probe.cpp"
    local candidate
    for candidate in "${candidates[@]}"; do
        command -v "$candidate" >/dev/null 2>&1 || continue
        if "$candidate" -std=c++20 -fsanitize=fuzzer,address,undefined "$scratch/probe.cpp" \
            -o "$scratch/probe" >/dev/null 2>&1; then
            compiler="$(command -v "$candidate")"
            return 0
        fi
    done
    return 1
}

# Fuzzing is part of the checks: a machine that cannot build the targets
# fails them rather than skip them.
if ! find_compiler; then
    echo "fuzz: FAILED: no clang++ with libFuzzer (-fsanitize=fuzzer) works here;"
    echo "fuzz: Debian's clang and its runtime (clang-14, libclang-rt-14-dev) provide it"
    exit 1
fi
echo "fuzz: building with $compiler"

cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"

# A few small seeds per target, each in the target's own input layout.
seed() {
    local target="$1" name="$2"
    mkdir -p "$build/seeds/$target"
    printf "$3" >"$build/seeds/$target/$name"
}
rm -rf "$build/seeds"
seed fuzz_line_reader crlf '\177%%\r\nDFS,P1001,FLANGE 40,1\r\nN10 G0 X0 Z5\r\n\r\nN20 M30\r\n'
seed fuzz_line_reader mixed '\200A\r\n\n\nB\rC\nD\n\rE\032F\r\n'
seed fuzz_line_reader small-blocks '\002x\r\ny\r\r\n\n'
seed fuzz_line_reader long "\\177$(printf 'N%.0s' {1..300})\\r\\nEND"
{ printf '\177'; cat tests/fixtures/programs/flange.iso; } >"$build/seeds/fuzz_line_reader/program"
seed fuzz_handle_block main '\000DFS,P1001,FLANGE 40,1\032MSG CLAMP\032N10 G0 X0 Z5 F5000\032N20 Z1\032N40 M30 M05'
seed fuzz_handle_block subprogram '\001DFS,P2015,TEXT,\032DFS,P-1234,C,\032N5 Z1\032M300'
seed fuzz_handle_block failing '\003DFS,P99999,C,\032DFS,P1001,\032DFS\032%%\032x\032\032G0'
seed fuzz_chunked_conversion main '\003%%\r\nDFS,P1001,FLANGE,\r\nN10 G0 X0 Z5 F5000\r\nMSG CLAMP\r\nN20 z1 Z2\r\nN40 M30\r\n'
seed fuzz_chunked_conversion subprogram '\205N1 X1\rN2 Z1\r\n\n\nDFS,P2015,A,\r\nN3\nY\r\nDFS,P7,B,\r\n\n\rQ\r\nM30 X\r\n'
seed fuzz_chunked_conversion failing '\010N1 G0\r\nN2 Z1\r\nDFS,P1001\r\nN3\r\n\032N4\r\n'
{ printf '\020'; cat tests/fixtures/programs/flange.iso; } >"$build/seeds/fuzz_chunked_conversion/program"
seed fuzz_to_number plain '1001'
seed fuzz_to_number fraction '  -12.5E3 X'
seed fuzz_to_number radix '&HFFFF'
seed fuzz_to_number exponent '1D38'
seed fuzz_to_number halfway '32767.5'
seed fuzz_reply name 'part.iso\003n\003'
seed fuzz_reply quoted '  "a,b.iso" c\003y\003'
seed fuzz_reply editing 'abc\000\001\002x\004\005\200\037yz\003,first\003'
seed fuzz_reply break 'ab\006cd\003'
seed fuzz_reply long "$(printf 'n%.0s' {1..300})\\003"
seed fuzz_path_name posix '\000nc.v2/part.iso.bak'
seed fuzz_path_name posix-elsewhere '\000out//\000../progs/.part.iso'
seed fuzz_path_name windows '\001A:\\NC.V2\\PART.ISO'
seed fuzz_path_name windows-drive '\001C:\000D:part.iso'
seed fuzz_key_decoder typed 'abc\r\nd\re\nf\010\177'
seed fuzz_key_decoder arrows '\033[D\033OD\033[1;5D\033[[A\033[A'
seed fuzz_key_decoder utf8 '\320\260\342\202\254x\360\237\230\200y'
seed fuzz_key_decoder escape-pauses '\033\377\000a\033\377\001[D\033[\377\000B'

failed=()
mkdir -p "$build/corpus" "$build/artifacts" "$build/logs"
for binary in "$build"/fuzz_*; do
    [ -x "$binary" ] && [ -f "$binary" ] || continue
    target="$(basename "$binary")"
    log="$build/logs/$target.log"

    if compgen -G "$crashes/$target/*" >/dev/null; then
        if ! "$binary" "$crashes/$target"/* >"$log" 2>&1; then
            echo "fuzz: $target FAILS on a kept reproducer in $crashes/$target (log: $log)"
            failed+=("$target")
            continue
        fi
    fi

    options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
             -artifact_prefix="$build/artifacts/$target-")
    [ -f "fuzz/$target.dict" ] && options+=(-dict="fuzz/$target.dict")
    mkdir -p "$build/corpus/$target"
    echo "fuzz: $target for ${seconds}s"
    if "$binary" "${options[@]}" "$build/corpus/$target" "$build/seeds/$target" >"$log" 2>&1; then
        grep -E '^stat::number_of_executed_units' "$log" | sed "s/^/fuzz: $target /" || true
    else
        echo "fuzz: $target FAILED (log: $log)"
        grep -E 'invariant broken|ERROR: |SUMMARY: |Test unit written to' "$log" | sed 's/^/    /' ||
            tail -n 5 "$log" | sed 's/^/    /'
        failed+=("$target")
    fi
done

if [ "${#failed[@]}" -gt 0 ]; then
    echo "fuzz: failed: ${failed[*]}"
    exit 1
fi
echo "fuzz: every target ran ${seconds}s without a failure"
