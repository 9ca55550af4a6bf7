"""The symbol store: debug files of many builds side by side, found again by the time
stamp and image size that a crash dump records for each module.

Layout (that of Windows symbol servers for images):
    <file name>/<TimeDateStamp as %08X><SizeOfImage as %x>/<file name>        the image as it runs
    <file name>/<TimeDateStamp as %08X><SizeOfImage as %x>/<file name>.debug  its DWARF

The image is kept beside its debug file because lldb needs the code and the unwind
tables of the image (the debug file holds neither) to walk a stack.

Command line (the build calls it after linking each program):
    symbolstore.py add OBJCOPY PROGRAM STORE   split PROGRAM, strip it in place, store both
    symbolstore.py key PROGRAM                 print the program's key
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile


def key_of(time_stamp, image_size):
    return "%08X%x" % (time_stamp, image_size)


def read_image_key(path):
    """The key of a PE image: TimeDateStamp and SizeOfImage from its headers."""
    with open(path, "rb") as image:
        headers = image.read(4096)
    if len(headers) < 0x40 or headers[:2] != b"MZ":
        raise ValueError("%s is not a PE image" % path)
    (pe_offset,) = struct.unpack_from("<I", headers, 0x3C)
    if pe_offset + 0x54 > len(headers) or headers[pe_offset:pe_offset + 4] != b"PE\0\0":
        raise ValueError("%s is not a PE image" % path)
    (time_stamp,) = struct.unpack_from("<I", headers, pe_offset + 8)
    # The optional header follows the 20-byte file header; SizeOfImage is at 56 in it.
    (image_size,) = struct.unpack_from("<I", headers, pe_offset + 24 + 56)
    return key_of(time_stamp, image_size)


def entry_folder(store, file_name, key):
    return os.path.join(store, file_name, key)


def find_entry(store, file_name, key):
    """The folder holding the image and debug file of that build, or None."""
    folder = entry_folder(store, file_name, key)
    image = os.path.join(folder, file_name)
    debug = image + ".debug"
    return folder if os.path.isfile(image) and os.path.isfile(debug) else None


def add_program(objcopy, program, store):
    """Splits the linked program into a stripped image (written back in its place) and
    its debug file, and stores both under the key of the stripped image: objcopy gives
    the stripped image a new time stamp and a smaller SizeOfImage, and the stripped
    image is what runs and what a dump records."""
    file_name = os.path.basename(program)
    with tempfile.TemporaryDirectory(dir=os.path.dirname(os.path.abspath(program))) as work:
        debug = os.path.join(work, file_name + ".debug")
        stripped = os.path.join(work, file_name)
        subprocess.run([objcopy, "--only-keep-debug", program, debug], check=True)
        # The link names the debug file beside the image, as the store keeps them.
        subprocess.run([objcopy, "--strip-debug", "--add-gnu-debuglink=" + debug, program, stripped],
                       check=True)
        folder = entry_folder(store, file_name, read_image_key(stripped))
        os.makedirs(folder, exist_ok=True)
        shutil.copy2(stripped, os.path.join(folder, file_name))
        shutil.copy2(debug, os.path.join(folder, file_name + ".debug"))
        os.replace(stripped, program)


def main(argv):
    if len(argv) == 5 and argv[1] == "add":
        objcopy, program, store = argv[2:]
        try:
            add_program(objcopy, program, store)
        except BaseException:
            # Left behind unstripped, the program would count as built and never be
            # stored: remove it so that the next build links it again.
            if os.path.exists(program):
                os.remove(program)
            raise
        return 0
    if len(argv) == 3 and argv[1] == "key":
        print(read_image_key(argv[2]))
        return 0
    sys.stderr.write("usage: symbolstore.py add OBJCOPY PROGRAM STORE | key PROGRAM\n")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
