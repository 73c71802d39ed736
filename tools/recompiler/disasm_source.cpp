// The interpreter library's memory callbacks for a program that only
// disassembles: reads come from the translator's image (all ones outside
// its code regions), writes go nowhere. Kept in an object of its own so
// that a program linking the runtime, which defines these too, can leave
// it out.
#include "m68k/m68k.h"
#include "tools/recompiler/image.h"

namespace {
unsigned int word_at(unsigned int address) {
    uint16_t w = 0xFFFF;
    if (disasm_image) image_read16(*disasm_image, address & 0xFFFFFE, &w);
    return w;
}
}  // namespace

unsigned int m68k_read_disassembler_16(unsigned int address) { return word_at(address); }
unsigned int m68k_read_disassembler_32(unsigned int address) {
    return (word_at(address) << 16) | word_at(address + 2);
}
unsigned int m68k_read_memory_8(unsigned int address) {
    unsigned int w = word_at(address & ~1u);
    return address & 1 ? w & 0xFF : w >> 8;
}
unsigned int m68k_read_memory_16(unsigned int address) { return word_at(address); }
unsigned int m68k_read_memory_32(unsigned int address) { return m68k_read_disassembler_32(address); }
unsigned int m68k_read_immediate_16(unsigned int address) { return word_at(address); }
unsigned int m68k_read_immediate_32(unsigned int address) { return m68k_read_disassembler_32(address); }
void m68k_write_memory_8(unsigned int, unsigned int) {}
void m68k_write_memory_16(unsigned int, unsigned int) {}
void m68k_write_memory_32(unsigned int, unsigned int) {}
