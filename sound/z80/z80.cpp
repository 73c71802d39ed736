// Z80 reset and interrupt acceptance (the step itself sits with the main
// opcode page, which it inlines).
#include "sound/z80/z80.h"

#include <string.h>

#include "sound/z80/z80_ops.h"

void z80_reset(z80_state* z)
{
    memset(z, 0, sizeof *z);  // callbacks, context, counters, alternates, IFFs
    z->sp = 0xFFFF;
    z->a = 0xFF;
    z80_put_f(z, 0xFF);
}

void z80_raise_nmi(z80_state* z)
{
    z->nmi_request = 1;
}

void z80_service_interrupts(z80_state* z)
{
    // The instruction after EI always completes before anything is taken,
    // so a handler's EI; RETI cannot be re-entered before it returns.
    if (z->ei_delay) {
        if (--z->ei_delay == 0) z->iff1 = z->iff2 = 1;
        return;
    }
    if (z->nmi_request) {
        z->nmi_request = 0;
        z->halted = 0;
        z->iff1 = 0;  // iff2 remembers the enable state for RETN
        z80_add_tstates(z, 11);
        z80_inc_r(z);
        z80_call(z, 0x0066);
        return;
    }
    if (z->int_line && z->iff1) {
        z->iff1 = z->iff2 = 0;
        z->halted = 0;
        z->int_line = 0;
        z80_inc_r(z);
        switch (z->im) {
        case 0:
            // The device's byte runs as a fetched opcode; any operands
            // come from memory at pc.
            z80_add_tstates(z, 11);
            z80_exec_main(z, z->int_bus_byte);
            break;
        case 1:
            z80_add_tstates(z, 13);
            z80_call(z, 0x0038);
            break;
        default: {
            z80_add_tstates(z, 19);
            uint16_t vector = (uint16_t)(z->i << 8 | z->int_bus_byte);
            z80_call(z, z80_read16(z, vector));
            break;
        }
        }
    }
}
