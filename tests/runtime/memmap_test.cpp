// The page tables after init and reset, their mirrors, the vector select,
// the backup-RAM lock, the bank window and the rule that switches go to the
// saved tables while a block is being logged. Reads go through the
// interpreter's callbacks, which is the whole guest-visible path.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "m68k/m68k.h"
#include "runtime/bus.h"
#include "runtime/cpu_state.h"
#include "runtime/memmap.h"
#include "runtime/sysio.h"
#include "verify/verify.h"

namespace {

uint32_t rd8(uint32_t a) { return m68k_read_memory_8(a); }
uint32_t rd16(uint32_t a) { return m68k_read_memory_16(a); }
void wr8(uint32_t a, uint32_t v) { m68k_write_memory_8(a, v); }

class MemmapTest : public ::testing::Test {
protected:
    std::vector<uint8_t> prom;
    std::vector<uint8_t> sysrom;

    void build(uint64_t prom_size) {
        prom.assign(prom_size, 0);
        // Every byte tells which 64 KB piece of the region it came from and
        // where in it, so a wrong page pointer cannot read as right.
        for (uint64_t i = 0; i < prom_size; ++i) prom[i] = static_cast<uint8_t>((i >> 16) * 37 + (i & 0xFF) + (i >> 8));
        sysrom.assign(0x20000, 0);
        for (uint32_t i = 0; i < 0x20000; ++i) sysrom[i] = static_cast<uint8_t>(0x5A ^ (i >> 16) * 91 ^ i ^ (i >> 9));
        std::memset(work_ram, 0, sizeof work_ram);
        std::memset(backup_ram, 0, sizeof backup_ram);
        access_logging = 0;
        sysio_reset(1);
        memmap_init(MapperConfig{prom.data(), prom_size, sysrom.data(), 1});
    }

    void TearDown() override { access_logging = 0; }

    // The window shows region bytes [base, base + 1 MB) at 0x200000.
    void expect_window_shows(uint64_t base) {
        for (uint32_t page = 0; page < 16; ++page) {
            const uint32_t a = 0x200000 + page * 0x10000 + 0x1234;
            ASSERT_EQ(rd8(a), prom[base + page * 0x10000 + 0x1234]) << std::hex << a;
        }
    }
};

TEST_F(MemmapTest, MapAfterInitShowsVectorsRomRamAndSystemRomMirrors) {
    build(0x300000);
    for (uint32_t a : {0x00u, 0x04u, 0x7Fu}) EXPECT_EQ(rd8(a), sysrom[a]) << a;
    for (uint32_t a : {0x80u, 0x81u, 0xFFFFu}) EXPECT_EQ(rd8(a), prom[a]) << a;
    for (uint32_t a : {0x010000u, 0x05ABCDu, 0x0FFFFFu}) EXPECT_EQ(rd8(a), prom[a]) << a;
    // The system ROM's 128 KB repeats eight times.
    for (uint32_t a : {0xC00000u, 0xC20000u, 0xCE0000u}) EXPECT_EQ(rd16(a + 0x100), (sysrom[0x100] << 8) | sysrom[0x101]);
    for (uint32_t a : {0xC10010u, 0xC30010u, 0xCF0010u}) EXPECT_EQ(rd8(a), sysrom[0x10010]);
    // Reads of pages with no memory reach the bus; nothing answers up here.
    EXPECT_EQ(rd16(0x800000), 0xFFFFu);
    EXPECT_EQ(rd8(0xE00001), 0xFFu);
    EXPECT_EQ(read_pages[0x30], nullptr);
    EXPECT_EQ(read_pages[0xBF], nullptr);
    for (int i : {0x00, 0x0F, 0x20, 0x2F, 0xC0, 0xD0, 0xDF}) EXPECT_EQ(write_pages[i], nullptr) << i;
    for (int i = 0x10; i <= 0x1F; ++i) EXPECT_EQ(write_pages[i], work_ram);
}

TEST_F(MemmapTest, RomWritesAreDropped) {
    build(0x300000);
    const uint32_t before = rd16(0x001000);
    wr8(0x001000, before ^ 0xFF);
    m68k_write_memory_16(0x001000, before ^ 0xFFFF);
    m68k_write_memory_16(0xC00100, 0);
    EXPECT_EQ(rd16(0x001000), before);
    EXPECT_EQ(rd8(0xC00100), sysrom[0x100]);
}

TEST_F(MemmapTest, VectorSelectSwitchesPageZeroOnly) {
    build(0x300000);
    memmap_select_vectors(0);
    EXPECT_EQ(rd8(0x000004), prom[4]);
    EXPECT_EQ(rd8(0x000080), prom[0x80]);
    memmap_select_vectors(1);
    EXPECT_EQ(rd8(0x000004), sysrom[4]);
    EXPECT_EQ(rd8(0x000080), prom[0x80]);
    EXPECT_EQ(rd8(0x010004), prom[0x10004]);
}

TEST_F(MemmapTest, WorkRamMirrorsSixteenTimes) {
    build(0x300000);
    wr8(0x100000, 0xA5);
    EXPECT_EQ(rd8(0x110000), 0xA5u);
    EXPECT_EQ(rd8(0x1F0000), 0xA5u);
    m68k_write_memory_16(0x1FFFFE, 0x1234);
    EXPECT_EQ(rd16(0x10FFFE), 0x1234u);
}

TEST_F(MemmapTest, BackupRamLockKeepsItReadable) {
    build(0x300000);
    backup_ram[0x10] = 0x77;
    wr8(0xD00010, 0x11);
    EXPECT_EQ(rd8(0xD00010), 0x77u) << "locked after init";
    memmap_lock_backup_ram(0);
    wr8(0xD00010, 0x11);
    EXPECT_EQ(rd8(0xDF0010), 0x11u);
    memmap_lock_backup_ram(1);
    wr8(0xD00010, 0x22);
    EXPECT_EQ(rd8(0xD00010), 0x11u);
}

TEST_F(MemmapTest, NoBackupRamMeansUnmappedPages) {
    prom.assign(0x100000, 1);
    sysrom.assign(0x20000, 2);
    memmap_init(MapperConfig{prom.data(), prom.size(), sysrom.data(), 0});
    memmap_lock_backup_ram(0);
    EXPECT_EQ(write_pages[0xD0], nullptr);
    EXPECT_EQ(rd8(0xD00000), 0xFFu);
}

TEST_F(MemmapTest, BankWindowWithThreeMegabytes) {
    build(0x300000);
    expect_window_shows(0x100000);
    struct Case {
        uint32_t address;
        uint32_t value;
        bool word;
        uint64_t shows;  // region offset shown afterwards
    };
    const Case cases[] = {
        {0x2FFFF1, 1, false, 0x200000},
        {0x2FFFF1, 2, false, 0x100000},  // even banks repeat the first part
        {0x2FFFEF, 1, false, 0x100000},  // below the bank register
        {0x2FFFF0, 0x0003, true, 0x200000},
        {0x2FFFF0, 0x0100, true, 0x100000},  // a word's bank is its low byte
        {0x2FFFFF, 7, false, 0x200000},
        {0x200000, 0, true, 0x200000},  // elsewhere in the window: nothing
    };
    for (const Case& c : cases) {
        if (c.word)
            m68k_write_memory_16(c.address, c.value);
        else
            wr8(c.address, c.value);
        SCOPED_TRACE(testing::Message() << std::hex << c.address << "=" << c.value);
        expect_window_shows(c.shows);
    }
    EXPECT_EQ(prom_bank, 0x700000u);
}

TEST_F(MemmapTest, SmallRomRepeatsAndIgnoresBankWrites) {
    for (uint64_t size : {0x100000ull, 0x80000ull}) {
        SCOPED_TRACE(size);
        build(size);
        wr8(0x2FFFF1, 1);
        EXPECT_EQ(prom_bank, 0u);
        for (uint32_t page = 0; page < 16; ++page) {
            const uint32_t o = page * 0x10000 + 0x4321;
            EXPECT_EQ(rd8(0x200000 + o), prom[o % size]);
            EXPECT_EQ(rd8(o), prom[o % size]) << "low pages";
        }
    }
}

TEST_F(MemmapTest, ResetRestoresSwitchesAndKeepsRam) {
    build(0x300000);
    wr8(0x2FFFF1, 1);
    memmap_select_vectors(0);
    memmap_lock_backup_ram(0);
    wr8(0x100123, 0x42);
    wr8(0xD00123, 0x43);
    memmap_reset();
    EXPECT_EQ(prom_bank, 0u);
    expect_window_shows(0x100000);
    EXPECT_EQ(rd8(0), sysrom[0]);
    EXPECT_EQ(write_pages[0xD5], nullptr);
    EXPECT_EQ(rd8(0x100123), 0x42u);
    EXPECT_EQ(rd8(0xD00123), 0x43u);
}

TEST_F(MemmapTest, Peek16ReadsMemoryOnly) {
    build(0x300000);
    EXPECT_EQ(memmap_peek16(0x000081), (prom[0x80] << 8) | prom[0x81]);
    EXPECT_EQ(memmap_peek16(0x300000), 0xFFFFu);
    EXPECT_EQ(memmap_peek16(0x3C0002), 0xFFFFu);
    EXPECT_EQ(memmap_peek16(0x01000080), (prom[0x80] << 8) | prom[0x81]) << "24-bit address";
}

TEST_F(MemmapTest, LongAccessStraddlingPagesLooksUpEachHalf) {
    build(0x300000);
    work_ram[0xFFFE] = 0x12;
    work_ram[0xFFFF] = 0x34;
    work_ram[0x0000] = 0x56;
    work_ram[0x0001] = 0x78;
    EXPECT_EQ(mem_read32(0x10FFFE), 0x12345678u);
    EXPECT_EQ(m68k_read_memory_32(0x10FFFE), 0x12345678u);
    // High half in the window, low half on the I/O page (player 1, no
    // button held: 0xFF, 0xFF).
    const uint32_t hi = (prom[0x1FFFFE] << 8) | prom[0x1FFFFF];
    EXPECT_EQ(mem_read32(0x2FFFFE), (hi << 16) | 0xFFFF);
    // An odd long address is aligned down.
    EXPECT_EQ(mem_read32(0x10FFFF), 0x12345678u);
    mem_write32(0x1FFFFE, 0xCAFE0001);
    EXPECT_EQ(work_ram[0xFFFE], 0xCA);
    EXPECT_EQ(work_ram[0xFFFF], 0xFE);
    EXPECT_EQ(prom_bank, 0u) << "0x200000 is not the bank register";
    mem_write32(0x2FFFFE, 0x00000000);  // low word lands on I/O 0x300000
    mem_write32(0x2FFFEE, 0x00000002);  // low word at 0x2FFFF0 picks bank 2
    EXPECT_EQ(prom_bank, 0x200000u);
}

TEST_F(MemmapTest, SwitchesGoToSavedTablesWhileLogging) {
    build(0x300000);
    std::memcpy(saved_read_pages, read_pages, sizeof read_pages);
    std::memcpy(saved_write_pages, write_pages, sizeof write_pages);
    std::memset(read_pages, 0, sizeof read_pages);
    std::memset(write_pages, 0, sizeof write_pages);
    access_logging = 1;

    mem_write8(0x2FFFF1, 1);
    memmap_select_vectors(0);
    memmap_lock_backup_ram(0);
    // Out-of-line accesses use the real map: a work-RAM write is stored.
    mem_write16(0x100010, 0xBEEF);
    EXPECT_EQ(mem_read16(0x110010), 0xBEEFu);
    EXPECT_EQ(mem_read8(0x000004), prom[4]);
    EXPECT_EQ(memmap_peek16(0x000004), (prom[4] << 8) | prom[5]);

    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(read_pages[i], nullptr) << i;
        ASSERT_EQ(write_pages[i], nullptr) << i;
    }
    EXPECT_EQ(saved_read_pages[0x20], prom.data() + 0x200000);
    EXPECT_EQ(saved_read_pages[0], prom.data());
    EXPECT_EQ(saved_write_pages[0xD0], backup_ram);
    EXPECT_EQ(work_ram[0x10], 0xBE);

    memmap_reset();
    EXPECT_EQ(saved_read_pages[0], vector_page);
    EXPECT_EQ(saved_write_pages[0xD0], nullptr);
    EXPECT_EQ(read_pages[0], nullptr);
}

}  // namespace
