"""Crashes of the real programs under Wine, driven from Linux for the tests of what
comes after a crash (analysis, release, the crash library in another project).

Each run gets a folder of its own with its own temporary folder: Wine does not take
TMP/TEMP from the Linux environment, so a batch file sets them for the program. Runs
that press keys share the display and the keyboard focus: their tests run serially."""
import os
import shutil
import subprocess
import tempfile
import time

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD_DIR = os.environ.get("BUILD_DIR", os.path.join(SOURCE_DIR, "build"))
WINE_RUN = os.path.join(SOURCE_DIR, "scripts", "wine-run.sh")
ANALYZE = os.path.join(SOURCE_DIR, "scripts", "analyze-crash.sh")
TIMEOUT = 120


def built(name):
    return os.path.join(BUILD_DIR, "bin", name)


def windows_path(path):
    """The path as Wine's programs see it: the Linux root is drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def fresh_folder(tag):
    """A new folder for one test's runs below the system's temporary folder; removed
    by the caller (shutil.rmtree)."""
    return tempfile.mkdtemp(prefix="tolvane-%s-" % tag)


# The x64 tree's 64-bit prefix, where the x64 programs run (the 32-bit one is win32).
X64_PREFIX = os.path.join(BUILD_DIR, "x64", "wineprefix")


def wine_environment(prefix=None):
    environment = dict(os.environ)
    environment["WINEPREFIX"] = prefix or os.path.join(BUILD_DIR, "wineprefix")
    return environment


def prepare_x64_prefix():
    """Makes the x64 prefix when it is not there yet (the programs run through cmd, whose
    name does not tell the runner the architecture)."""
    subprocess.run([WINE_RUN, "--prepare", "win64"], env=wine_environment(X64_PREFIX), check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    return X64_PREFIX


def start(program, arguments, temp_folder, prefix=None):
    """Starts the program under Wine with TMP and TEMP set to temp_folder, on the build's
    prefix or the one given. Its output goes nowhere: a reporter it starts would hold a
    pipe open long after it ended."""
    os.makedirs(temp_folder, exist_ok=True)
    batch = os.path.join(temp_folder, "..", "run-%d.bat" % time.monotonic_ns())
    with open(batch, "w", newline="\r\n") as script:
        script.write("@set TMP=%s\n@set TEMP=%s\n" % (windows_path(temp_folder), windows_path(temp_folder)))
        script.write('@"%s" %s\n' % (windows_path(program), arguments))
    return subprocess.Popen([WINE_RUN, "cmd", "/c", windows_path(batch)], env=wine_environment(prefix),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def wait(process):
    """The exit status as the shell sees it (a Windows exit code of -1 is 255)."""
    try:
        return process.wait(TIMEOUT)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        raise


def crash_folder(temp_folder):
    return os.path.join(temp_folder, "Pendrel", "Crash")


def copy_program(program, folder, reporter="RecordingStub.exe"):
    """The built program in the folder, with a reporter beside it as Tolvane.exe (the
    recording stub by default, so that no reporter window stays open)."""
    os.makedirs(folder, exist_ok=True)
    copy = os.path.join(folder, os.path.basename(program))
    shutil.copy2(program, copy)
    if reporter:
        shutil.copy2(built(reporter), os.path.join(folder, "Tolvane.exe"))
    return copy


def crash_crash_host(folder, fault="write markers"):
    """Lets a copy of the crash host fault in the folder; returns (exit status, crash folder)."""
    program = copy_program(built("CrashHost.exe"), os.path.join(folder, "program"))
    temp = os.path.join(folder, "tmp")
    status = wait(start(program, fault, temp))
    return status, crash_folder(temp)


def wait_for_file(path, ending, timeout=30):
    """True once the file exists and ends with the bytes (a reporter started by a
    crashed program may still be writing when the program has ended)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with open(path, "rb") as written:
                if written.read().endswith(ending):
                    return True
        except OSError:
            pass
        time.sleep(0.1)
    return False


def xdotool(*arguments):
    result = subprocess.run(["xdotool"] + list(arguments), stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    return result.stdout.split()


def wait_for_window(title, timeout=60):
    """The X window of the visible window with exactly this title, or None."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        windows = xdotool("search", "--onlyvisible", "--name", "^%s$" % title.replace(".", "\\."))
        if windows:
            return windows[0]
        time.sleep(0.2)
    return None


def press_keys(window, keys):
    # The focus must have arrived before the keys go; Wine takes a moment to take it.
    xdotool("windowfocus", "--sync", window)
    time.sleep(0.2)
    xdotool("key", "--delay", "50", keys)


def crash_tolvanetest(program, temp_folder, keys="alt+w", prefix=None):
    """Starts TolvaneTest, presses the crash button's mnemonic in its main dialog;
    returns (exit status, crash folder)."""
    process = start(program, "", temp_folder, prefix)
    window = wait_for_window("TolvaneTest v1.4")
    if window is None:
        process.kill()
        process.wait()
        raise AssertionError("TolvaneTest's main dialog did not appear")
    press_keys(window, keys)
    return wait(process), crash_folder(temp_folder)


def close_reporter(timeout=60):
    """Presses Esc in Tolvane's window; true once the window was there and is gone."""
    window = wait_for_window("Tolvane - crash report", timeout)
    if window is None:
        return False
    press_keys(window, "Escape")
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if window not in xdotool("search", "--onlyvisible", "--name", "^Tolvane - crash report$"):
            return True
        time.sleep(0.2)
    return False


def analyze(crash, store=None):
    """(exit status, stdout, stderr) of scripts/analyze-crash.sh."""
    arguments = [ANALYZE, crash] + ([store] if store else [])
    result = subprocess.run(arguments, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, timeout=TIMEOUT)
    return result.returncode, result.stdout, result.stderr
