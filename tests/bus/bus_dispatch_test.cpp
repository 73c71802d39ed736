// Bus order and shape, seen from the devices: which device an address
// reaches, how words are split into byte ports, how byte writes reach the
// word-wide video and palette, the logging order for the verifier, and the
// interpreter callbacks' normal and replay paths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "m68k/m68k.h"
#include "runtime/bus.h"
#include "runtime/memmap.h"
#include "runtime/sysio.h"
#include "verify/verify.h"
#include "video/palette.h"
#include "video/video_regs.h"

// ---- recording fakes for everything bus.cpp and the callbacks reach ----

namespace {

// One call that reached a fake. The defaulted equality compares device, address and value
// together, so matching a whole vector of these checks the order and the number of calls as well
// as their contents: an extra, missing or swapped call fails the test.
struct Event {
    std::string what;  // device and operation, e.g. "io.r"
    uint32_t address;
    uint32_t value;
    bool operator==(const Event&) const = default;
};

// Shared by all the fakes. A test that checks in phases clears it between them, or the earlier
// calls would still lead the next comparison.
std::vector<Event> events;
// SetUp does not reset this array, so a test that depends on a word's old value must store it
// first.
uint16_t palette_words[0x2000];
// The two halves differ so that a byte read shows which one was picked: 0xA1 at an even address,
// 0xB2 at an odd one.
uint16_t video_value = 0xA1B2;

void note(const char* what, uint32_t a, uint32_t v) { events.push_back({what, a, v}); }

}  // namespace

// Indexed by address bits 16 to 23, so each entry covers 64 KB: 0x100020 is offset 0x20 of page
// 0x10. A null entry sends the access on to the devices.
uint8_t* read_pages[256];
uint8_t* write_pages[256];
uint8_t* saved_read_pages[256];
uint8_t* saved_write_pages[256];
int access_logging;
int replay_active;

// A nonzero kind is a write, and a size other than 2 counts as a byte.
void access_log_append(int kind, int size, uint32_t address, uint32_t value) {
    note(kind ? (size == 2 ? "log.w16" : "log.w8") : (size == 2 ? "log.r16" : "log.r8"), address, value);
}
// The fixed answers differ from what the tests put in RAM, so a read that went to memory instead
// would show in the result.
uint32_t replay_read(uint32_t address, int size) {
    note(size == 2 ? "replay.r16" : "replay.r8", address, 0);
    return size == 2 ? 0x1357 : 0x24;
}
// Records the full 32-bit value unmasked, so any trimming seen in the expected events was done by
// the caller.
void replay_write(uint32_t address, int size, uint32_t value) { note(size == 2 ? "replay.w16" : "replay.w8", address, value); }
uint16_t memmap_peek16(uint32_t address) {
    note("peek", address, 0);
    return 0x4E71;
}

uint8_t sysio_read(uint32_t address) {
    // The value encodes where it came from: address bit 0, and bits 17 to 19 moved down to bits 1
    // to 3. For 0x380051, 0x38 & 0x0E gives 8 and the odd address adds 1, so the port reads 0xC9.
    const uint8_t v = static_cast<uint8_t>(0xC0 | (address & 1) | ((address >> 16) & 0x0E));
    note("io.r", address, v);
    return v;
}
void sysio_write(uint32_t address, uint8_t value) { note("io.w", address, value); }
uint16_t video_reg_read(uint32_t address) {
    note("video.r", address, video_value);
    return video_value;
}
void video_reg_write(uint32_t address, uint16_t value) { note("video.w", address, value); }
uint16_t palette_read(uint32_t address) {
    const uint16_t v = palette_words[(address >> 1) & 0x1FFF];
    note("pal.r", address, v);
    return v;
}
void palette_write(uint32_t address, uint16_t value) {
    // Really stores the word, because a later byte write has to read back the result of the one
    // before it.
    palette_words[(address >> 1) & 0x1FFF] = value;
    note("pal.w", address, value);
}
void bank_switch_write(uint32_t address, uint16_t data) { note("bank.w", address, data); }

namespace {

class BusTest : public ::testing::Test {
protected:
    uint8_t ram[0x10000];
    uint8_t saved_ram[0x10000];

    void SetUp() override {
        events.clear();
        std::memset(read_pages, 0, sizeof read_pages);
        std::memset(write_pages, 0, sizeof write_pages);
        std::memset(saved_read_pages, 0, sizeof saved_read_pages);
        std::memset(saved_write_pages, 0, sizeof saved_write_pages);
        std::memset(ram, 0, sizeof ram);
        std::memset(saved_ram, 0, sizeof saved_ram);
        // Pages 0x10 and 0x11 share one buffer, so an access running past 0x10FFFF continues at
        // ram[0].
        read_pages[0x10] = write_pages[0x10] = ram;
        read_pages[0x11] = write_pages[0x11] = ram;
        access_logging = 0;
        replay_active = 0;
    }
};

using Events = std::vector<Event>;

TEST_F(BusTest, IoWordsAreTwoBytePortAccessesEvenFirst) {
    EXPECT_EQ(mem_read16(0x320000), 0xC2C3u);
    EXPECT_EQ(events, (Events{{"io.r", 0x320000, 0xC2}, {"io.r", 0x320001, 0xC3}}));
    events.clear();
    mem_write16(0x300000, 0x1234);
    EXPECT_EQ(events, (Events{{"io.w", 0x300000, 0x12}, {"io.w", 0x300001, 0x34}}));
    events.clear();
    EXPECT_EQ(mem_read8(0x380051), 0xC9u);
    mem_write8(0x3A000F, 0x99);
    EXPECT_EQ(events, (Events{{"io.r", 0x380051, 0xC9}, {"io.w", 0x3A000F, 0x99}}));
}

TEST_F(BusTest, VideoRangeIsServedBeforeIoAndIoCoversTheRest) {
    mem_read16(0x3C0004);
    // The last word of the video range; the next read, two bytes on, must already go to I/O.
    mem_read16(0x3DFFFE);
    mem_read8(0x3E0000);
    mem_read8(0x3FFFFF);
    EXPECT_EQ(events, (Events{{"video.r", 0x3C0004, 0xA1B2},
                              {"video.r", 0x3DFFFE, 0xA1B2},
                              {"io.r", 0x3E0000, 0xCE},
                              {"io.r", 0x3FFFFF, 0xCF}}));
}

TEST_F(BusTest, VideoBytesTravelAsWords) {
    EXPECT_EQ(mem_read8(0x3C0003), 0xB2u);
    EXPECT_EQ(mem_read8(0x3C0002), 0xA1u);
    // A byte write puts the same byte in both halves of the word, 0x12 becoming 0x1212, at the
    // address aligned down to even.
    mem_write8(0x3C0001, 0x12);
    mem_write16(0x3C000C, 0xBEEF);
    EXPECT_EQ(events, (Events{{"video.r", 0x3C0002, 0xA1B2},
                              {"video.r", 0x3C0002, 0xA1B2},
                              {"video.w", 0x3C0000, 0x1212},
                              {"video.w", 0x3C000C, 0xBEEF}}));
}

TEST_F(BusTest, PaletteByteWriteMergesIntoTheWord) {
    palette_words[0] = 0x1234;
    // The odd address replaces the low byte: 0x1234 is read, then 0x12AB is written. The even
    // address below replaces the high byte of that result, giving 0xCDAB.
    mem_write8(0x400001, 0xAB);
    EXPECT_EQ(palette_words[0], 0x12AB);
    mem_write8(0x400000, 0xCD);
    EXPECT_EQ(palette_words[0], 0xCDAB);
    EXPECT_EQ(events, (Events{{"pal.r", 0x400000, 0x1234},
                              {"pal.w", 0x400000, 0x12AB},
                              {"pal.r", 0x400000, 0x12AB},
                              {"pal.w", 0x400000, 0xCDAB}}));
    // This address folds to the last palette word, which is zero. An address nobody answers would
    // read 0xFF instead.
    EXPECT_EQ(mem_read8(0x7FFFFF), 0u) << "palette range ends at 0x7FFFFF";
    EXPECT_EQ(mem_read8(0x400000), 0xCDu);
}

TEST_F(BusTest, BankWindowWritesReachTheBankRegisterOnly) {
    // Unlike a video byte, this one arrives as plain 3, not doubled, and its odd address is kept.
    mem_write8(0x2FFFF1, 3);
    mem_write16(0x2FFFF0, 0x0105);
    mem_write16(0x200000, 0x0001);
    EXPECT_EQ(events, (Events{{"bank.w", 0x2FFFF1, 3}, {"bank.w", 0x2FFFF0, 0x0105}, {"bank.w", 0x200000, 1}}));
}

TEST_F(BusTest, NothingAnswersElsewhere) {
    // Unanswered reads return all ones, and unanswered writes are dropped without reaching a
    // device.
    EXPECT_EQ(mem_read16(0x800000), 0xFFFFu);
    EXPECT_EQ(mem_read8(0x800001), 0xFFu);
    EXPECT_EQ(mem_read16(0xE00000), 0xFFFFu);
    mem_write16(0x800000, 0);
    mem_write8(0x000001, 0);  // a ROM write
    mem_write8(0xFFFFFF, 0);
    EXPECT_TRUE(events.empty());
}

TEST_F(BusTest, LoggingRecordsReadsAfterAndWritesBefore) {
    access_logging = 1;
    // The live entries still point at ram, so finding 0x5566 below shows that logged accesses go
    // through the saved pages.
    saved_read_pages[0x10] = saved_write_pages[0x10] = saved_ram;
    saved_ram[0x20] = 0x55;
    saved_ram[0x21] = 0x66;
    EXPECT_EQ(mem_read16(0x100020), 0x5566u);
    EXPECT_EQ(mem_read8(0x100021), 0x66u);
    mem_write16(0x100030, 0x789A);
    mem_write8(0x100033, 0xBC);
    EXPECT_EQ(saved_ram[0x30], 0x78);
    EXPECT_EQ(saved_ram[0x31], 0x9A);
    EXPECT_EQ(saved_ram[0x33], 0xBC);
    // Device accesses: the read reaches the device before its record, the
    // write's record comes before the device sees it.
    EXPECT_EQ(mem_read8(0x320001), 0xC3u);
    mem_write8(0x320000, 0x42);
    EXPECT_EQ(events, (Events{{"log.r16", 0x100020, 0x5566},
                              {"log.r8", 0x100021, 0x66},
                              {"log.w16", 0x100030, 0x789A},
                              {"log.w8", 0x100033, 0xBC},
                              {"io.r", 0x320001, 0xC3},
                              {"log.r8", 0x320001, 0xC3},
                              {"log.w8", 0x320000, 0x42},
                              {"io.w", 0x320000, 0x42}}));
    EXPECT_EQ(ram[0x30], 0) << "the live page is not the real map while logging";
}

TEST_F(BusTest, LongsAreTwoWordsHighFirstEachLookedUp) {
    // Maps this page for reading only, so the long read below can start in memory and end in I/O.
    read_pages[0x2F] = ram;
    ram[0xFFFE] = 0x12;
    ram[0xFFFF] = 0x34;
    ram[0x0000] = 0x56;
    ram[0x0001] = 0x78;
    EXPECT_EQ(mem_read32(0x10FFFE), 0x12345678u);
    EXPECT_TRUE(events.empty());
    // The odd address gives words at 0x2FFFFF and 0x300001, each aligned down: ram[0xFFFE]
    // supplies 0x1234, then ports 0x300000 and 0x300001 supply 0xC0 and 0xC1.
    EXPECT_EQ(mem_read32(0x2FFFFF), 0x1234C0C1u) << "high word from memory, low word from the I/O page";
    mem_write32(0x10FFFE, 0xA1A2A3A4);
    EXPECT_EQ(ram[0xFFFE], 0xA1);
    EXPECT_EQ(ram[0x0001], 0xA4);
    // The two words fall on different devices: the first is split into two I/O bytes, the second
    // reaches video whole at 0x3C0000.
    mem_write32(0x3BFFFE, 0x01020304);
    EXPECT_EQ(events, (Events{{"io.r", 0x300000, 0xC0},
                              {"io.r", 0x300001, 0xC1},
                              {"io.w", 0x3BFFFE, 0x01},
                              {"io.w", 0x3BFFFF, 0x02},
                              {"video.w", 0x3C0000, 0x0304}}));
}

TEST_F(BusTest, CallbacksUsePagesThenTheBusWithMaskedAddresses) {
    ram[0x40] = 0xAB;
    ram[0x41] = 0xCD;
    // Only the low 24 bits of the address count, so this is 0x100041.
    EXPECT_EQ(m68k_read_memory_8(0xFF100041), 0xCDu);
    EXPECT_EQ(m68k_read_memory_16(0x01100041), 0xABCDu) << "odd word address aligned down";
    EXPECT_EQ(m68k_read_immediate_16(0x100040), 0xABCDu);
    // The first word, at 0x10003E, is still zero from SetUp; the second is the 0xABCD stored
    // above.
    EXPECT_EQ(m68k_read_immediate_32(0x10003E), 0x0000ABCDu);
    EXPECT_EQ(m68k_read_disassembler_16(0x100040), 0xABCDu);
    m68k_write_memory_32(0x100050, 0x11223344);
    EXPECT_EQ(ram[0x50], 0x11);
    EXPECT_EQ(ram[0x53], 0x44);
    EXPECT_TRUE(events.empty());

    m68k_write_memory_8(0x01320000, 0x1FF);
    m68k_write_memory_16(0x3C0003, 0x12345);
    // Both halves are aligned down, from 0x300001 and 0x300003, so the four bytes land on ports
    // 0x300000 to 0x300003 in order.
    m68k_write_memory_32(0x300001, 0xAABBCCDD);
    EXPECT_EQ(events, (Events{{"io.w", 0x320000, 0xFF},
                              {"video.w", 0x3C0002, 0x2345},
                              {"io.w", 0x300000, 0xAA},
                              {"io.w", 0x300001, 0xBB},
                              {"io.w", 0x300002, 0xCC},
                              {"io.w", 0x300003, 0xDD}}));
}

TEST_F(BusTest, ReplayRoutesDataToTheVerifierAndFetchesToPeek) {
    replay_active = 1;
    ram[0x40] = 0xAB;
    EXPECT_EQ(m68k_read_memory_8(0x100040), 0x24u);
    EXPECT_EQ(m68k_read_memory_16(0x100040), 0x1357u);
    // A long is replayed as two word reads, at 0x100040 and 0x100042, each answered with 0x1357.
    EXPECT_EQ(m68k_read_memory_32(0x100040), 0x13571357u);
    m68k_write_memory_8(0x100040, 0x1FF);
    m68k_write_memory_16(0x100040, 0x12345);
    m68k_write_memory_32(0x100040, 0xAABBCCDD);
    // Instruction fetches go to the peek even at an I/O address, so they neither touch the device
    // nor use up a replayed read.
    EXPECT_EQ(m68k_read_immediate_16(0x300000), 0x4E71u);
    EXPECT_EQ(m68k_read_immediate_32(0x300000), 0x4E714E71u);
    EXPECT_EQ(ram[0x40], 0xAB) << "a replayed write never reaches memory";
    EXPECT_EQ(events, (Events{{"replay.r8", 0x100040, 0},
                              {"replay.r16", 0x100040, 0},
                              {"replay.r16", 0x100040, 0},
                              {"replay.r16", 0x100042, 0},
                              {"replay.w8", 0x100040, 0xFF},
                              {"replay.w16", 0x100040, 0x2345},
                              {"replay.w16", 0x100040, 0xAABB},
                              {"replay.w16", 0x100042, 0xCCDD},
                              {"peek", 0x300000, 0},
                              {"peek", 0x300000, 0},
                              {"peek", 0x300002, 0}}));
    events.clear();
    // The disassembler always reads the live machine.
    EXPECT_EQ(m68k_read_disassembler_16(0x100040), 0xAB00u);
    // Replay is still active here, yet the ports are really read. Address bit 1 is not part of the
    // fake's value, so both words come back as 0xC2C3.
    EXPECT_EQ(m68k_read_disassembler_32(0x320000), 0xC2C3C2C3u);
    EXPECT_EQ(events, (Events{{"io.r", 0x320000, 0xC2},
                              {"io.r", 0x320001, 0xC3},
                              {"io.r", 0x320002, 0xC2},
                              {"io.r", 0x320003, 0xC3}}));
}

}  // namespace
