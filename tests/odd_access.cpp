// The wrappers that the linker puts in front of the interpreter's word and
// long memory callbacks (see tests/CMakeLists.txt).
#include "tests/odd_access.h"

namespace {
OddAccessCount g_count;

void note(unsigned int address) {
    ++g_count.accesses;
    if (address & 1) {
        if (!g_count.odd) g_count.first_odd = address;
        ++g_count.odd;
    }
}
}  // namespace

const OddAccessCount& odd_access_count() { return g_count; }

extern "C" {
unsigned int __real_m68k_read_memory_16(unsigned int address);
unsigned int __real_m68k_read_memory_32(unsigned int address);
void __real_m68k_write_memory_16(unsigned int address, unsigned int value);
void __real_m68k_write_memory_32(unsigned int address, unsigned int value);
unsigned int __real_m68k_read_immediate_16(unsigned int address);
unsigned int __real_m68k_read_immediate_32(unsigned int address);
void __real_m68k_set_memory_pages(const unsigned char* const* pages);
void __real_m68k_set_data_pages(const unsigned char* const* read, unsigned char* const* write);

// Accesses served straight from a page would pass the count by, so the
// interpreter is left with none and takes every access through a callback.
void __wrap_m68k_set_memory_pages(const unsigned char* const*) { __real_m68k_set_memory_pages(nullptr); }
void __wrap_m68k_set_data_pages(const unsigned char* const*, unsigned char* const*) {
    __real_m68k_set_data_pages(nullptr, nullptr);
}

unsigned int __wrap_m68k_read_memory_16(unsigned int address) {
    note(address);
    return __real_m68k_read_memory_16(address);
}
unsigned int __wrap_m68k_read_memory_32(unsigned int address) {
    note(address);
    return __real_m68k_read_memory_32(address);
}
void __wrap_m68k_write_memory_16(unsigned int address, unsigned int value) {
    note(address);
    __real_m68k_write_memory_16(address, value);
}
void __wrap_m68k_write_memory_32(unsigned int address, unsigned int value) {
    note(address);
    __real_m68k_write_memory_32(address, value);
}
unsigned int __wrap_m68k_read_immediate_16(unsigned int address) {
    note(address);
    return __real_m68k_read_immediate_16(address);
}
unsigned int __wrap_m68k_read_immediate_32(unsigned int address) {
    note(address);
    return __real_m68k_read_immediate_32(address);
}
}
