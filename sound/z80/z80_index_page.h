// The DD and FD opcode page (IX and IY forms), private to the z80 library.
// It lives in a header so that the step can inline it: an indexed
// instruction then costs no call and its opcode dispatch has a jump site of
// its own in each place it is inlined.
#pragma once

#include <stdint.h>

#include "sound/z80/z80.h"
#include "sound/z80/z80_ops.h"

Z80_INLINE uint8_t index_hi(const uint16_t* x) { return (uint8_t)(*x >> 8); }
Z80_INLINE uint8_t index_lo(const uint16_t* x) { return (uint8_t)*x; }
Z80_INLINE void set_index_hi(uint16_t* x, uint8_t v) { *x = (uint16_t)((*x & 0x00FF) | v << 8); }
Z80_INLINE void set_index_lo(uint16_t* x, uint8_t v) { *x = (uint16_t)((*x & 0xFF00) | v); }

// Fetches d and forms IX+d (wrapping); every (IX+d) operand leaves it in WZ.
Z80_INLINE uint16_t index_address(z80_state* z, const uint16_t* x, uint16_t* pc)
{
    int8_t d = (int8_t)z80_fetch8_at(z, pc);
    uint16_t a = (uint16_t)(*x + d);
    z->wz = a;
    return a;
}

#define FETCH8() z80_fetch8_at(z, &pc)
#define FETCH16() z80_fetch16_at(z, &pc)

// ALU with IXH, IXL and (IX+d) as operands.
#define ALU_INDEX(base, y)                                                    \
    case base + 4: z80_alu(z, y, index_hi(x)); break;                         \
    case base + 5: z80_alu(z, y, index_lo(x)); break;                         \
    case base + 6: z80_alu(z, y, z80_rd(z, index_address(z, x, &pc))); break;

// LD r,(IX+d) keeps the real H and L.
#define LD_FROM_INDEX(op, dst)                                                \
    case op: { uint16_t a = index_address(z, x, &pc); dst = z80_rd(z, a); break; }
#define LD_TO_INDEX(op, src)                                                  \
    case op: { uint16_t a = index_address(z, x, &pc); z80_wr(z, a, src); break; }

// The DD/FD page, inlined into the step so that an indexed instruction costs
// no extra call.
// `pc` is the address after the opcode.
// With COUNT_R false the M1 cycle of the opcode is left for the caller to
// count in R.
template <bool COUNT_R = true>
Z80_INLINE void z80_index_page(z80_state* z, uint8_t op, uint16_t* x, uint16_t pc)
{
    z80_add_tstates(z, z80_cycles_index[op]);
    if (COUNT_R) z80_inc_r(z);

    switch (op) {
    case 0x09: z80_add_index(z, x, z80_bc(z)); break;
    case 0x19: z80_add_index(z, x, z80_de(z)); break;
    case 0x29: z80_add_index(z, x, *x); break;
    case 0x39: z80_add_index(z, x, z->sp); break;
    case 0x21: *x = FETCH16(); break;
    case 0x22: {
        uint16_t nn = FETCH16();
        z80_write16(z, nn, *x);
        z->wz = (uint16_t)(nn + 1);
        break;
    }
    case 0x2A: {
        uint16_t nn = FETCH16();
        *x = z80_read16(z, nn);
        z->wz = (uint16_t)(nn + 1);
        break;
    }
    case 0x23: *x = (uint16_t)(*x + 1); break;
    case 0x2B: *x = (uint16_t)(*x - 1); break;

    case 0x24: set_index_hi(x, z80_inc8(z, index_hi(x))); break;
    case 0x25: set_index_hi(x, z80_dec8(z, index_hi(x))); break;
    case 0x26: set_index_hi(x, FETCH8()); break;
    case 0x2C: set_index_lo(x, z80_inc8(z, index_lo(x))); break;
    case 0x2D: set_index_lo(x, z80_dec8(z, index_lo(x))); break;
    case 0x2E: set_index_lo(x, FETCH8()); break;

    case 0x34: { uint16_t a = index_address(z, x, &pc); z80_wr(z, a, z80_inc8(z, z80_rd(z, a))); break; }
    case 0x35: { uint16_t a = index_address(z, x, &pc); z80_wr(z, a, z80_dec8(z, z80_rd(z, a))); break; }
    case 0x36: {  // d comes before n
        uint16_t a = index_address(z, x, &pc);
        z80_wr(z, a, FETCH8());
        break;
    }

    LD_FROM_INDEX(0x46, z->b)
    LD_FROM_INDEX(0x4E, z->c)
    LD_FROM_INDEX(0x56, z->d)
    LD_FROM_INDEX(0x5E, z->e)
    LD_FROM_INDEX(0x66, z->h)
    LD_FROM_INDEX(0x6E, z->l)
    LD_FROM_INDEX(0x7E, z->a)
    LD_TO_INDEX(0x70, z->b)
    LD_TO_INDEX(0x71, z->c)
    LD_TO_INDEX(0x72, z->d)
    LD_TO_INDEX(0x73, z->e)
    LD_TO_INDEX(0x74, z->h)
    LD_TO_INDEX(0x75, z->l)
    LD_TO_INDEX(0x77, z->a)

    // Without (IX+d) in the instruction, H and L stand for IXH and IXL.
    case 0x44: z->b = index_hi(x); break;
    case 0x45: z->b = index_lo(x); break;
    case 0x4C: z->c = index_hi(x); break;
    case 0x4D: z->c = index_lo(x); break;
    case 0x54: z->d = index_hi(x); break;
    case 0x55: z->d = index_lo(x); break;
    case 0x5C: z->e = index_hi(x); break;
    case 0x5D: z->e = index_lo(x); break;
    case 0x7C: z->a = index_hi(x); break;
    case 0x7D: z->a = index_lo(x); break;
    case 0x60: set_index_hi(x, z->b); break;
    case 0x61: set_index_hi(x, z->c); break;
    case 0x62: set_index_hi(x, z->d); break;
    case 0x63: set_index_hi(x, z->e); break;
    case 0x64: break;  // LD IXH,IXH
    case 0x65: set_index_hi(x, index_lo(x)); break;
    case 0x67: set_index_hi(x, z->a); break;
    case 0x68: set_index_lo(x, z->b); break;
    case 0x69: set_index_lo(x, z->c); break;
    case 0x6A: set_index_lo(x, z->d); break;
    case 0x6B: set_index_lo(x, z->e); break;
    case 0x6C: set_index_lo(x, index_hi(x)); break;
    case 0x6D: break;  // LD IXL,IXL
    case 0x6F: set_index_lo(x, z->a); break;

    ALU_INDEX(0x80, 0)
    ALU_INDEX(0x88, 1)
    ALU_INDEX(0x90, 2)
    ALU_INDEX(0x98, 3)
    ALU_INDEX(0xA0, 4)
    ALU_INDEX(0xA8, 5)
    ALU_INDEX(0xB0, 6)
    ALU_INDEX(0xB8, 7)

    case 0xCB: {
        uint16_t a = index_address(z, x, &pc);
        z80_exec_index_cb(z, FETCH8(), a);
        break;
    }
    case 0xE1: *x = z80_pop(z); break;
    case 0xE5: z80_push(z, *x); break;
    case 0xE3: {
        uint16_t v = z80_read16(z, z->sp);
        z80_write16(z, z->sp, *x);
        *x = v;
        z->wz = v;
        break;
    }
    case 0xE9: z->pc = *x; break;  // JP (IX): WZ untouched
    case 0xF9: z->sp = *x; break;

    default:
        // No indexed form: the prefix was a 4 T-state no-op, and the opcode
        // runs as if unprefixed. Its own M1 count replaces the one taken
        // above, so a prefix chain costs one R step per extra prefix.
        z80_exec_main(z, op);
        z80_dec_r(z);
        break;
    }
}

#undef FETCH8
#undef FETCH16
#undef ALU_INDEX
#undef LD_FROM_INDEX
#undef LD_TO_INDEX
