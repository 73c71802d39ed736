// The chip as its host sees it: ports, status, the host hooks for timers,
// busy and interrupt, a host that only serves sample memory, and reset.
#include <gtest/gtest.h>

#include "tests/ym2610/ym_rig.h"

using ymtest::Rig;

namespace {

// The smallest useful host, shaped like a sound board's adapter: it owns
// the chip, built around itself, and serves sample memory; every other hook
// keeps its default.
class MemoryOnlyHost : public ymfm::ymfm_interface {
public:
    ymfm::ym2610 chip{*this, 0x36};
    std::vector<uint8_t> mem = std::vector<uint8_t>(0x20000, 0x77);
    uint8_t ymfm_external_read(ymfm::access_class type, uint32_t address) override {
        if (type != ymfm::ACCESS_ADPCM_A && type != ymfm::ACCESS_ADPCM_B) return 0;
        return address < mem.size() ? mem[address] : 0;
    }
};

void write(ymfm::ym2610& chip, int part, uint8_t addr, uint8_t data) {
    chip.write(uint32_t(2 * part), addr);
    chip.write(uint32_t(2 * part + 1), data);
}

TEST(YmChip, MemoryOnlyHostKeepsTimersBusyAndIrqIdle) {
    auto host = std::make_unique<MemoryOnlyHost>();
    ymfm::ym2610& chip = host->chip;
    chip.set_fidelity(ymfm::OPN_FIDELITY_MED);
    chip.reset();
    write(chip, 0, 0x24, 0xFF);
    write(chip, 0, 0x25, 0x03);
    write(chip, 0, 0x26, 0xFF);
    write(chip, 0, 0x27, 0x3F);  // both timers loaded with flags enabled
    // An ADPCM-A sample of one block at 0x100, and ADPCM-B over the next.
    write(chip, 1, 0x01, 0x3F);
    write(chip, 1, 0x10, 0x01);
    write(chip, 1, 0x20, 0x01);
    write(chip, 1, 0x00, 0x01);
    write(chip, 0, 0x12, 0x02);
    write(chip, 0, 0x14, 0x02);
    write(chip, 0, 0x19, 0xFF);
    write(chip, 0, 0x1A, 0xFF);
    write(chip, 0, 0x1B, 0xFF);
    write(chip, 0, 0x11, 0xC0);
    write(chip, 0, 0x10, 0x80);
    ymfm::ym2610::output_data out[2000];
    chip.generate(out, 2000);
    int32_t peak = 0;
    for (const auto& o : out) peak = std::max(peak, std::abs(o.data[0]));
    EXPECT_GT(peak, 0) << "sample memory reached through the one overridden hook";
    EXPECT_EQ(chip.read(0), 0) << "no timer flag, never busy";
    EXPECT_EQ(chip.read(2), 0x81) << "both ADPCM units ended";
    EXPECT_EQ(chip.sample_rate(8000000), 55555u);
}

TEST(YmChip, TimerHooks) {
    Rig rig;
    auto& calls = rig.host.timer_calls;
    rig.w0(0x24, 0xFF);
    rig.w0(0x25, 0x03);  // TA 1023: one FM sample
    rig.w0(0x26, 0x00);  // TB 0: 256 x 16 FM samples
    rig.w0(0x27, 0x05);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].tnum, 0u);
    EXPECT_EQ(calls[0].clocks, 144);
    rig.w0(0x27, 0x05);
    EXPECT_EQ(calls.size(), 1u) << "a load bit already set does not restart";

    rig.host.expire(0);
    EXPECT_EQ(rig.chip->read(0), 0x01);
    ASSERT_EQ(rig.host.irq_changes.size(), 1u);
    EXPECT_TRUE(rig.host.irq_changes[0]);
    ASSERT_EQ(calls.size(), 2u) << "re-armed after the overflow";
    EXPECT_EQ(calls[1].clocks, 144);

    rig.w0(0x27, 0x15);  // clear A's flag, keep it running
    EXPECT_EQ(rig.chip->read(0), 0x00);
    ASSERT_EQ(rig.host.irq_changes.size(), 2u);
    EXPECT_FALSE(rig.host.irq_changes[1]);
    EXPECT_EQ(calls.size(), 2u);

    rig.w0(0x27, 0x0A);  // stop A; start B with its flag
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[2].tnum, 0u);
    EXPECT_LT(calls[2].clocks, 0);
    EXPECT_EQ(calls[3].tnum, 1u);
    EXPECT_EQ(calls[3].clocks, 2304 * 256);
    rig.host.expire(1);
    EXPECT_EQ(rig.chip->read(0), 0x02);

    rig.w0(0x27, 0x23);  // both running, flags disabled, B's flag cleared
    rig.host.expire(0);
    rig.host.expire(1);
    EXPECT_EQ(rig.chip->read(0), 0x00) << "an overflow with its flag disabled sets nothing";
    // Timer and mode writes through part 1 are ADPCM-A registers instead.
    const size_t before = calls.size();
    rig.w1(0x27, 0x00);
    EXPECT_EQ(calls.size(), before);
}

TEST(YmChip, BusyAfterDataWrites) {
    Rig rig;
    rig.chip->write(0, 0x30);
    rig.chip->write(2, 0x30);
    EXPECT_TRUE(rig.host.busy_calls.empty()) << "address writes do not make it busy";
    rig.chip->write(3, 0x11);
    ASSERT_EQ(rig.host.busy_calls.size(), 1u);
    EXPECT_EQ(rig.host.busy_calls[0], ymfm::ym2610::BUSY_CLOCKS);
    rig.host.busy = true;
    EXPECT_EQ(rig.chip->read(0), 0x80);
}

TEST(YmChip, DataGoesThroughThePortOfItsAddress) {
    Rig rig;
    rig.chip->write(0, 0x08);  // SSG channel A level, via part 0
    rig.chip->write(3, 0x0F);  // ... but data through part 1's port
    rig.w0(0x07, 0x3F);
    EXPECT_EQ(rig.run(10).ssg.back(), 0);
    rig.chip->write(0, 0x08);
    EXPECT_EQ(rig.chip->read(1), 0);
    EXPECT_EQ(rig.chip->read(3), 0);
    rig.chip->write(1, 0x0F);
    EXPECT_GT(rig.run(10).ssg.back(), 0);
}

TEST(YmChip, ResetSilencesEverything) {
    Rig rig;
    for (int c : {1, 2, 4, 5}) {
        rig.plain_channel(c);
        for (int op = 0; op < 4; op++) rig.wop(c, op, 0x40, 0);
        rig.freq(c, uint16_t(600 + 50 * c), 4);
        rig.key(c, 0xF);
    }
    rig.w0(0x07, 0x38);
    for (uint8_t r : {0x08, 0x09, 0x0A}) rig.w0(r, 0x0F);
    rig.w0(0x00, 100);
    std::fill(rig.host.mem.begin(), rig.host.mem.end(), 0x71);
    rig.w1(0x01, 0x3F);
    rig.w1(0x20, 0x20);
    rig.w1(0x00, 0x01);
    rig.w0(0x14, 0x20);
    rig.w0(0x19, 0x00);
    rig.w0(0x1A, 0x80);
    rig.w0(0x1B, 0xFF);
    rig.w0(0x11, 0xC0);
    rig.w0(0x10, 0x80);
    rig.w0(0x27, 0x03);
    const auto before = rig.run(500);
    EXPECT_GT(ymtest::peak(before.l), 0);
    EXPECT_GT(ymtest::peak(before.ssg), 0);

    rig.host.timer_calls.clear();
    rig.chip->reset();
    EXPECT_EQ(rig.host.timer_calls.size(), 2u) << "running timers are stopped";
    const auto after = rig.run(5000);
    EXPECT_EQ(ymtest::peak(after.l), 0);
    EXPECT_EQ(ymtest::peak(after.r), 0);
    EXPECT_EQ(ymtest::peak(after.ssg), 0);
    EXPECT_EQ(rig.chip->read(0), 0);
    EXPECT_EQ(rig.chip->read(2), 0);
    // The reset pan of FM channels is both sides, of ADPCM-A channels both
    // sides at full instrument level.
    rig.plain_channel(4);
    rig.wch(4, 0xB4, 0xC0);
    rig.wop(4, 3, 0x40, 0);
    rig.freq(4, 1038, 4);
    rig.key(4, 0x8);
    const auto fm = rig.run(300);
    EXPECT_GT(ymtest::peak(fm.l), 4000);
    EXPECT_EQ(fm.l, fm.r);
}

TEST(YmChip, OutputsClampToSixteenBits) {
    // Four channels of four full-level carriers in phase sum past 16 bits.
    Rig rig;
    for (int c : {1, 2, 4, 5}) {
        rig.plain_channel(c);
        for (int op = 0; op < 4; op++) rig.wop(c, op, 0x40, 0);
        rig.freq(c, 1038, 4);
        rig.key(c, 0xF);
    }
    const auto s = rig.run(300);
    EXPECT_EQ(*std::max_element(s.l.begin(), s.l.end()), 32767);
    EXPECT_EQ(*std::min_element(s.l.begin(), s.l.end()), -32768);
}

}  // namespace
