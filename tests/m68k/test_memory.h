// A flat 16 MB guest memory behind the interpreter's callbacks, for tests.
// Addresses are cut to 24 bits and word addresses aligned down, as the
// runtime's callbacks do. Writes can be logged, and one address can be made
// a "device" whose write runs a hook (to end the timeslice or raise a level).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace test_memory {

extern std::vector<uint8_t> ram;
extern std::vector<uint32_t> touched;  // word addresses written since the last clear

struct Write {
    uint32_t address;
    uint32_t size;  // 1 or 2 bytes
    uint32_t value;
    bool operator==(const Write&) const = default;
};
extern bool log_writes;
extern std::vector<Write> writes;

extern uint64_t data_reads;  // read callbacks called, cleared by no one but the test

extern uint32_t hook_address;             // byte address whose write runs the hook
extern std::function<void()> write_hook;

void clear();
void put16(uint32_t address, uint32_t value);
void put32(uint32_t address, uint32_t value);
uint32_t get16(uint32_t address);
uint32_t get32(uint32_t address);
// Words placed one after the other from `address`.
void load(uint32_t address, const std::vector<uint16_t>& words);

}  // namespace test_memory
