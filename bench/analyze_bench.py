"""Times scripts/analyze-crash.sh on one dump of the crash host ("write markers"):
prints the median of the runs; judges nothing. Run by bench/analyze.sh."""
import os
import shutil
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "crashruns"))
import crashruns  # noqa: E402


def main(runs):
    folder = crashruns.fresh_folder("bench")
    try:
        _, crash = crashruns.crash_crash_host(folder)
        times = []
        frames = 0
        for _ in range(runs):
            start = time.monotonic()
            status, output, _ = crashruns.analyze(crash)
            times.append((time.monotonic() - start) * 1000)
            if status != 0:
                sys.exit("analyze-crash.sh failed")
            frames = sum(1 for line in output.splitlines() if line.startswith("  #"))
    finally:
        shutil.rmtree(folder)
    print("AnalyzeBench: %d analyses of one crash host dump; median" % runs)
    print("  analyze-crash.sh, one dump %12.2f ms  (%d frames, two lldb runs)" % (statistics.median(times), frames))


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 5)
