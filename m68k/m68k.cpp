// Not yet built: the interpreter core. Placeholder that only burns cycles.
#include "m68k/m68k.h"

static int stopped_state;
static unsigned int regs[32];

extern "C" {
void m68k_init(void) {}
void m68k_set_cpu_type(unsigned int) {}
void m68k_set_reg(int reg, unsigned int value) { regs[reg & 31] = value; }
unsigned int m68k_get_reg(void*, int reg) { return regs[reg & 31]; }
void m68k_set_irq(unsigned int) {}
int m68k_execute(int cycles) { return cycles > 0 ? cycles : 1; }
void m68k_end_timeslice(void) {}
unsigned int m68k_disassemble(char* str_buff, unsigned int, unsigned int) { str_buff[0] = 0; return 2; }
void interpreter_clear_stopped(void) { stopped_state = 0; }
void interpreter_set_stopped(void) { stopped_state = 1; }
int interpreter_is_stopped(void) { return stopped_state; }
}
