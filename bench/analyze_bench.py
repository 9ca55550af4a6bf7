"""Times scripts/analyze-crash.sh on dumps of the crash host: the faulting thread of one
dump ("write markers"), every thread of it (--all-threads), and a stack overflow's
thousands of frames; prints the median of the runs; judges nothing. Run by
bench/analyze.sh."""
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "crashruns"))
import crashruns  # noqa: E402

CASES = [
    ("one dump", "write markers", []),
    ("one dump, --all-threads", "write markers", ["--all-threads"]),
    ("a stack overflow", "overflow", []),
]


def time_analysis(crash, options, runs):
    """(median milliseconds, frames shown, backtraces shown)."""
    times = []
    for _ in range(runs):
        start = time.monotonic()
        status, output, _ = run(crash, options)
        times.append((time.monotonic() - start) * 1000)
        if status != 0:
            sys.exit("analyze-crash.sh failed")
    lines = output.splitlines()
    shown = sum(1 for line in lines if line.startswith("  #"))
    repeated = sum(int(line.split()[4]) for line in lines if line.startswith("       ... the frame above"))
    return statistics.median(times), shown + repeated, sum(1 for line in lines if line.startswith("Backtrace of"))


def run(crash, options):
    result = subprocess.run([crashruns.ANALYZE] + options + [crash], stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=crashruns.TIMEOUT)
    return result.returncode, result.stdout, result.stderr


def main(runs):
    folder = crashruns.fresh_folder("bench")
    try:
        crashes = {}
        for _, fault, _ in CASES:
            if fault not in crashes:
                _, crashes[fault] = crashruns.crash_crash_host(os.path.join(folder, fault.replace(" ", "-")), fault)
        figures = [(name,) + time_analysis(crashes[fault], options, runs) for name, fault, options in CASES]
    finally:
        shutil.rmtree(folder)
    print("AnalyzeBench: %d analyses of each crash host dump; medians" % runs)
    for name, milliseconds, frames, threads in figures:
        print("  analyze-crash.sh, %-24s %9.2f ms  (%d frames, %d thread%s)"
              % (name, milliseconds, frames, threads, "" if threads == 1 else "s"))


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 5)
