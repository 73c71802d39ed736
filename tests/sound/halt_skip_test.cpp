// HALT cycles skipped in one go during the catch-up, and the instructions
// between timer overflows and port accesses run many a call, must leave the
// board exactly where stepping them one by one leaves it. A small sound
// driver (timer interrupt, NMI commands, a DI; HALT wait that only an NMI
// ends) runs twice under the same irregular sequence of 68000-side events,
// once stepped and once skipping and running, and the two runs are compared
// after every event: Z80 registers, clocks, timers, RAM and every sample
// drained.
//
// z80_step is wrapped at link time to count the steps, so the test also
// shows that the skipping run really took the other path.
#include <cstring>

#include "tests/sound/sound_fixture.h"

namespace {
uint64_t g_steps;
}

extern "C" {
void __real_z80_step(z80_state* z80);
void __wrap_z80_step(z80_state* z80) {
    ++g_steps;
    __real_z80_step(z80);
}
}

namespace {

// At 0000 a jump to the main program; the timer handler at 0038, the
// command handler at 0066, the main program at 0100.
void load_driver(std::vector<uint8_t>& rom) {
    poke(rom, 0x0000, {0xC3, 0x00, 0x01});  // JP 0100
    poke(rom, 0x0038, {
        0xF5, 0xE5,              // PUSH AF; PUSH HL
        0xDB, 0x04,              // IN A,(4): timer flags
        0x32, 0x00, 0xF8,        // LD (F800),A
        0x2A, 0x04, 0xF8,        // LD HL,(F804)
        0x23,                    // INC HL: ticks so far
        0x22, 0x04, 0xF8,        // LD (F804),HL
        0x3E, 0x00, 0xD3, 0x04,  // SSG tone A fine period = ticks
        0x7D, 0xD3, 0x05,
        0x3E, 0x08, 0xD3, 0x04,  // SSG volume A = ticks & 15
        0x7D, 0xE6, 0x0F, 0xD3, 0x05,
        0x3E, 0x27, 0xD3, 0x04,  // timer control 0x17: clear flag A, keep both running
        0x3E, 0x17, 0xD3, 0x05,
        0xE1, 0xF1,              // POP HL; POP AF
        0xFB, 0xED, 0x4D,        // EI; RETI
    });
    poke(rom, 0x0066, {
        0xF5,              // PUSH AF
        0xDB, 0x00,        // IN A,(0): the command
        0xD3, 0x0C,        // OUT (0C),A: echoed as the reply
        0x32, 0x02, 0xF8,  // LD (F802),A
        0xF1,              // POP AF
        0xED, 0x45,        // RETN
    });
    poke(rom, 0x0100, {
        0xF3,                    // DI
        0x31, 0xF0, 0xFF,        // LD SP,FFF0
        0xED, 0x56,              // IM 1
        0x3E, 0x24, 0xD3, 0x04,  // timer A: TA = 0x300, 18,432 cycles
        0x3E, 0xC0, 0xD3, 0x05,
        0x3E, 0x25, 0xD3, 0x04,
        0x3E, 0x00, 0xD3, 0x05,
        0x3E, 0x26, 0xD3, 0x04,  // timer B: TB = 0xC0, 73,728 cycles
        0x3E, 0xC0, 0xD3, 0x05,
        0x3E, 0x07, 0xD3, 0x04,  // SSG mixer: the three tones on
        0x3E, 0x38, 0xD3, 0x05,
        0x3E, 0x27, 0xD3, 0x04,  // load A and B, flag A only: B overflows
        0x3E, 0x07, 0xD3, 0x05,  // without raising anything
        0xD3, 0x08,              // OUT (08),A: commands raise the NMI
        0xFB,                    // EI
        0x76,                    // 0131 loop: HALT
        0x3A, 0x02, 0xF8,        // LD A,(F802)
        0xFE, 0xEE,              // CP EE
        0x20, 0xF8,              // JR NZ,loop
        0xF3, 0x76,              // DI; HALT: only the next command wakes it,
                                 // while timer A's flag holds the line up
        0xAF,                    // XOR A
        0x32, 0x02, 0xF8,        // LD (F802),A
        0xFB,                    // EI
        0x18, 0xEF,              // JR loop
    });
}

void put(std::vector<uint8_t>& out, const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

// Everything the two runs must agree on, as bytes.
std::vector<uint8_t> snapshot(const std::vector<StereoFrame>& drained) {
    std::vector<uint8_t> s;
    const z80_state& z = sound_z80;
    const uint8_t regs[] = {z.a, z.b, z.c, z.d, z.e, z.h, z.l, z.i, z.r, z.im, z.ei_delay,
                            static_cast<uint8_t>(z.f.s << 7 | z.f.z << 6 | z.f.f5 << 5 | z.f.h << 4 | z.f.f3 << 3 |
                                                 z.f.pv << 2 | z.f.n << 1 | z.f.c),
                            static_cast<uint8_t>(z.iff1 | z.iff2 << 1 | z.halted << 2 | z.int_line << 3 |
                                                 z.nmi_request << 4)};
    const uint16_t words[] = {z.pc, z.sp, z.ix, z.iy, z.wz};
    put(s, regs, sizeof regs);
    put(s, words, sizeof words);
    put(s, &z.tstates, sizeof z.tstates);
    const int64_t clocks[] = {z80_time, samples_generated, ym_timer_a_due, ym_timer_b_due};
    put(s, clocks, sizeof clocks);
    put(s, &ym_mirror.status, 1);
    put(s, sound_ram, sizeof sound_ram);
    put(s, &sound_reply, 1);
    put(s, drained.data(), drained.size() * sizeof(StereoFrame));
    return s;
}

class HaltSkip : public SoundTest {
protected:
    void TearDown() override {
        audio_set_halt_skip(true);
        audio_set_z80_runs(true);
    }

    // The same pseudo-random events each time: catch-ups at odd cycles,
    // commands (every fifth one the code that sends the driver into its
    // DI; HALT wait), reply reads and drains.
    std::vector<std::vector<uint8_t>> run(bool skip) {
        load_driver(sm1);
        boot();
        audio_set_halt_skip(skip);
        audio_set_z80_runs(skip);
        g_steps = 0;
        std::vector<std::vector<uint8_t>> trace;
        std::vector<StereoFrame> chunk(4096);
        uint32_t seed = 2024;
        int64_t now = 0;
        for (int i = 0; i < 600; ++i) {
            seed = seed * 1664525u + 1013904223u;
            now += 1 + (seed >> 8) % 60000;
            cycles = now;
            std::vector<StereoFrame> drained;
            switch ((seed >> 4) % 8) {
            case 0:
                sound_command_write(i % 5 == 0 ? 0xEE : static_cast<uint8_t>(i));
                break;
            case 1:
                sound_reply_read();
                break;
            case 2:
                drained.assign(chunk.begin(), chunk.begin() + audio_drain(chunk.data(), 4096));
                break;
            default:
                audio_catch_up();
                break;
            }
            trace.push_back(snapshot(drained));
        }
        return trace;
    }
};

TEST_F(HaltSkip, SkippedHaltCyclesLeaveTheBoardAsSteppedOnes) {
    const auto stepped = run(false);
    const uint64_t stepped_count = g_steps;
    const int ticks = sound_ram[4] | sound_ram[5] << 8;
    const auto skipped = run(true);
    const uint64_t skipped_count = g_steps;

    ASSERT_EQ(stepped.size(), skipped.size());
    for (size_t i = 0; i < stepped.size(); ++i) {
        ASSERT_EQ(stepped[i], skipped[i]) << "the runs part after event " << i;
    }
    // The driver did what the comparison needs: timer interrupts, commands
    // echoed, and most of its time halted.
    EXPECT_GT(ticks, 100);
    EXPECT_NE(sound_reply, 0);
    EXPECT_GT(stepped_count, 10 * skipped_count) << stepped_count << " steps against " << skipped_count;
}

}  // namespace
