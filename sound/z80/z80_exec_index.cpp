// The DD CB / FD CB page (the DD and FD pages themselves are inlined into
// the step from z80_index_page.h).
#include <stdint.h>

#include "sound/z80/z80.h"
#include "sound/z80/z80_ops.h"

// One DD CB operation; `op` is a constant in every use below, so the
// operation and the register written fold away.
Z80_INLINE void index_cb_op(z80_state* z, unsigned op, uint16_t a)
{
    unsigned x = op >> 6, y = (op >> 3) & 7, r = op & 7;
    uint8_t v = z80_rd(z, a);

    if (x == 1) {
        z80_bit(z, y, v, (uint8_t)(a >> 8));
        z80_add_tstates(z, 20);
        return;
    }
    v = z80_cb_modify(z, x, y, v);

    // The undocumented forms also leave the result in a register.
    if (r != 6) *z80_reg8(z, r) = v;
    z80_wr(z, a, v);
    z80_add_tstates(z, 23);
}

#define CB_CASE(n) case n: index_cb_op(z, n, a); break;
#define CB_ROW(n) CB_CASE(n) CB_CASE(n + 1) CB_CASE(n + 2) CB_CASE(n + 3) \
                  CB_CASE(n + 4) CB_CASE(n + 5) CB_CASE(n + 6) CB_CASE(n + 7)
#define CB_BLOCK(n) CB_ROW(n) CB_ROW(n + 8) CB_ROW(n + 16) CB_ROW(n + 24) \
                    CB_ROW(n + 32) CB_ROW(n + 40) CB_ROW(n + 48) CB_ROW(n + 56)

// One 256-way switch: a single jump per instruction.
void z80_exec_index_cb(z80_state* z, uint8_t op, uint16_t a)
{
    switch (op) {
    CB_BLOCK(0x00)
    CB_BLOCK(0x40)
    CB_BLOCK(0x80)
    CB_BLOCK(0xC0)
    }
}
