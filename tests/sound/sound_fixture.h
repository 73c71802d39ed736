// The sound side booted on small ROM images of our own: a patterned system
// sound ROM and M ROM whose first bytes the tests overwrite with the Z80
// program they need. Time is moved the way the machine moves it: by
// setting the 68000 clock and asking the sound side to catch up.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "runtime/cpu_state.h"
#include "sound/audio.h"
#include "sound/sound_board.h"

inline std::vector<uint8_t> patterned_rom(size_t size, uint32_t seed) {
    std::vector<uint8_t> rom(size);
    for (size_t i = 0; i < size; ++i)
        rom[i] = static_cast<uint8_t>(((i * 2654435761u + seed) >> 11) ^ (i >> 8) ^ seed);
    return rom;
}

inline void poke(std::vector<uint8_t>& rom, uint16_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) rom[at++] = b;
}

class SoundTest : public ::testing::Test {
protected:
    std::vector<uint8_t> sm1 = patterned_rom(0x20000, 0x11);
    std::vector<uint8_t> mrom = patterned_rom(0x20000, 0x77);

    // Power-on of the sound side at 68000 cycle 0 on the system sound ROM,
    // with an empty ring.
    void boot(const uint8_t* const* vroms = nullptr, const size_t* sizes = nullptr, int count = 0) {
        cycles = 0;
        audio_init(mrom.empty() ? nullptr : mrom.data(), mrom.size(), sm1.data(), vroms, sizes, count);
        audio_select_rom(1);
        sample_ring.read_index = 0;
        sample_ring.fill_count = 0;
    }
    void SetUp() override { boot(); }

    // Brings the Z80 up to (at least) the given Z80 cycle.
    void run_to(int64_t z80_cycle) {
        cycles = z80_cycle * 3;
        audio_catch_up();
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) z80_step(&sound_z80);
    }
};
