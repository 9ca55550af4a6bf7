"""A fixture step for dumps that Wine's dbghelp wrote: it leaves every module's CodeView
record out. fill_codeview_records gives the dump's modules of ours the record of their
own image (matched by file name, time stamp and size), appended to the dump, so that
Breakpad's processor has the debug file's name and identifier it looks symbols up by.
A module that has a record keeps it: a dump that carries them is read as it is."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "crashanalysis"))
import peimage  # noqa: E402

MODULE_LIST_STREAM = 4
MODULE_SIZE = 108
CV_RECORD_AT = 76


def codeview_record(path):
    """The raw RSDS record of a PE image, None when it has none."""
    return peimage.load(path).codeview_record


def fill_codeview_records(dump_path, images):
    """Gives the dump's modules without a CodeView record that of the image among
    `images` (paths) with their file name, time stamp and size. Returns the names of the
    modules it filled."""
    by_key = {}
    for path in images:
        image = peimage.load(path)
        by_key[(os.path.basename(path).lower(), image.time_stamp, image.image_size)] = codeview_record(path)
    with open(dump_path, "r+b") as stream:
        data = bytearray(stream.read())
        count, directory = struct.unpack_from("<II", data, 8)
        filled = []
        for i in range(count):
            kind, _, rva = struct.unpack_from("<III", data, directory + 12 * i)
            if kind != MODULE_LIST_STREAM:
                continue
            (modules,) = struct.unpack_from("<I", data, rva)
            for m in range(modules):
                entry = rva + 4 + MODULE_SIZE * m
                size, _, time_stamp, name_rva = struct.unpack_from("<IIII", data, entry + 8)
                (name_length,) = struct.unpack_from("<I", data, name_rva)
                name = data[name_rva + 4:name_rva + 4 + name_length].decode("utf-16-le").rsplit("\\", 1)[-1]
                record = by_key.get((name.lower(), time_stamp, size))
                cv_size, _ = struct.unpack_from("<II", data, entry + CV_RECORD_AT)
                if record and cv_size == 0:
                    struct.pack_into("<II", data, entry + CV_RECORD_AT, len(record), len(data))
                    data += record
                    filled.append(name)
        stream.seek(0)
        stream.write(data)
    return filled
