// Operations shared by the Z80 executors: bus access, stack and control
// transfer, the ALU with its flag rules, and one step of each block
// instruction. Private to the z80 library; everything is inline so that each
// executor's switch compiles to straight-line field updates.
//
// Flags are computed with bit operations at each use; there are no lookup
// tables. An instruction forms all eight flags in one byte, already laid out
// as the fields of `f` sit in memory, and stores that byte once: eight
// separate bit-field stores would each be a read-modify-write of the same
// byte. Flags an instruction keeps are masked in from the old byte.
#pragma once

#include <string.h>

#include <bit>

#include "sound/z80/z80.h"

// Every operation is forced inline: the executors' switches are large
// enough that the compiler's size limits would otherwise turn the smallest
// helpers, the bus accesses among them, into calls.
#define Z80_INLINE static inline __attribute__((always_inline))

// ---- bookkeeping -------------------------------------------------------

// The counter is signed but wraps like the chip's free-running count; the
// owner only ever takes unsigned differences.
Z80_INLINE void z80_add_tstates(z80_state* z, unsigned n)
{
    z->tstates = (int32_t)((uint32_t)z->tstates + n);
}

// Each M1 cycle advances the low seven bits of R; bit 7 stays as LD R,A left it.
Z80_INLINE void z80_inc_r(z80_state* z)
{
    z->r = (uint8_t)((z->r & 0x80) | ((z->r + 1) & 0x7F));
}

// n M1 cycles at once.
Z80_INLINE void z80_add_r(z80_state* z, unsigned n)
{
    z->r = (uint8_t)((z->r & 0x80) | ((z->r + n) & 0x7F));
}

Z80_INLINE void z80_dec_r(z80_state* z)
{
    z->r = (uint8_t)((z->r & 0x80) | ((z->r - 1) & 0x7F));
}

// Whether the interrupt service has anything to do after a step: an EI
// about to take effect, a pending NMI, or a maskable interrupt enabled and
// asserted.
Z80_INLINE bool z80_service_due(const z80_state* z)
{
    return z->ei_delay || z->nmi_request || (z->int_line && z->iff1);
}

// ---- registers -----------------------------------------------------------

Z80_INLINE uint16_t z80_bc(const z80_state* z) { return (uint16_t)(z->b << 8 | z->c); }
Z80_INLINE uint16_t z80_de(const z80_state* z) { return (uint16_t)(z->d << 8 | z->e); }
Z80_INLINE uint16_t z80_hl(const z80_state* z) { return (uint16_t)(z->h << 8 | z->l); }
Z80_INLINE void z80_set_bc(z80_state* z, unsigned v) { z->b = (uint8_t)(v >> 8); z->c = (uint8_t)v; }
Z80_INLINE void z80_set_de(z80_state* z, unsigned v) { z->d = (uint8_t)(v >> 8); z->e = (uint8_t)v; }
Z80_INLINE void z80_set_hl(z80_state* z, unsigned v) { z->h = (uint8_t)(v >> 8); z->l = (uint8_t)v; }

// B, C, D, E, H, L or A by an opcode's 3-bit register field; 6, (HL) in the
// opcode, is memory and has no register here.
Z80_INLINE uint8_t* z80_reg8(z80_state* z, unsigned r)
{
    switch (r & 7) {
    case 0: return &z->b;
    case 1: return &z->c;
    case 2: return &z->d;
    case 3: return &z->e;
    case 4: return &z->h;
    case 5: return &z->l;
    default: return &z->a;
    }
}

// ---- flags ----------------------------------------------------------------

// Masks of the flag fields within the byte that holds `f`. The compilers of
// this platform (GCC and Clang, x86-64 System V) give the first bit-field
// the lowest bit, so the fields sit in the reverse of the architectural F
// byte's order; the asserts below hold the build to that layout.
constexpr unsigned Z80_FS = 0x01;
constexpr unsigned Z80_FZ = 0x02;
constexpr unsigned Z80_F5 = 0x04;
constexpr unsigned Z80_FH = 0x08;
constexpr unsigned Z80_F3 = 0x10;
constexpr unsigned Z80_FPV = 0x20;
constexpr unsigned Z80_FN = 0x40;
constexpr unsigned Z80_FC = 0x80;
static_assert(sizeof(struct z80_flags) == 1);
static_assert(std::bit_cast<uint8_t>(z80_flags{1, 0, 0, 0, 0, 0, 0, 0}) == Z80_FS);
static_assert(std::bit_cast<uint8_t>(z80_flags{0, 1, 0, 0, 0, 0, 0, 0}) == Z80_FZ);
static_assert(std::bit_cast<uint8_t>(z80_flags{0, 0, 1, 0, 0, 0, 0, 0}) == Z80_F5);
static_assert(std::bit_cast<uint8_t>(z80_flags{0, 0, 0, 1, 0, 0, 0, 0}) == Z80_FH);
static_assert(std::bit_cast<uint8_t>(z80_flags{0, 0, 0, 0, 1, 0, 0, 0}) == Z80_F3);
static_assert(std::bit_cast<uint8_t>(z80_flags{0, 0, 0, 0, 0, 1, 0, 0}) == Z80_FPV);
static_assert(std::bit_cast<uint8_t>(z80_flags{0, 0, 0, 0, 0, 0, 1, 0}) == Z80_FN);
static_assert(std::bit_cast<uint8_t>(z80_flags{0, 0, 0, 0, 0, 0, 0, 1}) == Z80_FC);

// All eight flags at once, in the fields' own layout.
Z80_INLINE unsigned z80_flags_get(const z80_state* z)
{
    uint8_t v;
    memcpy(&v, &z->f, 1);
    return v;
}

Z80_INLINE void z80_flags_put(z80_state* z, unsigned v)
{
    uint8_t b = (uint8_t)v;
    memcpy(&z->f, &b, 1);
}

// S, Z, F5 and F3 of a byte result (r < 256).
Z80_INLINE unsigned z80_sz53(unsigned r)
{
    return r >> 7 | (unsigned)(r == 0) << 1 | (r >> 3 & Z80_F5) | (r << 1 & Z80_F3);
}

// F5 and F3 from bits 5 and 3 of a byte.
Z80_INLINE unsigned z80_53(unsigned v)
{
    return (v >> 3 & Z80_F5) | (v << 1 & Z80_F3);
}

// PV of the logic, shift and rotate group: set for an even number of ones.
Z80_INLINE unsigned z80_pv_parity(unsigned r)
{
    return __builtin_parity(r & 0xFF) ? 0 : Z80_FPV;
}

// Reverses a byte: turns the fields' layout into the architectural F byte and back.
Z80_INLINE uint8_t z80_bit_reverse(unsigned v)
{
    v = (v >> 4 & 0x0F) | (v << 4 & 0xF0);
    v = (v >> 2 & 0x33) | (v << 2 & 0xCC);
    v = (v >> 1 & 0x55) | (v << 1 & 0xAA);
    return (uint8_t)v;
}

// The architectural F byte: S bit 7, Z 6, F5 5, H 4, F3 3, PV 2, N 1, C 0.
Z80_INLINE uint8_t z80_get_f(const z80_state* z)
{
    return z80_bit_reverse(z80_flags_get(z));
}

Z80_INLINE void z80_put_f(z80_state* z, uint8_t f)
{
    z80_flags_put(z, z80_bit_reverse(f));
}

// ---- bus -----------------------------------------------------------------

// A page with a host pointer is read in place; the rest through mem_read.
Z80_INLINE uint8_t z80_rd(z80_state* z, uint16_t a)
{
    const uint32_t ea = a;
    if (const uint8_t* page = z->mem_pages[ea >> Z80_PAGE_SHIFT]) return page[ea & ((1u << Z80_PAGE_SHIFT) - 1)];
    return z->mem_read(z->context, a);
}

Z80_INLINE void z80_wr(z80_state* z, uint16_t a, uint8_t v) { z->mem_write(z->context, a, v); }

// Fetches through a copy of pc that the executor keeps in a register: the
// record's pc is stored before every callback, which may read it, but never
// read back afterwards, so that the bytes of an instruction are not chained
// through a store and a reload per callback.
Z80_INLINE uint8_t z80_fetch8_at(z80_state* z, uint16_t* pc)
{
    uint16_t a = *pc;
    *pc = (uint16_t)(a + 1);
    z->pc = *pc;
    return z80_rd(z, a);
}

// A little-endian word; both bytes from one page lookup when they share
// the page.
Z80_INLINE uint16_t z80_read16(z80_state* z, uint16_t a)
{
    const uint32_t ea = a, off = ea & ((1u << Z80_PAGE_SHIFT) - 1);
    const uint8_t* page = z->mem_pages[ea >> Z80_PAGE_SHIFT];
    if (page && off != (1u << Z80_PAGE_SHIFT) - 1) return (uint16_t)(page[off + 1] << 8 | page[off]);
    uint8_t lo = z80_rd(z, a);
    uint8_t hi = z80_rd(z, (uint16_t)(a + 1));
    return (uint16_t)(hi << 8 | lo);
}

Z80_INLINE uint16_t z80_fetch16_at(z80_state* z, uint16_t* pc)
{
    uint16_t a = *pc;
    *pc = (uint16_t)(a + 2);
    z->pc = *pc;
    return z80_read16(z, a);
}

Z80_INLINE uint8_t z80_fetch8(z80_state* z)
{
    uint16_t pc = z->pc;
    return z80_fetch8_at(z, &pc);
}

Z80_INLINE uint16_t z80_fetch16(z80_state* z)
{
    uint16_t pc = z->pc;
    return z80_fetch16_at(z, &pc);
}

Z80_INLINE void z80_write16(z80_state* z, uint16_t a, uint16_t v)
{
    z80_wr(z, a, (uint8_t)v);
    z80_wr(z, (uint16_t)(a + 1), (uint8_t)(v >> 8));
}

Z80_INLINE void z80_push(z80_state* z, uint16_t v)
{
    z->sp = (uint16_t)(z->sp - 2);
    z80_write16(z, z->sp, v);
}

Z80_INLINE uint16_t z80_pop(z80_state* z)
{
    uint16_t v = z80_read16(z, z->sp);
    z->sp = (uint16_t)(z->sp + 2);
    return v;
}

// ---- control transfer ------------------------------------------------------

// `from` is the current pc, the return address.
Z80_INLINE void z80_call_from(z80_state* z, uint16_t from, uint16_t target)
{
    z80_push(z, from);
    z->pc = z->wz = target;
}

Z80_INLINE void z80_call(z80_state* z, uint16_t target)
{
    z80_call_from(z, z->pc, target);
}

Z80_INLINE void z80_ret(z80_state* z)
{
    z->pc = z->wz = z80_pop(z);
}

// The address and displacement are fetched whether or not the condition
// holds; `pc` is the executor's copy (see z80_fetch8_at).
Z80_INLINE void z80_jp_cc(z80_state* z, uint16_t* pc, unsigned cond)
{
    uint16_t nn = z80_fetch16_at(z, pc);
    z->wz = nn;
    if (cond) z->pc = nn;
}

Z80_INLINE void z80_jr_cc(z80_state* z, uint16_t* pc, unsigned cond)
{
    int8_t d = (int8_t)z80_fetch8_at(z, pc);
    if (cond) {
        z->pc = z->wz = (uint16_t)(*pc + d);
        z80_add_tstates(z, 5);
    }
}

Z80_INLINE void z80_call_cc(z80_state* z, uint16_t* pc, unsigned cond)
{
    uint16_t nn = z80_fetch16_at(z, pc);
    z->wz = nn;
    if (cond) {
        z80_call_from(z, *pc, nn);
        z80_add_tstates(z, 7);
    }
}

Z80_INLINE void z80_ret_cc(z80_state* z, unsigned cond)
{
    if (cond) {
        z80_ret(z);
        z80_add_tstates(z, 6);
    }
}

// ---- 8-bit ALU -----------------------------------------------------------

// Parity of a byte: 1 for an even number of one bits (PV set).
Z80_INLINE unsigned z80_parity(uint8_t v)
{
    return !__builtin_parity(v);
}

// H is the carry into bit 4 and PV the signed overflow, both read off the
// sum and its operands; the carry out of bit 7 is bit 8 of the sum.
Z80_INLINE unsigned z80_add8_flags(uint8_t a, uint8_t b, unsigned cin, unsigned* res)
{
    unsigned r = (unsigned)a + b + (cin & 1);
    *res = r & 0xFF;
    return z80_sz53(r & 0xFF) | ((a ^ b ^ r) >> 1 & Z80_FH) | (((a ^ r) & (b ^ r)) >> 2 & Z80_FPV) |
           (r >> 1 & Z80_FC);
}

Z80_INLINE uint8_t z80_add8(z80_state* z, uint8_t a, uint8_t b, unsigned cin)
{
    unsigned res;
    z80_flags_put(z, z80_add8_flags(a, b, cin, &res));
    return (uint8_t)res;
}

// Subtraction through the adder: the operand complemented and the carry
// inverted give the difference; inverting C and H back gives the borrow and
// the half-borrow.
Z80_INLINE unsigned z80_sub8_flags(uint8_t a, uint8_t b, unsigned cin, unsigned* res)
{
    return (z80_add8_flags(a, (uint8_t)~b, !(cin & 1), res) ^ (Z80_FC | Z80_FH)) | Z80_FN;
}

Z80_INLINE uint8_t z80_sub8(z80_state* z, uint8_t a, uint8_t b, unsigned cin)
{
    unsigned res;
    z80_flags_put(z, z80_sub8_flags(a, b, cin, &res));
    return (uint8_t)res;
}

Z80_INLINE uint8_t z80_inc8(z80_state* z, uint8_t v)
{
    unsigned res;
    unsigned f = z80_add8_flags(v, 1, 0, &res);
    z80_flags_put(z, (f & ~Z80_FC) | (z80_flags_get(z) & Z80_FC));
    return (uint8_t)res;
}

Z80_INLINE uint8_t z80_dec8(z80_state* z, uint8_t v)
{
    unsigned res;
    unsigned f = z80_add8_flags(v, 0xFE, 1, &res);
    z80_flags_put(z, ((f ^ Z80_FH) & ~Z80_FC) | Z80_FN | (z80_flags_get(z) & Z80_FC));
    return (uint8_t)res;
}

// CP takes F5 and F3 from the operand, not from the difference.
Z80_INLINE void z80_cp(z80_state* z, uint8_t v)
{
    unsigned res;
    unsigned f = z80_sub8_flags(z->a, v, 0, &res);
    z80_flags_put(z, (f & ~(Z80_F5 | Z80_F3)) | z80_53(v));
}

Z80_INLINE void z80_logic_flags(z80_state* z, uint8_t res, unsigned h)
{
    z80_flags_put(z, z80_sz53(res) | z80_pv_parity(res) | h);
}

Z80_INLINE void z80_and(z80_state* z, uint8_t v) { z->a &= v; z80_logic_flags(z, z->a, Z80_FH); }
Z80_INLINE void z80_or(z80_state* z, uint8_t v) { z->a |= v; z80_logic_flags(z, z->a, 0); }
Z80_INLINE void z80_xor(z80_state* z, uint8_t v) { z->a ^= v; z80_logic_flags(z, z->a, 0); }

Z80_INLINE unsigned z80_carry(const z80_state* z) { return z80_flags_get(z) >> 7; }

// y selects ADD, ADC, SUB, SBC, AND, XOR, OR, CP.
Z80_INLINE void z80_alu(z80_state* z, unsigned y, uint8_t v)
{
    switch (y & 7) {
    case 0: z->a = z80_add8(z, z->a, v, 0); break;
    case 1: z->a = z80_add8(z, z->a, v, z80_carry(z)); break;
    case 2: z->a = z80_sub8(z, z->a, v, 0); break;
    case 3: z->a = z80_sub8(z, z->a, v, z80_carry(z)); break;
    case 4: z80_and(z, v); break;
    case 5: z80_xor(z, v); break;
    case 6: z80_or(z, v); break;
    default: z80_cp(z, v); break;
    }
}

Z80_INLINE void z80_daa(z80_state* z)
{
    uint8_t a = z->a;
    unsigned f = z80_flags_get(z);
    unsigned lo = a & 0x0F;
    unsigned corr = 0, c = f & Z80_FC, h;
    if ((f & Z80_FH) || lo > 9) corr |= 0x06;
    if ((f & Z80_FC) || a > 0x99) { corr |= 0x60; c = Z80_FC; }
    if (f & Z80_FN) {
        h = (f & Z80_FH) && lo < 6 ? Z80_FH : 0;
        a = (uint8_t)(a - corr);
    } else {
        h = lo > 9 ? Z80_FH : 0;
        a = (uint8_t)(a + corr);
    }
    z->a = a;
    z80_flags_put(z, z80_sz53(a) | z80_pv_parity(a) | h | (f & Z80_FN) | c);
}

// ---- 16-bit ALU ------------------------------------------------------------

// ADD of a 16-bit pair: S, Z and PV kept; H and C from bits 11 and 15.
Z80_INLINE uint16_t z80_add16_flags(z80_state* z, uint16_t a, uint16_t b)
{
    unsigned r = (unsigned)a + b;
    z->wz = (uint16_t)(a + 1);
    z80_flags_put(z, (z80_flags_get(z) & (Z80_FS | Z80_FZ | Z80_FPV)) | z80_53(r >> 8) |
                         ((a ^ b ^ r) >> 9 & Z80_FH) | (r >> 9 & Z80_FC));
    return (uint16_t)r;
}

Z80_INLINE void z80_add16(z80_state* z, uint16_t rr)
{
    z80_set_hl(z, z80_add16_flags(z, z80_hl(z), rr));
}

Z80_INLINE void z80_add_index(z80_state* z, uint16_t* index, uint16_t rr)
{
    *index = z80_add16_flags(z, *index, rr);
}

// Two chained byte steps; Z covers the whole word.
Z80_INLINE void z80_adc16(z80_state* z, uint16_t rr)
{
    uint16_t hl = z80_hl(z);
    z->wz = (uint16_t)(hl + 1);
    unsigned lo, hi;
    unsigned f = z80_add8_flags((uint8_t)hl, (uint8_t)rr, z80_carry(z), &lo);
    f = z80_add8_flags((uint8_t)(hl >> 8), (uint8_t)(rr >> 8), f >> 7, &hi);
    z80_flags_put(z, (f & ~Z80_FZ) | ((lo | hi) == 0 ? Z80_FZ : 0));
    z->h = (uint8_t)hi;
    z->l = (uint8_t)lo;
}

Z80_INLINE void z80_sbc16(z80_state* z, uint16_t rr)
{
    uint16_t hl = z80_hl(z);
    z->wz = (uint16_t)(hl + 1);
    unsigned lo, hi;
    unsigned f = z80_sub8_flags((uint8_t)hl, (uint8_t)rr, z80_carry(z), &lo);
    f = z80_sub8_flags((uint8_t)(hl >> 8), (uint8_t)(rr >> 8), f >> 7, &hi);
    z80_flags_put(z, (f & ~Z80_FZ) | ((lo | hi) == 0 ? Z80_FZ : 0));
    z->h = (uint8_t)hi;
    z->l = (uint8_t)lo;
}

// ---- rotates, shifts and bits ----------------------------------------------

Z80_INLINE uint8_t z80_shift_flags(z80_state* z, uint8_t res, unsigned c)
{
    z80_flags_put(z, z80_sz53(res) | z80_pv_parity(res) | (c & 1) << 7);
    return res;
}

Z80_INLINE uint8_t z80_rlc(z80_state* z, uint8_t v) { return z80_shift_flags(z, (uint8_t)(v << 1 | v >> 7), v >> 7); }
Z80_INLINE uint8_t z80_rrc(z80_state* z, uint8_t v) { return z80_shift_flags(z, (uint8_t)(v >> 1 | v << 7), v & 1); }
Z80_INLINE uint8_t z80_rl(z80_state* z, uint8_t v) { return z80_shift_flags(z, (uint8_t)(v << 1 | z80_carry(z)), v >> 7); }
Z80_INLINE uint8_t z80_rr(z80_state* z, uint8_t v) { return z80_shift_flags(z, (uint8_t)(v >> 1 | z80_carry(z) << 7), v & 1); }
Z80_INLINE uint8_t z80_sla(z80_state* z, uint8_t v) { return z80_shift_flags(z, (uint8_t)(v << 1), v >> 7); }
Z80_INLINE uint8_t z80_sra(z80_state* z, uint8_t v) { return z80_shift_flags(z, (uint8_t)((v >> 1) | (v & 0x80)), v & 1); }
Z80_INLINE uint8_t z80_sll(z80_state* z, uint8_t v) { return z80_shift_flags(z, (uint8_t)(v << 1 | 1), v >> 7); }
Z80_INLINE uint8_t z80_srl(z80_state* z, uint8_t v) { return z80_shift_flags(z, (uint8_t)(v >> 1), v & 1); }

// y selects RLC, RRC, RL, RR, SLA, SRA, SLL, SRL.
Z80_INLINE uint8_t z80_rot(z80_state* z, unsigned y, uint8_t v)
{
    switch (y & 7) {
    case 0: return z80_rlc(z, v);
    case 1: return z80_rrc(z, v);
    case 2: return z80_rl(z, v);
    case 3: return z80_rr(z, v);
    case 4: return z80_sla(z, v);
    case 5: return z80_sra(z, v);
    case 6: return z80_sll(z, v);
    default: return z80_srl(z, v);
    }
}

// The CB page's rotate/shift (x 0), RES (x 2) or SET (x 3) of bit y; BIT
// (x 1) changes no value and is handled by the caller.
Z80_INLINE uint8_t z80_cb_modify(z80_state* z, unsigned x, unsigned y, uint8_t v)
{
    if (x == 0) return z80_rot(z, y, v);
    if (x == 2) return (uint8_t)(v & ~(1u << y));
    return (uint8_t)(v | (1u << y));
}

// BIT y of v; F5 and F3 come from `f53` (the register itself, the high byte
// of WZ for (HL), the high byte of the effective address for (IX+d)).
Z80_INLINE void z80_bit(z80_state* z, unsigned y, uint8_t v, uint8_t f53)
{
    unsigned m = v & (1u << (y & 7));  // only bit 7 can land on S
    z80_flags_put(z, (z80_flags_get(z) & Z80_FC) | Z80_FH | z80_53(f53) | (m ? m >> 7 : Z80_FZ | Z80_FPV));
}

// RLCA, RRCA, RLA, RRA: S, Z and PV kept.
Z80_INLINE void z80_rot_a(z80_state* z, uint8_t res, unsigned c)
{
    z->a = res;
    z80_flags_put(z, (z80_flags_get(z) & (Z80_FS | Z80_FZ | Z80_FPV)) | z80_53(res) | (c & 1) << 7);
}

// ---- ED helpers --------------------------------------------------------------

// IN r,(C): F5 and F3 keep their values. `dst` null for IN (C).
Z80_INLINE void z80_in_c(z80_state* z, uint8_t* dst)
{
    uint8_t v = z->io_read(z, z->c);
    if (dst) *dst = v;
    z80_flags_put(z, (z80_flags_get(z) & (Z80_F5 | Z80_F3 | Z80_FC)) | v >> 7 | (v == 0 ? Z80_FZ : 0) |
                         z80_pv_parity(v));
}

// ---- block steps ---------------------------------------------------------------

Z80_INLINE void z80_ldi(z80_state* z)
{
    uint16_t hl = z80_hl(z), de = z80_de(z), bc = (uint16_t)(z80_bc(z) - 1);
    uint8_t v = z80_rd(z, hl);
    z80_wr(z, de, v);
    z80_set_hl(z, hl + 1);
    z80_set_de(z, de + 1);
    z80_set_bc(z, bc);
    unsigned n = (unsigned)z->a + v;
    z80_flags_put(z, (z80_flags_get(z) & (Z80_FS | Z80_FZ | Z80_FC)) | (n << 1 & (Z80_F5 | Z80_F3)) |
                         (bc != 0 ? Z80_FPV : 0));
}

Z80_INLINE void z80_ldd(z80_state* z)
{
    z80_ldi(z);
    z80_set_hl(z, z80_hl(z) - 2);
    z80_set_de(z, z80_de(z) - 2);
}

Z80_INLINE void z80_cpi(z80_state* z)
{
    uint16_t hl = z80_hl(z), bc = (uint16_t)(z80_bc(z) - 1);
    uint8_t v = z80_rd(z, hl);
    unsigned res;
    unsigned f = z80_sub8_flags(z->a, v, 0, &res);
    unsigned n = res - (f >> 3 & 1);  // less the new H
    z80_flags_put(z, (f & (Z80_FS | Z80_FZ | Z80_FH | Z80_FN)) | (n << 1 & (Z80_F5 | Z80_F3)) |
                         (bc != 0 ? Z80_FPV : 0) | (z80_flags_get(z) & Z80_FC));
    z80_set_hl(z, hl + 1);
    z80_set_bc(z, bc);
    z->wz = (uint16_t)(z->wz + 1);
}

Z80_INLINE void z80_cpd(z80_state* z)
{
    z80_cpi(z);
    z80_set_hl(z, z80_hl(z) - 2);
    z->wz = (uint16_t)(z->wz - 2);
}

// The port handler runs while B still holds its value from before the step.
Z80_INLINE void z80_ini(z80_state* z)
{
    uint8_t v = z->io_read(z, z->c);
    uint16_t hl = z80_hl(z);
    z80_wr(z, hl, v);
    z80_set_hl(z, hl + 1);
    z->b = (uint8_t)(z->b - 1);
    z->wz = (uint16_t)(z80_bc(z) + 1);
    z80_flags_put(z, (z80_flags_get(z) & ~Z80_FZ) | (z->b == 0 ? Z80_FZ : 0) | Z80_FN);
}

Z80_INLINE void z80_outi(z80_state* z)
{
    uint16_t hl = z80_hl(z);
    uint8_t v = z80_rd(z, hl);
    z->io_write(z, z->c, v);
    z80_set_hl(z, hl + 1);
    z->b = (uint8_t)(z->b - 1);
    z->wz = (uint16_t)(z80_bc(z) + 1);
    z80_flags_put(z, (z80_flags_get(z) & ~Z80_FZ) | (z->b == 0 ? Z80_FZ : 0) | Z80_FN);
}
