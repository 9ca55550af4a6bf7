"""Reading back what scripts/analyze-crash.sh printed, and where a function's body lies
in its source, for the checks of the analysis tests."""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "crashruns"))
import crashruns  # noqa: E402


def frames(output):
    """[(module, function, location)] of the backtrace; function "" for a module+offset
    frame, whose module then holds "module+0xoffset"."""
    lines = output.split("Backtrace of the faulting thread:\n", 1)[1].splitlines()
    result = []
    for line in lines:
        columns = re.split(r"\s{2,}", line.strip())
        if not columns[0].startswith("#"):
            continue
        columns += [""] * (4 - len(columns))
        result.append((columns[1], columns[2].replace(" [inlined]", ""), columns[3]))
    return result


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
    """The faulting address from the report's second header line ("... at 0023:004015b4.")."""
    return int(re.search(r"at [0-9a-f]{4}:([0-9a-f]{8})\.$", report_lines(crash)[1]).group(1), 16)
