"""The unwind rules of an image's .eh_frame (DWARF call frame information, as GCC writes
it for mingw-w64 i686): which frame description covers an address, and the rules that
hold at it for the canonical frame address (CFA) and the caller's registers.

Registers are numbered as GCC numbers them in .eh_frame for i386 outside Darwin:
0 eax, 1 ecx, 2 edx, 3 ebx, 4 esp, 5 ebp, 6 esi, 7 edi, 8 eip (the return address)."""
import bisect
import struct

REGISTERS = ("eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi", "eip")

# Pointer encodings (the low nibble: format, the high: what it is relative to).
DW_EH_PE_omit = 0xFF
DW_EH_PE_absptr, DW_EH_PE_uleb128, DW_EH_PE_udata2, DW_EH_PE_udata4 = 0x00, 0x01, 0x02, 0x03
DW_EH_PE_sleb128, DW_EH_PE_sdata2, DW_EH_PE_sdata4 = 0x09, 0x0A, 0x0B
DW_EH_PE_pcrel = 0x10


class CfiError(Exception):
    pass


class _Reader:
    error = CfiError

    def __init__(self, data, offset=0, end=None):
        self.data = data
        self.offset = offset
        self.end = len(data) if end is None else end

    def done(self):
        return self.offset >= self.end

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.offset + size > self.end:
            raise self.error("cut entry")
        value = struct.unpack_from(fmt, self.data, self.offset)
        self.offset += size
        return value[0] if len(value) == 1 else value

    def uleb(self):
        result = shift = 0
        while True:
            byte = self.take("<B")
            result |= (byte & 0x7F) << shift
            shift += 7
            if not byte & 0x80:
                return result
            if shift > 63:
                raise self.error("overlong number")

    def sleb(self):
        result = shift = 0
        while True:
            byte = self.take("<B")
            result |= (byte & 0x7F) << shift
            shift += 7
            if not byte & 0x80:
                return result - (1 << shift) if byte & 0x40 else result
            if shift > 63:
                raise self.error("overlong number")

    def string(self):
        end = self.data.find(b"\0", self.offset, self.end)
        if end < 0:
            raise self.error("unterminated string")
        text = self.data[self.offset:end]
        self.offset = end + 1
        return text

    def pointer(self, encoding, section_address):
        if encoding == DW_EH_PE_omit:
            return None
        field = section_address + self.offset
        form = encoding & 0x0F
        if form in (DW_EH_PE_absptr, DW_EH_PE_udata4):
            value = self.take("<I")
        elif form == DW_EH_PE_sdata4:
            value = self.take("<i")
        elif form == DW_EH_PE_udata2:
            value = self.take("<H")
        elif form == DW_EH_PE_sdata2:
            value = self.take("<h")
        elif form == DW_EH_PE_uleb128:
            value = self.uleb()
        elif form == DW_EH_PE_sleb128:
            value = self.sleb()
        else:
            raise CfiError("pointer encoding 0x%x" % encoding)
        if encoding & 0x70 == DW_EH_PE_pcrel:
            value += field
        return value & 0xFFFFFFFF


class _Cie:
    def __init__(self, reader, end, section_address):
        version = reader.take("<B")
        augmentation = reader.string()
        self.code_align = reader.uleb()
        self.data_align = reader.sleb()
        self.return_register = reader.take("<B") if version == 1 else reader.uleb()
        self.fde_encoding = DW_EH_PE_absptr
        self.has_augmentation_data = augmentation.startswith(b"z")
        if self.has_augmentation_data:
            length = reader.uleb()
            data_end = reader.offset + length
            for letter in augmentation[1:]:
                if letter == ord("R"):
                    self.fde_encoding = reader.take("<B")
                elif letter == ord("P"):
                    reader.pointer(reader.take("<B"), section_address)
                elif letter == ord("L"):
                    reader.take("<B")
                elif letter != ord("S"):
                    break
            reader.offset = data_end
        elif augmentation:
            raise CfiError("augmentation %r" % augmentation)
        self.instructions = (reader.offset, end)


class FrameInfo:
    """The frame descriptions of one image's .eh_frame, by the addresses they cover."""

    def __init__(self, image):
        section = image.section(".eh_frame")
        self.data = bytes(section.data) if section else b""
        self.address = section.address if section else 0
        cies = {}
        descriptions = []
        offset = 0
        while offset + 4 <= len(self.data):
            (length,) = struct.unpack_from("<I", self.data, offset)
            if length == 0:
                offset += 4
                continue
            if length == 0xFFFFFFFF or offset + 4 + length > len(self.data):
                break
            start, end = offset + 4, offset + 4 + length
            reader = _Reader(self.data, start + 4, end)
            (cie_pointer,) = struct.unpack_from("<I", self.data, start)
            try:
                if cie_pointer == 0:
                    cies[offset] = _Cie(reader, end, self.address)
                else:
                    cie = cies.get(start - cie_pointer)
                    if cie is not None:
                        low = reader.pointer(cie.fde_encoding, self.address)
                        size = reader.pointer(cie.fde_encoding & 0x0F, self.address)
                        if cie.has_augmentation_data:
                            # The length is read before the offset it moves (an LSDA
                            # pointer's bytes are no instructions).
                            length = reader.uleb()
                            reader.offset += length
                        descriptions.append((low, low + size, cie, (reader.offset, end)))
            except CfiError:
                pass
            offset = end
        descriptions.sort(key=lambda description: description[0])
        self.descriptions = descriptions
        self.starts = [description[0] for description in descriptions]

    def rules_at(self, address):
        """(cfa rule, register rules) that hold at the address, or None when no frame
        description covers it. A cfa rule is ("reg", number, offset) or ("expr", bytes);
        a register rule ("offset", n): saved at CFA+n, ("val_offset", n): is CFA+n,
        ("reg", number), ("expr", bytes): saved at the expression's value,
        ("val_expr", bytes), or ("undefined",)."""
        i = bisect.bisect_right(self.starts, address) - 1
        if i < 0:
            return None
        low, high, cie, (start, end) = self.descriptions[i]
        if not low <= address < high:
            return None
        try:
            state = self._run(cie, cie.instructions, None, low, None)
            initial = dict(state[1])
            return self._run(cie, (start, end), state, low, address, initial)
        except CfiError:
            # Instructions this reader does not know, or cut ones: no rules here.
            return None

    def rows(self, description):
        """[(address, cfa rule, register rules)] of one of self.descriptions: the table's
        rows in order, each holding up to the next one's address."""
        low, high, cie, span = description
        state = self._run(cie, cie.instructions, None, low, None)
        found = []
        self._run(cie, span, state, low, None, dict(state[1]), found)
        return [row for i, row in enumerate(found) if i + 1 == len(found) or found[i + 1][0] != row[0]]

    def _run(self, cie, span, state, location, stop, initial=None, rows=None):
        cfa, rules = (state[0], dict(state[1])) if state else (None, {})
        stack = []
        reader = _Reader(self.data, span[0], span[1])
        while not reader.done():
            opcode = reader.take("<B")
            high, low = opcode & 0xC0, opcode & 0x3F
            advance = None
            if high == 0x40:
                advance = low * cie.code_align
            elif high == 0x80:
                rules[low] = ("offset", reader.uleb() * cie.data_align)
            elif high == 0xC0:
                rules.pop(low, None)
                if initial and low in initial:
                    rules[low] = initial[low]
            elif opcode == 0x00:
                pass
            elif opcode == 0x01:
                if rows is not None:
                    rows.append((location, cfa, dict(rules)))
                location = reader.pointer(cie.fde_encoding, self.address)
                if stop is not None and location > stop:
                    break
            elif opcode in (0x02, 0x03, 0x04):
                advance = reader.take(("<B", "<H", "<I")[opcode - 2]) * cie.code_align
            elif opcode == 0x05:
                register = reader.uleb()
                rules[register] = ("offset", reader.uleb() * cie.data_align)
            elif opcode in (0x06, 0x07, 0x08):
                register = reader.uleb()
                rules.pop(register, None)
                if opcode == 0x06 and initial and register in initial:
                    rules[register] = initial[register]
                elif opcode == 0x07:
                    rules[register] = ("undefined",)
            elif opcode == 0x09:
                register = reader.uleb()
                rules[register] = ("reg", reader.uleb())
            elif opcode == 0x0A:
                stack.append((cfa, dict(rules)))
            elif opcode == 0x0B:
                if stack:
                    cfa, rules = stack.pop()
            elif opcode == 0x0C:
                cfa = ("reg", reader.uleb(), reader.uleb())
            elif opcode == 0x0D:
                cfa = ("reg", reader.uleb(), cfa[2] if cfa and cfa[0] == "reg" else 0)
            elif opcode == 0x0E:
                if cfa and cfa[0] == "reg":
                    cfa = ("reg", cfa[1], reader.uleb())
                else:
                    reader.uleb()
            elif opcode == 0x0F:
                cfa = ("expr", self._block(reader))
            elif opcode == 0x10:
                register = reader.uleb()
                rules[register] = ("expr", self._block(reader))
            elif opcode == 0x11:
                register = reader.uleb()
                rules[register] = ("offset", reader.sleb() * cie.data_align)
            elif opcode == 0x12:
                cfa = ("reg", reader.uleb(), reader.sleb() * cie.data_align)
            elif opcode == 0x13:
                if cfa and cfa[0] == "reg":
                    cfa = ("reg", cfa[1], reader.sleb() * cie.data_align)
                else:
                    reader.sleb()
            elif opcode == 0x14:
                register = reader.uleb()
                rules[register] = ("val_offset", reader.uleb() * cie.data_align)
            elif opcode == 0x15:
                register = reader.uleb()
                rules[register] = ("val_offset", reader.sleb() * cie.data_align)
            elif opcode == 0x16:
                register = reader.uleb()
                rules[register] = ("val_expr", self._block(reader))
            elif opcode == 0x2E:
                reader.uleb()  # DW_CFA_GNU_args_size: what the landing pad pops, not the frame
            elif opcode == 0x2F:
                register = reader.uleb()
                rules[register] = ("offset", -reader.uleb() * cie.data_align)
            else:
                raise CfiError("call frame instruction 0x%02x" % opcode)
            if advance is not None:
                # A row holds from its location up to the next one: the rules at the
                # address are those before the first advance beyond it.
                if stop is not None and location + advance > stop:
                    break
                if rows is not None:
                    rows.append((location, cfa, dict(rules)))
                location += advance
        if rows is not None:
            rows.append((location, cfa, dict(rules)))
        return cfa, rules

    @staticmethod
    def _block(reader):
        length = reader.uleb()
        if reader.offset + length > reader.end:
            raise CfiError("cut expression")
        block = reader.data[reader.offset:reader.offset + length]
        reader.offset += length
        return block


def evaluate(expression, registers, read_word, initial=None):
    """A DWARF expression of the kinds GCC puts in unwind rules (register plus offset,
    dereference, arithmetic); None when it reads memory the dump does not hold or uses
    an operation outside that set."""
    stack = [] if initial is None else [initial]
    reader = _Reader(expression)
    try:
        while not reader.done():
            op = reader.take("<B")
            if 0x70 <= op <= 0x77:  # DW_OP_breg0..7
                base = registers.get(REGISTERS[op - 0x70])
                if base is None:
                    return None
                stack.append((base + reader.sleb()) & 0xFFFFFFFF)
            elif 0x30 <= op <= 0x4F:  # DW_OP_lit0..31
                stack.append(op - 0x30)
            elif op == 0x06:  # DW_OP_deref
                value = read_word(stack.pop())
                if value is None:
                    return None
                stack.append(value)
            elif op in (0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D):  # DW_OP_const1u .. const4s
                stack.append(reader.take(("<B", "<b", "<H", "<h", "<I", "<i")[op - 0x08]) & 0xFFFFFFFF)
            elif op == 0x10:
                stack.append(reader.uleb() & 0xFFFFFFFF)
            elif op == 0x11:
                stack.append(reader.sleb() & 0xFFFFFFFF)
            elif op == 0x12:
                stack.append(stack[-1])
            elif op == 0x13:
                stack.pop()
            elif op == 0x1A:
                b, a = stack.pop(), stack.pop()
                stack.append(a & b)
            elif op == 0x1C:
                b, a = stack.pop(), stack.pop()
                stack.append((a - b) & 0xFFFFFFFF)
            elif op == 0x22:
                b, a = stack.pop(), stack.pop()
                stack.append((a + b) & 0xFFFFFFFF)
            elif op == 0x23:
                stack.append((stack.pop() + reader.uleb()) & 0xFFFFFFFF)
            else:
                return None
    except (CfiError, IndexError):
        return None
    return stack[-1] if stack else None
