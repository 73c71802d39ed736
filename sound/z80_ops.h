// Operations shared by the Z80 executors: bus access, stack and control
// transfer, the ALU with its flag rules, and one step of each block
// instruction. Private to the z80 library; everything is inline so that each
// executor's switch compiles to straight-line field updates.
//
// Flags are computed with bit operations at each use; there are no lookup
// tables. Subtractions run through the adder with the operand complemented
// and the carry inverted, which yields the chip's borrow, half-borrow and
// overflow once C and H are inverted back.
#pragma once

#include "sound/z80.h"

// ---- bookkeeping -------------------------------------------------------

// The counter is signed but wraps like the chip's free-running count; the
// owner only ever takes unsigned differences.
static inline void z80_add_tstates(z80_state* z, unsigned n)
{
    z->tstates = (int32_t)((uint32_t)z->tstates + n);
}

// Each M1 cycle advances the low seven bits of R; bit 7 stays as LD R,A left it.
static inline void z80_inc_r(z80_state* z)
{
    z->r = (uint8_t)((z->r & 0x80) | ((z->r + 1) & 0x7F));
}

static inline void z80_dec_r(z80_state* z)
{
    z->r = (uint8_t)((z->r & 0x80) | ((z->r - 1) & 0x7F));
}

// ---- registers -----------------------------------------------------------

static inline uint16_t z80_bc(const z80_state* z) { return (uint16_t)(z->b << 8 | z->c); }
static inline uint16_t z80_de(const z80_state* z) { return (uint16_t)(z->d << 8 | z->e); }
static inline uint16_t z80_hl(const z80_state* z) { return (uint16_t)(z->h << 8 | z->l); }
static inline void z80_set_bc(z80_state* z, unsigned v) { z->b = (uint8_t)(v >> 8); z->c = (uint8_t)v; }
static inline void z80_set_de(z80_state* z, unsigned v) { z->d = (uint8_t)(v >> 8); z->e = (uint8_t)v; }
static inline void z80_set_hl(z80_state* z, unsigned v) { z->h = (uint8_t)(v >> 8); z->l = (uint8_t)v; }

static inline void z80_set_flags(z80_state* z, unsigned s, unsigned zf, unsigned f5, unsigned h,
                                 unsigned f3, unsigned pv, unsigned n, unsigned c)
{
    struct z80_flags f;
    f.s = s & 1;
    f.z = zf & 1;
    f.f5 = f5 & 1;
    f.h = h & 1;
    f.f3 = f3 & 1;
    f.pv = pv & 1;
    f.n = n & 1;
    f.c = c & 1;
    z->f = f;
}

// The architectural F byte: S bit 7, Z 6, F5 5, H 4, F3 3, PV 2, N 1, C 0.
static inline uint8_t z80_get_f(const z80_state* z)
{
    return (uint8_t)(z->f.s << 7 | z->f.z << 6 | z->f.f5 << 5 | z->f.h << 4 | z->f.f3 << 3 |
                     z->f.pv << 2 | z->f.n << 1 | z->f.c);
}

static inline void z80_put_f(z80_state* z, uint8_t f)
{
    z80_set_flags(z, f >> 7, f >> 6, f >> 5, f >> 4, f >> 3, f >> 2, f >> 1, f);
}

// ---- bus -----------------------------------------------------------------

static inline uint8_t z80_rd(z80_state* z, uint16_t a) { return z->mem_read(z->context, a); }
static inline void z80_wr(z80_state* z, uint16_t a, uint8_t v) { z->mem_write(z->context, a, v); }

static inline uint8_t z80_fetch8(z80_state* z)
{
    uint16_t pc = z->pc;
    z->pc = (uint16_t)(pc + 1);
    return z80_rd(z, pc);
}

static inline uint16_t z80_fetch16(z80_state* z)
{
    uint16_t pc = z->pc;
    z->pc = (uint16_t)(pc + 2);
    uint8_t lo = z80_rd(z, pc);
    uint8_t hi = z80_rd(z, (uint16_t)(pc + 1));
    return (uint16_t)(hi << 8 | lo);
}

static inline uint16_t z80_read16(z80_state* z, uint16_t a)
{
    uint8_t lo = z80_rd(z, a);
    uint8_t hi = z80_rd(z, (uint16_t)(a + 1));
    return (uint16_t)(hi << 8 | lo);
}

static inline void z80_write16(z80_state* z, uint16_t a, uint16_t v)
{
    z80_wr(z, a, (uint8_t)v);
    z80_wr(z, (uint16_t)(a + 1), (uint8_t)(v >> 8));
}

static inline void z80_push(z80_state* z, uint16_t v)
{
    z->sp = (uint16_t)(z->sp - 2);
    z80_write16(z, z->sp, v);
}

static inline uint16_t z80_pop(z80_state* z)
{
    uint16_t v = z80_read16(z, z->sp);
    z->sp = (uint16_t)(z->sp + 2);
    return v;
}

// ---- control transfer ------------------------------------------------------

static inline void z80_call(z80_state* z, uint16_t target)
{
    z80_push(z, z->pc);
    z->pc = z->wz = target;
}

static inline void z80_ret(z80_state* z)
{
    z->pc = z->wz = z80_pop(z);
}

// cc = NZ, Z, NC, C, PO, PE, P, M
static inline unsigned z80_cond(const z80_state* z, unsigned cc)
{
    switch (cc & 7) {
    case 0: return !z->f.z;
    case 1: return z->f.z;
    case 2: return !z->f.c;
    case 3: return z->f.c;
    case 4: return !z->f.pv;
    case 5: return z->f.pv;
    case 6: return !z->f.s;
    default: return z->f.s;
    }
}

// The address and displacement are fetched whether or not the condition holds.
static inline void z80_jp_cc(z80_state* z, unsigned cond)
{
    uint16_t nn = z80_fetch16(z);
    z->wz = nn;
    if (cond) z->pc = nn;
}

static inline void z80_jr_cc(z80_state* z, unsigned cond)
{
    int8_t d = (int8_t)z80_fetch8(z);
    if (cond) {
        z->pc = z->wz = (uint16_t)(z->pc + d);
        z80_add_tstates(z, 5);
    }
}

static inline void z80_call_cc(z80_state* z, unsigned cond)
{
    uint16_t nn = z80_fetch16(z);
    z->wz = nn;
    if (cond) {
        z80_call(z, nn);
        z80_add_tstates(z, 7);
    }
}

static inline void z80_ret_cc(z80_state* z, unsigned cond)
{
    if (cond) {
        z80_ret(z);
        z80_add_tstates(z, 6);
    }
}

// ---- 8-bit ALU -----------------------------------------------------------

// Even number of one bits gives 1 (PV set). Folding the byte onto itself
// counts all eight bits in three steps.
static inline unsigned z80_parity(uint8_t v)
{
    unsigned x = v;
    x ^= x >> 4;
    x ^= x >> 2;
    x ^= x >> 1;
    return ~x & 1;
}

static inline uint8_t z80_add8(z80_state* z, uint8_t a, uint8_t b, unsigned cin)
{
    unsigned r = (unsigned)a + b + (cin & 1);
    uint8_t res = (uint8_t)r;
    z80_set_flags(z, res >> 7, res == 0, res >> 5, (a ^ b ^ r) >> 4, res >> 3,
                  ((a ^ r) & (b ^ r)) >> 7, 0, r >> 8);
    return res;
}

static inline uint8_t z80_sub8(z80_state* z, uint8_t a, uint8_t b, unsigned cin)
{
    uint8_t res = z80_add8(z, a, (uint8_t)~b, !(cin & 1));
    z->f.c = !z->f.c;
    z->f.h = !z->f.h;
    z->f.n = 1;
    return res;
}

static inline uint8_t z80_inc8(z80_state* z, uint8_t v)
{
    unsigned c = z->f.c;
    uint8_t res = z80_add8(z, v, 1, 0);
    z->f.c = c;
    return res;
}

static inline uint8_t z80_dec8(z80_state* z, uint8_t v)
{
    unsigned c = z->f.c;
    uint8_t res = z80_add8(z, v, 0xFE, 1);
    z->f.c = c;
    z->f.n = 1;
    z->f.h = !z->f.h;
    return res;
}

// CP takes F5 and F3 from the operand, not from the difference.
static inline void z80_cp(z80_state* z, uint8_t v)
{
    z80_sub8(z, z->a, v, 0);
    z->f.f5 = (v >> 5) & 1;
    z->f.f3 = (v >> 3) & 1;
}

static inline void z80_logic_flags(z80_state* z, uint8_t res, unsigned h)
{
    z80_set_flags(z, res >> 7, res == 0, res >> 5, h, res >> 3, z80_parity(res), 0, 0);
}

static inline void z80_and(z80_state* z, uint8_t v) { z->a &= v; z80_logic_flags(z, z->a, 1); }
static inline void z80_or(z80_state* z, uint8_t v) { z->a |= v; z80_logic_flags(z, z->a, 0); }
static inline void z80_xor(z80_state* z, uint8_t v) { z->a ^= v; z80_logic_flags(z, z->a, 0); }

// y selects ADD, ADC, SUB, SBC, AND, XOR, OR, CP.
static inline void z80_alu(z80_state* z, unsigned y, uint8_t v)
{
    switch (y & 7) {
    case 0: z->a = z80_add8(z, z->a, v, 0); break;
    case 1: z->a = z80_add8(z, z->a, v, z->f.c); break;
    case 2: z->a = z80_sub8(z, z->a, v, 0); break;
    case 3: z->a = z80_sub8(z, z->a, v, z->f.c); break;
    case 4: z80_and(z, v); break;
    case 5: z80_xor(z, v); break;
    case 6: z80_or(z, v); break;
    default: z80_cp(z, v); break;
    }
}

static inline void z80_daa(z80_state* z)
{
    uint8_t a = z->a;
    unsigned lo = a & 0x0F;
    unsigned corr = 0, c = z->f.c, h;
    if (z->f.h || lo > 9) corr |= 0x06;
    if (z->f.c || a > 0x99) { corr |= 0x60; c = 1; }
    if (z->f.n) {
        h = z->f.h && lo < 6;
        a = (uint8_t)(a - corr);
    } else {
        h = lo > 9;
        a = (uint8_t)(a + corr);
    }
    z->a = a;
    z80_set_flags(z, a >> 7, a == 0, a >> 5, h, a >> 3, z80_parity(a), z->f.n, c);
}

// ---- 16-bit ALU ------------------------------------------------------------

// ADD of a 16-bit pair: S, Z and PV kept; H and C from bits 11 and 15.
static inline uint16_t z80_add16_flags(z80_state* z, uint16_t a, uint16_t b)
{
    unsigned r = (unsigned)a + b;
    z->wz = (uint16_t)(a + 1);
    z->f.f5 = (r >> 13) & 1;
    z->f.h = ((a ^ b ^ r) >> 12) & 1;
    z->f.f3 = (r >> 11) & 1;
    z->f.n = 0;
    z->f.c = (r >> 16) & 1;
    return (uint16_t)r;
}

static inline void z80_add16(z80_state* z, uint16_t rr)
{
    z80_set_hl(z, z80_add16_flags(z, z80_hl(z), rr));
}

static inline void z80_add_index(z80_state* z, uint16_t* index, uint16_t rr)
{
    *index = z80_add16_flags(z, *index, rr);
}

// Two chained byte steps; Z covers the whole word.
static inline void z80_adc16(z80_state* z, uint16_t rr)
{
    uint16_t hl = z80_hl(z);
    z->wz = (uint16_t)(hl + 1);
    uint8_t lo = z80_add8(z, (uint8_t)hl, (uint8_t)rr, z->f.c);
    uint8_t hi = z80_add8(z, (uint8_t)(hl >> 8), (uint8_t)(rr >> 8), z->f.c);
    z->f.z = (lo | hi) == 0;
    z->h = hi;
    z->l = lo;
}

static inline void z80_sbc16(z80_state* z, uint16_t rr)
{
    uint16_t hl = z80_hl(z);
    z->wz = (uint16_t)(hl + 1);
    uint8_t lo = z80_sub8(z, (uint8_t)hl, (uint8_t)rr, z->f.c);
    uint8_t hi = z80_sub8(z, (uint8_t)(hl >> 8), (uint8_t)(rr >> 8), z->f.c);
    z->f.z = (lo | hi) == 0;
    z->h = hi;
    z->l = lo;
}

// ---- rotates, shifts and bits ----------------------------------------------

static inline uint8_t z80_shift_flags(z80_state* z, uint8_t res, unsigned c)
{
    z80_set_flags(z, res >> 7, res == 0, res >> 5, 0, res >> 3, z80_parity(res), 0, c);
    return res;
}

static inline uint8_t z80_rlc(z80_state* z, uint8_t v) { return z80_shift_flags(z, (uint8_t)(v << 1 | v >> 7), v >> 7); }
static inline uint8_t z80_rrc(z80_state* z, uint8_t v) { return z80_shift_flags(z, (uint8_t)(v >> 1 | v << 7), v & 1); }
static inline uint8_t z80_rl(z80_state* z, uint8_t v) { return z80_shift_flags(z, (uint8_t)(v << 1 | z->f.c), v >> 7); }
static inline uint8_t z80_rr(z80_state* z, uint8_t v) { return z80_shift_flags(z, (uint8_t)(v >> 1 | z->f.c << 7), v & 1); }
static inline uint8_t z80_sla(z80_state* z, uint8_t v) { return z80_shift_flags(z, (uint8_t)(v << 1), v >> 7); }
static inline uint8_t z80_sra(z80_state* z, uint8_t v) { return z80_shift_flags(z, (uint8_t)((v >> 1) | (v & 0x80)), v & 1); }
static inline uint8_t z80_sll(z80_state* z, uint8_t v) { return z80_shift_flags(z, (uint8_t)(v << 1 | 1), v >> 7); }
static inline uint8_t z80_srl(z80_state* z, uint8_t v) { return z80_shift_flags(z, (uint8_t)(v >> 1), v & 1); }

// y selects RLC, RRC, RL, RR, SLA, SRA, SLL, SRL.
static inline uint8_t z80_rot(z80_state* z, unsigned y, uint8_t v)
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

// BIT y of v; F5 and F3 come from `f53` (the register itself, the high byte
// of WZ for (HL), the high byte of the effective address for (IX+d)).
static inline void z80_bit(z80_state* z, unsigned y, uint8_t v, uint8_t f53)
{
    unsigned set = (v >> (y & 7)) & 1;
    z80_set_flags(z, (y & 7) == 7 && set, !set, f53 >> 5, 1, f53 >> 3, !set, 0, z->f.c);
}

// RLCA, RRCA, RLA, RRA: S, Z and PV kept.
static inline void z80_rot_a(z80_state* z, uint8_t res, unsigned c)
{
    z->a = res;
    z->f.f5 = (res >> 5) & 1;
    z->f.h = 0;
    z->f.f3 = (res >> 3) & 1;
    z->f.n = 0;
    z->f.c = c & 1;
}

// ---- ED helpers --------------------------------------------------------------

// IN r,(C): F5 and F3 keep their values. `dst` null for IN (C).
static inline void z80_in_c(z80_state* z, uint8_t* dst)
{
    uint8_t v = z->io_read(z, z->c);
    if (dst) *dst = v;
    z->f.s = v >> 7;
    z->f.z = v == 0;
    z->f.h = 0;
    z->f.pv = z80_parity(v);
    z->f.n = 0;
}

// ---- block steps ---------------------------------------------------------------

static inline void z80_ldi(z80_state* z)
{
    uint16_t hl = z80_hl(z), de = z80_de(z), bc = (uint16_t)(z80_bc(z) - 1);
    uint8_t v = z80_rd(z, hl);
    z80_wr(z, de, v);
    z80_set_hl(z, hl + 1);
    z80_set_de(z, de + 1);
    z80_set_bc(z, bc);
    unsigned n = (unsigned)z->a + v;
    z->f.f5 = (n >> 1) & 1;
    z->f.h = 0;
    z->f.f3 = (n >> 3) & 1;
    z->f.pv = bc != 0;
    z->f.n = 0;
}

static inline void z80_ldd(z80_state* z)
{
    z80_ldi(z);
    z80_set_hl(z, z80_hl(z) - 2);
    z80_set_de(z, z80_de(z) - 2);
}

static inline void z80_cpi(z80_state* z)
{
    uint16_t hl = z80_hl(z), bc = (uint16_t)(z80_bc(z) - 1);
    uint8_t v = z80_rd(z, hl);
    unsigned c = z->f.c;
    uint8_t res = z80_sub8(z, z->a, v, 0);
    unsigned n = (unsigned)(uint8_t)(res - z->f.h);
    z->f.f5 = (n >> 1) & 1;
    z->f.f3 = (n >> 3) & 1;
    z->f.pv = bc != 0;
    z->f.c = c;
    z80_set_hl(z, hl + 1);
    z80_set_bc(z, bc);
    z->wz = (uint16_t)(z->wz + 1);
}

static inline void z80_cpd(z80_state* z)
{
    z80_cpi(z);
    z80_set_hl(z, z80_hl(z) - 2);
    z->wz = (uint16_t)(z->wz - 2);
}

// The port handler runs while B still holds its value from before the step.
static inline void z80_ini(z80_state* z)
{
    uint8_t v = z->io_read(z, z->c);
    uint16_t hl = z80_hl(z);
    z80_wr(z, hl, v);
    z80_set_hl(z, hl + 1);
    z->b = (uint8_t)(z->b - 1);
    z->wz = (uint16_t)(z80_bc(z) + 1);
    z->f.z = z->b == 0;
    z->f.n = 1;
}

static inline void z80_outi(z80_state* z)
{
    uint16_t hl = z80_hl(z);
    uint8_t v = z80_rd(z, hl);
    z->io_write(z, z->c, v);
    z80_set_hl(z, hl + 1);
    z->b = (uint8_t)(z->b - 1);
    z->wz = (uint16_t)(z80_bc(z) + 1);
    z->f.z = z->b == 0;
    z->f.n = 1;
}
