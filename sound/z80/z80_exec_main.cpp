// The instruction step, and the unprefixed and CB opcode pages of the Z80.
#include <stdint.h>

#include "sound/z80/z80.h"
#include "sound/z80/z80_index_page.h"
#include "sound/z80/z80_ops.h"

#define HL z80_hl(z)
// Operands come through the executor's copy of pc.
#define FETCH8() z80_fetch8_at(z, &pc)
#define FETCH16() z80_fetch16_at(z, &pc)

#define LD_ROW(base, dst)                                     \
    case base + 0: dst = z->b; break;                         \
    case base + 1: dst = z->c; break;                         \
    case base + 2: dst = z->d; break;                         \
    case base + 3: dst = z->e; break;                         \
    case base + 4: dst = z->h; break;                         \
    case base + 5: dst = z->l; break;                         \
    case base + 6: dst = z80_rd(z, HL); break;                \
    case base + 7: dst = z->a; break;

#define ALU_ROW(base, y)                                      \
    case base + 0: z80_alu(z, y, z->b); break;                \
    case base + 1: z80_alu(z, y, z->c); break;                \
    case base + 2: z80_alu(z, y, z->d); break;                \
    case base + 3: z80_alu(z, y, z->e); break;                \
    case base + 4: z80_alu(z, y, z->h); break;                \
    case base + 5: z80_alu(z, y, z->l); break;                \
    case base + 6: z80_alu(z, y, z80_rd(z, HL)); break;       \
    case base + 7: z80_alu(z, y, z->a); break;

// INC r, DEC r, LD r,n for a register r (not (HL)).
#define REG_COLUMN(inc, reg)                                  \
    case inc: reg = z80_inc8(z, reg); break;                  \
    case inc + 1: reg = z80_dec8(z, reg); break;              \
    case inc + 2: reg = FETCH8(); break;

// One CB operation; `op` is a constant in every use below, so the register
// choice and the operation fold away and each opcode gets straight-line code.
Z80_INLINE void cb_op(z80_state* z, unsigned op)
{
    unsigned x = op >> 6, y = (op >> 3) & 7, r = op & 7;
    uint8_t v = r == 6 ? z80_rd(z, HL) : *z80_reg8(z, r);

    if (x == 1) {
        // BIT n,(HL) shows WZ's high byte in F5/F3: the chip has nothing else on its internal bus then.
        z80_bit(z, y, v, r == 6 ? (uint8_t)(z->wz >> 8) : v);
        if (r == 6) z80_add_tstates(z, 4);
        return;
    }
    v = z80_cb_modify(z, x, y, v);

    if (r == 6) {
        z80_wr(z, HL, v);
        z80_add_tstates(z, 7);
    } else {
        *z80_reg8(z, r) = v;
    }
}

#define CB_CASE(n) case n: cb_op(z, n); break;
#define CB_ROW(n) CB_CASE(n) CB_CASE(n + 1) CB_CASE(n + 2) CB_CASE(n + 3) \
                  CB_CASE(n + 4) CB_CASE(n + 5) CB_CASE(n + 6) CB_CASE(n + 7)
#define CB_BLOCK(n) CB_ROW(n) CB_ROW(n + 8) CB_ROW(n + 16) CB_ROW(n + 24) \
                    CB_ROW(n + 32) CB_ROW(n + 40) CB_ROW(n + 48) CB_ROW(n + 56)

// The CB page as one 256-way switch: a single jump per instruction.
Z80_INLINE void cb_page(z80_state* z, uint8_t op)
{
    z80_add_tstates(z, 8);
    z80_inc_r(z);
    switch (op) {
    CB_BLOCK(0x00)
    CB_BLOCK(0x40)
    CB_BLOCK(0x80)
    CB_BLOCK(0xC0)
    }
}

#undef CB_CASE
#undef CB_ROW
#undef CB_BLOCK

// One case per condition code, so that no second jump table picks the flag.
#define COND_COLUMN(base, op_cc)                                            \
    case base + 0x00: op_cc(!(z80_flags_get(z) & Z80_FZ)); break;           \
    case base + 0x08: op_cc(z80_flags_get(z) & Z80_FZ); break;              \
    case base + 0x10: op_cc(!(z80_flags_get(z) & Z80_FC)); break;           \
    case base + 0x18: op_cc(z80_flags_get(z) & Z80_FC); break;              \
    case base + 0x20: op_cc(!(z80_flags_get(z) & Z80_FPV)); break;          \
    case base + 0x28: op_cc(z80_flags_get(z) & Z80_FPV); break;             \
    case base + 0x30: op_cc(!(z80_flags_get(z) & Z80_FS)); break;           \
    case base + 0x38: op_cc(z80_flags_get(z) & Z80_FS); break;

// The body is inlined into z80_step so that the common path, fetch and
// dispatch of an unprefixed opcode, costs no extra call.
// `pc` is the address after the opcode. With COUNT_R false the M1 cycle of
// the opcode is left for the caller to count in R.
template <bool COUNT_R = true>
Z80_INLINE void exec_main(z80_state* z, uint8_t op, uint16_t pc)
{
    z80_add_tstates(z, z80_cycles_main[op]);
    if (COUNT_R) z80_inc_r(z);

    switch (op) {
    case 0x00: break;  // NOP
    case 0x01: z80_set_bc(z, FETCH16()); break;
    case 0x11: z80_set_de(z, FETCH16()); break;
    case 0x21: z80_set_hl(z, FETCH16()); break;
    case 0x31: z->sp = FETCH16(); break;

    case 0x02: {
        uint16_t a = z80_bc(z);
        z80_wr(z, a, z->a);
        z->wz = (uint16_t)(z->a << 8 | ((a + 1) & 0xFF));
        break;
    }
    case 0x12: {
        uint16_t a = z80_de(z);
        z80_wr(z, a, z->a);
        z->wz = (uint16_t)(z->a << 8 | ((a + 1) & 0xFF));
        break;
    }
    case 0x0A: {
        uint16_t a = z80_bc(z);
        z->a = z80_rd(z, a);
        z->wz = (uint16_t)(a + 1);
        break;
    }
    case 0x1A: {
        uint16_t a = z80_de(z);
        z->a = z80_rd(z, a);
        z->wz = (uint16_t)(a + 1);
        break;
    }
    case 0x22: {
        uint16_t nn = FETCH16();
        z80_write16(z, nn, HL);
        z->wz = (uint16_t)(nn + 1);
        break;
    }
    case 0x2A: {
        uint16_t nn = FETCH16();
        z80_set_hl(z, z80_read16(z, nn));
        z->wz = (uint16_t)(nn + 1);
        break;
    }
    case 0x32: {
        uint16_t nn = FETCH16();
        z80_wr(z, nn, z->a);
        z->wz = (uint16_t)(z->a << 8 | ((nn + 1) & 0xFF));
        break;
    }
    case 0x3A: {
        uint16_t nn = FETCH16();
        z->a = z80_rd(z, nn);
        z->wz = (uint16_t)(nn + 1);
        break;
    }

    case 0x03: z80_set_bc(z, z80_bc(z) + 1); break;
    case 0x13: z80_set_de(z, z80_de(z) + 1); break;
    case 0x23: z80_set_hl(z, HL + 1); break;
    case 0x33: z->sp = (uint16_t)(z->sp + 1); break;
    case 0x0B: z80_set_bc(z, z80_bc(z) - 1); break;
    case 0x1B: z80_set_de(z, z80_de(z) - 1); break;
    case 0x2B: z80_set_hl(z, HL - 1); break;
    case 0x3B: z->sp = (uint16_t)(z->sp - 1); break;

    REG_COLUMN(0x04, z->b)
    REG_COLUMN(0x0C, z->c)
    REG_COLUMN(0x14, z->d)
    REG_COLUMN(0x1C, z->e)
    REG_COLUMN(0x24, z->h)
    REG_COLUMN(0x2C, z->l)
    REG_COLUMN(0x3C, z->a)
    case 0x34: { uint16_t a = HL; z80_wr(z, a, z80_inc8(z, z80_rd(z, a))); break; }
    case 0x35: { uint16_t a = HL; z80_wr(z, a, z80_dec8(z, z80_rd(z, a))); break; }
    case 0x36: { uint8_t n = FETCH8(); z80_wr(z, HL, n); break; }

    case 0x07: z80_rot_a(z, (uint8_t)(z->a << 1 | z->a >> 7), z->a >> 7); break;  // RLCA
    case 0x0F: z80_rot_a(z, (uint8_t)(z->a >> 1 | z->a << 7), z->a & 1); break;   // RRCA
    case 0x17: z80_rot_a(z, (uint8_t)(z->a << 1 | z80_carry(z)), z->a >> 7); break;     // RLA
    case 0x1F: z80_rot_a(z, (uint8_t)(z->a >> 1 | z80_carry(z) << 7), z->a & 1); break; // RRA

    case 0x08: {  // EX AF,AF'
        uint8_t t = z->a;
        z->a = z->a_alt;
        z->a_alt = t;
        t = z80_get_f(z);
        z80_put_f(z, z->f_alt);
        z->f_alt = t;
        break;
    }
    case 0x09: z80_add16(z, z80_bc(z)); break;
    case 0x19: z80_add16(z, z80_de(z)); break;
    case 0x29: z80_add16(z, HL); break;
    case 0x39: z80_add16(z, z->sp); break;

    case 0x10: z->b = (uint8_t)(z->b - 1); z80_jr_cc(z, &pc, z->b != 0); break;  // DJNZ
    case 0x18: {  // JR e: its 12 T-states are all in the table
        int8_t d = (int8_t)FETCH8();
        z->pc = z->wz = (uint16_t)(pc + d);
        break;
    }
    case 0x20: z80_jr_cc(z, &pc, !(z80_flags_get(z) & Z80_FZ)); break;
    case 0x28: z80_jr_cc(z, &pc, z80_flags_get(z) & Z80_FZ); break;
    case 0x30: z80_jr_cc(z, &pc, !(z80_flags_get(z) & Z80_FC)); break;
    case 0x38: z80_jr_cc(z, &pc, z80_flags_get(z) & Z80_FC); break;

    case 0x27: z80_daa(z); break;
    case 0x2F:  // CPL
        z->a = (uint8_t)~z->a;
        z80_flags_put(z, (z80_flags_get(z) & (Z80_FS | Z80_FZ | Z80_FPV | Z80_FC)) | z80_53(z->a) | Z80_FH | Z80_FN);
        break;
    case 0x37:  // SCF
        z80_flags_put(z, (z80_flags_get(z) & (Z80_FS | Z80_FZ | Z80_FPV)) | z80_53(z->a) | Z80_FC);
        break;
    case 0x3F: {  // CCF: H takes the old carry
        unsigned f = z80_flags_get(z);
        z80_flags_put(z, (f & (Z80_FS | Z80_FZ | Z80_FPV)) | z80_53(z->a) | (f >> 4 & Z80_FH) | ((f & Z80_FC) ^ Z80_FC));
        break;
    }

    LD_ROW(0x40, z->b)
    LD_ROW(0x48, z->c)
    LD_ROW(0x50, z->d)
    LD_ROW(0x58, z->e)
    LD_ROW(0x60, z->h)
    LD_ROW(0x68, z->l)
    LD_ROW(0x78, z->a)
    case 0x70: z80_wr(z, HL, z->b); break;
    case 0x71: z80_wr(z, HL, z->c); break;
    case 0x72: z80_wr(z, HL, z->d); break;
    case 0x73: z80_wr(z, HL, z->e); break;
    case 0x74: z80_wr(z, HL, z->h); break;
    case 0x75: z80_wr(z, HL, z->l); break;
    case 0x76: z->halted = 1; break;  // pc stays after the HALT
    case 0x77: z80_wr(z, HL, z->a); break;

    ALU_ROW(0x80, 0)
    ALU_ROW(0x88, 1)
    ALU_ROW(0x90, 2)
    ALU_ROW(0x98, 3)
    ALU_ROW(0xA0, 4)
    ALU_ROW(0xA8, 5)
    ALU_ROW(0xB0, 6)
    ALU_ROW(0xB8, 7)

    case 0xC6: z80_alu(z, 0, FETCH8()); break;
    case 0xCE: z80_alu(z, 1, FETCH8()); break;
    case 0xD6: z80_alu(z, 2, FETCH8()); break;
    case 0xDE: z80_alu(z, 3, FETCH8()); break;
    case 0xE6: z80_alu(z, 4, FETCH8()); break;
    case 0xEE: z80_alu(z, 5, FETCH8()); break;
    case 0xF6: z80_alu(z, 6, FETCH8()); break;
    case 0xFE: z80_alu(z, 7, FETCH8()); break;

#define RET_CC(cond) z80_ret_cc(z, cond)
#define JP_CC(cond) z80_jp_cc(z, &pc, cond)
#define CALL_CC(cond) z80_call_cc(z, &pc, cond)
    COND_COLUMN(0xC0, RET_CC)
    COND_COLUMN(0xC2, JP_CC)
    COND_COLUMN(0xC4, CALL_CC)
#undef RET_CC
#undef JP_CC
#undef CALL_CC
    case 0xC7: case 0xCF: case 0xD7: case 0xDF:
    case 0xE7: case 0xEF: case 0xF7: case 0xFF:
        z80_call_from(z, pc, op & 0x38);
        break;

    case 0xC1: z80_set_bc(z, z80_pop(z)); break;
    case 0xD1: z80_set_de(z, z80_pop(z)); break;
    case 0xE1: z80_set_hl(z, z80_pop(z)); break;
    case 0xF1: { uint16_t v = z80_pop(z); z->a = (uint8_t)(v >> 8); z80_put_f(z, (uint8_t)v); break; }
    case 0xC5: z80_push(z, z80_bc(z)); break;
    case 0xD5: z80_push(z, z80_de(z)); break;
    case 0xE5: z80_push(z, HL); break;
    case 0xF5: z80_push(z, (uint16_t)(z->a << 8 | z80_get_f(z))); break;

    case 0xC3: z->pc = z->wz = FETCH16(); break;
    case 0xC9: z80_ret(z); break;
    case 0xCD: { uint16_t nn = FETCH16(); z80_call_from(z, pc, nn); break; }
    case 0xE9: z->pc = HL; break;  // JP (HL): WZ untouched
    case 0xF9: z->sp = HL; break;

    case 0xD3: {  // OUT (n),A
        uint8_t n = FETCH8();
        z->io_write(z, n, z->a);
        z->wz = (uint16_t)(z->a << 8 | ((n + 1) & 0xFF));
        break;
    }
    case 0xDB: {  // IN A,(n): the handler still sees the old A as the port's high byte
        uint8_t n = FETCH8();
        uint8_t v = z->io_read(z, n);
        z->wz = (uint16_t)((z->a << 8 | n) + 1);
        z->a = v;
        break;
    }

    case 0xD9: {  // EXX
        uint8_t t;
        t = z->b; z->b = z->b_alt; z->b_alt = t;
        t = z->c; z->c = z->c_alt; z->c_alt = t;
        t = z->d; z->d = z->d_alt; z->d_alt = t;
        t = z->e; z->e = z->e_alt; z->e_alt = t;
        t = z->h; z->h = z->h_alt; z->h_alt = t;
        t = z->l; z->l = z->l_alt; z->l_alt = t;
        break;
    }
    case 0xE3: {  // EX (SP),HL
        uint16_t v = z80_read16(z, z->sp);
        z80_write16(z, z->sp, HL);
        z80_set_hl(z, v);
        z->wz = v;
        break;
    }
    case 0xEB: {  // EX DE,HL
        uint8_t t;
        t = z->d; z->d = z->h; z->h = t;
        t = z->e; z->e = z->l; z->l = t;
        break;
    }
    case 0xF3: z->iff1 = z->iff2 = 0; break;
    case 0xFB: z->ei_delay = 1; break;  // the step's interrupt service enables

    case 0xCB: { uint8_t op2 = FETCH8(); cb_page(z, op2); break; }
    case 0xED: z80_exec_ed(z, FETCH8()); break;
    case 0xDD: { uint8_t op2 = FETCH8(); z80_index_page(z, op2, &z->ix, pc); break; }
    case 0xFD: { uint8_t op2 = FETCH8(); z80_index_page(z, op2, &z->iy, pc); break; }
    }
}

void z80_exec_main(z80_state* z, uint8_t op)
{
    exec_main(z, op, z->pc);
}

void z80_step(z80_state* z)
{
    // A halted CPU keeps executing NOPs without fetching, pc already past HALT.
    uint16_t pc = z->pc;
    uint8_t op = z->halted ? 0 : FETCH8();
    // Two identical copies of the page, chosen by bit 0 of pc. Each copy
    // has its own jump table and so its own indirect branch for the host's
    // predictor: the opcodes of a loop spread over two branch sites, which
    // mispredict less often than one site that sees every opcode (a tenth to
    // a fifth more instructions per second on a driver-like mix). Both
    // copies do exactly the same thing.
    if (pc & 1)
        exec_main(z, op, pc);
    else
        exec_main(z, op, pc);
    if (__builtin_expect(z80_service_due(z), 0)) z80_service_interrupts(z);
}

namespace {

// What the first byte of an instruction says about whether it may reach a
// port: 1 IN A,(n) or OUT (n),A; 2 ED, decided by the byte after; 3 DD or
// FD, which reach a port through the byte after when that is IN A,(n),
// OUT (n),A (run as unprefixed), ED, or another prefix (looked at no
// further).
constexpr auto kPortClass = [] {
    struct T { uint8_t v[256]; } t{};
    t.v[0xDB] = t.v[0xD3] = 1;
    t.v[0xED] = 2;
    t.v[0xDD] = t.v[0xFD] = 3;
    return t;
}();

// ED opcodes that reach a port: IN r,(C), OUT (C),r and the block I/O.
constexpr bool ed_reaches_port(uint8_t op)
{
    return (op >= 0x40 && op < 0x80 && (op & 6) == 0) || (op & 0xE6) == 0xA2;
}

}  // namespace

uint32_t z80_run(z80_state* z, uint32_t budget)
{
    // An IM 0 acceptance executes this byte as an opcode.
    if (kPortClass.v[z->int_bus_byte]) return 0;
    const unsigned line = z->int_line;
    const uint32_t end = (uint32_t)z->tstates + budget;
    // The M1 cycles of the opcodes fetched here are counted in R at the
    // end, and before anything that reads or writes R: an ED instruction
    // (LD A,R and LD R,A) and the interrupt service. The increments made
    // on the way (the CB page and unprefixed opcodes behind a prefix count
    // their own) add up all the same.
    uint32_t count = 0, r_due = 0;
    // An accepted interrupt clears the line; the owner would drive it again
    // before the next step, so it is set again before the next instruction.
    bool relatch = false;
    // With the line low and no NMI pending, only an EI can give the service
    // something to do within the run.
    const bool any_service = line || z->nmi_request;
    while (!z->halted) {
        uint16_t pc = z->pc;
        const uint8_t op = z80_rd(z, pc);
        const unsigned port_class = kPortClass.v[op];
        if (__builtin_expect(port_class == 0, 1)) {
            if (__builtin_expect(relatch, 0)) z->int_line = 1, relatch = false;
            pc = (uint16_t)(pc + 1);
            z->pc = pc;
            exec_main<false>(z, op, pc);
            ++r_due;
        } else {
            // A prefix with what follows it, as exec_main would run them.
            const uint8_t op2 = z80_rd(z, (uint16_t)(pc + 1));
            if (port_class == 1) break;
            if (port_class == 2 ? ed_reaches_port(op2) : op2 == 0xDB || op2 == 0xD3 || kPortClass.v[op2] >= 2)
                break;
            if (relatch) z->int_line = 1, relatch = false;
            pc = (uint16_t)(pc + 2);
            z->pc = pc;
            if (port_class == 2) {
                z80_add_r(z, r_due + 1);
                r_due = 0;
                z80_exec_ed(z, op2);
            } else {
                r_due += 2;
                z80_index_page<false>(z, op2, op == 0xDD ? &z->ix : &z->iy, pc);
            }
        }
        ++count;
        if (__builtin_expect(any_service ? z80_service_due(z) : z->ei_delay != 0, 0)) {
            z80_add_r(z, r_due);
            r_due = 0;
            z80_service_interrupts(z);
            relatch = line && !z->int_line;
        }
        if ((int32_t)((uint32_t)z->tstates - end) >= 0) break;
    }
    z80_add_r(z, r_due);
    return count;
}
