"""Walks a thread's stack in the dump's memory, as Breakpad's stack walker does on x86:
the unwind rules of the stored images (.eh_frame) first, then the frame pointer chain,
then a scan of the stack for a return address as the last resort.

Why not lldb's walk: lldb-14 takes a caller's unwind rules at the return address
itself. After a call to a function that pops its own arguments (every WINAPI and
CALLBACK function, and every member function, which mingw-w64 i686 calls __thiscall),
GCC's rules at the return address describe the stack with those arguments gone, while
the stack pointer that unwinding the callee gives back is the one of the call, with
them still there: the caller's frame address comes out too low, and the walk ends a few
frames up (after CCmdTarget::OnCmdMsg for every button of TolvaneTest) or repeats a
frame. The rules that hold for a caller are those of its call instruction, one byte
before the return address, which is how GCC's own unwinder reads them."""
from collections import namedtuple

import cfi
from minidump import CONTEXT_REGISTERS

Frame = namedtuple("Frame", "pc found")  # found: "context", "cfi", "frame pointer" or "scan"

# A stack overflow's recursion runs to many thousands of frames; the walk ends there.
MAX_FRAMES = 100000
# Words of stack that a scan looks at for one return address.
SCAN_WORDS = 1024
REGISTER_NAMES = cfi.REGISTERS
# How far above a frame pointer an original return address may lie: an alignment gap
# of up to 12 bytes and the copies of the return address and frame pointer.
REALIGNMENT_WORDS = 5
# A CONTEXT's flags: the x86 family, with the control and integer registers in it.
CONTEXT_I386 = 0x10000
CONTEXT_CONTROL_INTEGER = 0x3


class Images:
    """The stored images of the dump's modules, with their unwind rules, by module."""

    def __init__(self, modules, images, frame_info):
        self.modules = modules  # a ModuleMap
        self.images = images  # module -> PeImage
        self.frame_info = frame_info  # module -> cfi.FrameInfo

    def image_address(self, module, address):
        """The address as the module's image counts it (its preferred base)."""
        return self.images[module].image_base + (address - module.base)

    def rules_at(self, address):
        module = self.modules.at(address)
        if module is None or module not in self.images:
            return None, module
        return self.frame_info[module].rules_at(self.image_address(module, address)), module

    def follows_call(self, address, unseen_modules=True):
        """True when the address may be a return address: just after a call instruction
        in a stored image's code, or (unseen_modules) anywhere in a module whose image
        the store lacks, whose code the analysis cannot see."""
        module = self.modules.at(address)
        if module is None:
            return False
        image = self.images.get(module)
        if image is None:
            return unseen_modules
        at = self.image_address(module, address)
        section = image.section_at(at)
        if section is None or not section.executable:
            return False
        before = image.read(at - 7, 7)
        return before is not None and _ends_with_call(before)


def _ends_with_call(code):
    """Whether the 7 bytes end with a call: E8 rel32, or FF /2 in its register and
    memory forms (ModRM, optional SIB byte, displacement)."""
    if code[2] == 0xE8:
        return True
    for length in (2, 3, 4, 6, 7):
        start = 7 - length
        if code[start] != 0xFF or (code[start + 1] >> 3) & 7 != 2:
            continue
        mod, rm = code[start + 1] >> 6, code[start + 1] & 7
        has_sib = mod != 3 and rm == 4
        if mod == 0:
            base = code[start + 2] & 7 if has_sib and length > 2 else rm
            displacement = 4 if base == 5 else 0
        else:
            displacement = {1: 1, 2: 4, 3: 0}[mod]
        if 2 + has_sib + displacement == length:
            return True
    return False


class StackWalk:
    """What the walks of x86 and x64 share: one thread's stack, and the scan of it."""

    def __init__(self, images, memory, stack_start, stack_end, deadline):
        self.images = images
        self.memory = memory
        self.stack_start = stack_start
        self.stack_end = stack_end
        self.deadline = deadline

    def on_stack(self, address):
        return self.stack_start <= address < self.stack_end

    def return_address_above(self, stack_pointer, width, read):
        """(slot, value) of the first word of the given width from the stack pointer up
        (SCAN_WORDS of them at most) that follows a call in a stored image's code; None
        when there is none or the dump does not hold the stack that far."""
        for slot in range(stack_pointer, min(stack_pointer + width * SCAN_WORDS, self.stack_end), width):
            value = read(slot)
            if value is None:
                return None
            # A scan takes only return addresses that it can check against the code:
            # any word that points into a system library would do otherwise.
            if self.images.follows_call(value, unseen_modules=False):
                return slot, value
        return None


class Walk(StackWalk):
    def word(self, address):
        return self.memory.word(address & 0xFFFFFFFF)

    def frames(self, registers):
        """The frames from the registers' one outward, innermost first.
        Each step may scan a few thousand words of stack, and a hostile stack chains
        frames for as long as it is: the walk keeps the analysis's deadline itself."""
        registers = dict(registers)
        frames = [Frame(registers["eip"], "context")]
        while len(frames) < MAX_FRAMES:
            self.deadline.check()
            # A frame whose registers are those of a fault (not of a call) is looked up
            # at its instruction itself.
            caller = self._caller(registers, frames[-1].found == "context")
            if caller is None:
                break
            registers, found = caller
            if registers["eip"] == 0 and found != "context":
                break
            frames.append(Frame(registers["eip"], found))
        return frames

    def _caller(self, registers, at_instruction):
        pc = registers["eip"]
        # A caller's rules are those of its call, one byte before the return address.
        rules, module = self.images.rules_at(pc if at_instruction else pc - 1)
        if rules is not None:
            caller = self._by_rules(registers, rules)
            if caller is not None:
                return caller, "cfi"
        # Code of a stored image without rules is hand-written (an assembler routine, an
        # import thunk) and keeps no frame pointer of its own: its return address is found
        # by scanning. Elsewhere (system libraries, no module at all) the frame pointer
        # chain comes first, after a fault's registers that the system's exception
        # dispatch keeps on the stack.
        ours = module is not None and module in self.images.images
        if not ours and module is not None:
            caller = self._by_frame_pointer(registers)
            # A frame pointer chain that leads past a fault's registers has left the
            # exception dispatch over the faulting frames: they come first.
            fault = self._by_exception_context(registers)
            if fault is not None and (caller is None or caller["esp"] > fault["esp"]):
                return fault, "context"
            if caller is not None:
                return caller, "frame pointer"
        caller = self._by_scan(registers)
        if caller is not None:
            return caller, "scan"
        return None

    def _by_exception_context(self, registers):
        """The registers of a fault that a thread is still handling: the exception
        dispatch (Wine's and Windows') keeps the CONTEXT on the stack below the faulting
        frames and pointers to it above, for the handlers it calls."""
        esp = registers["esp"]
        for slot in range(esp, min(esp + 4 * SCAN_WORDS, self.stack_end), 4):
            at = self.word(slot)
            if at is None:
                return None
            if not (slot < at < self.stack_end):
                continue
            flags = self.word(at)
            if flags is None or flags & 0xFFFF0000 != CONTEXT_I386 or flags & CONTEXT_CONTROL_INTEGER != \
                    CONTEXT_CONTROL_INTEGER:
                continue
            fault = {}
            for name, offset in CONTEXT_REGISTERS:
                fault[name] = self.word(at + offset)
            if None in fault.values() or not (at < fault["esp"] < self.stack_end):
                continue
            if self.images.modules.at(fault["eip"]) is None:
                continue
            return fault
        return None

    def _by_rules(self, registers, rules):
        cfa_rule, register_rules = rules
        if cfa_rule is None:
            return None
        if cfa_rule[0] == "reg":
            if cfa_rule[1] >= len(REGISTER_NAMES):
                return None
            cfa = (registers[REGISTER_NAMES[cfa_rule[1]]] + cfa_rule[2]) & 0xFFFFFFFF
        else:
            cfa = cfi.evaluate(cfa_rule[1], registers, self.word)
            if cfa is None:
                return None
        caller = dict(registers)
        caller["esp"] = cfa
        for number, rule in register_rules.items():
            if number >= len(REGISTER_NAMES):
                continue
            name = REGISTER_NAMES[number]
            kind = rule[0]
            if kind == "offset":
                value = self.word(cfa + rule[1])
            elif kind == "val_offset":
                value = (cfa + rule[1]) & 0xFFFFFFFF
            elif kind == "reg":
                value = registers.get(REGISTER_NAMES[rule[1]]) if rule[1] < len(REGISTER_NAMES) else None
            elif kind == "expr":
                at = cfi.evaluate(rule[1], registers, self.word, cfa)
                value = self.word(at) if at is not None else None
            elif kind == "val_expr":
                value = cfi.evaluate(rule[1], registers, self.word, cfa)
            else:
                value = None
            if value is None:
                if name == "eip":
                    return None
                continue
            caller[name] = value
        if 8 not in register_rules or caller["esp"] <= registers["esp"] or not self.on_stack(caller["esp"] - 4):
            return None
        return caller

    def _by_frame_pointer(self, registers):
        ebp = registers["ebp"]
        if not self.on_stack(ebp) or ebp < registers["esp"]:
            return None
        saved_ebp, return_address = self.word(ebp), self.word(ebp + 4)
        if return_address is None or not self.images.follows_call(return_address):
            return None
        # A function that realigns its stack (Wine's system libraries have many) keeps
        # its frame pointer at a copy of the return address below the alignment gap; the
        # caller's stack begins above the original, a few words further up.
        return_slot = ebp + 4
        for slot in range(ebp + 8, ebp + 8 + 4 * REALIGNMENT_WORDS, 4):
            if self.word(slot) == return_address:
                return_slot = slot
        caller = dict(registers)
        caller.update(eip=return_address, esp=return_slot + 4, ebp=saved_ebp)
        return caller

    def _by_scan(self, registers):
        found = self.return_address_above(registers["esp"], 4, self.word)
        if found is None:
            return None
        slot, value = found
        caller = dict(registers)
        caller.update(eip=value, esp=slot + 4)
        # The frame pointer of a frame that kept one is found below its return address.
        if registers["ebp"] == slot - 4:
            saved = self.word(slot - 4)
            if saved is not None:
                caller["ebp"] = saved
        return caller


def walk_thread(images, memory, thread, registers, deadline, walk=Walk):
    """The thread's frames, walked by the x86 walk or another architecture's."""
    return walk(images, memory, thread.stack_start, thread.stack_end, deadline).frames(registers)

