/*
 * Backs the interpreter's memory callbacks with one flat big-endian array that tests also fill and
 * inspect directly. Callback writes note the word they hit in touched, may be logged, and then run
 * the hook if they hit its address. The put and load helpers change memory without any of that.
 * All state is global, so a test calls clear() before it relies on it.
 */
#include "tests/m68k/test_memory.h"

#include <algorithm>

#include "m68k/m68k.h"

namespace test_memory {

// Covers the full 24-bit address range, so a masked address is always an index inside it.
std::vector<uint8_t> ram(1 << 24);
std::vector<uint32_t> touched;
bool log_writes = false;
std::vector<Write> writes;
uint64_t data_reads = 0;
uint32_t hook_address = 0xFFFFFFFF;
std::function<void()> write_hook;

void clear() {
    std::fill(ram.begin(), ram.end(), 0);
    touched.clear();
    writes.clear();
    log_writes = false;
    hook_address = 0xFFFFFFFF;
    write_hook = nullptr;
}

void put16(uint32_t a, uint32_t v) {
    a &= 0xFFFFFE;
    ram[a] = static_cast<uint8_t>(v >> 8);
    ram[a + 1] = static_cast<uint8_t>(v);
}
void put32(uint32_t a, uint32_t v) {
    put16(a, v >> 16);
    put16(a + 2, v);
}
uint32_t get16(uint32_t a) {
    a &= 0xFFFFFE;
    return (ram[a] << 8) | ram[a + 1];
}
uint32_t get32(uint32_t a) { return (get16(a) << 16) | get16(a + 2); }
void load(uint32_t a, const std::vector<uint16_t>& words) {
    for (uint16_t w : words) {
        put16(a, w);
        a += 2;
    }
}

}  // namespace test_memory

using namespace test_memory;

extern "C" {
unsigned int m68k_read_memory_8(unsigned int a) {
    ++data_reads;
    return ram[a & 0xFFFFFF];
}
unsigned int m68k_read_memory_16(unsigned int a) {
    ++data_reads;
    return get16(a);
}
unsigned int m68k_read_memory_32(unsigned int a) {
    ++data_reads;
    return (get16(a) << 16) | get16(a + 2);
}
void m68k_write_memory_8(unsigned int a, unsigned int v) {
    a &= 0xFFFFFF;
    touched.push_back(a & 0xFFFFFE);
    if (log_writes) writes.push_back({a, 1, v});
    ram[a] = static_cast<uint8_t>(v);
    // The hook runs after the store and so sees the new value.
    if (a == hook_address && write_hook) write_hook();
}
void m68k_write_memory_16(unsigned int a, unsigned int v) {
    a &= 0xFFFFFE;
    touched.push_back(a);
    if (log_writes) writes.push_back({a, 2, v});
    put16(a, v);
    if (a == hook_address && write_hook) write_hook();
}
// Split into two word writes, high word first: the log gets two entries of size 2, and a hook on
// the first word runs before the second is stored.
void m68k_write_memory_32(unsigned int a, unsigned int v) {
    m68k_write_memory_16(a, v >> 16);
    m68k_write_memory_16(a + 2, v & 0xFFFF);
}
// Instruction fetches leave data_reads alone, so it counts data reads only.
unsigned int m68k_read_immediate_16(unsigned int a) { return get16(a); }
unsigned int m68k_read_immediate_32(unsigned int a) { return (get16(a) << 16) | get16(a + 2); }
unsigned int m68k_read_disassembler_16(unsigned int a) { return get16(a); }
unsigned int m68k_read_disassembler_32(unsigned int a) { return (get16(a) << 16) | get16(a + 2); }
}
