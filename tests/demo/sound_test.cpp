// Our two Z80 sound programs on the Z80 core and the YM2610 chip, wired by
// a small stand-in for the sound board (the board's own wiring belongs to
// the runtime): the command latch with its NMI, the reply latch, the chip's
// ports with timer B as the tick, and the V ROM behind the chip. The
// programs must answer every command with its complement and make sound:
// the boot chime on FM and SSG; the demo's music with FM, the ADPCM-A drums
// and the ADPCM-B choir, and its effects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound/ym2610/ym2610.h"
#include "sound/z80/z80.h"
#include "testroms/gen/vrom.h"

namespace {

// A file that cannot be opened gives an empty vector, which have_roms() relies on.
std::vector<uint8_t> load(const std::string& name) {
    std::ifstream f(std::string(DEMO_ROM_DIR) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Time is counted in Z80 cycles, 4,000,000 to the second, and the chip makes one sample every 72
// of them. The timers are modelled here from the registers the program writes, while the chip
// itself is run only when its output or state is needed.
struct Board : ymfm::ymfm_interface {
    std::vector<uint8_t> rom, vrom;
    uint8_t ram[2048] = {};
    ymfm::ym2610 chip{*this};
    z80_state z{};
    uint8_t command = 0, reply = 0;
    bool pending = false, nmi_enable = false;
    // Register writes are kept per side because period() needs the timer values again at each
    // reload.
    uint8_t addr[2] = {}, regs[2][256] = {};
    uint8_t status = 0, mode = 0;
    int64_t time = 0, samples = 0;
    // INT64_MAX marks a stopped timer, which fire() then never reaches.
    int64_t due[2] = {INT64_MAX, INT64_MAX};
    std::vector<int32_t> left, ssg;
    std::vector<uint32_t> reads_a, reads_b;   // sample addresses the chip fetched

    uint8_t ymfm_external_read(ymfm::access_class t, uint32_t a) override {
        if (t == ymfm::ACCESS_ADPCM_A) reads_a.push_back(a);
        if (t == ymfm::ACCESS_ADPCM_B) reads_b.push_back(a);
        return a < vrom.size() ? vrom[a] : 0;
    }

    // Timer A joins 8 high bits and 2 low bits into a 10-bit count of 72-cycle steps; timer B
    // counts 1152-cycle steps. With 0xC0 in register 0x26, timer B lasts 64 * 1152 = 73728 cycles,
    // about 18.4 ms.
    int64_t period(int t) const {
        if (t == 0) return (1024 - ((regs[0][0x24] << 2) | (regs[0][0x25] & 3))) * 72;
        return (256 - regs[0][0x26]) * 1152;
    }
    void fire() {
        for (int t = 0; t < 2; ++t)
            while (time >= due[t]) {
                if (mode & (4 << t)) status |= static_cast<uint8_t>(1 << t);
                // Adding to the old due time, not to the current time, keeps the tick from
                // drifting by the length of an instruction. The timer goes on even when its flag
                // is not enabled.
                due[t] += period(t);
            }
    }
    void generate() {
        while (samples < time / 72) {
            ymfm::ym2610::output_data out;
            chip.generate(&out, 1);
            left.push_back(out.data[0]);
            ssg.push_back(out.data[2]);
            ++samples;
        }
    }
    void port_write(uint8_t port, uint8_t v) {
        switch (port & 15) {
        case 4: case 5: case 6: case 7: {
            int side = (port & 2) ? 1 : 0;
            if (!(port & 1)) {
                addr[side] = v;
            } else {
                regs[side][addr[side]] = v;
                if (side == 0 && addr[0] == 0x27) {
                    for (int t = 0; t < 2; ++t) {
                        // Only a load bit going from 0 to 1 starts a timer, so a rewrite that just
                        // clears a flag does not restart the period. This compares with the old
                        // mode, which is therefore stored last. Writing 0x2A loads timer B,
                        // enables its flag and clears it.
                        if ((v & (1 << t)) && !(mode & (1 << t))) due[t] = time + period(t);
                        if (!(v & (1 << t))) due[t] = INT64_MAX;
                    }
                    if (v & 0x10) status &= ~1;
                    if (v & 0x20) status &= ~2;
                    mode = v;
                }
            }
            // Samples due before this write must be made with the old register values.
            generate();
            chip.write(port & 3, v);
            break;
        }
        case 8:
            // Bit 4 of the port number decides, not the data: 0x08 enables the NMI and 0x18
            // disables it. A command that came while it was disabled is signalled on enabling.
            nmi_enable = !(port & 0x10);
            if (nmi_enable && pending) z.nmi_request = 1;
            break;
        case 12:
            reply = v;
            break;
        }
    }
    uint8_t port_read(uint8_t port) {
        switch (port & 15) {
        case 0:
            // Taking the command clears it, so a later enable does not signal it twice.
            pending = false;
            return command;
        case 4:
            return status;
        case 6:
            generate();
            return chip.read(2);
        }
        return 0;
    }

    // The callbacks are static and reach the board through this pointer, so only the Board built
    // last is served; use one at a time.
    static Board* self;
    static uint8_t mem_read(void*, uint16_t a) {
        // The 2 KB of RAM sits at 0xF800-0xFFFF; writes below it are dropped.
        if (a >= 0xF800) return self->ram[a & 0x7FF];
        return a < self->rom.size() ? self->rom[a] : 0xFF;
    }
    static void mem_write(void*, uint16_t a, uint8_t v) {
        if (a >= 0xF800) self->ram[a & 0x7FF] = v;
    }
    static uint8_t io_read(z80_state*, uint8_t p) { return self->port_read(p); }
    static void io_write(z80_state*, uint8_t p, uint8_t v) { self->port_write(p, v); }

    explicit Board(const std::string& program) {
        self = this;
        rom = load(program);
        vrom = load("demo-v1.v1");
        chip.set_fidelity(ymfm::OPN_FIDELITY_MED);
        chip.reset();
        z80_reset(&z);
        z.mem_read = mem_read;
        z.mem_write = mem_write;
        z.io_read = io_read;
        z.io_write = io_write;
    }
    void run(double seconds) {
        int64_t end = time + static_cast<int64_t>(seconds * 4000000);
        while (time < end) {
            // The line is a level, held until the program clears the timer flags through register
            // 0x27.
            z.int_line = (status & 3) != 0;
            int32_t before = z.tstates;
            z80_step(&z);
            time += static_cast<uint32_t>(z.tstates - before);
            fire();
        }
        // Brings the sample vectors up to the current time, so their sizes can serve as time marks
        // in the tests.
        generate();
    }
    // Gives the program 2 ms, or 8000 cycles, to answer. The reply latch is not cleared first, so
    // an unanswered command returns whatever was there before.
    uint8_t send(uint8_t cmd) {
        command = cmd;
        pending = true;
        if (nmi_enable) z.nmi_request = 1;
        run(0.002);
        return reply;
    }
    double rms(const std::vector<int32_t>& v, size_t from) const {
        double s = 0;
        for (size_t i = from; i < v.size(); ++i) s += double(v[i]) * v[i];
        return v.size() > from ? std::sqrt(s / double(v.size() - from)) : 0;
    }
};
Board* Board::self;

// Units are 256 bytes and end_unit is included: units 2 to 3 cover addresses 512 to 1023. A single
// fetch inside the range is enough.
bool read_within(const std::vector<uint32_t>& reads, const VromSample& s) {
    for (uint32_t a : reads)
        if (a >= uint32_t(s.start_unit) * 256 && a < uint32_t(s.end_unit + 1) * 256) return true;
    return false;
}

bool have_roms() { return !load("sm1.sm1").empty() && !load("demo-m1.m1").empty(); }

TEST(SoundPrograms, SystemProgramAnswersAndChimes) {
    if (!have_roms()) GTEST_SKIP() << "demo ROM set not built";
    Board b("sm1.sm1");
    b.run(0.05);
    size_t quiet_until = b.left.size();
    EXPECT_LT(b.rms(b.left, 0), 1.0);  // silent until asked
    EXPECT_EQ(b.send(0x01), 0xFE);
    b.run(1.0);
    EXPECT_GT(b.rms(b.left, quiet_until), 300.0) << "no FM chime";
    int32_t ssg_peak = 0;
    for (size_t i = quiet_until; i < b.ssg.size(); ++i) ssg_peak = std::max(ssg_peak, b.ssg[i]);
    EXPECT_GT(ssg_peak, 1000) << "no SSG echo";
    EXPECT_EQ(b.send(0x03), 0xFC);  // silence, still answered
}

TEST(SoundPrograms, DemoDriverPlaysMusicDrumsChoirAndEffects) {
    if (!have_roms()) GTEST_SKIP() << "demo ROM set not built";
    std::vector<VromSample> samples;
    vrom_build(samples);
    auto sample = [&](const char* name) {
        for (const auto& s : samples)
            if (!std::strcmp(s.name, name)) return s;
        // An end of -1 makes the range empty, so an unknown name never counts as read.
        return VromSample{name, 0, -1, false};
    };
    Board b("demo-m1.m1");
    b.run(0.05);
    EXPECT_EQ(b.send(0x10), 0xEF);
    size_t from = b.left.size();
    b.run(3.0);
    EXPECT_GT(b.rms(b.left, from), 800.0) << "music too quiet";
    EXPECT_TRUE(read_within(b.reads_a, sample("KICK")));
    EXPECT_TRUE(read_within(b.reads_a, sample("SNARE")));
    EXPECT_TRUE(read_within(b.reads_a, sample("HAT")));
    EXPECT_TRUE(read_within(b.reads_b, sample("CHOIR")));
    // The fetch list is never emptied, so this check is what ties the later ZAP fetch to command
    // 0x22.
    EXPECT_FALSE(read_within(b.reads_a, sample("ZAP")));
    EXPECT_EQ(b.send(0x22), 0xDD);
    b.run(0.2);
    EXPECT_TRUE(read_within(b.reads_a, sample("ZAP")));
    EXPECT_EQ(b.send(0x11), 0xEE);
    b.run(0.5);
    // The first half second lets sounding notes die away; only the second half is measured.
    size_t stop = b.left.size();
    b.run(0.5);
    EXPECT_LT(b.rms(b.left, stop), 200.0) << "music did not stop";
}

}  // namespace
