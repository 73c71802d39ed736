// Motorola-syntax disassembler.
#include <cstdio>

#include "m68k/m68k.h"

extern "C" unsigned int m68k_disassemble(char* str_buff, unsigned int pc, unsigned int) {
    std::snprintf(str_buff, 32, "dc.w    $%04x", m68k_read_disassembler_16(pc));
    return 2;
}
