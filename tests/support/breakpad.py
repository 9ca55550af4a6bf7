"""Breakpad's minidump processor for the Python tests: the folder that
scripts/breakpad-tools.sh unpacks, and minidump_stackwalk run on a dump."""
import os
import subprocess

_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def tools_dir():
    """The folder holding minidump_stackwalk, minidump_dump and dump_syms."""
    script = os.path.join(_ROOT, "scripts", "breakpad-tools.sh")
    return subprocess.run(["bash", script], check=True, capture_output=True, text=True).stdout.strip()


def stackwalk(dump, *args, timeout=120):
    """minidump_stackwalk ARGS DUMP: the finished process (stdout, stderr, returncode)."""
    tool = os.path.join(tools_dir(), "minidump_stackwalk")
    return subprocess.run([tool, *args, dump], capture_output=True, text=True, timeout=timeout)
