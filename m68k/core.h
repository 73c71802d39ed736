/* Internal state of the 68000 interpreter, shared by its source files.
 *
 * Timing model: each instruction is charged its base cost from the cycle
 * table before it runs; handlers add the run-time parts (branch outcome,
 * shift counts, MOVEM registers, multiply operand bits). Memory goes through
 * the program's callbacks with unmasked addresses; the callbacks cut them
 * to 24 bits and align word addresses down. Instruction words are read one
 * word per fetch, with no prefetch queue: straight from the program's page
 * of plain memory when it has one (m68k_set_memory_pages), else with
 * m68k_read_immediate_16.
 */
#ifndef M68K_CORE_H
#define M68K_CORE_H

#include <cstdint>

#include "m68k/m68k.h"

struct M68kCcr {
    uint8_t x, n, z, v, c;
};

struct M68kCore {
    uint32_t r[16];       /* D0-D7, A0-A7 (A7 the active stack pointer) */
    uint32_t pc;
    uint32_t other_sp;    /* USP in supervisor mode, SSP in user mode */
    M68kCcr f;
    uint8_t s, t, mask;
    uint8_t stopped;
    uint32_t irq_level;   /* asserted level 0-7 */
    uint32_t nmi_edge;    /* level 7 rose and has not been taken */
    uint32_t check_irq;   /* look at the interrupt line after this instruction */
    int cycles_left;      /* of the running m68k_execute */
    /* 0, or kM68kAttention when the execution loop must look at check_irq
     * or stopped: the loop leaves its fast path once cycles_left is at or
     * below it, so one comparison serves both. */
    int attention;
    int cycles_asked;     /* its request, less what an early end cut off */
    uint32_t ppc;         /* address of the instruction being executed */
    uint64_t instructions; /* executed since m68k_init */
    /* The watched run's marks and reach while one runs, else null: an idle
     * loop is passed only where the run would not have asked its watch. */
    const uint8_t* marks;
    uint32_t reach;
};

extern M68kCore m68k_core;

constexpr int kM68kAttention = 0x7FFFFFFF;

using M68kHandler = void (*)(uint32_t opcode);
extern M68kHandler m68k_handlers[0x10000];

/* Fills the handler table, and the idle loops' table, from the decoder;
 * called by m68k_init. */
void m68k_build_handlers(void);

/* Exception and interrupt entry, in m68k.cpp. */
void m68k_exception(uint32_t vector, uint32_t return_pc);
void m68k_set_sr_internal(uint32_t sr);
uint32_t m68k_get_sr_internal(void);
void m68k_check_interrupts(void);

#define M68K_D (m68k_core.r)
#define M68K_A (m68k_core.r + 8)

inline void m68k_use_cycles(int n) { m68k_core.cycles_left -= n; }

/* The program's 256 pages of plain memory (never null: all null entries
 * until the program sets its own). */
extern const uint8_t* const* m68k_pages;

/* The instruction word at a (cut to 24 bits, aligned down), from its page
 * or, where the page has no memory, through the callback. */
__attribute__((always_inline)) inline uint32_t m68k_code_word(uint32_t a) {
    const uint8_t* p = m68k_pages[(a >> 16) & 0xFF];
    if (__builtin_expect(p == nullptr, 0)) return m68k_read_immediate_16(a);
    p += a & 0xFFFE;
    return (static_cast<uint32_t>(p[0]) << 8) | p[1];
}

__attribute__((always_inline)) inline uint32_t m68k_fetch16() {
    const uint32_t pc = m68k_core.pc;
    m68k_core.pc = pc + 2;
    return m68k_code_word(pc);
}

/* Two words, each from its own page. */
__attribute__((always_inline)) inline uint32_t m68k_fetch32() {
    const uint32_t hi = m68k_fetch16();
    return (hi << 16) | m68k_fetch16();
}

/* Idle loops (m68k/idle.cpp): called by a taken branch to `head` from the
 * branch word at branch_pc, with pc already at head. */
void m68k_idle_pass(uint32_t head, uint32_t branch_pc, uint32_t branch_op);
/* Files an opcode word's use as a loop body; by m68k_build_handlers. */
struct M68kOpInfo;
void m68k_idle_note(uint32_t opcode, const M68kOpInfo& info);
/* Longest loop body looked at, in bytes. */
constexpr uint32_t kM68kIdleBody = 10;

/* The watched run's mark byte for pc (one per even address of the 24-bit
 * space, see m68k_execute_watched). The pc passes through an empty asm
 * first, so the optimiser knows nothing of it and cannot take the index
 * for one it derived on another path, where the top byte was known clear:
 * gcc 12 at -O2 has dropped exactly such a 24-bit mask that way. */
__attribute__((always_inline)) inline uint32_t m68k_mark(const uint8_t* marks, uint32_t pc) {
    asm("" : "+r"(pc));
    return marks[(pc & 0xFFFFFF) >> 1];
}

/* The program's pages for data accesses (m68k_set_data_pages; never null:
 * all null entries until the program sets its own). */
extern const uint8_t* const* m68k_data_read;
extern uint8_t* const* m68k_data_write;

/* A data access straight to its page where it has memory, else through the
 * callback; a long that would leave its page goes through the callback. */
template <int B> __attribute__((always_inline)) inline uint32_t m68k_read(uint32_t a) {
    const uint8_t* p = m68k_data_read[(a >> 16) & 0xFF];
    if constexpr (B == 1) {
        if (__builtin_expect(p != nullptr, 1)) return p[a & 0xFFFF];
        return m68k_read_memory_8(a);
    } else if constexpr (B == 2) {
        if (__builtin_expect(p != nullptr, 1)) {
            p += a & 0xFFFE;
            return (static_cast<uint32_t>(p[0]) << 8) | p[1];
        }
        return m68k_read_memory_16(a);
    } else {
        const uint32_t o = a & 0xFFFE;
        if (__builtin_expect(p != nullptr && o <= 0xFFFC, 1)) {
            p += o;
            return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                   (static_cast<uint32_t>(p[2]) << 8) | p[3];
        }
        return m68k_read_memory_32(a);
    }
}

template <int B> __attribute__((always_inline)) inline void m68k_write(uint32_t a, uint32_t v) {
    uint8_t* p = m68k_data_write[(a >> 16) & 0xFF];
    if constexpr (B == 1) {
        if (__builtin_expect(p != nullptr, 1)) p[a & 0xFFFF] = static_cast<uint8_t>(v);
        else m68k_write_memory_8(a, v & 0xFF);
    } else if constexpr (B == 2) {
        if (__builtin_expect(p != nullptr, 1)) {
            p += a & 0xFFFE;
            p[0] = static_cast<uint8_t>(v >> 8);
            p[1] = static_cast<uint8_t>(v);
        } else {
            m68k_write_memory_16(a, v & 0xFFFF);
        }
    } else {
        const uint32_t o = a & 0xFFFE;
        if (__builtin_expect(p != nullptr && o <= 0xFFFC, 1)) {
            p += o;
            p[0] = static_cast<uint8_t>(v >> 24);
            p[1] = static_cast<uint8_t>(v >> 16);
            p[2] = static_cast<uint8_t>(v >> 8);
            p[3] = static_cast<uint8_t>(v);
        } else {
            m68k_write_memory_32(a, v);
        }
    }
}

#endif
