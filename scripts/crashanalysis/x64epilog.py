"""Whether an x64 instruction pointer is inside an epilog, and what the epilog does from
there: unwind data describes prologs only, and the platform's unwinder (RtlVirtualUnwind)
recognises an epilog by its code, which has one form:

    add rsp, constant | lea rsp, [frame register + constant]    (at most one)
    pop register                                                (any number)
    ret | jmp to outside the function | jmp [rip + constant]

An interrupted thread (a single step, a suspended thread) can stop anywhere in it; a
caller never can."""
import struct
from collections import namedtuple

# The steps left from the instruction pointer: the stack pointer set to a register plus
# an offset (None when the epilog starts at its pops), the registers popped (by their
# unwind numbers), in order.
Epilog = namedtuple("Epilog", "stack pops")

RSP = 4
# Longer than any epilog of up to 16 pops behind a 7-byte lea.
MAX_EPILOG_BYTES = 48


def _stack_step(code, frame_register):
    """(register, offset, length) of the add or lea that opens an epilog, or None."""
    if code[:3] == b"\x48\x83\xc4":
        return RSP, struct.unpack_from("<b", code, 3)[0], 4
    if code[:3] == b"\x48\x81\xc4":
        return RSP, struct.unpack_from("<i", code, 3)[0], 7
    if code[0] in (0x48, 0x49) and code[1] == 0x8D:
        modrm = code[2]
        mod, reg, rm = modrm >> 6, (modrm >> 3) & 7, modrm & 7
        base = rm + (8 if code[0] == 0x49 else 0)
        if reg != RSP or rm == 4 or base != frame_register or not frame_register:
            return None
        if mod == 1:
            return base, struct.unpack_from("<b", code, 3)[0], 4
        if mod == 2:
            return base, struct.unpack_from("<i", code, 3)[0], 7
    return None


def _ends(code, at, address, begin, end):
    """Whether the instruction at code[at] (at address) leaves the function as an epilog does."""
    rest = code[at:]
    if rest[:1] == b"\xc3" or rest[:2] == b"\xf3\xc3":
        return True
    if rest[:2] == b"\xff\x25" or rest[:3] == b"\x48\xff\x25":
        return True
    if rest[:1] == b"\xe9" and len(rest) >= 5:
        target = address + 5 + struct.unpack_from("<i", rest, 1)[0]
    elif rest[:1] == b"\xeb" and len(rest) >= 2:
        target = address + 2 + struct.unpack_from("<b", rest, 1)[0]
    else:
        return False
    return not begin <= target < end


def epilog_at(code, address, begin, end, frame_register):
    """The Epilog that starts at the code (bytes from address on, within the function
    [begin, end)), or None when the code is no epilog."""
    code = bytes(code[:MAX_EPILOG_BYTES]) + b"\0" * 8
    at = 0
    stack = None
    step = _stack_step(code, frame_register)
    if step is not None:
        stack = step[:2]
        at = step[2]
    pops = []
    while at < MAX_EPILOG_BYTES:
        if 0x58 <= code[at] <= 0x5F and code[at] != 0x58 + RSP:
            pops.append(code[at] - 0x58)
            at += 1
        elif code[at] == 0x41 and 0x58 <= code[at + 1] <= 0x5F:
            pops.append(code[at + 1] - 0x58 + 8)
            at += 2
        else:
            break
    if at >= MAX_EPILOG_BYTES or not _ends(code, at, address + at, begin, end):
        return None
    return Epilog(stack, pops)
