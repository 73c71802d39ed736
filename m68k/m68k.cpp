// The interpreter's public operations: registers, the execution loop,
// exception and interrupt entry, and the stopped state.
#include "m68k/m68k.h"

#include <cstring>

#include "m68k/core.h"
#include "m68k/decode.h"

M68kCore m68k_core;

namespace {
const uint8_t* const no_pages[256] = {};
uint8_t* const no_write_pages[256] = {};
}
const uint8_t* const* m68k_pages = no_pages;
const uint8_t* const* m68k_data_read = no_pages;
uint8_t* const* m68k_data_write = no_write_pages;

namespace {

M68kCore& C = m68k_core;
const uint8_t* cycle_table = nullptr;

void swap_stacks() {
    uint32_t t = C.r[15];
    C.r[15] = C.other_sp;
    C.other_sp = t;
}

// Flags, T and mask from an SR value; S too, without moving a stack pointer.
void split_sr(uint32_t sr) {
    C.t = (sr >> 15) & 1;
    C.s = (sr >> 13) & 1;
    C.mask = (sr >> 8) & 7;
    C.f.x = (sr >> 4) & 1;
    C.f.n = (sr >> 3) & 1;
    C.f.z = (sr >> 2) & 1;
    C.f.v = (sr >> 1) & 1;
    C.f.c = sr & 1;
}

// The 68000 six-byte frame: return address (high word, then low word),
// then SR below it. T is cleared and S set; the caller sets the mask.
void enter_exception(uint32_t vector, uint32_t return_pc, uint32_t old_sr) {
    if (!C.s) {
        swap_stacks();
        C.s = 1;
    }
    C.t = 0;
    uint32_t sp = C.r[15];
    C.r[15] = sp - 4;
    m68k_write<4>(sp - 4, return_pc);
    C.r[15] = sp - 6;
    m68k_write<2>(sp - 6, old_sr);
    C.pc = m68k_read<4>(vector * 4);
}

// The interrupt a device raised during the last instruction (the line is
// looked at again after an instruction only when it changed). True when
// the processor is stopped afterwards.
bool attend() {
    C.attention = 0;
    if (C.check_irq) {
        C.check_irq = 0;
        m68k_check_interrupts();
    }
    return C.stopped != 0;
}

// One instruction, then what it asked the loop to look at.
inline bool run_one(const uint8_t* cyc) {
    uint32_t op = m68k_fetch16();
    C.cycles_left -= cyc[op];
    m68k_handlers[op](op);
    if (__builtin_expect(C.attention != 0, 0)) return attend();
    return false;
}

int end_run(uint64_t instructions) {
    C.instructions += instructions;
    const int used = C.cycles_asked - C.cycles_left;
    // Between runs nothing is in progress: the caller has the time.
    C.cycles_asked = C.cycles_left = 0;
    return used;
}

}  // namespace

uint32_t m68k_get_sr_internal(void) {
    return (C.t << 15) | (C.s << 13) | (C.mask << 8) | (C.f.x << 4) | (C.f.n << 3) | (C.f.z << 2) | (C.f.v << 1) |
           C.f.c;
}

void m68k_set_sr_internal(uint32_t sr) {
    uint8_t s = (sr >> 13) & 1;
    if (s != C.s) swap_stacks();
    split_sr(sr);
}

void m68k_exception(uint32_t vector, uint32_t return_pc) {
    enter_exception(vector, return_pc, m68k_get_sr_internal());
}

// Autovectored interrupt: taken when the line is above the mask (level 7
// once per rising edge). Wakes a stopped processor.
void m68k_check_interrupts(void) {
    uint32_t level = C.irq_level;
    if (level > C.mask || (level == 7 && C.nmi_edge)) {
        C.nmi_edge = 0;
        C.stopped = 0;
        uint32_t old = m68k_get_sr_internal();
        enter_exception(24 + level, C.pc, old);
        C.mask = static_cast<uint8_t>(level);
        m68k_use_cycles(44);
    }
}

extern "C" {

void m68k_init(void) {
    cycle_table = m68k_cycle_table();
    m68k_build_handlers();
    m68k_pages = no_pages;
    m68k_set_data_pages(nullptr, nullptr);
    C = M68kCore{};
    C.s = 1;
    C.mask = 7;
}

void m68k_set_cpu_type(unsigned int) {}

void m68k_set_memory_pages(const unsigned char* const* pages) { m68k_pages = pages ? pages : no_pages; }

void m68k_set_data_pages(const unsigned char* const* read, unsigned char* const* write) {
    m68k_data_read = read ? read : no_pages;
    m68k_data_write = write ? write : no_write_pages;
}

void m68k_set_reg(int reg, unsigned int value) {
    if (reg >= 0 && reg < 16) {
        C.r[reg] = value;
        return;
    }
    switch (reg) {
    case M68K_REG_PC: C.pc = value; break;
    case M68K_REG_SR: split_sr(value); break;
    case M68K_REG_SP: C.r[15] = value; break;
    case M68K_REG_USP:
        if (C.s) C.other_sp = value;
        else C.r[15] = value;
        break;
    case M68K_REG_ISP:
        if (C.s) C.r[15] = value;
        else C.other_sp = value;
        break;
    default: break;
    }
}

unsigned int m68k_get_reg(void*, int reg) {
    if (reg >= 0 && reg < 16) return C.r[reg];
    switch (reg) {
    case M68K_REG_PC: return C.pc;
    case M68K_REG_SR: return m68k_get_sr_internal();
    case M68K_REG_SP: return C.r[15];
    case M68K_REG_USP: return C.s ? C.other_sp : C.r[15];
    case M68K_REG_ISP: return C.s ? C.r[15] : C.other_sp;
    default: return 0;
    }
}

void m68k_set_state(const unsigned int d[8], const unsigned int a[8], unsigned int sr, unsigned int other_sp,
                    unsigned int pc, int stopped) {
    split_sr(sr);
    std::memcpy(C.r, d, 8 * sizeof C.r[0]);
    std::memcpy(C.r + 8, a, 8 * sizeof C.r[0]);
    C.other_sp = other_sp;
    C.pc = pc;
    if (stopped)
        interpreter_set_stopped();
    else
        interpreter_clear_stopped();
}

unsigned int m68k_get_state(unsigned int d[8], unsigned int a[8], unsigned int* other_sp, unsigned int* pc,
                            int* stopped) {
    std::memcpy(d, C.r, 8 * sizeof C.r[0]);
    std::memcpy(a, C.r + 8, 8 * sizeof C.r[0]);
    *other_sp = C.other_sp;
    *pc = C.pc;
    *stopped = C.stopped != 0;
    return m68k_get_sr_internal();
}

void m68k_set_irq(unsigned int level) {
    level &= 7;
    if (level == 7 && C.irq_level != 7) C.nmi_edge = 1;
    C.irq_level = level;
    // Raised from inside an instruction (a device callback): look after it.
    if (level > C.mask || C.nmi_edge) {
        C.check_irq = 1;
        C.attention = kM68kAttention;
    }
}

int m68k_execute(int cycles) {
    C.cycles_asked = cycles;
    C.cycles_left = cycles;
    C.check_irq = 0;
    C.attention = 0;
    m68k_check_interrupts();
    if (C.stopped) {
        C.cycles_asked = C.cycles_left = 0;
        return cycles > 0 ? cycles : 0;
    }
    const uint8_t* cyc = cycle_table;
    uint64_t n = 0;
    for (;;) {
        ++n;
        uint32_t op = m68k_fetch16();
        C.cycles_left -= cyc[op];
        m68k_handlers[op](op);
        if (__builtin_expect(C.cycles_left <= C.attention, 0)) {
            if (C.attention && attend()) break;
            if (C.cycles_left <= 0) break;
        }
    }
    return end_run(n);
}

int m68k_execute_watched(int cycles, const unsigned char* marks, unsigned int reach, unsigned int* last_pc,
                         m68k_watch_fn watch) {
    C.cycles_asked = cycles;
    C.cycles_left = cycles;
    C.check_irq = 0;
    C.attention = 0;
    // Each single-step call would look at the line first; after that an
    // instruction looks again whenever the line or the mask changes.
    m68k_check_interrupts();
    const uint8_t* cyc = cycle_table;
    uint64_t n = 0;
    uint32_t prev = *last_pc;
    C.marks = marks;
    C.reach = reach;
    do {
        ++n;
        const bool stopped = run_one(cyc);
        // Without branches: after the first turns of a loop the answer is
        // almost always no.
        const uint32_t p = C.pc, mark = m68k_mark(marks, p);
        const uint32_t jumped = (p < prev) | (p > prev + reach);
        const uint32_t ask = (mark ^ M68K_MARK_KNOWN) & (M68K_MARK_STOP | jumped << 1);
        if (__builtin_expect(ask, 0) && watch(p, prev)) {
            prev = p;
            break;
        }
        prev = p;
        if (stopped) break;
    } while (C.cycles_left > 0);
    *last_pc = prev;
    C.marks = nullptr;
    return end_run(n);
}

unsigned long long m68k_instruction_count(void) { return C.instructions; }

int m68k_cycles_run(void) { return C.cycles_asked - C.cycles_left; }

void m68k_end_timeslice(void) {
    C.cycles_asked -= C.cycles_left;
    C.cycles_left = 0;
}

void interpreter_clear_stopped(void) { C.stopped = 0; }
void interpreter_set_stopped(void) {
    C.stopped = 1;
    C.attention = kM68kAttention;
}
int interpreter_is_stopped(void) { return C.stopped ? 1 : 0; }

}  // extern "C"
