#!/usr/bin/env python3
"""The cost of a conversion, measured the way a user's script runs it.

Builds the program, the floor and the program generator in a separate
Release build directory, generates a synthetic CC-300 program, and measures:

- the interactive program fed its two replies through a pipe
  (printf 'big.iso\\nn\\n' | cc300to850 > terminal.log), alternating with the
  floor, the least a conversion can cost under the channel rules, and
  alternating with batch mode on one thread (cc300to850 -j 1 --main big.iso)
  on the same file;
- peak resident memory for a 1 MB and a 200 MB input, and the bytes sent to
  the terminal;
- the read and write system calls of a smaller run, from strace;
- batch mode (cc300to850 --main FILE), when the program has it, alternating
  with `cat big.iso > copy.iso && sync copy.iso` (a copy that commits, as
  batch mode commits its output; the bare cat is shown beside it) and
  `sed -e 's/F5000/F1000/' big.iso > out.sim`;
- batch mode with its diff (cc300to850 --main --diff FILE > diff.log) beside
  plain batch mode, on a program with a few changes and on big.iso;
- whole archives: 1,000 programs of 200 blocks in one folder against cp of
  them plus one sync -f, 100 programs of 100,000 blocks with -j 4 against
  -j 1, and big.iso alone against dd bs=64K conv=fsync.
- the check (cc300to850 --main --check FILE 2> check.log) beside the dry run
  without warnings (cc300to850 --main --dry-run -w FILE) on big.iso.
- a send (cc300to850 --send=PORT FILE) of 10,000 blocks to the simulated
  control at 9,600 baud, against the time the line needs for its bytes, and
  the sender's CPU time against its wall time.

Each process is started by bench_measure, which takes its wall time and,
from wait4(), its CPU times and peak resident memory. Every run makes its
output file afresh.
"""

import argparse
import hashlib
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

PROJECT_ROOT = Path(__file__).resolve().parent.parent
MB = 1_000_000

RATIO_TO_FLOOR_TARGET = 1.15
RSS_TARGET_KB = 8 * 1024
RSS_FLAT_TOLERANCE_KB = 256
TERMINAL_BYTES_TARGET = 64 * 1024
BATCH_TO_CAT_TARGET = 3.0
SED_TO_BATCH_TARGET = 2.0
DIFF_TO_BATCH_TARGET = 2.0
CHECK_TO_DRY_RUN_TARGET = 1.3
SEND_TO_LINE_TARGET = 1.02
SEND_CPU_SHARE_TARGET = 0.05
SEND_BLOCKS = 10_000
SEND_BAUD = 9600
SEND_BITS = 11  # the starting profile: start, 7 data, even parity, 2 stop bits

ARCHIVE_TO_COPY_TARGET = 1.5
PARALLEL_SPEED_UP_TARGET = 2.5
SINGLE_TO_DD_TARGET = 1.5
DIALOGUE_TO_BATCH_TARGET = 1.5
CHUNK_WORKERS = 8  # the most threads that convert one program in chunks
READ_BLOCK = 64 * 1024  # the block the channels read, and the most a write of lines takes

PARTS = ("interactive", "memory", "syscalls", "batch", "diff", "check", "archive", "serial")


@dataclass
class Measurement:
    wall: float
    user: float
    system: float
    max_rss_kb: int
    status: int


def remove(*paths):
    for path in paths:
        try:
            os.unlink(path)
        except FileNotFoundError:
            pass


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as file:
        for chunk in iter(lambda: file.read(1 << 20), b""):
            digest.update(chunk)
    return digest.hexdigest()


def fail(message):
    print(f"run_bench: {message}", file=sys.stderr)
    sys.exit(1)


def verdict(met):
    return "met" if met else "MISSED"


class Bench:
    def __init__(self, args):
        self.args = args
        self.build_dir = Path(args.build_dir).resolve()
        self.program = Path(args.program).resolve() if args.program else self.build_dir / "cc300to850"
        self.floor = self.build_dir / "bench" / "bench_floor"
        self.generator = self.build_dir / "bench" / "generate_program"
        self.measurer = self.build_dir / "bench" / "bench_measure"
        self.control = self.build_dir / "bench" / "bench_simulated_control"
        self.work = None
        self.missed = []
        self.memory_paths = None

    # --- preparation -------------------------------------------------------

    def build(self):
        if self.args.no_build:
            return
        subprocess.run(["cmake", "-S", str(PROJECT_ROOT), "-B", str(self.build_dir),
                        "-DCMAKE_BUILD_TYPE=Release", "-DCC300_BENCH=ON", "-DCC300_TESTS=OFF"],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", str(self.build_dir), "-j", str(os.cpu_count() or 2),
                        "--target", "cc300to850", "bench_floor", "generate_program", "bench_measure",
                        "bench_simulated_control"],
                       check=True, stdout=subprocess.DEVNULL)

    def generate(self, name, *size_arguments):
        path = self.work / name
        subprocess.run([str(self.generator), *size_arguments, str(path)], check=True,
                       stderr=subprocess.DEVNULL)
        return path

    def count_lines(self, path):
        with open(path, "rb") as file:
            return sum(chunk.count(b"\r") for chunk in iter(lambda: file.read(1 << 20), b""))

    # --- the runs ------------------------------------------------------------

    def run_measured(self, argv, cwd, stdin_bytes=None, stdout_path=None, stderr_file=None):
        """Runs one process to its end under bench_measure and reads its costs."""
        report = self.work / "measure.txt"
        with open(stdout_path or os.devnull, "wb") as stdout:
            process = subprocess.Popen(
                [str(self.measurer), str(report), *argv], cwd=cwd, stdout=stdout, stderr=stderr_file,
                stdin=subprocess.PIPE if stdin_bytes is not None else subprocess.DEVNULL)
            if stdin_bytes is not None:
                try:
                    process.stdin.write(stdin_bytes)
                    process.stdin.close()
                except BrokenPipeError:
                    pass
            if process.wait() != 0:
                fail(f"could not measure {' '.join(argv)}")
        wall, user, system, max_rss_kb, status = report.read_text().split()
        return Measurement(float(wall), float(user), float(system), int(max_rss_kb), int(status))

    def run_interactive(self, input_name, log_name="terminal.log"):
        """The program as a script runs it, from the input's directory."""
        output = self.work / (input_name.split(".")[0] + ".sim")
        remove(output)
        replies = f"{input_name}\nn\n".encode()
        measured = self.run_measured([str(self.program)], self.work, replies, self.work / log_name)
        if measured.status != 0 or not output.exists():
            fail(f"the program ended with status {measured.status} on {input_name}"
                 f" (screen bytes in {self.work / log_name})")
        return measured

    def run_floor(self, input_name):
        output = self.work / "floor.sim"
        remove(output)
        measured = self.run_measured([str(self.floor), input_name, "floor.sim"], self.work)
        if measured.status != 0:
            fail(f"the floor ended with status {measured.status}")
        return measured

    def run_batch(self, input_name, *options):
        output = self.work / (input_name.split(".")[0] + ".sim")
        remove(output)
        measured = self.run_measured([str(self.program), "--main", *options, input_name], self.work,
                                     stdout_path=self.work / "batch.log")
        if measured.status != 0 or not output.exists():
            fail(f"batch mode ended with status {measured.status} on {input_name}")
        return measured

    def run_diff(self, input_name):
        output = self.work / (input_name.split(".")[0] + ".sim")
        remove(output)
        measured = self.run_measured([str(self.program), "--main", "--diff", input_name], self.work,
                                     stdout_path=self.work / "diff.log")
        if measured.status != 0 or not output.exists():
            fail(f"batch mode with --diff ended with status {measured.status} on {input_name}")
        return measured

    def run_dry(self, input_name):
        # Without warnings (-w): the conversion alone, as a dry run was before warnings.
        measured = self.run_measured([str(self.program), "--main", "--dry-run", "-w", input_name], self.work,
                                     stdout_path=self.work / "dry.log")
        if measured.status != 0:
            fail(f"the dry run ended with status {measured.status} on {input_name}")
        return measured

    def run_check(self, input_name):
        # The check's warnings go to standard error: into a file, as a script keeps them.
        with open(self.work / "check.log", "wb") as log:
            measured = self.run_measured([str(self.program), "--main", "--check", input_name], self.work,
                                         stdout_path=self.work / "check.out", stderr_file=log)
        if measured.status not in (0, 1):
            fail(f"the check ended with status {measured.status} on {input_name}")
        return measured

    def run_cat(self, input_name):
        remove(self.work / "copy.iso")
        return self.run_measured(["cat", input_name], self.work, stdout_path=self.work / "copy.iso")

    def run_cat_and_sync(self, input_name):
        # Batch mode has its output on storage before it reports it; so has
        # this copy (sync FILE: an fsync of the file), as dd's conv=fsync and
        # the floor have.
        remove(self.work / "copy.iso")
        return self.run_measured(["sh", "-c", f"cat {input_name} > copy.iso && sync copy.iso"], self.work)

    def run_dd(self, input_name):
        remove(self.work / "copy.iso")
        return self.run_measured(["dd", f"if={input_name}", "of=copy.iso", "bs=64K", "conv=fsync", "status=none"], self.work)

    def run_sed(self, input_name):
        remove(self.work / "out.sim")
        return self.run_measured(["sed", "-e", "s/F5000/F1000/", input_name], self.work,
                                 stdout_path=self.work / "out.sim")

    def alternate(self, contenders):
        """Runs each contender once per round, rotating the order every round."""
        times = {name: [] for name, _ in contenders}
        for round_number in range(self.args.runs):
            shift = round_number % len(contenders)
            for name, run in contenders[shift:] + contenders[:shift]:
                times[name].append(run())
        return times

    def batch_supported(self):
        """True when the program converts a file given as --main FILE without a dialogue."""
        probe = self.generate("probe.iso", "--blocks", "20")
        remove(self.work / "probe.sim")
        try:
            result = subprocess.run([str(self.program), "--main", probe.name], cwd=self.work,
                                    stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
        except subprocess.TimeoutExpired:
            return False
        return (result.returncode == 0 and (self.work / "probe.sim").exists()
                and b"probe.iso -> " in result.stdout)

    # --- system calls --------------------------------------------------------

    def strace_counts(self, argv, stdin_bytes=None, stdout_path=None):
        """Calls per system call name, from strace -c -f."""
        summary = self.work / "strace-summary.txt"
        with open(stdout_path or os.devnull, "wb") as stdout:
            subprocess.run(["strace", "-c", "-f", "-o", str(summary), "--", *argv], cwd=self.work,
                           input=stdin_bytes, stdout=stdout, check=True)
        counts = {}
        for line in summary.read_text().splitlines():
            fields = line.split()
            if (len(fields) >= 5 and fields[-1].isidentifier() and fields[-1] != "total"
                    and fields[3].isdigit()):
                counts[fields[-1]] = int(fields[3])
        return counts

    def strace_by_file(self, argv, stdin_bytes=None):
        """Reads and writes per file: which calls go to the input, the output, the terminal."""
        trace = self.work / "strace-trace.txt"
        subprocess.run(["strace", "-f", "-s", "0", "-e", "trace=openat,read,write", "-o", str(trace),
                        "--", *argv], cwd=self.work, input=stdin_bytes,
                       stdout=subprocess.DEVNULL, check=True)
        names = {0: "standard input", 1: "standard output (terminal)", 2: "standard error"}
        call = re.compile(r'^(?:\d+\s+)?(openat|read|write)\((?:AT_FDCWD, "([^"]*)"|(\d+)),.*= (-?\d+)')
        counts = {}
        for line in trace.read_text().splitlines():
            match = call.match(line)
            if not match:
                continue
            name, path, handle, result = match.groups()
            if name == "openat":
                if int(result) >= 0:
                    names[int(result)] = path
                continue
            target = names.get(int(handle), f"fd {handle}")
            if target.startswith("/"):
                target = "libraries"
            counts[(name, target)] = counts.get((name, target), 0) + 1
        trace.unlink()
        return counts

    # --- report --------------------------------------------------------------

    def measure(self):
        args = self.args
        self.build()
        for tool in (self.program, self.floor, self.generator, self.measurer):
            if not tool.exists():
                fail(f"{tool} is missing (build it, or drop --no-build)")
        self.work = Path(tempfile.mkdtemp(prefix="cc300-bench-", dir=args.work_dir))
        try:
            self.report()
        finally:
            if args.keep:
                print(f"\nfiles kept in {self.work}")
            else:
                shutil.rmtree(self.work)

    def report(self):
        args = self.args
        print(f"program: {self.program}")
        print(f"floor:   {self.floor}")
        print(f"work:    {self.work}\n")

        big = self.generate("big.iso", "--blocks", str(args.blocks))
        blocks = self.count_lines(big)
        print(f"input: big.iso, {blocks:,} blocks, {big.stat().st_size / MB:.1f} MB"
              f" (generate_program --blocks {args.blocks} big.iso)\n")

        # One run of each before the timed rounds: the file is in the page
        # cache and the binaries are loaded for every timed run alike.
        self.run_interactive("big.iso")
        shutil.copyfile(self.work / "big.sim", self.work / "interactive.sim")
        self.run_floor("big.iso")

        parts = args.only or PARTS
        if "interactive" in parts:
            self.report_interactive(big, blocks)
        if "memory" in parts:
            self.report_memory()
        if "syscalls" in parts:
            self.report_system_calls()
        if "batch" in parts:
            self.report_batch(big, blocks)
        if "diff" in parts:
            self.report_diff(big, blocks)
        if "check" in parts:
            self.report_check(blocks)
        if "archive" in parts:
            self.report_archive(big, blocks)
        if "serial" in parts:
            self.report_serial()

        print()
        if self.missed:
            print("targets missed: " + ", ".join(self.missed))
        else:
            print("all targets met")

    def report_interactive(self, big, blocks):
        args = self.args
        big_size = big.stat().st_size
        print(f"== interactive conversion, {args.runs} runs alternating with the floor")
        print("   printf 'big.iso\\nn\\n' | cc300to850 > terminal.log")
        print("   bench_floor big.iso floor.sim")
        times = self.alternate([("program", lambda: self.run_interactive("big.iso")),
                                ("floor", lambda: self.run_floor("big.iso"))])
        self.print_runs(times)
        program = statistics.median(m.wall for m in times["program"])
        floor = statistics.median(m.wall for m in times["floor"])
        ratio = program / floor
        terminal_bytes = (self.work / "terminal.log").stat().st_size
        print(f"   median wall time   {program:8.3f} s   (floor {floor:.3f} s)")
        print(f"   blocks per second  {blocks / program:12,.0f}   (floor {blocks / floor:,.0f})")
        print(f"   MB per second      {big_size / MB / program:8.1f}   (floor {big_size / MB / floor:.1f})")
        self.against_target("program / floor", ratio, RATIO_TO_FLOOR_TARGET, "ratio to the floor", digits=3)
        print(f"   terminal bytes     {terminal_bytes:8,}     target < {TERMINAL_BYTES_TARGET:,}"
              f" for a million blocks: {verdict(terminal_bytes < TERMINAL_BYTES_TARGET)}")
        self.note(terminal_bytes < TERMINAL_BYTES_TARGET, "terminal bytes")
        self.report_dialogue_against_batch(big)

    def report_dialogue_against_batch(self, big):
        """The dialogue beside batch mode on one thread, on the same file, in one run."""
        print(f"\n== the dialogue beside batch mode on one thread, {self.args.runs} runs alternating")
        print("   printf 'big.iso\\nn\\n' | cc300to850 > terminal.log")
        print("   cc300to850 -j 1 --main big.iso")
        if not self.batch_supported():
            print("   the program has no batch mode yet (--main FILE): skipped")
            return
        times = self.alternate([("dialogue", lambda: self.run_interactive(big.name)),
                                ("batch", lambda: self.run_batch(big.name, "-j", "1"))])
        self.print_runs(times)
        dialogue, batch = (statistics.median(m.wall for m in times[name]) for name in ("dialogue", "batch"))
        print(f"   median wall time   dialogue {dialogue:.3f} s, batch -j 1 {batch:.3f} s")
        self.against_target("dialogue / batch", dialogue / batch, DIALOGUE_TO_BATCH_TARGET,
                            "the dialogue against batch mode")

    def print_runs(self, times):
        for name, runs in times.items():
            walls = " ".join(f"{m.wall:.3f}" for m in runs)
            user = statistics.median(m.user for m in runs)
            system = statistics.median(m.system for m in runs)
            print(f"   {name:8} wall {walls}   median user {user:.3f} s, system {system:.3f} s")

    def note(self, met, what):
        if not met:
            self.missed.append(what)

    def against_target(self, label, value, target, what, at_most=True, digits=2):
        """Prints a figure with its target and whether it is met, and notes it."""
        met = value <= target if at_most else value >= target
        print(f"   {label:<18} {value:8.{digits}f}     target {'<=' if at_most else '>='} {target}: {verdict(met)}")
        self.note(met, what)

    def memory_inputs(self):
        """The 1 MB and the large input, made once."""
        if self.memory_paths is None:
            self.memory_paths = (self.generate("small.iso", "--bytes", str(MB)),
                                 self.generate("huge.iso", "--bytes", str(self.args.huge_mb * MB)))
        return self.memory_paths

    def report_memory(self):
        print("\n== peak resident memory (ru_maxrss from wait4)")
        rows = []
        for path in self.memory_inputs():
            measured = self.run_interactive(path.name, "memory.log")
            screen = (self.work / "memory.log").stat().st_size
            rows.append(measured.max_rss_kb)
            print(f"   {path.name:10} {path.stat().st_size / MB:7.1f} MB  {self.count_lines(path):>11,} blocks"
                  f"  peak {measured.max_rss_kb:6,} KB  terminal {screen:,} bytes  wall {measured.wall:.2f} s")
            remove(path.with_suffix(".sim"))
        peak = max(rows)
        flat = rows[1] - rows[0] <= RSS_FLAT_TOLERANCE_KB
        print(f"   target < {RSS_TARGET_KB:,} KB: {verdict(peak < RSS_TARGET_KB)};"
              f" flat ({self.args.huge_mb} MB within {RSS_FLAT_TOLERANCE_KB} KB of 1 MB): {verdict(flat)}")
        self.note(peak < RSS_TARGET_KB, "peak resident memory")
        self.note(flat, "flat memory")

    def report_system_calls(self):
        args = self.args
        print(f"\n== system calls, {args.strace_blocks:,} blocks (strace -c -f)")
        if shutil.which("strace") is None:
            print("   strace is not installed: skipped")
            return
        traced = self.generate("traced.iso", "--blocks", str(args.strace_blocks))
        size = traced.stat().st_size
        replies = b"traced.iso\nn\n"
        try:
            program = self.strace_counts([str(self.program)], replies)
            floor = self.strace_counts([str(self.floor), "traced.iso", "floor.sim"])
        except subprocess.CalledProcessError:
            print("   strace could not trace here (ptrace refused?): skipped")
            return
        blocks_read = -(-size // READ_BLOCK)
        output_lines = self.count_lines(self.work / "traced.sim")
        output_size = (self.work / "traced.sim").stat().st_size
        print(f"   traced.iso: {size:,} bytes; the channel rules demand {2 * blocks_read:,} reads"
              f" (2 passes x {blocks_read:,} blocks of {READ_BLOCK // 1024} KiB)")
        print(f"   and about {-(-output_size // READ_BLOCK):,} writes (whole lines in pieces of up to"
              f" {READ_BLOCK // 1024} KiB, {output_lines:,} lines in traced.sim)")
        print(f"   {'':8} {'read':>10} {'write':>10} {'all calls':>10}")
        for name, counts in (("program", program), ("floor", floor)):
            print(f"   {name:8} {counts.get('read', 0):>10,} {counts.get('write', 0):>10,}"
                  f" {sum(counts.values()):>10,}")
        by_file = self.strace_by_file([str(self.program)], replies)
        print("   the program's calls by file (strace -f -e trace=openat,read,write):")
        for (call, target), count in sorted(by_file.items()):
            print(f"     {call:5} {target:28} {count:>10,}")
        remove(self.work / "traced.sim", self.work / "floor.sim")

    def report_batch(self, big, blocks):
        print("\n== batch mode (cc300to850 --main big.iso)")
        if not self.batch_supported():
            print("   the program has no batch mode yet (--main FILE): skipped")
            return
        self.run_batch(big.name)
        same = sha256(self.work / "big.sim") == sha256(self.work / "interactive.sim")
        print(f"   output identical to the interactive run's: {'yes' if same else 'NO'}")
        self.note(same, "batch output identical")
        self.run_cat_and_sync(big.name)
        self.run_cat(big.name)
        self.run_sed(big.name)
        self.run_dd(big.name)
        print(f"   {self.args.runs} runs alternating with cat big.iso > copy.iso && sync copy.iso (cat+sync),"
              f" sed -e 's/F5000/F1000/' big.iso > out.sim (LANG={os.environ.get('LANG', '')!r},"
              f" LC_ALL={os.environ.get('LC_ALL', '')!r})")
        print("   and, for reference, cat big.iso > copy.iso without the commit, and a copy through user space"
              " that commits: dd if=big.iso of=copy.iso bs=64K conv=fsync")
        times = self.alternate([("batch", lambda: self.run_batch(big.name)),
                                ("cat+sync", lambda: self.run_cat_and_sync(big.name)),
                                ("cat", lambda: self.run_cat(big.name)),
                                ("sed", lambda: self.run_sed(big.name)),
                                ("dd", lambda: self.run_dd(big.name))])
        self.print_runs(times)
        batch, cat_sync, cat, sed, dd = (statistics.median(m.wall for m in times[name])
                                         for name in ("batch", "cat+sync", "cat", "sed", "dd"))
        size = big.stat().st_size
        print(f"   median wall time   batch {batch:.3f} s, cat+sync {cat_sync:.3f} s, cat {cat:.3f} s,"
              f" sed {sed:.3f} s, dd {dd:.3f} s")
        print(f"   batch              {blocks / batch:12,.0f} blocks/s, {size / MB / batch:.1f} MB/s,"
              f" {batch / blocks * 1e9:.0f} ns per block")
        self.against_target("batch / cat+sync", batch / cat_sync, BATCH_TO_CAT_TARGET, "batch against cat")
        self.against_target("sed / batch", sed / batch, SED_TO_BATCH_TARGET, "batch against sed", at_most=False)
        print(f"   batch / cat        {batch / cat:8.2f}     (reference: cat commits nothing)")
        print(f"   batch / dd         {batch / dd:8.2f}     (reference)")
        if shutil.which("strace") is not None:
            try:
                calls = self.strace_counts(["cat", big.name], stdout_path=self.work / "copy.iso")
                if calls.get("copy_file_range", 0) > 0:
                    print("   note: cat copies in the kernel (copy_file_range), its bytes never reach user space")
            except subprocess.CalledProcessError:
                pass
        # One thread streams the file; on several, a large program goes
        # through in chunks, whose buffers are made once and reused.
        rows = []
        for path in self.memory_inputs():
            measured = self.run_batch(path.name, "-j", "1")
            rows.append(measured.max_rss_kb)
            print(f"   -j 1 {path.name:10} {path.stat().st_size / MB:7.1f} MB  peak {measured.max_rss_kb:6,} KB"
                  f"  wall {measured.wall:.2f} s")
            remove(path.with_suffix(".sim"))
        flat = rows[1] - rows[0] <= RSS_FLAT_TOLERANCE_KB
        print(f"   batch memory flat on one thread: {verdict(flat)}")
        self.note(flat, "flat batch memory")
        huge = self.memory_inputs()[1]
        measured = self.run_batch(huge.name)
        remove(huge.with_suffix(".sim"))
        print(f"   in chunks  {huge.name:10} {huge.stat().st_size / MB:7.1f} MB  peak {measured.max_rss_kb:6,} KB"
              f"  wall {measured.wall:.2f} s  (at most {CHUNK_WORKERS} converting threads,"
              f" {(measured.max_rss_kb - rows[1]) / CHUNK_WORKERS:,.0f} KB more for each)")

    def few_changes(self, big):
        """big.iso with its feeds, messages and dropped lines made such that
        no rule touches them: what remains to change is the header, the first
        Z and the end."""
        few = self.work / "few.iso"
        lines = big.read_bytes().split(b"\r\n")
        kept = (line.replace(b"F5000", b"F4000").replace(b"MSG", b"MSX") if len(line) > 1 else b"N0"
                for line in lines[:-1])
        few.write_bytes(b"\r\n".join(kept) + b"\r\n" + lines[-1])
        return few

    def report_diff(self, big, blocks):
        print("\n== batch mode with --diff (cc300to850 --main --diff FILE > diff.log)")
        if not self.batch_supported():
            print("   the program has no batch mode yet (--main FILE): skipped")
            return
        few = self.few_changes(big)
        for path, what in ((few, "a few changes"), (big, "every rule at work")):
            self.run_diff(path.name)
            with open(self.work / "diff.log", "rb") as diff_log:
                hunks = sum(line.startswith(b"@@ ") for line in diff_log)
            print(f"   {path.name}: {what}, {hunks:,} hunks; {self.args.runs} runs alternating with plain batch mode")
            times = self.alternate([("batch", lambda: self.run_batch(path.name)),
                                    ("diff", lambda: self.run_diff(path.name))])
            self.print_runs(times)
            batch, diff = (statistics.median(m.wall for m in times[name]) for name in ("batch", "diff"))
            print(f"   median wall time   batch {batch:.3f} s, with --diff {diff:.3f} s"
                  f" ({diff / blocks * 1e9:.0f} ns per block)")
            if path == few:
                self.against_target("diff / batch", diff / batch, DIFF_TO_BATCH_TARGET, "diff against batch")
            else:
                print(f"   diff / batch       {diff / batch:8.2f}     (reference)")
            remove(self.work / "diff.log")

    def report_check(self, blocks):
        print("\n== the check (cc300to850 --main --check FILE 2> check.log) against the dry run")
        print("   cc300to850 --main --dry-run -w big.iso")
        self.run_check("big.iso")
        with open(self.work / "check.log", "rb") as log:
            warnings = sum(b": warning: " in line for line in log)
        print(f"   big.iso: {warnings:,} warnings; {self.args.runs} runs alternating with the dry run")
        times = self.alternate([("dry-run", lambda: self.run_dry("big.iso")),
                                ("check", lambda: self.run_check("big.iso"))])
        self.print_runs(times)
        dry, check = (statistics.median(m.wall for m in times[name]) for name in ("dry-run", "check"))
        print(f"   median wall time   dry run {dry:.3f} s, check {check:.3f} s"
              f" ({check / blocks * 1e9:.0f} ns per block)")
        self.against_target("check / dry run", check / dry, CHECK_TO_DRY_RUN_TARGET, "check against the dry run")
        remove(self.work / "check.log", self.work / "check.out", self.work / "dry.log")

    # --- a send over the serial line -------------------------------------------

    def report_serial(self):
        print(f"\n== a send of {SEND_BLOCKS:,} blocks to the simulated control at {SEND_BAUD} baud")
        print(f"   cc300to850 --send=PORT send.sim   (7 data bits, even parity, 2 stop bits, XON/XOFF)")
        program = self.work / "send.sim"
        lines = ["% MPF 1001"]
        lines += [f"N{number * 10} G1 X{number % 250}.5 Z-{number % 40}" for number in range(1, SEND_BLOCKS - 1)]
        lines.append("M30")
        program.write_bytes("".join(line + "\r\n" for line in lines).encode())
        # On the line: each block with LF, and the "%" block after the program.
        on_line = sum(len(line) + 1 for line in lines) + 2
        port_file = self.work / "port.txt"
        control_report = self.work / "control.txt"
        remove(port_file, control_report)
        control = subprocess.Popen([str(self.control), str(SEND_BAUD), str(SEND_BITS), str(on_line),
                                    str(port_file), str(control_report)])
        try:
            while not port_file.exists():
                if control.poll() is not None:
                    fail("the simulated control did not start")
                time.sleep(0.01)
            port = port_file.read_text().strip()
            measured = self.run_measured([str(self.program), f"--send={port}", "send.sim"], self.work,
                                         stdout_path=self.work / "send.log")
        finally:
            control.wait()
        received, stops, most_after_stop, problems = (int(field) for field in control_report.read_text().split())
        if measured.status != 0 or received != on_line or problems != 0:
            fail(f"the send ended with status {measured.status}; the control received {received} of"
                 f" {on_line} bytes with {problems} framing problems")
        line_time = on_line * SEND_BITS / SEND_BAUD
        cpu = measured.user + measured.system
        print(f"   {on_line:,} bytes; the line needs {line_time:.2f} s for them")
        print(f"   wall {measured.wall:.2f} s, user {measured.user:.3f} s, system {measured.system:.3f} s;"
              f" the control sent {stops} DC3s")
        self.against_target("send / line time", measured.wall / line_time, SEND_TO_LINE_TARGET,
                            "a send against the line's time", digits=3)
        self.against_target("CPU / wall time", cpu / measured.wall, SEND_CPU_SHARE_TARGET,
                            "the sender's CPU time", digits=3)
        remove(program, port_file, control_report, self.work / "send.log")

    # --- whole archives --------------------------------------------------------

    def archive_folder(self, name, count, blocks):
        """A folder of `count` copies of one generated program of `blocks` blocks."""
        folder = self.work / name
        folder.mkdir()
        model = self.generate(f"{name}-model.iso", "--blocks", str(blocks))
        for index in range(count):
            shutil.copyfile(model, folder / f"p{index:05}.iso")
        model.unlink()
        return folder

    def clear_outputs(self, folder):
        for output in folder.glob("*.sim"):
            output.unlink()

    def run_archive(self, folder, *options):
        self.clear_outputs(folder)
        # The copies of one program share its number: their warnings go to
        # a file, not to the terminal of whoever runs the bench.
        with open(self.work / "archive.err", "wb") as warnings:
            measured = self.run_measured([str(self.program), "--main", "--no-progress", *options, folder.name],
                                         self.work, stdout_path=self.work / "archive.log", stderr_file=warnings)
        if measured.status != 0:
            fail(f"batch mode ended with status {measured.status} on {folder.name}")
        return measured

    def run_copy_and_sync(self, folder):
        copies = self.work / "copies"
        shutil.rmtree(copies, ignore_errors=True)
        copies.mkdir()
        return self.run_measured(["sh", "-c", f"cp {folder.name}/*.iso copies/ && sync -f copies"], self.work)

    def report_archive(self, big, blocks):
        print("\n== whole archives")
        cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
        print(f"   online processors: {cores}")

        small = self.archive_folder("many", 1000, 200)
        print("   1,000 programs of 200 blocks in one folder: cc300to850 --main many,"
              " against cp many/*.iso copies/ && sync -f copies")
        times = self.alternate([("archive", lambda: self.run_archive(small)),
                                ("cp+sync", lambda: self.run_copy_and_sync(small))])
        self.print_runs(times)
        archive, copy = (statistics.median(m.wall for m in times[name]) for name in ("archive", "cp+sync"))
        ratio = archive / copy
        print(f"   median wall time   archive {archive:.3f} s, cp+sync {copy:.3f} s")
        self.against_target("archive / cp+sync", ratio, ARCHIVE_TO_COPY_TARGET, "archive against cp and sync")
        self.clear_outputs(small)
        shutil.rmtree(self.work / "copies", ignore_errors=True)

        large = self.archive_folder("large", 100, 100_000)
        print("   100 programs of 100,000 blocks: cc300to850 --main -j 1 large, against -j 4")
        times = self.alternate([("-j 1", lambda: self.run_archive(large, "-j", "1")),
                                ("-j 4", lambda: self.run_archive(large, "-j", "4"))])
        self.print_runs(times)
        one, four = (statistics.median(m.wall for m in times[name]) for name in ("-j 1", "-j 4"))
        speed_up = one / four
        peak = max(m.max_rss_kb for m in times["-j 4"])
        print(f"   median wall time   -j 1 {one:.3f} s, -j 4 {four:.3f} s; peak memory with -j 4: {peak:,} KB")
        if cores >= 4:
            self.against_target("-j 1 / -j 4", speed_up, PARALLEL_SPEED_UP_TARGET, "-j 4 against -j 1", at_most=False)
        else:
            print(f"   -j 1 / -j 4        {speed_up:8.2f}     (fewer than 4 processors online: no target)")
        shutil.rmtree(large)

        print(f"   one program of {blocks:,} blocks: cc300to850 --main big.iso,"
              " against dd if=big.iso of=copy.iso bs=64K conv=fsync")
        times = self.alternate([("batch", lambda: self.run_batch(big.name)),
                                ("dd", lambda: self.run_dd(big.name))])
        self.print_runs(times)
        single, dd = (statistics.median(m.wall for m in times[name]) for name in ("batch", "dd"))
        ratio = single / dd
        print(f"   median wall time   batch {single:.3f} s, dd {dd:.3f} s")
        self.against_target("batch / dd", ratio, SINGLE_TO_DD_TARGET, "one program against dd")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=str(PROJECT_ROOT / "build-bench"),
                        help="Release build directory with CC300_BENCH=ON (default: build-bench)")
    parser.add_argument("--program", help="the program to measure (default: BUILD_DIR/cc300to850)")
    parser.add_argument("--no-build", action="store_true", help="use the binaries as they are")
    parser.add_argument("--blocks", type=int, default=1_000_000, help="blocks of the main input")
    parser.add_argument("--runs", type=int, default=5, help="timed runs of each contender")
    parser.add_argument("--strace-blocks", type=int, default=100_000, help="blocks of the traced run")
    parser.add_argument("--huge-mb", type=int, default=200, help="size of the large memory input")
    parser.add_argument("--work-dir", help="where the temporary directory goes (default: the system's)")
    parser.add_argument("--only", action="append", choices=PARTS,
                        help="measure only this part (may be given more than once; default: all)")
    parser.add_argument("--keep", action="store_true", help="keep the generated files")
    parser.add_argument("--strict", action="store_true", help="exit with status 1 when a target is missed")
    args = parser.parse_args()
    bench = Bench(args)
    bench.measure()
    if args.strict and bench.missed:
        sys.exit(1)


if __name__ == "__main__":
    main()
