/* Our 68000 interpreter and disassembler.
 *
 * A 68000 as the reference manual publishes it, with these rules of this
 * board's runtime: no address error is ever raised (addresses are cut to 24
 * bits and word/long addresses aligned down by the memory callbacks), T is
 * kept but never acted on, interrupts are autovectored (24 + level) with the
 * six-byte frame (return address high word, low word, then SR below it).
 *
 * Timing: every instruction is charged the published 68000 time with its
 * effective-address time (the table in m68k/decode.h, which the translator
 * reads too), plus the run-time parts: branch outcome, shift counts, MOVEM
 * registers, MULU/MULS operand bits, the chip's data-dependent DIVU/DIVS
 * time, Scc true to a register. Exceptions: illegal, line A, line F,
 * privilege violation and TRAP 34 cycles in all, zero divide 38 and CHK 38
 * or 40 plus the operand's address time, interrupt entry 44.
 *
 * Memory: one callback per access (or a page, see m68k_set_memory_pages and
 * m68k_set_data_pages), no prefetch queue; a long is one 32-bit
 * callback (two words, high first) except the long writes of MOVE.L and
 * MOVEM.L to -(An), which are two word writes, low word first. Results and
 * flags come from the shared ALU core (m68k/alu.h), whose rules for the
 * flags the manual leaves undefined are this system's (see there).
 *
 * Left out: address and bus errors, trace, the double bus fault, the
 * RESET line (the instruction only takes its time), function codes.
 *
 * The program that links this library defines the ten memory callbacks.
 */
#ifndef M68K_M68K_H
#define M68K_M68K_H

#ifdef __cplusplus
extern "C" {
#endif

enum {
    M68K_CPU_TYPE_68000 = 1
};

/* Register ids: 0-7 D0-D7, 8-15 A0-A7 (15 = active stack pointer). */
enum {
    M68K_REG_D0 = 0,
    M68K_REG_A0 = 8,
    M68K_REG_A7 = 15,
    M68K_REG_PC = 16,
    M68K_REG_SR = 17,
    M68K_REG_SP = 18,
    M68K_REG_USP = 19,
    M68K_REG_ISP = 20
};

void m68k_init(void);
void m68k_set_cpu_type(unsigned int cpu_type);

/* Setting SR changes flags, S and mask without moving any stack pointer and
 * without taking an interrupt. USP sets the inactive stack pointer in
 * supervisor mode, ISP the inactive one in user mode. */
void m68k_set_reg(int reg, unsigned int value);
unsigned int m68k_get_reg(void* context, int reg);
/* Everything a hand-over moves, at once, as the calls above and the
 * stopped-state operations would move it one by one: for a hand-over that
 * happens hundreds of times a frame. D0-D7 and A0-A7 (A7 the active stack
 * pointer), SR as M68K_REG_SR sets and gives it (its S says which stack
 * pointer A7 is), the inactive stack pointer (USP in supervisor mode, ISP
 * in user mode), pc and the stopped state (non-zero: stopped). */
void m68k_set_state(const unsigned int d[8], const unsigned int a[8], unsigned int sr, unsigned int other_sp,
                    unsigned int pc, int stopped);
/* Returns SR. */
unsigned int m68k_get_state(unsigned int d[8], unsigned int a[8], unsigned int* other_sp, unsigned int* pc,
                            int* stopped);

/* The level (0-7) stays asserted until the next call. */
void m68k_set_irq(unsigned int level);

/* Host pointers to the 256 pages of 64 KB of the 24-bit space, each to
 * plain memory in guest (big-endian) byte order whose reads have no side
 * effect, or null where an access must go through the callbacks. The
 * interpreter fetches instruction words straight from these pages, and
 * passes an idle loop whose reads all land in them in one step (see
 * m68k_execute). The table itself is read at every use, so the program may
 * change its entries (bank switches) at any time; null, and m68k_init, make
 * every access go through the callbacks again. */
void m68k_set_memory_pages(const unsigned char* const* pages);

/* The same for data accesses: reads from `read`'s pages, writes to
 * `write`'s, each page null where the access must go through its callback
 * (devices, ROM for writes). Either table null sends every access of its
 * kind to the callbacks, as after m68k_init; a program that must see every
 * access (a replay) sets both to null for that time. A long whose second
 * word lies in the next page always goes through its callback. */
void m68k_set_data_pages(const unsigned char* const* read, unsigned char* const* write);

/* Runs whole instructions until at least `cycles` are used (at least one)
 * and returns the cycles used.
 *
 * Idle loops: a branch back over at most one instruction that only reads
 * the pages above (TST, CMP or CMPI, BTST, or MOVE to a data register, of
 * (An), d16(An) or an absolute address; or no instruction at all), when
 * one more turn would leave every register and flag as it is, repeats
 * identically until memory, the interrupt line or the time left change,
 * and none of them can change before the run ends: its accesses reach no
 * callback. The run then counts as many whole turns at once as leave
 * cycles to run (their cycles and instructions included) and steps on from
 * there, ending exactly where and when the stepped run would; so
 * m68k_execute(1) never passes a turn. */
int m68k_execute(int cycles);
/* Runs instructions as back-to-back m68k_execute(1) calls would, with the
 * same interrupt points, but in one call, for a caller that must stop at
 * the first address it has other plans for. After each instruction (and
 * any interrupt it let in) the pc of the next one, p, is compared with the
 * pc before it, *last_pc, and looked up in `marks`, one byte per even
 * address of the 24-bit space (marks[(p & 0xFFFFFF) >> 1], 8 MB): `watch`
 * (p, *last_pc) is called when the byte has M68K_MARK_STOP set, or when p
 * lies below *last_pc or more than `reach` bytes above it and the byte has
 * no M68K_MARK_KNOWN (which the watch may set); a non-zero answer ends the
 * run there. *last_pc then becomes p. Also ends when at least `cycles` are
 * used, at STOP, or at m68k_end_timeslice. Returns the cycles used; never
 * called while stopped. Idle loops are passed as in m68k_execute where no
 * turn would have asked the watch. */
enum { M68K_MARK_STOP = 1, M68K_MARK_KNOWN = 2 };
typedef int (*m68k_watch_fn)(unsigned int pc, unsigned int last_pc);
int m68k_execute_watched(int cycles, const unsigned char* marks, unsigned int reach, unsigned int* last_pc,
                         m68k_watch_fn watch);
/* Instructions executed by both execution calls since m68k_init (an
 * interrupt or exception entry is not one). */
unsigned long long m68k_instruction_count(void);
/* Cycles the running execution call has used so far, for a device that
 * needs the time during an access: an instruction's table time is charged
 * before its first access, so it is included, its run-time parts (taken
 * branch, shift count, ...) only once they are known. 0 between calls. */
int m68k_cycles_run(void);
/* The running m68k_execute returns after the current instruction. */
void m68k_end_timeslice(void);

/* Writes one line of Motorola syntax (at most 100 bytes with the NUL) into
 * str_buff; returns the instruction's length in bytes. Reads through the
 * disassembler callbacks. */
unsigned int m68k_disassemble(char* str_buff, unsigned int pc, unsigned int cpu_type);

void interpreter_clear_stopped(void);
void interpreter_set_stopped(void);
int interpreter_is_stopped(void);

/* Defined by the program that links the interpreter. */
unsigned int m68k_read_memory_8(unsigned int address);
unsigned int m68k_read_memory_16(unsigned int address);
unsigned int m68k_read_memory_32(unsigned int address);
void m68k_write_memory_8(unsigned int address, unsigned int value);
void m68k_write_memory_16(unsigned int address, unsigned int value);
void m68k_write_memory_32(unsigned int address, unsigned int value);
unsigned int m68k_read_immediate_16(unsigned int address);
unsigned int m68k_read_immediate_32(unsigned int address);
unsigned int m68k_read_disassembler_16(unsigned int address);
unsigned int m68k_read_disassembler_32(unsigned int address);

#ifdef __cplusplus
}
#endif

#endif
