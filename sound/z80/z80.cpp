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

uint32_t z80_run_halted(z80_state* z, uint32_t count)
{
    // If z80_step would call the service, something ends the halt at the
    // end of the first cycle.
    if (!z->halted || z80_service_due(z)) return 0;
    // R's seven counting bits wrap every 128 M1 cycles; T-states wrap
    // modulo 2^32 as everywhere else.
    z->r = (uint8_t)((z->r & 0x80) | ((z->r + (count & 0x7F)) & 0x7F));
    z->tstates = (int32_t)((uint32_t)z->tstates + (uint32_t)Z80_HALT_TSTATES * count);
    return count;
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
