"""What a collector finds in our debug files, by sentry-cli's offline `debug-files check`
(scripts/sentry-cli.sh unpacks it): each file's debug and code identifiers and what it
offers (symtab, debug, unwind). Nothing is sent anywhere."""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "crashruns"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "crashanalysis"))
import crashruns  # noqa: E402
import peimage  # noqa: E402


def sentry_cli():
    result = subprocess.run(["bash", os.path.join(crashruns.SOURCE_DIR, "scripts", "sentry-cli.sh")],
                            stdout=subprocess.PIPE, text=True, check=True)
    return result.stdout.strip()


def check(path):
    """sentry-cli's findings for one file, as its JSON says them (it exits 1 for a file
    it finds unusable)."""
    result = subprocess.run([sentry_cli(), "debug-files", "check", "--json", path], stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            env=dict(os.environ, SENTRY_LOAD_DOTENV="0", SENTRY_DISABLE_UPDATE_CHECK="1"),
                            timeout=crashruns.TIMEOUT)
    assert result.returncode in (0, 1) and result.stdout.startswith("{"), (path, result.stderr[-2000:])
    found = json.loads(result.stdout)
    assert found["is_usable"] == (result.returncode == 0), (path, found)
    return found


def collector_ids(image):
    """(debug id, code id) of the program as a collector writes them: the CodeView GUID
    and age, the time stamp and image size."""
    identifier = image.identifier.lower()
    guid = identifier[:32]
    debug_id = "%s-%s-%s-%s-%s-%x" % (guid[:8], guid[8:12], guid[12:16], guid[16:20], guid[20:],
                                      int(identifier[32:], 16))
    return debug_id, image.key.lower()


def store_files(store, program_path):
    """Every file the store keeps for the program's build, in its three layouts."""
    image = peimage.load(program_path)
    name = os.path.basename(program_path)
    stem = name.rsplit(".", 1)[0]
    folders = [os.path.join(store, name, image.key), os.path.join(store, name + ".debug", image.identifier),
               os.path.join(store, stem + ".pdb", image.identifier)]
    return image, [os.path.join(folder, file_name) for folder in folders for file_name in sorted(os.listdir(folder))]


def check_store(test, store, program_path):
    """Each file of the program's build in the store carries the running program's debug
    and code identifiers, and each but the stripped image is usable."""
    image, files = store_files(store, program_path)
    expected = collector_ids(image)
    test.assertEqual(4, len(files), files)
    for path in files:
        with test.subTest(file=os.path.relpath(path, store)):
            found = check(path)
            test.assertEqual([expected], [(v["debug_id"], v["code_id"]) for v in found["variants"]])
            if path.endswith(".sym"):
                test.assertEqual(("breakpad", "symtab, debug, unwind"), (found["type"], found["features"]))
            elif path.endswith(".debug"):
                test.assertEqual(("pe", "debug"), (found["type"], found["features"]))
            if not path.endswith(".exe"):
                test.assertTrue(found["is_usable"], found)


def pdb_files(folder, skipped=()):
    """The PDB files below the folder, folders named in skipped left out."""
    found = []
    for root, folders, files in os.walk(folder):
        folders[:] = [name for name in folders if name not in skipped]
        found += [os.path.join(root, name) for name in files if name.lower().endswith(".pdb")]
    return found
