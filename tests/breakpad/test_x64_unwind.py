"""The STACK CFI records of x64 unwind data that no compiler here writes (far saves, a
machine frame, chained unwind info) and of damaged unwind data, from tables laid out
in a stand-in image: each case's records as Breakpad's processor reads them, and a
damaged function left without records while the others keep theirs."""
import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "crashanalysis"))
import breakpadsymbols  # noqa: E402

BASE = 0x140000000
PDATA, XDATA = 0x1000, 0x2000
PUSH, LARGE, SMALL, FPREG, SAVE, SAVE_FAR, XMM, XMM_FAR, MACHFRAME = 0, 1, 2, 3, 4, 5, 8, 9, 10
RBX, RBP, RSI, R12 = 3, 5, 6, 12


class Image:
    """What the symbol writer reads of an image: its base, exception directory and
    bytes by address."""
    architecture = "x86_64"
    image_base = BASE

    def __init__(self, functions, xdata):
        self.regions = {BASE + PDATA: b"".join(struct.pack("<III", *f) for f in functions), BASE + XDATA: xdata}
        self.exception_table = (BASE + PDATA, 12 * len(functions))

    def read(self, address, size):
        for start, data in self.regions.items():
            if start <= address and address + size <= start + len(data):
                return data[address - start:address - start + size]
        return None


def code(offset, op, info=0, operand=None, operand_format="<H"):
    """One unwind code (its slots), listed in the table last first by unwind_info."""
    packed = struct.pack("<BB", offset, op | info << 4)
    return packed + (struct.pack(operand_format, operand) if operand is not None else b"")


def unwind_info(codes, frame=0, frame_offset=0, flags=0, chained=None, version=1):
    slots = b"".join(reversed(codes))
    count = len(slots) // 2
    data = struct.pack("<BBBB", version | flags << 3, codes and codes[-1][0] or 0, count,
                       frame | (frame_offset // 16) << 4) + slots
    if count & 1:
        data += b"\0\0"
    if chained:
        data += struct.pack("<III", *chained)
    return data


def records(infos, functions):
    """The STACK CFI records of the functions: (rva begin, end, the index of their
    unwind info in infos, or an rva of none of them)."""
    xdata = b""
    at = []
    for info in infos:
        at.append(XDATA + len(xdata))
        xdata += info + b"\0" * (-len(info) % 4)
    return breakpadsymbols.stack_cfi(Image([(b, e, at[i] if i < len(at) else i) for b, e, i in functions], xdata))


INIT = "STACK CFI INIT 3000 100 .cfa: $rsp 8 + .ra: .cfa 8 - ^"
CASES = [
    ("pushes, a small allocation and a frame pointer set below the frame's top",
     [code(1, PUSH, RBP), code(5, SMALL, 3), code(10, FPREG)], dict(frame=RBP, frame_offset=16),
     [INIT, "STACK CFI 3001 .cfa: $rsp 16 + $rbp: .cfa 16 - ^", "STACK CFI 3005 .cfa: $rsp 48 +",
      "STACK CFI 300a .cfa: $rbp 32 +"]),
    ("large allocations, scaled and unscaled",
     [code(7, LARGE, 0, 0x200), code(14, LARGE, 1, 0x12345, "<I")], {},
     [INIT, "STACK CFI 3007 .cfa: $rsp 4104 +", "STACK CFI 300e .cfa: $rsp 78669 +"]),
    ("registers saved by moves, near and far, from the stack pointer",
     [code(4, SMALL, 7), code(9, SAVE, RBX, 4), code(14, SAVE_FAR, RSI, 48, "<I")], {},
     [INIT, "STACK CFI 3004 .cfa: $rsp 72 +", "STACK CFI 3009 $rbx: .cfa 40 - ^",
      "STACK CFI 300e $rsi: .cfa 24 - ^"]),
    ("a register saved by a move from the frame pointer",
     [code(1, SMALL, 7), code(6, FPREG), code(11, SAVE, RBX, 1)], dict(frame=RBP, frame_offset=32),
     [INIT, "STACK CFI 3001 .cfa: $rsp 72 +", "STACK CFI 3006 .cfa: $rbp 40 +",
      "STACK CFI 300b $rbx: .cfa 64 - ^"]),
    ("xmm saves, near and far, move nothing and take their slots",
     [code(4, SMALL, 7), code(9, XMM, 6, 2), code(15, XMM_FAR, 7, 48, "<I"), code(17, PUSH, R12)], {},
     [INIT, "STACK CFI 3004 .cfa: $rsp 72 +", "STACK CFI 3011 .cfa: $rsp 80 + $r12: .cfa 80 - ^"]),
    ("a machine frame without an error code",
     [code(0, MACHFRAME, 0), code(1, PUSH, RBX)], {},
     ["STACK CFI INIT 3000 100 .cfa: $rsp 40 + .ra: .cfa 40 - ^ $rsp: .cfa 16 - ^",
      "STACK CFI 3001 .cfa: $rsp 48 + $rbx: .cfa 48 - ^"]),
    ("a machine frame with an error code",
     [code(0, MACHFRAME, 1)], {},
     ["STACK CFI INIT 3000 100 .cfa: $rsp 48 + .ra: .cfa 40 - ^ $rsp: .cfa 16 - ^"]),
]


class X64UnwindRecords(unittest.TestCase):
    def test_each_kind_of_unwind_code_gives_its_rules(self):
        for what, codes, layout, expected in CASES:
            with self.subTest(what):
                self.assertEqual(expected, records([unwind_info(codes, **layout)], [(0x3000, 0x3100, 0)]))

    def test_chained_unwind_info_starts_from_the_whole_prolog_it_chains_to(self):
        parent = unwind_info([code(1, PUSH, RBX), code(5, SMALL, 3)])
        child = unwind_info([code(2, PUSH, RSI)], flags=4, chained=(0x3000, 0x3100, XDATA))
        grandchild = unwind_info([], flags=4, chained=(0x3200, 0x3240, XDATA + len(parent)))
        self.assertEqual(
            ["STACK CFI INIT 3000 100 .cfa: $rsp 8 + .ra: .cfa 8 - ^",
             "STACK CFI 3001 .cfa: $rsp 16 + $rbx: .cfa 16 - ^", "STACK CFI 3005 .cfa: $rsp 48 +",
             "STACK CFI INIT 3200 40 .cfa: $rsp 48 + .ra: .cfa 8 - ^ $rbx: .cfa 16 - ^",
             "STACK CFI 3202 .cfa: $rsp 56 + $rsi: .cfa 56 - ^",
             "STACK CFI INIT 3300 10 .cfa: $rsp 56 + .ra: .cfa 8 - ^ $rbx: .cfa 16 - ^ $rsi: .cfa 56 - ^"],
            records([parent, child, grandchild], [(0x3000, 0x3100, 0), (0x3200, 0x3240, 1), (0x3300, 0x3310, 2)]))

    def test_a_function_with_damaged_unwind_data_gets_no_records_and_the_others_keep_theirs(self):
        good = unwind_info([code(1, PUSH, RBX)])
        kept = ["STACK CFI INIT 3000 100 .cfa: $rsp 8 + .ra: .cfa 8 - ^", "STACK CFI 3001 .cfa: $rsp 16 + $rbx: .cfa 16 - ^"]
        loop_at = XDATA + len(good) + len(good) % 4
        damaged = [
            ("an unknown unwind code", unwind_info([code(1, 11)])),
            ("a code whose operand is past the codes", unwind_info([code(1, LARGE, 0)])),
            ("a code past the function's end", unwind_info([code(0x80, PUSH, RBX)])),
            ("a save above the frame", unwind_info([code(1, SAVE, RBX, 2)])),
            ("a frame pointer without a frame register", unwind_info([code(1, FPREG)])),
            ("a machine frame inside a prolog", unwind_info([code(1, PUSH, RBX), code(2, MACHFRAME)])),
            ("an unknown version", unwind_info([code(1, PUSH, RBX)], version=3)),
            ("codes cut by the image's end", unwind_info([code(1, PUSH, RBX)] * 4)[:6]),
            ("a chain that loops", unwind_info([], flags=4, chained=(0x3200, 0x3210, loop_at))),
            ("a chain cut by the image's end", unwind_info([], flags=4)),
        ]
        for what, info in damaged:
            with self.subTest(what):
                self.assertEqual(kept, records([good, info], [(0x3000, 0x3100, 0), (0x3200, 0x3210, 1)]))
        with self.subTest("unwind info outside the image"):
            self.assertEqual(kept, records([good], [(0x3000, 0x3100, 0), (0x3200, 0x3210, 0x7000)]))


if __name__ == "__main__":
    unittest.main()
