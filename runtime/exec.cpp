// The dispatcher: files the entry table into direct-indexed routine tables,
// accepts interrupts between blocks, calls recompiled routines and hands
// every other address to the interpreter. Routines run back to back while
// each next address has one; between two of them the dispatcher only tests
// the deadline, pending interrupts and the next slot, and adds the run's
// statistics at its end.
//
// Timing model: a slice runs until cycles reach cycle_deadline. Routines
// check the deadline only at backward branches and the interpreter only
// between instructions, so a slice may overshoot; events are handled late,
// never early. Interrupts are level-held: accepting one leaves its
// pending_irq bit set until the guest acknowledges it.
//
// The interpreter is used in two ways. Under --interp (or with an empty
// entry table) it runs slices of up to 100,000 cycles; in mixed mode it
// runs until the first address that has a routine, so that native code
// resumes there, and the addresses it had to run are offered to the miss
// list and the profile. Either way a run adds its cycles to `cycles` only
// when it returns, so a device that reads the time during one asks
// cpu_now, which counts the current instruction as a routine does; a
// device that moves the deadline into the run ends it after the current
// instruction, and the rest of the span runs up to the new deadline.
#include "runtime/exec.h"

#include <cstdio>
#include <cstdlib>

#include "m68k/m68k.h"
#include "runtime/bus.h"
#include "runtime/cpu_state.h"
#include "runtime/memmap.h"
#include "verify/verify.h"

namespace {

constexpr int kInterpSliceCycles = 100000;

// The three routine tables back to back, indexed by routine_slot_number:
// the fixed program ROM's, the bank window's, the system ROM's.
RoutineFn* routines;

int interp_only;
int interp_holds_state;
int single_step;

inline int irq_level(uint8_t pending) {
    if (pending & 4) return 3;
    if (pending & 2) return 2;
    if (pending & 1) return 1;
    return 0;
}

// The routine entered at pc, or null. A slot serves every address that maps
// to it, so only the address the routine was made from may enter it: even,
// 24-bit, not a system-ROM mirror. Window code at 0x200000-0x21FFFF (slots
// 0x80000-0x8FFFF) was translated from bank 0. Only called with the tables
// allocated (mixed mode).
inline RoutineFn native_routine(uint32_t pc) {
    const int32_t n = routine_slot_number(pc);
    if (n < 0 || routine_slot_address(n) != pc) return nullptr;
    if (prom_bank != 0 && static_cast<uint32_t>(n - kWindowFirstSlot) < 0x10000) return nullptr;
    return routines[n];
}

inline bool has_native_entry(uint32_t pc) { return native_routine(pc) != nullptr; }

void accept_interrupt(int level) {
    cpu.stopped = 0;
    const uint16_t old = cpu_get_sr();
    cpu_set_sr(static_cast<uint16_t>(0x2000 | (level << 8) | (old & 0x1F)));
    cpu.addr_regs[7] -= 4;
    mem_write32(cpu.addr_regs[7], cpu.pc);
    cpu.addr_regs[7] -= 2;
    mem_write16_paged(cpu.addr_regs[7] & 0xFFFFFE, old);
    cpu.pc = mem_read32(0x60 + 4 * static_cast<uint32_t>(level));
    cycles += 44;
}

// Calls routines back to back while the next address has one, the slice
// lasts and no interrupt above the mask is pending (the caller accepts it
// before the next block); a routine never changes `stopped`. Returns false,
// having run nothing, when pc has no routine.
template <bool kVerify> bool run_native_blocks() {
    RoutineFn routine = native_routine(cpu.pc);
    if (!routine) return false;
    const uint64_t start = instr_count;
    uint64_t blocks = 0;
    do {
        if (kVerify)
            verify_block(routine);
        else
            routine();
        ++blocks;
        if (cycles >= cycle_deadline) break;
        if (pending_irq && irq_level(pending_irq) > cpu.int_mask) break;
        routine = native_routine(cpu.pc);
    } while (routine);
    native_instructions += instr_count - start;
    native_blocks += blocks;
    return true;
}

// One byte per even address of the 24-bit space: the interpreter's stop and
// offered marks for the watched run, and the dispatcher's own mark of the
// entries that may hold a profile slot.
uint8_t* pc_marks;
constexpr uint8_t kMarkProfiled = 4;
bool profile_full;   // a probe found every slot taken by other addresses

// Out of line for the reason routine_slot_number is: whatever the caller's
// paths know of the address, the index keeps its 24-bit mask.
[[gnu::noipa]] uint8_t& pc_mark(uint32_t a) { return pc_marks[(a & 0xFFFFFF) >> 1]; }

// What is left of the slice, in the interpreter's largest call.
inline int slice_left() {
    const int64_t left = cycle_deadline - cycles;
    return left < kInterpSliceCycles ? static_cast<int>(left) : kInterpSliceCycles;
}

// Keyed by the 24-bit address the 68000 puts on the bus: a pc with flags
// in its top byte is the same entry point, and the report prints six digits.
void profile_add(uint32_t pc, uint64_t steps) {
    const uint32_t entry = pc & 0xFFFFFF;
    uint32_t slot = (entry * 0xFFFFF9B1u) & 0xFFF;
    uint8_t& mark = pc_mark(entry);
    // Once every slot is taken, an entry that never had one is dropped; its
    // mark says so without a probe through all 4,096 (a hand-over can come
    // every few instructions, at tens of thousands of places).
    if (profile_full && profile_table[slot].count != 0 && !(mark & kMarkProfiled)) return;
    for (int probe = 0; probe < 4096; ++probe, slot = (slot + 1) & 0xFFF) {
        ProfileSlot& s = profile_table[slot];
        if (s.count == 0 || s.pc == entry) {
            s.pc = entry;
            s.count += steps;
            mark |= kMarkProfiled;
            return;
        }
    }
    profile_full = true;
}

void run_interpreter_slices() {
    const unsigned long long before = m68k_instruction_count();
    while (cycles < cycle_deadline && !interpreter_is_stopped()) cycles += m68k_execute(slice_left());
    interpreted_instructions += m68k_instruction_count() - before;
}

// The hand-over's watch: the interpreter stops before the first address
// with a routine, and every jump (a pc below the last or more than 10 bytes
// above it) is offered to the miss list. The interpreter asks only at
// addresses marked to stop, every address that has a routine in some bank,
// and at jumps to addresses not yet marked as offered.
constexpr unsigned kMissReach = 10;
uint32_t watch_prev;
bool watch_reached_native;

// Most offers name an address the run has met before: one bit tells.
inline void offer_miss(uint32_t p) {
    const int32_t n = routine_slot_number(p);
    if (n >= 0 && !(miss_bitmap[n >> 3] & (1u << (n & 7)))) record_miss(p);
}

int watch_step(unsigned int p, unsigned int prev) {
    if (has_native_entry(p)) {
        watch_reached_native = true;
        return 1;
    }
    if (p < prev || p > prev + kMissReach) {
        offer_miss(p);
        pc_mark(p) |= M68K_MARK_KNOWN;
    }
    return 0;
}

void mark_entries() {
    for (int32_t n = 0; n < kRoutineSlots; ++n)
        if (routines[n]) pc_mark(routine_slot_address(n)) |= M68K_MARK_STOP;
}

// Runs the interpreter from pc until an address with a routine comes up,
// the slice ends or the guest stops: instruction by instruction as far as
// interrupts, devices, misses and the profile can tell, in as few calls as
// the slice allows. kOneByOne makes one call per instruction and asks the
// watch at every one: slower and otherwise the same, the reference the
// fast form is checked against.
template <bool kOneByOne> void run_until_native() {
    const uint32_t entry = cpu.pc;
    const unsigned long long before = m68k_instruction_count();
    offer_miss(entry);
    watch_prev = entry;
    watch_reached_native = false;
    while (cycles < cycle_deadline && !interpreter_is_stopped()) {
        if (kOneByOne) {
            cycles += m68k_execute(1);
            const uint32_t p = m68k_get_reg(nullptr, M68K_REG_PC);
            if (watch_step(p, watch_prev)) break;
            watch_prev = p;
        } else {
            cycles += m68k_execute_watched(slice_left(), pc_marks, kMissReach, &watch_prev, watch_step);
            if (watch_reached_native) break;
        }
    }
    const uint64_t steps = m68k_instruction_count() - before;
    interpreted_instructions += steps;
    profile_add(entry, steps);
}

}  // namespace

int verify_enabled;

// Address lines 1-23 select the region by their top nibble and the slot by
// the rest; see the header for why this stays a call.
int32_t routine_slot_number(uint32_t pc) {
    const uint32_t a = pc & 0xFFFFFE;
    switch (a >> 20) {
    case 0x0: return static_cast<int32_t>(a >> 1);
    case 0x2: return kWindowFirstSlot + static_cast<int32_t>((a - 0x200000) >> 1);
    case 0xC: return kSysromFirstSlot + static_cast<int32_t>((a & 0x1FFFE) >> 1);
    default: return -1;
    }
}

RoutineFn* routine_slot(uint32_t pc) {
    const int32_t n = routine_slot_number(pc);
    if (!routines || n < 0) return nullptr;
    return &routines[n];
}

void exec_init(const EntryPoint* table, uint64_t count, int interp_only_flag) {
    std::free(routines);
    std::free(miss_bitmap);
    std::free(pc_marks);
    routines = static_cast<RoutineFn*>(std::calloc(kRoutineSlots, sizeof(RoutineFn)));
    miss_bitmap = static_cast<uint8_t*>(std::calloc(kRoutineSlots / 8, 1));
    // 8 MB, of which only the pages of code the run meets are ever touched.
    pc_marks = static_cast<uint8_t*>(std::calloc(0x800000, 1));
    interp_only = interp_only_flag;
    profile_full = false;
    if (!routines || !miss_bitmap || !pc_marks) {
        // Without the tables nothing can be dispatched natively; the
        // interpreter alone still runs the game.
        std::fprintf(stderr, "warning: no memory for the routine tables; running in the interpreter only\n");
        std::free(routines);
        std::free(miss_bitmap);
        std::free(pc_marks);
        routines = nullptr;
        miss_bitmap = pc_marks = nullptr;
        interp_only = 1;
    } else {
        for (uint64_t i = 0; i < count; ++i) {
            if (RoutineFn* slot = routine_slot(static_cast<uint32_t>(table[i].guest_pc))) *slot = table[i].routine;
        }
        mark_entries();
    }
    m68k_init();
    m68k_set_cpu_type(M68K_CPU_TYPE_68000);
    // Pages with an entry are plain memory: the interpreter fetches and
    // accesses data there directly and may pass idle loops that only read
    // them (a replay sends its data accesses to the callbacks).
    m68k_set_memory_pages(read_pages);
    m68k_set_data_pages(read_pages, write_pages);
}

void exec_set_verify(int on) { verify_enabled = on; }

void exec_set_single_step(int on) { single_step = on; }

void cpu_run(int64_t target) {
    cycle_deadline = target;
    if (cycles >= target) return;
    while (cycles < cycle_deadline) {
        const int level = irq_level(pending_irq);
        if (level > cpu.int_mask) accept_interrupt(level);
        if (cpu.stopped) {
            cycles = cycle_deadline;
            return;
        }
        if (!interp_only && (verify_enabled ? run_native_blocks<true>() : run_native_blocks<false>())) continue;
        cpu_push_to_interpreter();
        if (interp_only)
            run_interpreter_slices();
        else
            single_step ? run_until_native<true>() : run_until_native<false>();
        cpu_pull_from_interpreter();
    }
}

void cpu_push_to_interpreter() {
    m68k_set_state(cpu.data_regs, cpu.addr_regs, cpu_get_sr(), cpu.other_sp, cpu.pc, cpu.stopped);
    interp_holds_state = 1;
    m68k_set_irq(irq_level(pending_irq));
}

void cpu_pull_from_interpreter() {
    interp_holds_state = 0;
    unsigned int other_sp, pc;
    int stopped;
    const uint16_t sr = static_cast<uint16_t>(m68k_get_state(cpu.data_regs, cpu.addr_regs, &other_sp, &pc, &stopped));
    cpu_split_sr_flags(sr);
    cpu.flag_s = (sr >> 13) & 1;
    cpu.other_sp = other_sp;
    cpu.pc = pc;
    cpu.stopped = static_cast<uint8_t>(stopped);
}

int64_t cpu_now() {
    if (interp_holds_state) return cycles + m68k_cycles_run();
    return cycles;
}

void cpu_end_slice_at(int64_t cycle) {
    if (cycle >= cycle_deadline) return;
    cycle_deadline = cycle;
    if (interp_holds_state) m68k_end_timeslice();
}

void cpu_update_irq_line() {
    if (interp_holds_state) m68k_set_irq(irq_level(pending_irq));
}
