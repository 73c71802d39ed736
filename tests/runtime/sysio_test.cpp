// The system I/O ports as the guest sees them through the bus: inputs and
// status bytes, the watchdog port, the system latch, and the calendar
// clock driven bit by bit the way a guest drives it.
#include <gtest/gtest.h>

#include <ctime>
#include <vector>

#include "runtime/bus.h"
#include "runtime/cpu_state.h"
#include "runtime/machine.h"
#include "runtime/memmap.h"
#include "runtime/sysio.h"

namespace {

constexpr uint32_t kClockPort = 0x380051;

class SysioTest : public ::testing::Test {
protected:
    std::vector<uint8_t> prom = std::vector<uint8_t>(0x100000, 0x11);
    std::vector<uint8_t> sysrom = std::vector<uint8_t>(0x20000, 0x22);

    void SetUp() override {
        memmap_init(MapperConfig{prom.data(), prom.size(), sysrom.data(), 1});
        cycles = 0;
        sysio_reset(1);
    }

    void press(InputState in) { sysio_set_inputs(&in); }
    static InputState with(uint8_t InputState::*field, uint8_t value, uint8_t InputState::*other = nullptr) {
        InputState in{};
        in.*field = value;
        if (other) in.*other = 1;
        return in;
    }

    static uint8_t read(uint32_t a) { return static_cast<uint8_t>(mem_read8(a)); }

    // One bit into the clock chip: data with the clock low, then a rising
    // clock edge with the data held.
    static void clock_bit(int bit) {
        mem_write8(kClockPort, bit & 1);
        mem_write8(kClockPort, (bit & 1) | 2);
    }
    static void send_command(int command) {
        for (int i = 0; i < 4; ++i) clock_bit((command >> i) & 1);
        mem_write8(kClockPort, 4);  // strobe
        mem_write8(kClockPort, 0);
    }
    // What a guest does to read the 48-bit register: sample the data
    // output (status byte A bit 7), then clock the next bit out.
    static uint64_t read_48_bits(uint64_t shift_in = 0) {
        uint64_t value = 0;
        for (int i = 0; i < 48; ++i) {
            value |= static_cast<uint64_t>((read(0x320001) >> 7) & 1) << i;
            clock_bit(static_cast<int>((shift_in >> i) & 1));
        }
        return value;
    }
};

TEST_F(SysioTest, IdlePortsAfterReset) {
    EXPECT_EQ(read(0x300000), 0xFF);
    EXPECT_EQ(read(0x340000), 0xFF);
    EXPECT_EQ(read(0x300081), 0xBF);
    EXPECT_EQ(read(0x300001), 0xFF);
    EXPECT_EQ(read(0x320001) & 0x3F, 0x3F);
    EXPECT_EQ(read(0x380000), 0xFF);
    EXPECT_EQ(read(0x340001), 0xFF);
    EXPECT_EQ(read(0x380001), 0xFF);
    EXPECT_EQ(read(0x360000), 0xFF);
    sysio_reset(0);
    EXPECT_EQ(read(0x380000), 0x7F);
}

TEST_F(SysioTest, PressedButtonsReadAsZero) {
    struct Case {
        InputState in;
        uint32_t address;
        uint8_t expected;
    };
    const Case cases[] = {
        {with(&InputState::p1, 0x81), 0x300000, 0x7E},
        {with(&InputState::p2, 0xF0), 0x340000, 0x0F},
        {with(&InputState::test, 1), 0x300081, 0x3F},
        {with(&InputState::test, 1), 0x3000FF, 0x3F},
        {with(&InputState::test, 1), 0x300001, 0xFF},
        {with(&InputState::start1, 1), 0x380000, 0xFE},
        {with(&InputState::select1, 1), 0x380000, 0xFD},
        {with(&InputState::start2, 1), 0x380000, 0xFB},
        {with(&InputState::select2, 1), 0x39FFFE, 0xF7},
        {with(&InputState::coin1, 1, &InputState::service), 0x320001, 0xFA},
        {with(&InputState::coin2, 1), 0x33FFFF, 0xFD},
    };
    for (const Case& c : cases) {
        press(c.in);
        // Status byte A's top two bits are the calendar clock's.
        const uint8_t mask = (c.address & 0xFE0001) == 0x320001 ? 0x3F : 0xFF;
        EXPECT_EQ(read(c.address) & mask, c.expected & mask) << std::hex << c.address;
    }
    press(with(&InputState::p1, 0x0F));
    EXPECT_EQ(mem_read16(0x300000), 0xF0FFu) << "player 1 high, 0xFF low";
}

TEST_F(SysioTest, OnlyOddWritesKickTheWatchdog) {
    cycles = 5000;
    watchdog_deadline = 77;
    mem_write8(0x300000, 0xFF);
    EXPECT_EQ(watchdog_deadline, 77);
    mem_write8(0x300001, 0);
    EXPECT_EQ(watchdog_deadline, 5000 + 1622015);
    cycles = 9000;
    mem_write16(0x31FFFE, 0);  // a word write reaches the odd byte too
    EXPECT_EQ(watchdog_deadline, 9000 + 1622015);
}

TEST_F(SysioTest, SystemLatchSelectsVectorsAndLocksBackupRam) {
    mem_write8(0x3A0013, 0);
    EXPECT_EQ(read_pages[0], prom.data());
    mem_write8(0x3A0003, 0);
    EXPECT_EQ(read_pages[0], vector_page);
    mem_write8(0x3BFFF3, 0x55);  // same bits 1-4, far mirror: vectors off
    EXPECT_EQ(read_pages[0], prom.data());
    mem_write8(0x3A0002, 0);  // even addresses are ignored
    EXPECT_EQ(read_pages[0], prom.data());

    mem_write8(0x3A001D, 0);
    EXPECT_EQ(write_pages[0xD0], backup_ram);
    mem_write8(0x3A000D, 0);
    EXPECT_EQ(write_pages[0xD0], nullptr);
    // Latches 0, 2, 3 and 4 do nothing to the map.
    for (uint32_t a : {0x3A0001u, 0x3A0005u, 0x3A0017u, 0x3A0019u}) mem_write8(a, 0);
    EXPECT_EQ(read_pages[0], prom.data());
    EXPECT_EQ(write_pages[0xD0], nullptr);
}

TEST_F(SysioTest, CalendarEncoding) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;  // December
    t.tm_mday = 31;
    t.tm_wday = 4;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 58;
    EXPECT_EQ(rtc_bcd_from_tm(t), 0x26C431235958ull);
    t.tm_year = 2009 - 1900;
    t.tm_mon = 9;  // October: a plain 0xA, not BCD
    t.tm_mday = 5;
    t.tm_wday = 0;
    t.tm_hour = 7;
    t.tm_min = 3;
    t.tm_sec = 0;
    EXPECT_EQ(rtc_bcd_from_tm(t), 0x09A005070300ull);
}

TEST_F(SysioTest, GuestReadsTheHostTimeBitByBit) {
    // The host clock may tick between the samples; retry until it does not.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const uint64_t before = rtc_now_bcd();
        send_command(3);
        send_command(1);
        const uint64_t got = read_48_bits();
        const uint64_t after = rtc_now_bcd();
        if (before != after) continue;
        EXPECT_EQ(got, before);
        return;
    }
    FAIL() << "host clock never held still";
}

TEST_F(SysioTest, FixedCalendarReadsTheSameMomentUntilReleased) {
    const uint64_t fixed = 0x99C531235959ull;  // 1999-12-31 23:59:59, a Friday
    rtc_fix_time(fixed);
    sysio_reset(1);  // the reset's latch reads the calendar too
    send_command(1);
    EXPECT_EQ(read_48_bits(), fixed);  // zeros shifted in behind it
    send_command(3);
    send_command(1);
    EXPECT_EQ(read_48_bits(), fixed);
    EXPECT_EQ(rtc_now_bcd(), fixed);
    rtc_use_host_time();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    EXPECT_EQ(rtc_now_bcd() >> 40, rtc_bcd_from_tm(local) >> 40) << "the host's year again";
}

TEST_F(SysioTest, ShiftRegisterTakesNewBitsAtTheTop) {
    send_command(1);
    const uint64_t pattern = 0xA5C3F00F1234ull;
    read_48_bits(pattern);
    EXPECT_EQ(read_48_bits(), pattern);
    // Command 2 stores nothing and hands the data output back to the
    // one-second square wave.
    send_command(2);
    cycles = 6000000;
    EXPECT_EQ(read(0x320001) & 0x80, 0x80);
    cycles = 12000000;
    EXPECT_EQ(read(0x320001) & 0x80, 0);
}

TEST_F(SysioTest, ClockEdgesAndStrobeOrder) {
    clock_bit(1);
    clock_bit(0);
    clock_bit(0);
    // Clock already high: no edge, the 1 on the data line is not taken.
    mem_write8(kClockPort, 3);
    // The fourth bit rises with the strobe in the same write: shift first,
    // then latch. Command 1 results only if both rules hold (4 or 2 if not).
    mem_write8(kClockPort, 0);
    mem_write8(kClockPort, 2 | 4);
    mem_write8(kClockPort, 0);
    const uint64_t pattern = 0x123456789ABCull;
    read_48_bits(pattern);
    EXPECT_EQ(read_48_bits(), pattern) << "command 1 is active";

    // Outside command 1 the data output is the one-second square wave,
    // which reads 1 here; in command 1 it shows the zeros shifted in.
    cycles = 6000000;
    mem_write8(0x380001, 4);
    mem_write8(0x380050, 4);
    mem_write8(0x380053, 4);
    EXPECT_EQ(read(0x320001) & 0x80, 0) << "strobes elsewhere never reach the clock";
    // The port repeats every 128 bytes: command 8 through a mirror.
    for (int i = 0; i < 4; ++i) {
        const int bit = (8 >> i) & 1;
        mem_write8(0x3800D1, bit);
        mem_write8(0x3800D1, bit | 2);
    }
    mem_write8(0x39FFD1, 4);
    EXPECT_EQ(read(0x320001) & 0x80, 0x80) << "command 8 leaves shift mode";
}

TEST_F(SysioTest, TpOutputFollowsTheTotalCycleCount) {
    struct Case {
        int command;  // -1: the rate after reset
        int64_t half_period;
    };
    const Case cases[] = {{-1, 93750}, {4, 93750}, {5, 23437}, {6, 2929}, {7, 1464},
                          {8, 6000000}, {9, 60000000}, {10, 180000000}, {11, 360000000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        if (c.command >= 0) send_command(c.command);
        for (int64_t base : {int64_t{0}, 7 * c.half_period}) {
            cycles = base + c.half_period - 1;
            const int before = (read(0x320001) >> 6) & 1;
            cycles = base + c.half_period;
            const int after = (read(0x320001) >> 6) & 1;
            EXPECT_NE(before, after);
            EXPECT_EQ(after, ((base + c.half_period) / c.half_period) & 1);
        }
    }
    // With a one-second TP, bit 6 follows the same square wave as bit 7.
    send_command(8);
    for (int64_t c : {int64_t{0}, int64_t{5999999}, int64_t{6000000}, int64_t{18000001}}) {
        cycles = c;
        const uint8_t a = read(0x320001);
        EXPECT_EQ((a >> 6) & 1, (a >> 7) & 1) << c;
    }
}

}  // namespace
