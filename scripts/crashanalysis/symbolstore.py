"""The symbol store: the images and debug files of many builds side by side, found again
by what a crash dump records for each module.

Layout (that of Windows symbol stores):
    <file name>/<TimeDateStamp as %08X><SizeOfImage as %x>/<file name>        the image as it runs
    <file name>/<TimeDateStamp as %08X><SizeOfImage as %x>/<file name>.debug  its DWARF
    <file name>.debug/<CodeView GUID><age>/<file name>.debug                  the same DWARF, filed
                                                                              as stores file a PDB
The CodeView identifier (the linker's --build-id) is the one that Windows' dumps carry
and collectors' symbol processing asks for; Wine's dumps carry none, and the time stamp
and image size identify the build there.

The image is kept beside its debug file because the stack walk needs its code and
unwind tables (the debug file holds neither).

Command line (the build calls it after linking each program):
    symbolstore.py add OBJCOPY PROGRAM STORE   split PROGRAM, strip it in place, store both
    symbolstore.py key PROGRAM                 print the program's key
    symbolstore.py identifier PROGRAM          print its CodeView identifier (none: exit 1)
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import peimage


key_of = peimage.key_of


def read_image(path):
    return peimage.load(path)


def read_image_key(path):
    """The key of a PE image: its TimeDateStamp and SizeOfImage."""
    return read_image(path).key


def entry_folder(store, file_name, key):
    return os.path.join(store, file_name, key)


def identifier_folder(store, file_name, identifier):
    return os.path.join(store, file_name + ".debug", identifier)


# What is looked at of a store and the folders in it: a store holds a few folders per
# program, and the store is data from outside, as the dump is.
MAX_FOLDER_ENTRIES = 10000


def _folder_names(folder):
    """The names of the folders in a folder, the first MAX_FOLDER_ENTRIES of them."""
    names = []
    try:
        with os.scandir(folder) as entries:
            for entry in entries:
                if len(names) == MAX_FOLDER_ENTRIES:
                    break
                if entry.is_dir():
                    names.append(entry.name)
    except OSError:
        pass
    return names


class Store:
    """A store named by the user: the folder itself or, one level down, the folders in
    it; the symbols zip unpacks into a folder of its own, and its parent is as easily
    named. Each file name is looked for in the folders that hold an entry for it."""

    def __init__(self, folder):
        self.folder = folder
        self._holding = {}  # entry folder name -> the roots that hold one
        roots = [folder] + [os.path.join(folder, name) for name in sorted(_folder_names(folder))]
        for root in roots:
            for name in _folder_names(root):
                self._holding.setdefault(name, []).append(root)

    def find_build(self, module, identifier_of):
        """(image, debug file) of the module's build, each None when no root holds it;
        the first root holding either. identifier_of(image path) reads a stored image's
        CodeView identifier (ImageError or OSError when it can't)."""
        roots = self._holding.get(module.name, []) + self._holding.get(module.name + ".debug", [])
        for root in sorted(set(roots), key=roots.index):
            image, debug = find_build(root, module, identifier_of)
            if image or debug:
                return image, debug
        return None, None


def find_build(store, module, identifier_of=lambda path: read_image(path).identifier):
    """(image, debug file) of the module's build in the store, each None when the store
    does not hold it. With a CodeView
    identifier in the dump the debug file is the one filed under it, and the image the
    one whose time stamp and size match and that carries the same identifier (an image
    whose identifier can't be read is kept, to be reported as broken when it is read). A name
    that is no plain file name (the dump's to choose: "..", "") matches nothing, so
    that no lookup leaves the store."""
    if module.name in ("", ".", "..") or "\0" in module.name or os.sep in module.name:
        return None, None
    folder = entry_folder(store, module.name, peimage.key_of(module.time_stamp, module.size))
    image = os.path.join(folder, module.name)
    if not os.path.isfile(image):
        image = None
    if module.identifier:
        debug = os.path.join(identifier_folder(store, module.name, module.identifier), module.name + ".debug")
        if image:
            try:
                if identifier_of(image) != module.identifier:
                    image = None
            except (OSError, peimage.ImageError):
                pass  # the build of that time stamp and size, broken: said so when it is read
        # A store filed by time stamp and size alone: the debug file beside an image that
        # carries the dump's identifier is that build's.
        if image and not os.path.isfile(debug):
            debug = os.path.join(folder, module.name + ".debug")
    else:
        debug = os.path.join(folder, module.name + ".debug")
    if not os.path.isfile(debug):
        debug = None
    return image, debug


def give_code_id(debug, image):
    """Writes the running image's time stamp and SizeOfImage into the debug file's
    headers: objcopy leaves it those of the unstripped link, whose size includes the
    DWARF, and collectors match a debug file to a program by this code identifier."""
    with open(debug, "r+b") as stream:
        header = stream.read(0x400)
        pe = struct.unpack_from("<I", header, 0x3C)[0] if len(header) >= 0x40 else len(header)
        if pe + 24 + 60 > len(header) or header[pe:pe + 4] != b"PE\0\0":
            raise peimage.ImageError("%s: objcopy wrote no PE headers" % debug)
        stream.seek(pe + 8)
        stream.write(struct.pack("<I", image.time_stamp))
        stream.seek(pe + 24 + 56)
        stream.write(struct.pack("<I", image.image_size))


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
        image = read_image(stripped)
        give_code_id(debug, image)
        folder = entry_folder(store, file_name, image.key)
        os.makedirs(folder, exist_ok=True)
        shutil.copy2(stripped, os.path.join(folder, file_name))
        shutil.copy2(debug, os.path.join(folder, file_name + ".debug"))
        if image.identifier:
            by_identifier = identifier_folder(store, file_name, image.identifier)
            os.makedirs(by_identifier, exist_ok=True)
            shutil.copy2(debug, os.path.join(by_identifier, file_name + ".debug"))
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
    if len(argv) == 3 and argv[1] == "identifier":
        identifier = read_image(argv[2]).identifier
        if identifier:
            print(identifier)
        return 0 if identifier else 1
    sys.stderr.write("usage: symbolstore.py add OBJCOPY PROGRAM STORE | key PROGRAM | identifier PROGRAM\n")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
