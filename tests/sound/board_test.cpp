// The Z80's view of the sound board: the fixed ROM, the four banked
// windows switched by IN from ports 8-11, work RAM, the ports, and the
// command latch's NMI handshake with the 68000.
#include <string>

#include "tests/sound/sound_fixture.h"

namespace {

struct MapCase {
    const char* what;
    int bios;                      // 1 system sound ROM, 0 M ROM
    size_t mrom_size;
    std::vector<uint8_t> program;  // at Z80 address 0
    int steps;
    uint16_t address;              // then read here
    uint32_t rom_offset;           // expected to show this byte of the ROM
};

// Test listings and failures show the case's name, not its bytes.
void PrintTo(const MapCase& c, std::ostream* os) { *os << c.what; }

class SoundMap : public SoundTest, public ::testing::WithParamInterface<MapCase> {};

TEST_P(SoundMap, ReadShowsTheRomByte) {
    const MapCase& c = GetParam();
    mrom = patterned_rom(c.mrom_size, 0x77);
    std::vector<uint8_t>& rom = c.bios ? sm1 : mrom;
    for (size_t i = 0; i < c.program.size(); ++i) rom[i] = c.program[i];
    boot();
    if (!c.bios) audio_select_rom(0);
    steps(c.steps);
    EXPECT_EQ(z80_mem_read(nullptr, c.address), rom[c.rom_offset])
        << std::hex << "address " << c.address << " banks " << sound_banks[0] << "/" << sound_banks[1] << "/"
        << sound_banks[2] << "/" << sound_banks[3];
    // The pages the core reads in place show what z80_mem_read shows; only
    // an image that wraps inside a page leaves that page to the callback.
    int paged = 0;
    for (uint32_t a = 0; a < 0x10000; ++a) {
        const uint8_t* page = sound_z80.mem_pages[a >> Z80_PAGE_SHIFT];
        if (!page) continue;
        ASSERT_EQ(page[a & 0x7FF], z80_mem_read(nullptr, static_cast<uint16_t>(a))) << std::hex << "address " << a;
        ++paged;
    }
    if ((c.mrom_size & (c.mrom_size - 1)) == 0 || c.bios) {
        EXPECT_EQ(paged, 0x10000);
    }
    EXPECT_GE(paged, 0x800);  // work RAM at least
}

// LD A,n = 3E n; IN A,(n) = DB n; LD BC,nn = 01 lo hi; IN D,(C) = ED 50.
const MapCase kMapCases[] = {
    {"fixed area", 1, 0x20000, {}, 0, 0x1234, 0x1234},
    {"window F000 after reset shows its own address", 1, 0x20000, {}, 0, 0xF123, 0xF123},
    {"window E000 after reset", 1, 0x20000, {}, 0, 0xE456, 0xE456},
    {"window 8000 after reset", 1, 0x20000, {}, 0, 0xBFFF, 0xBFFF},
    {"port 8, A = 3: F000 in 2 KB steps", 1, 0x20000, {0x3E, 0x03, 0xDB, 0x08}, 2, 0xF123, 0x1923},
    {"port 9, A = 0x11: E000 in 4 KB steps", 1, 0x20000, {0x3E, 0x11, 0xDB, 0x09}, 2, 0xE456, 0x11456},
    {"port 0x1A decodes as 10: C000 in 8 KB steps", 1, 0x20000, {0x3E, 0x02, 0xDB, 0x1A}, 2, 0xC010, 0x4010},
    {"port 11, A = 0x20, 128 KB: masked back to 0", 0, 0x20000, {0x3E, 0x20, 0xDB, 0x0B}, 2, 0x8123, 0x0123},
    {"IN r,(C): the bank comes from B", 0, 0x20000, {0x01, 0x0A, 0x05, 0xED, 0x50}, 2, 0xC123, 0xA123},
    {"512 KB M ROM keeps 18 bits of the bank", 0, 0x80000, {0x3E, 0x1F, 0xDB, 0x0B}, 2, 0x8123, 0x3C123},
    {"M ROM under 32 KB wraps in the fixed area", 0, 0x5000, {}, 0, 0x6000, 0x1000},
    {"odd-sized M ROM: bank offset masked by size - 1", 0, 0x5000, {}, 0, 0x8123, 0x0123},
};

INSTANTIATE_TEST_SUITE_P(Cases, SoundMap, ::testing::ValuesIn(kMapCases), [](const auto& info) {
    std::string n;
    for (const char* p = info.param.what; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});

TEST_F(SoundTest, WritesReachOnlyWorkRam) {
    struct {
        uint16_t address;
        int ram_index;  // -1: ROM, unchanged
    } cases[] = {{0x4000, -1}, {0x9000, -1}, {0xF7FF, -1}, {0xF800, 0}, {0xF900, 0x100}, {0xFFFF, 0x7FF}};
    for (const auto& c : cases) {
        const uint8_t before = z80_mem_read(nullptr, c.address);
        z80_mem_write(nullptr, c.address, static_cast<uint8_t>(before ^ 0xA5));
        if (c.ram_index < 0) {
            EXPECT_EQ(z80_mem_read(nullptr, c.address), before) << std::hex << c.address;
        } else {
            EXPECT_EQ(sound_ram[c.ram_index], before ^ 0xA5) << std::hex << c.address;
            EXPECT_EQ(z80_mem_read(nullptr, c.address), before ^ 0xA5) << std::hex << c.address;
        }
    }
}

TEST_F(SoundTest, EmptyMRomReadsWithoutFault) {
    mrom.clear();
    boot();
    audio_select_rom(0);
    for (uint16_t a : {0x0000, 0x7FFF, 0x8000, 0xC000, 0xE000, 0xF000}) EXPECT_EQ(z80_mem_read(nullptr, a), 0xFF);
    sound_z80.io_read(&sound_z80, 0x0B);  // a bank switch with nothing behind it
    EXPECT_EQ(z80_mem_read(nullptr, 0x8000), 0xFF);
}

TEST_F(SoundTest, ResetPutsBanksRamAndNmiBack) {
    sound_banks[2] = 0x1234;
    sound_ram[5] = 9;
    nmi_enable = command_pending = nmi_line = 1;
    sound_command = 0x42;
    sound_reply = 0x24;
    audio_reset();
    EXPECT_EQ(sound_banks[0], 0xF000u);
    EXPECT_EQ(sound_banks[1], 0xE000u);
    EXPECT_EQ(sound_banks[2], 0xC000u);
    EXPECT_EQ(sound_banks[3], 0x8000u);
    EXPECT_EQ(sound_ram[5], 0);
    EXPECT_EQ(nmi_enable + command_pending + nmi_line, 0);
    EXPECT_EQ(sound_command, 0x42);  // the latches survive
    EXPECT_EQ(sound_reply, 0x24);
}

TEST_F(SoundTest, PortsDecodeTheLowNibble) {
    for (uint8_t port : {0x00, 0x10, 0x20, 0xF0}) {
        sound_command = 0x5A;
        command_pending = 1;
        EXPECT_EQ(z80_port_read(&sound_z80, port), 0x5A) << int(port);
        EXPECT_EQ(command_pending, 0) << int(port);
    }
    // 0x18 is port 8 by its low nibble: a bank switch, not the latch.
    sound_command = 0x5A;
    command_pending = 1;
    sound_z80.a = 7;
    sound_z80.pc = 2;  // behind a (patterned) opcode that is not IN A,(n)
    sound_z80.b = 3;
    EXPECT_EQ(z80_port_read(&sound_z80, 0x18), 0);
    EXPECT_EQ(command_pending, 1);
    EXPECT_EQ(sound_banks[0], (z80_mem_read(nullptr, 0) == 0xDB ? 7u : 3u) * 0x800);
    for (uint8_t port : {0x01, 0x02, 0x03, 0x07, 0x0C, 0x0D, 0x0E, 0x0F, 0x3C})
        EXPECT_EQ(z80_port_read(&sound_z80, port), 0) << int(port);

    struct {
        uint8_t port;
        int enabled;
    } nmi_cases[] = {{0x08, 1}, {0x18, 0}, {0x28, 1}, {0x38, 0}, {0xE8, 1}};
    for (const auto& c : nmi_cases) {
        z80_port_write(&sound_z80, c.port, 0);
        EXPECT_EQ(nmi_enable, c.enabled) << int(c.port);
    }

    command_pending = 1;
    z80_port_write(&sound_z80, 0x10, 0x99);  // OUT to port 0 clears the value only
    EXPECT_EQ(sound_command, 0);
    EXPECT_EQ(command_pending, 1);
    z80_port_write(&sound_z80, 0x1C, 0x77);
    EXPECT_EQ(sound_reply, 0x77);
    for (uint8_t port : {0x01, 0x09, 0x0D}) z80_port_write(&sound_z80, port, 0x11);
    EXPECT_EQ(sound_reply, 0x77);
    EXPECT_EQ(sound_banks[1], 0xE000u);  // OUT to port 9 switches nothing
}

// The sound program of these tests: NMI on (or on after a delay), then a
// loop; the NMI handler counts itself at F900, keeps the command at F901
// and replies with its complement.
void nmi_program(std::vector<uint8_t>& rom, bool enable_late) {
    if (enable_late) {
        poke(rom, 0x0000, {0x31, 0xF0, 0xFF,    // LD SP,FFF0
                           0x06, 0x00,          // LD B,0
                           0x10, 0xFE,          // DJNZ $   (about 3,300 T-states)
                           0xD3, 0x08,          // OUT (08),A: NMI on
                           0x18, 0xFE});        // JR $
    } else {
        poke(rom, 0x0000, {0x31, 0xF0, 0xFF, 0xD3, 0x08, 0x18, 0xFE});
    }
    poke(rom, 0x0066, {0xF5,                    // PUSH AF
                       0xDB, 0x00,              // IN A,(00)
                       0x32, 0x01, 0xF9,        // LD (F901),A
                       0x2F,                    // CPL
                       0xD3, 0x0C,              // OUT (0C),A
                       0x3A, 0x00, 0xF9,        // LD A,(F900)
                       0x3C,                    // INC A
                       0x32, 0x00, 0xF9,        // LD (F900),A
                       0xF1,                    // POP AF
                       0xED, 0x45});            // RETN
}

TEST_F(SoundTest, CommandRaisesNmiAndTheReplyComesBack) {
    nmi_program(sm1, false);
    boot();
    run_to(100);
    ASSERT_EQ(nmi_enable, 1);
    sound_command_write(0x42);
    EXPECT_EQ(command_pending, 1);
    EXPECT_EQ(nmi_line, 1);
    cycles += 3 * 300;
    EXPECT_EQ(sound_reply_read(), 0xBD);  // caught up before reading
    EXPECT_EQ(sound_ram[0x100], 1);
    EXPECT_EQ(sound_ram[0x101], 0x42);
    EXPECT_EQ(command_pending, 0);
    EXPECT_EQ(nmi_line, 0);

    sound_command_write(0x43);  // acknowledged first, so a new edge
    cycles += 3 * 300;
    EXPECT_EQ(sound_reply_read(), 0xBC);
    EXPECT_EQ(sound_ram[0x100], 2);
}

TEST_F(SoundTest, SecondCommandBeforeTheReadRaisesNoSecondNmi) {
    nmi_program(sm1, false);
    boot();
    run_to(100);
    sound_command_write(0x11);
    // Into the handler, up to its IN A,(00): the NMI has been taken but the
    // command not yet read, so the line is still high.
    for (int i = 0; i < 10 && sound_z80.pc != 0x0067; ++i) z80_step(&sound_z80);
    ASSERT_EQ(sound_z80.pc, 0x0067);
    sound_command_write(0x22);
    cycles += 3 * 1000;
    EXPECT_EQ(sound_reply_read(), 0xDD);
    EXPECT_EQ(sound_ram[0x100], 1);
    EXPECT_EQ(sound_ram[0x101], 0x22);
}

TEST_F(SoundTest, EnablingTheNmiWithACommandPendingRaisesIt) {
    nmi_program(sm1, true);
    boot();
    run_to(100);
    ASSERT_EQ(nmi_enable, 0);
    sound_command_write(0x33);
    EXPECT_EQ(nmi_line, 0);
    run_to(1000);  // still in the delay loop
    EXPECT_EQ(sound_ram[0x100], 0);
    EXPECT_EQ(command_pending, 1);
    run_to(5000);
    EXPECT_EQ(nmi_enable, 1);
    EXPECT_EQ(sound_ram[0x100], 1);
    EXPECT_EQ(sound_ram[0x101], 0x33);
    EXPECT_EQ(sound_reply, 0xCC);
}

// A command write first runs the Z80 up to the 68000's present with the
// old latch: a program polling port 0 into RAM sees the old value until
// the write's own moment.
TEST_F(SoundTest, CommandWriteCatchesUpFirst) {
    poke(sm1, 0x0000, {0xDB, 0x00,              // IN A,(00)
                       0x32, 0x00, 0xF9,        // LD (F900),A
                       0x18, 0xF9});            // JR 0000
    boot();
    sound_command = 0x01;
    cycles = 3 * 5000;
    sound_command_write(0x02);
    EXPECT_GE(z80_time, 5000);
    EXPECT_EQ(sound_ram[0x100], 0x01);
    run_to(5100);
    EXPECT_EQ(sound_ram[0x100], 0x02);
}

TEST_F(SoundTest, RomSwitchRestartsTheZ80KeepingTheLatches) {
    poke(sm1, 0x0000, {0x3E, 0x01, 0x32, 0x00, 0xF9, 0x18, 0xFE});   // F900 = 1
    poke(mrom, 0x0000, {0x3E, 0x02, 0x32, 0x01, 0xF9, 0x18, 0xFE});  // F901 = 2
    boot();
    run_to(100);
    EXPECT_EQ(sound_ram[0x100], 1);
    sound_command = 0x12;
    sound_reply = 0x34;
    cycles = 3 * 200;
    audio_select_rom(0);
    EXPECT_EQ(sound_bios, 0);
    EXPECT_EQ(z80_time, 200);  // re-based on the 68000's present
    EXPECT_EQ(sound_z80.pc, 0);
    EXPECT_EQ(sound_ram[0x100], 0);  // RAM cleared by the reset
    run_to(300);
    EXPECT_EQ(sound_ram[0x101], 2);  // the M ROM runs now
    EXPECT_EQ(sound_command, 0x12);
    EXPECT_EQ(sound_reply, 0x34);

    const uint16_t pc = sound_z80.pc;
    audio_select_rom(0);  // no change: no catch-up, no reset
    EXPECT_EQ(sound_z80.pc, pc);
    EXPECT_EQ(sound_ram[0x101], 2);
}

}  // namespace
