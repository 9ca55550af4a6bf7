"""Running Breakpad's processor (minidump_stackwalk, unpacked by scripts/breakpad-tools.sh)
on a dump with a symbol store, and reading back the crashed thread's frames."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "crashruns"))
import crashruns  # noqa: E402


def breakpad_bin():
    result = subprocess.run(["bash", os.path.join(crashruns.SOURCE_DIR, "scripts", "breakpad-tools.sh")],
                            stdout=subprocess.PIPE, text=True, check=True)
    return result.stdout.strip()


def stackwalk(dump, store):
    """[(module, function, file name, line)] of the crashed thread as Breakpad's
    processor walks it (its machine-readable output)."""
    result = subprocess.run([os.path.join(breakpad_bin(), "minidump_stackwalk"), "-m", dump, store],
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, errors="replace", timeout=crashruns.TIMEOUT)
    assert result.returncode == 0, result.stderr[-2000:]
    lines = result.stdout.splitlines()
    crashed = next(line.split("|")[3] for line in lines if line.startswith("Crash|"))
    frames = []
    for line in lines:
        columns = line.split("|")
        if len(columns) == 7 and columns[0] == crashed and columns[1].isdigit():
            frames.append((columns[2], columns[3], os.path.basename(columns[4]), columns[5]))
    return frames
