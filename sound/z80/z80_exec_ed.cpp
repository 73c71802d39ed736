// The ED opcode page of the Z80: port I/O through C, 16-bit arithmetic with
// carry, interrupt control, and the block instructions.
#include <stdint.h>
#include <stdio.h>

#include "sound/z80/z80.h"
#include "sound/z80/z80_ops.h"

// A repeating block instruction runs one iteration per step: pc goes back
// onto the ED prefix, so an interrupt can be taken between iterations.
static inline void block_repeat(z80_state* z)
{
    // No repeating instruction has operand bytes, so pc stands just past ED and the opcode: an
    // LDIR at 8000 has pc at 8002 here and goes back to 8000.
    z->pc = (uint16_t)(z->pc - 2);
    // The cycle table holds the cost of the final pass, 16 T-states, and a repeated pass takes 21.
    z80_add_tstates(z, 5);
}

// p is bits 4-5 of the opcode; callers mask it with 3, so the default case is exactly 3, SP.
static inline void rp_store(z80_state* z, unsigned p, uint16_t v)
{
    switch (p) {
    case 0: z80_set_bc(z, v); break;
    case 1: z80_set_de(z, v); break;
    case 2: z80_set_hl(z, v); break;
    default: z->sp = v; break;
    }
}

static inline uint16_t rp_load(const z80_state* z, unsigned p)
{
    switch (p) {
    case 0: return z80_bc(z);
    case 1: return z80_de(z);
    case 2: return z80_hl(z);
    default: return z->sp;
    }
}

static inline void ld_a_ir(z80_state* z, uint8_t v)
{
    z->a = v;
    // Flags are in the packed order of z80_flags, where S is bit 0, so v >> 7 drops the sign
    // straight into it. PV shows iff2, which lets a program read whether interrupts were enabled.
    z80_flags_put(z, (z80_flags_get(z) & (Z80_F5 | Z80_F3 | Z80_FC)) | v >> 7 | (v == 0 ? Z80_FZ : 0) |
                         (z->iff2 ? Z80_FPV : 0));
}

// Call it after A has its new value; only the carry survives from the old flags.
static inline void rxd_flags(z80_state* z)
{
    uint8_t a = z->a;
    z80_flags_put(z, (z80_flags_get(z) & Z80_FC) | z80_sz53(a) | z80_pv_parity(a));
}

void z80_exec_ed(z80_state* z, uint8_t op)
{
    // The table cost already includes the prefix, but R does not: the caller counts the ED fetch
    // and this function counts the second M1 cycle.
    z80_add_tstates(z, z80_cycles_ed[op]);
    z80_inc_r(z);

    switch (op) {
    case 0x40: z80_in_c(z, &z->b); break;
    case 0x48: z80_in_c(z, &z->c); break;
    case 0x50: z80_in_c(z, &z->d); break;
    case 0x58: z80_in_c(z, &z->e); break;
    case 0x60: z80_in_c(z, &z->h); break;
    case 0x68: z80_in_c(z, &z->l); break;
    case 0x70: z80_in_c(z, nullptr); break;
    case 0x78: {
        uint16_t bc = z80_bc(z);
        z80_in_c(z, &z->a);
        z->wz = (uint16_t)(bc + 1);
        break;
    }
    case 0x41: z->io_write(z, z->c, z->b); break;
    case 0x49: z->io_write(z, z->c, z->c); break;
    case 0x51: z->io_write(z, z->c, z->d); break;
    case 0x59: z->io_write(z, z->c, z->e); break;
    case 0x61: z->io_write(z, z->c, z->h); break;
    case 0x69: z->io_write(z, z->c, z->l); break;
    case 0x71: z->io_write(z, z->c, 0); break;
    case 0x79:
        z->io_write(z, z->c, z->a);
        z->wz = (uint16_t)(z80_bc(z) + 1);
        break;

    case 0x42: case 0x52: case 0x62: case 0x72:
        // For example 72 gives 7 & 3 = 3, SP.
        z80_sbc16(z, rp_load(z, (op >> 4) & 3));
        break;
    case 0x4A: case 0x5A: case 0x6A: case 0x7A:
        z80_adc16(z, rp_load(z, (op >> 4) & 3));
        break;
    case 0x43: case 0x53: case 0x63: case 0x73: {
        uint16_t nn = z80_fetch16(z);
        z80_write16(z, nn, rp_load(z, (op >> 4) & 3));
        z->wz = (uint16_t)(nn + 1);
        break;
    }
    case 0x4B: case 0x5B: case 0x6B: case 0x7B: {
        uint16_t nn = z80_fetch16(z);
        rp_store(z, (op >> 4) & 3, z80_read16(z, nn));
        z->wz = (uint16_t)(nn + 1);
        break;
    }

    case 0x44: case 0x4C: case 0x54: case 0x5C:
    case 0x64: case 0x6C: case 0x74: case 0x7C:
        z->a = z80_sub8(z, 0, z->a, 0);
        break;

    case 0x45: case 0x55: case 0x5D: case 0x65:
    case 0x6D: case 0x75: case 0x7D:
        // Accepting an NMI clears iff1 alone, so iff2 still holds the earlier state. A waiting
        // maskable interrupt can be taken at the end of this same step.
        z->iff1 = z->iff2;  // RETN: back to the state before the NMI
        z80_ret(z);
        break;
    case 0x4D: z80_ret(z); break;  // RETI: the daisy chain watches for it; iff1 untouched

    case 0x46: case 0x66: z->im = 0; break;
    case 0x56: case 0x76: z->im = 1; break;
    case 0x5E: case 0x7E: z->im = 2; break;

    case 0x47: z->i = z->a; break;
    // z80_run adds its owed R counts before calling here; added afterwards, they would spoil the
    // value loaded.
    case 0x4F: z->r = z->a; break;  // all eight bits, bit 7 included
    case 0x57: ld_a_ir(z, z->i); break;
    // Both M1 cycles of this instruction are already in: R = 10 before it loads 12.
    case 0x5F: ld_a_ir(z, z->r); break;

    case 0x67: {  // RRD
        uint16_t hl = z80_hl(z);
        uint8_t m = z80_rd(z, hl);
        // Memory goes first because it needs the old low digit of A: A = 12 and (HL) = 34 give
        // (HL) = 23 and A = 14.
        z80_wr(z, hl, (uint8_t)(z->a << 4 | m >> 4));
        z->a = (uint8_t)((z->a & 0xF0) | (m & 0x0F));
        z->wz = (uint16_t)(hl + 1);
        rxd_flags(z);
        break;
    }
    case 0x6F: {  // RLD
        uint16_t hl = z80_hl(z);
        uint8_t m = z80_rd(z, hl);
        // The digits turn the other way: A = 12 and (HL) = 34 give (HL) = 42 and A = 13.
        z80_wr(z, hl, (uint8_t)(m << 4 | (z->a & 0x0F)));
        z->a = (uint8_t)((z->a & 0xF0) | (m >> 4));
        z->wz = (uint16_t)(hl + 1);
        rxd_flags(z);
        break;
    }

    case 0xA0: z80_ldi(z); break;
    case 0xA8: z80_ldd(z); break;
    case 0xA1: z80_cpi(z); break;
    case 0xA9: z80_cpd(z); break;
    case 0xA2: z80_ini(z); break;
    // IND is INI with the pointer corrected: HL has moved up by one, so taking off 2 leaves it one
    // below its start.
    case 0xAA: z80_ini(z); z80_set_hl(z, z80_hl(z) - 2); z->wz = (uint16_t)(z->wz - 2); break;
    case 0xA3: z80_outi(z); break;
    case 0xAB: z80_outi(z); z80_set_hl(z, z80_hl(z) - 2); z->wz = (uint16_t)(z->wz - 2); break;

    case 0xB0:
    case 0xB8:
        if (op == 0xB0) z80_ldi(z); else z80_ldd(z);
        // BC is tested after its decrement, so starting from 0 moves 65536 bytes.
        if (z->b | z->c) {
            block_repeat(z);
            // Uses the pc that block_repeat has just moved back, so it must come after it.
            z->wz = (uint16_t)(z->pc + 1);
        }
        break;
    case 0xB1:
    case 0xB9:
        if (op == 0xB1) z80_cpi(z); else z80_cpd(z);
        // A match ends the search too, even with BC not yet zero.
        if ((z->b | z->c) && !z->f.z) {
            block_repeat(z);
            z->wz = (uint16_t)(z->pc + 1);
        } else {
            z->wz = (uint16_t)(z->wz + 1);
        }
        break;
    case 0xB2:
    case 0xBA:
        z80_ini(z);
        if (op == 0xBA) { z80_set_hl(z, z80_hl(z) - 2); z->wz = (uint16_t)(z->wz - 2); }
        // B alone is the counter, as C holds the port; B = 0 at the start means 256 passes.
        if (z->b) block_repeat(z);
        break;
    case 0xB3:
    case 0xBB:
        z80_outi(z);
        if (op == 0xBB) { z80_set_hl(z, z80_hl(z) - 2); z->wz = (uint16_t)(z->wz - 2); }
        if (z->b) block_repeat(z);
        break;

    default:
        // Cost and R are already counted and pc is past both bytes, so execution simply goes on
        // with the next instruction.
        fprintf(stderr, "unknown ED opcode: %02X\n", op);
        break;
    }
}
