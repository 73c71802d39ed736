// Zilog Z80 interpreter for the sound CPU.
//
// Models the Z80 as its user manual publishes it, plus the undocumented
// behaviour that real programs meet: flag bits 5 and 3 (F5, F3), the
// internal memory pointer WZ (MEMPTR) where it shows through BIT n,(HL), SLL,
// the IXH/IXL/IYH/IYL forms, the DD CB / FD CB forms that also load a
// register, IN (C) and OUT (C),0, the duplicate encodings of NEG, RETN and
// IM, and a DD or FD prefix in front of any opcode.
//
// Timing model: instruction-stepped. Each z80_step runs one whole
// instruction (or one 4 T-state HALT cycle) and adds its published T-state
// count to `tstates`; there is no bus-cycle timing inside an instruction.
// Interrupts are looked at only between instructions: an NMI or an accepted
// maskable interrupt is charged its acknowledge cost and entered at once.
// Repeating block instructions (LDIR, OTIR, ...) run one iteration per
// step by moving `pc` back onto themselves, so interrupts can come between
// iterations as on the chip. z80_run executes a span of such steps in one
// call, with the same result, for an owner that knows nothing will change
// its inputs within the span.
//
// Left out: the Q latch (SCF and CCF take F5 and F3 from A alone), the
// undocumented H, PV, S, F5 and F3 results of the block I/O instructions
// (only Z and N change), the PC-dependent F5/F3 of interrupted block
// repeats, the bus request and wait lines, and refresh addresses. ED
// opcodes with no instruction are reported on stderr and skipped.
//
// The core owns no memory and no time base: it reaches memory and ports
// only through the four callbacks in the record (and the pages below),
// allocates nothing and keeps no module-level state, so any number of
// instances may exist.
//
// Memory may also be offered as pages: `mem_pages` holds a host pointer
// for each 2 KB page of the address space, and every read (opcode, operand
// or data) of a page with a pointer takes the byte from there instead of
// calling mem_read. The owner keeps the pages showing exactly what mem_read
// would return, so the two ways cannot be told apart; a null page goes
// through mem_read. Writes always go through mem_write.
//
// Usage: z80_reset, then install the callbacks (reset clears them); before
// every z80_step set `int_line` to the level of the maskable interrupt (the
// core clears it when it accepts); measure a step by the unsigned 32-bit
// difference of `tstates` before and after. While a callback runs, `pc` is
// already past every byte fetched so far (for IN A,(n) the opcode is at
// pc - 2). mem_read must be free of side effects: the core may read the two
// bytes of a word in either order.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct z80_state;

typedef uint8_t (*z80_mem_read_fn)(void* context, uint16_t address);
typedef void (*z80_mem_write_fn)(void* context, uint16_t address, uint8_t value);
// Ports carry only the low byte of the Z80's 16-bit port address (n for
// IN A,(n) and OUT (n),A, C for the (C) forms); a handler that needs the
// high byte reads `a` or `b` from the record.
typedef uint8_t (*z80_io_read_fn)(struct z80_state* z80, uint8_t port);
typedef void (*z80_io_write_fn)(struct z80_state* z80, uint8_t port, uint8_t value);

// The current flags live only as these fields; the architectural F byte
// (S bit 7 ... C bit 0) is built or split only where a program can see it
// (PUSH AF, POP AF, EX AF,AF').
struct z80_flags {
    uint8_t s : 1;
    uint8_t z : 1;
    uint8_t f5 : 1;
    uint8_t h : 1;
    uint8_t f3 : 1;
    uint8_t pv : 1;
    uint8_t n : 1;
    uint8_t c : 1;
};

typedef struct z80_state {
    z80_mem_read_fn mem_read;    // every opcode, operand and data read
    z80_mem_write_fn mem_write;  // every data write
    z80_io_read_fn io_read;      // every IN
    z80_io_write_fn io_write;    // every OUT
    void* context;               // first argument of mem_read/mem_write; never looked at

    int32_t tstates;  // T-states executed; only ever increased (wraps modulo 2^32)

    uint16_t pc, sp, ix, iy;
    uint16_t wz;  // MEMPTR; visible only through F5/F3 of BIT n,(HL)

    uint8_t a, b, c, d, e, h, l;  // pairs are high register first: BC = b*256 + c
    uint8_t a_alt, b_alt, c_alt, d_alt, e_alt, h_alt, l_alt;
    uint8_t f_alt;  // alternate flags as an F byte
    uint8_t i;      // IM 2 vector base
    uint8_t r;      // refresh: low 7 bits count M1 cycles, bit 7 only set by LD R,A

    struct z80_flags f;

    uint8_t ei_delay;      // set to 1 by EI; the service after EI's own step enables
    uint8_t im;            // interrupt mode 0, 1 or 2
    uint8_t int_bus_byte;  // what the interrupting device drives onto the bus (IM 0 opcode, IM 2 vector low byte)

    uint8_t iff1 : 1;
    uint8_t iff2 : 1;
    uint8_t halted : 1;
    uint8_t int_line : 1;     // maskable interrupt level, set by the owner before each step
    uint8_t nmi_request : 1;  // a pending NMI edge

    const uint8_t* mem_pages[32];  // 2 KB pages read in place of mem_read; null: mem_read
} z80_state;

#define Z80_PAGE_SHIFT 11  // 2 KB pages, 32 of them

// Puts the record into its power-on state: pc 0, sp FFFF, A FF, F FF, IM 0,
// interrupts disabled, callbacks, context and pages null, tstates 0.
void z80_reset(z80_state* z80);
// One instruction (or one HALT cycle), then the interrupt service.
void z80_step(z80_state* z80);
// Runs up to `count` HALT cycles in one go, leaving the record exactly as
// that many z80_step calls would: 4 T-states and one R increment each, pc
// unchanged. Only while nothing can end the halt inside the span: the CPU
// is halted, no NMI is pending, no EI is about to take effect, and the
// maskable interrupt is either low or disabled. The owner must keep
// `int_line` and `nmi_request` as they are for the whole span (on the board
// they change only at events it can see coming: a timer overflow or a
// command from the 68000). Returns the number of cycles run: `count`, or 0
// when the state does not allow a skip (the owner then steps).
uint32_t z80_run_halted(z80_state* z80, uint32_t count);
// Runs instructions, leaving the record (and memory) exactly as that many
// z80_step calls would with `int_line` set to its present value before
// each, until `tstates` has advanced by at least `budget`, the CPU halts,
// or the next instruction could reach a port: that instruction is left
// unfetched for the owner to step, so that every port callback runs inside
// a z80_step, at a moment the owner knows. Interrupts are accepted within
// the run as the steps would accept them. The owner must keep `int_line`
// and `nmi_request` as they are for the whole span (they change only at
// events it sees coming); an IM 0 acceptance that would execute a port
// instruction or a prefix from `int_bus_byte` is not run either (the run
// refuses at once). Within a run R is brought up to date only where an
// instruction or the interrupt service uses it and at the end, so a memory
// callback made during the run may see it behind. Returns the number of
// instructions run, 0 when the first one is left to the owner.
uint32_t z80_run(z80_state* z80, uint32_t budget);
// T-states of one HALT cycle (the NOP a halted CPU keeps executing).
#define Z80_HALT_TSTATES 4
// Latches an NMI; it is taken at the end of the next step (a second raise
// before then is absorbed).
void z80_raise_nmi(z80_state* z80);
// Called by z80_step after every instruction: EI delay, NMI, then the
// maskable interrupt in IM 0, 1 or 2.
void z80_service_interrupts(z80_state* z80);

// The executors of the pages the step does not inline (the CB, DD and FD
// pages are inlined into it). Each adds its page's table cost, counts one M1
// cycle in R and executes; prefixes chain into the next page.
void z80_exec_main(z80_state* z80, uint8_t opcode);
void z80_exec_ed(z80_state* z80, uint8_t opcode);
void z80_exec_index_cb(z80_state* z80, uint8_t opcode, uint16_t address);

// Published T-states by opcode byte (after any prefix). Conditional
// instructions hold their untaken cost; prefixes hold 0; the ED and index
// tables include the prefix's 4 T-states, and index opcodes without an
// indexed form hold just those 4.
extern const uint8_t z80_cycles_main[256];
extern const uint8_t z80_cycles_ed[256];
extern const uint8_t z80_cycles_index[256];

#ifdef __cplusplus
}
#endif
