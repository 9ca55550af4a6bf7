"""Running scripts/analyze-crash.sh, reading back what it printed, and where a
function's body lies in its source, for the checks of the analysis tests."""
import os
import re
import resource
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "crashruns"))
import crashruns  # noqa: E402


def analyze(arguments, environment=None, timeout=crashruns.TIMEOUT, address_space=None):
    """(exit status, stdout, stderr) of scripts/analyze-crash.sh with these arguments,
    and the environment's variables changed as given; address_space: the bytes of
    address space that it and the tools it runs may take each."""
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))

    result = subprocess.run([crashruns.ANALYZE] + list(arguments), stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, errors="replace",
                            env=dict(os.environ, **(environment or {})), timeout=timeout,
                            preexec_fn=limit if address_space else None)
    return result.returncode, result.stdout, result.stderr


def _frame_rows(text):
    """[(module, function, location, found by scanning)] of one backtrace's lines; a
    module+offset frame has function "" and "module+0xoffset" as its module; the line
    that counts a recursion's repeats is left out."""
    result = []
    for line in text.splitlines():
        columns = re.split(r"\s{2,}", line.strip())
        if not columns[0].startswith("#"):
            continue
        scanned = columns[-1] == "[found by scanning]"
        if scanned:
            columns.pop()
        columns += [""] * (4 - len(columns))
        result.append((columns[1], columns[2].replace(" [inlined]", ""), columns[3], scanned))
    return result


def frames(output):
    """[(module, function, location)] of the faulting thread's backtrace."""
    return [row[:3] for row in backtraces(output)[0][1]]


def backtraces(output):
    """[(title, [(module, function, location, scanned)])] of every backtrace printed,
    in order ("Backtrace of the faulting thread:", "Backtrace of thread 12:")."""
    parts = re.split(r"^(Backtrace of [^\n]*:)$", output, flags=re.MULTILINE)
    return [(parts[i], _frame_rows(parts[i + 1])) for i in range(1, len(parts) - 1, 2)]


def signature(output):
    first = output.splitlines()[0]
    assert first.startswith("Signature: "), first
    return first[len("Signature: "):]


def body_lines(relative_source, signature):
    """(first, last) line numbers of the function whose definition line contains the
    signature: from that line to its closing brace at the same indentation."""
    with open(os.path.join(crashruns.SOURCE_DIR, relative_source)) as source:
        lines = source.read().splitlines()
    for number, line in enumerate(lines, 1):
        if signature in line and not line.rstrip().endswith(";"):
            closing = line[:len(line) - len(line.lstrip())] + "}"
            for end in range(number, len(lines)):
                if lines[end] == closing:
                    return number, end + 1
    raise AssertionError("%s not found in %s" % (signature, relative_source))


def report_lines(crash):
    with open(os.path.join(crash, "ErrorLog.txt"), "rb") as report:
        return report.read().decode("latin-1").split("\r\n")


def report_eip(crash):
    """The faulting address from the report's second header line ("... at 0023:004015b4.",
    16 digits for an x64 program)."""
    return int(re.search(r"at [0-9a-f]{4}:([0-9a-f]{8}|[0-9a-f]{16})\.$", report_lines(crash)[1]).group(1), 16)
