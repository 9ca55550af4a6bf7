"""Walks an x64 thread's stack in the dump's memory by the platform's own rules
(RtlVirtualUnwind's): the stored image's exception directory (.pdata) names the function
that holds an address, and its unwind codes (.xdata) say where the caller's stack
pointer, return address and saved registers are; at the faulting instruction an epilog
is run to its end instead, and a function without an entry (a leaf) returns through
[rsp]. Where no stored image covers a frame, the registers of a fault that the system's
exception dispatch keeps on the stack come first, then a scan of the stack for a return
address after a call in a stored image's code, marked so.

x64 code keeps no frame pointer chain (GCC sets one only for a frame of variable size,
and says so in the unwind codes), so the scan is the only way through code that the
store does not hold."""
import x64epilog
import x64unwind
from minidump import AMD64_CONTEXT_FLAGS_AT, AMD64_CONTEXT_REGISTERS, CONTEXT_AMD64
from stackwalk import MAX_FRAMES, SCAN_WORDS, Frame, StackWalk

MASK = (1 << 64) - 1
REGISTER_NAMES = x64unwind.REGISTERS
# A CONTEXT's flags: the AMD64 family, with the control and integer registers in it.
CONTEXT_CONTROL_INTEGER = 0x3
# The platform aligns a CONTEXT that it keeps on the stack to 16 bytes.
CONTEXT_ALIGNMENT = 16


class Walk(StackWalk):
    def qword(self, address):
        return self.memory.qword(address & MASK)

    def frames(self, registers):
        """The frames from the registers' one outward, innermost first."""
        return [Frame(step["rip"], found) for step, found in self.unwind(registers)]

    def unwind(self, registers):
        """(registers, how they were found) of each frame, innermost first; each step
        ends further up the stack than the one before, and the walk keeps the
        analysis's deadline itself."""
        registers, found = dict(registers), "context"
        for _ in range(MAX_FRAMES):
            yield registers, found
            self.deadline.check()
            caller = self._caller(registers, found == "context")
            if caller is None:
                return
            registers, found = caller
            if registers["rip"] == 0:
                return

    def _caller(self, registers, at_instruction):
        pc = registers["rip"]
        module = self.images.modules.at(pc)
        if module is not None and module in self.images.images:
            caller = self._by_unwind_data(registers, module, at_instruction)
            if caller is not None:
                return caller, "cfi"
        elif at_instruction:
            # A call to no code at all (address 0, freed memory) or into a system library
            # that the store lacks, stopped in its first frame: most likely a leaf, whose
            # return address is at the stack pointer.
            caller = self._leaf(registers, unseen_modules=module is not None)
            if caller is not None:
                return caller, "cfi"
        caller = self._by_scan(registers)
        if module is None or module not in self.images.images:
            # A scan that leads past a fault's registers has left the exception dispatch
            # over the faulting frames: they come first.
            fault = self._by_exception_context(registers)
            if fault is not None and (caller is None or caller["rsp"] > fault["rsp"]):
                return fault, "context"
        if caller is not None:
            return caller, "scan"
        return None

    def _by_unwind_data(self, registers, module, at_instruction):
        table = self.images.frame_info[module]
        pc = registers["rip"]
        # A caller's function is that of its call, one byte before the return address: a
        # call to a function that does not return may be a function's last instruction.
        at = self.images.image_address(module, pc if at_instruction else pc - 1)
        entry = table.function_at(at)
        if entry is None:
            return self._leaf(registers, unseen_modules=True)
        try:
            if at_instruction:
                caller = self._through_epilog(registers, table, entry, at)
                if caller is not None:
                    return caller
            rules = table.rules_at(entry, at)
        except x64unwind.UnwindError:
            return None
        return self._by_rules(registers, rules)

    def _by_exception_context(self, registers):
        """The registers of a fault that a thread is still handling: the exception
        dispatch keeps the CONTEXT on the stack above the handlers it calls."""
        rsp = registers["rsp"]
        start = rsp + -rsp % CONTEXT_ALIGNMENT
        for at in range(start, min(rsp + 8 * SCAN_WORDS, self.stack_end), CONTEXT_ALIGNMENT):
            flags = self.memory.word((at + AMD64_CONTEXT_FLAGS_AT) & MASK)
            if flags is None:
                return None
            if flags & 0xFFFF0000 != CONTEXT_AMD64 or flags & CONTEXT_CONTROL_INTEGER != CONTEXT_CONTROL_INTEGER:
                continue
            fault = dict((name, self.qword(at + offset)) for name, offset in AMD64_CONTEXT_REGISTERS)
            if None in fault.values() or not (at < fault["rsp"] < self.stack_end):
                continue
            if self.images.modules.at(fault["rip"]) is None:
                continue
            return fault
        return None

    def _leaf(self, registers, unseen_modules):
        rsp = registers["rsp"]
        return_address = self.qword(rsp)
        if return_address is None or not self.images.follows_call(return_address, unseen_modules):
            return None
        return self._checked(registers, dict(registers, rip=return_address, rsp=rsp + 8))

    def _through_epilog(self, registers, table, entry, at):
        begin, end, _ = entry
        frame_register, prolog_size = table.frame_register(entry)
        if at < begin + prolog_size:
            return None
        code = table.image.read(at, min(x64epilog.MAX_EPILOG_BYTES, end - at))
        epilog = x64epilog.epilog_at(code or b"", at, begin, end, frame_register) if code else None
        if epilog is None:
            return None
        caller = dict(registers)
        rsp = registers["rsp"]
        if epilog.stack is not None:
            register, offset = epilog.stack
            rsp = (registers[REGISTER_NAMES[register]] + offset) & MASK
        for number in epilog.pops:
            value = self.qword(rsp)
            if value is None:
                return None
            caller[REGISTER_NAMES[number]] = value
            rsp += 8
        return_address = self.qword(rsp)
        if return_address is None:
            return None
        caller.update(rip=return_address, rsp=rsp + 8)
        return self._checked(registers, caller)

    def _by_rules(self, registers, rules):
        register, offset = rules.cfa
        cfa = (registers[REGISTER_NAMES[register]] + offset) & MASK
        caller = dict(registers)
        for number, below in rules.saved.items():
            value = self.qword(cfa - below)
            if value is not None:
                caller[REGISTER_NAMES[number]] = value
        return_address = self.qword(cfa - rules.return_at)
        stack = cfa if rules.stack_at is None else self.qword(cfa - rules.stack_at)
        if return_address is None or stack is None:
            return None
        caller.update(rip=return_address, rsp=stack)
        return self._checked(registers, caller)

    def _checked(self, registers, caller):
        """The caller, when its stack pointer lies further up the thread's stack: a walk
        never goes back down, so no data can make it loop."""
        if caller["rsp"] <= registers["rsp"] or not self.on_stack(caller["rsp"] - 8):
            return None
        return caller

    def _by_scan(self, registers):
        found = self.return_address_above(registers["rsp"], 8, self.qword)
        if found is None:
            return None
        slot, value = found
        return dict(registers, rip=value, rsp=slot + 8)
