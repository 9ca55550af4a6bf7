"""The unwind rules of an x64 image's exception directory: each RUNTIME_FUNCTION of
.pdata and the UNWIND_INFO in .xdata it points to, run through its prolog to the rules
that hold at each of the prolog's steps for the canonical frame address (CFA: the
caller's stack pointer) and the caller's registers.

Registers are numbered as the unwind codes number them: 0 rax, 1 rcx, 2 rdx, 3 rbx,
4 rsp, 5 rbp, 6 rsi, 7 rdi, 8..15 r8..r15.

Unwind data says nothing of epilogs (the platform recognises them by their code): the
body's rules are given for them too."""
import bisect
import struct
from collections import namedtuple

REGISTERS = ("rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi",
             "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15")

UWOP_PUSH_NONVOL, UWOP_ALLOC_LARGE, UWOP_ALLOC_SMALL, UWOP_SET_FPREG = 0, 1, 2, 3
UWOP_SAVE_NONVOL, UWOP_SAVE_NONVOL_FAR, UWOP_EPILOG, UWOP_SPARE_CODE = 4, 5, 6, 7
UWOP_SAVE_XMM128, UWOP_SAVE_XMM128_FAR, UWOP_PUSH_MACHFRAME = 8, 9, 10
UNW_FLAG_CHAININFO = 0x4
RUNTIME_FUNCTION_SIZE = 12
# A chain longer than this is a loop of a damaged image (compilers chain once or twice).
MAX_CHAIN = 32
# The return address and the interrupted stack pointer in a machine frame that the
# platform pushed (RIP, CS, EFLAGS, RSP, SS, and an error code below them for some
# traps), below the CFA, which is the address above the frame.
MACHINE_FRAME_RETURN_AT = 40
MACHINE_FRAME_STACK_AT = 16

# cfa: (register number, offset): the CFA is that register plus the offset; saved:
# {register number: n}: the caller's value is at CFA - n; return_at: the return address
# is at CFA - return_at; stack_at: None when the caller's stack pointer is the CFA, or n
# when it is saved at CFA - n (a machine frame).
Rules = namedtuple("Rules", "cfa saved return_at stack_at")


class UnwindError(Exception):
    pass


# One unwind code: where in the prolog it takes effect, its operation, its register or
# size field, and the operand of the slots after it (None when it has none).
Code = namedtuple("Code", "offset op info operand")


def _codes(data, count, version):
    """The codes of an UNWIND_INFO in prolog order (the table lists them last first)."""
    codes = []
    slot = 0
    while slot < count:
        offset, packed = data[2 * slot], data[2 * slot + 1]
        op, info = packed & 0x0F, packed >> 4
        extra = {UWOP_ALLOC_LARGE: 1 if info == 0 else 2, UWOP_SAVE_NONVOL: 1, UWOP_SAVE_NONVOL_FAR: 2,
                 UWOP_SAVE_XMM128: 1, UWOP_SAVE_XMM128_FAR: 2}.get(op, 0)
        if op == UWOP_EPILOG and version == 2:
            slot += 1  # where an epilog is, which these rules do not describe
            continue
        if op > UWOP_PUSH_MACHFRAME or op in (UWOP_EPILOG, UWOP_SPARE_CODE) or (op == UWOP_ALLOC_LARGE and info > 1):
            raise UnwindError("unknown unwind code %d" % op)
        if slot + 1 + extra > count:
            raise UnwindError("cut unwind code")
        operand = None
        if extra == 1:
            (operand,) = struct.unpack_from("<H", data, 2 * slot + 2)
        elif extra == 2:
            (operand,) = struct.unpack_from("<I", data, 2 * slot + 2)
        codes.append(Code(offset, op, info, operand))
        slot += 1 + extra
    codes.reverse()
    return codes


class _Info:
    """One UNWIND_INFO: its codes in prolog order, frame register and offset, and the
    address of the unwind info it chains to (None for none)."""

    def __init__(self, image, address):
        header = image.read(address, 4)
        if header is None:
            raise UnwindError("unwind info outside the image")
        version, flags = header[0] & 7, header[0] >> 3
        if version not in (1, 2):
            raise UnwindError("unwind info version %d" % version)
        self.prolog_size, count = header[1], header[2]
        self.frame_register, self.frame_offset = header[3] & 0x0F, (header[3] >> 4) * 16
        data = image.read(address + 4, 2 * count)
        if data is None:
            raise UnwindError("cut unwind codes")
        self.codes = _codes(data, count, version)
        self.parent = None
        if flags & UNW_FLAG_CHAININFO:
            entry = image.read(address + 4 + 2 * (count + (count & 1)), RUNTIME_FUNCTION_SIZE)
            if entry is None:
                raise UnwindError("cut chained function entry")
            self.parent = image.image_base + struct.unpack_from("<III", entry)[2]


class _State:
    def __init__(self):
        self.size = 8  # bytes from the stack pointer up to the CFA: the return address
        self.frame = None  # (register, CFA minus its value) once the frame pointer is set
        self.saved = {}
        self.return_at, self.stack_at = 8, None

    def apply(self, code, info):
        op = code.op
        if op == UWOP_PUSH_NONVOL:
            self.size += 8
            self.saved[code.info] = self.size
        elif op in (UWOP_ALLOC_SMALL, UWOP_ALLOC_LARGE):
            self.size += code.info * 8 + 8 if op == UWOP_ALLOC_SMALL else code.operand * (8 if code.info == 0 else 1)
        elif op == UWOP_SET_FPREG:
            if info.frame_register == 0:
                raise UnwindError("frame pointer set without a frame register")
            self.frame = (info.frame_register, self.size - info.frame_offset)
        elif op in (UWOP_SAVE_NONVOL, UWOP_SAVE_NONVOL_FAR):
            # The offset is from the frame's base: the frame pointer less its offset once
            # it is set, the stack pointer before.
            base = self.frame[1] + info.frame_offset if self.frame else self.size
            below = base - code.operand * (8 if op == UWOP_SAVE_NONVOL else 1)
            if below <= 0:
                raise UnwindError("register saved above the frame")
            self.saved[code.info] = below
        elif op == UWOP_PUSH_MACHFRAME:
            if self.size != 8 or self.saved:
                raise UnwindError("machine frame inside a prolog")
            self.size = MACHINE_FRAME_RETURN_AT + 8 * code.info
            self.return_at, self.stack_at = MACHINE_FRAME_RETURN_AT, MACHINE_FRAME_STACK_AT
        # UWOP_SAVE_XMM128(_FAR) moves nothing: an xmm register's save is no rule here.

    def rules(self):
        cfa = self.frame if self.frame else (4, self.size)
        return Rules(cfa, dict(self.saved), self.return_at, self.stack_at)


class UnwindTable:
    """The functions of an image's exception directory, by their addresses."""

    def __init__(self, image):
        self.image = image
        address, size = image.exception_table
        table = image.read(address, size - size % RUNTIME_FUNCTION_SIZE) if address else None
        entries = []
        for at in range(0, len(table or b""), RUNTIME_FUNCTION_SIZE):
            begin, end, unwind = struct.unpack_from("<III", table, at)
            if begin < end:
                base = image.image_base
                entries.append((base + begin, base + end, base + unwind))
        entries.sort()
        self.entries = entries
        self._begins = [begin for begin, _, _ in entries]
        self._rows = {}

    def function_at(self, address):
        """The (begin, end, unwind info) of the function that holds the address, or None
        where none does (a leaf function has no entry)."""
        i = bisect.bisect_right(self._begins, address) - 1
        if i < 0 or address >= self.entries[i][1]:
            return None
        return self.entries[i]

    def rules_at(self, entry, address):
        """The Rules that hold at an address of the function (its prolog's step there, the
        body's after it); an UnwindError when its unwind data is damaged."""
        if entry not in self._rows:
            try:
                self._rows[entry] = self.rows(entry)
            except UnwindError as error:
                self._rows[entry] = error
        rows = self._rows[entry]
        if isinstance(rows, UnwindError):
            raise rows
        return [rules for at, rules in rows if at <= address][-1]

    def frame_register(self, entry):
        """The function's frame register (0 for none) and the size of its own prolog."""
        info = _Info(self.image, entry[2])
        return info.frame_register, info.prolog_size

    def rows(self, entry):
        """[(address, Rules)] of one function from its start through its prolog; an
        UnwindError when its unwind data is damaged."""
        begin, end, unwind = entry
        chain = [_Info(self.image, unwind)]
        while chain[-1].parent is not None:
            if len(chain) > MAX_CHAIN:
                raise UnwindError("chained unwind info without end")
            chain.append(_Info(self.image, chain[-1].parent))
        state = _State()
        # The prologs a function's unwind info chains to ran before its own, whole.
        for info in reversed(chain[1:]):
            for code in info.codes:
                state.apply(code, info)
        rows = [(begin, state.rules())]
        for code in chain[0].codes:
            address = begin + code.offset
            if address < rows[-1][0] or address > end:
                raise UnwindError("unwind code outside its prolog")
            state.apply(code, chain[0])
            if address == end:
                continue
            if address == rows[-1][0]:
                rows[-1] = (address, state.rules())
            else:
                rows.append((address, state.rules()))
        return rows
