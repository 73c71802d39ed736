// Record and replay: blocks written by hand the way the translator writes
// them (entry switch, per-instruction accounting, helpers for flags and
// guest accesses, an exit that stores the next pc), some faithful and some
// deliberately wrong, run through verify_block against the interpreter.
#include <string>

#include "generated/m68k_helpers.h"
#include "tests/verify/verify_fixture.h"

namespace {

// Faults the hand-written block at 0x000400 can be told to make.
enum Fault {
    kNone,
    kWrongD0,        // D0 one too high at the end
    kByteWrite,      // writes the low byte instead of the word
    kWrongValue,     // writes 6 where the code writes D0 (5)
    kExtraReads,     // two more reads after the last instruction's
    kFlagX,          // leaves X set
    kTraceOnly,      // leaves T set
    kStoppedOnly,    // leaves the CPU marked stopped
    kTraceAndD0,
    kPcHigh,         // exits to 0x01000500
    kPcHighAndD0,
    kShortCount,     // counts four instructions for five
};
Fault fault = kNone;

// 0x000400 moveq #5,D0 / move.w D0,$100000 / move.w $100002,D1 /
//          addq.w #1,D1 / bra.w $000500
void block_000400() {
    if (cpu.pc != 0x000400) fatal_bad_entry(cpu.pc);
    cycles += 4;
    instr_count += 1;
    cpu.data_regs[0] = flags_logic32(5);

    cycles += 20;
    instr_count += 1;
    flags_logic16(cpu.data_regs[0] & 0xFFFF);
    if (fault == kByteWrite)
        guest_write8(0x100001, cpu.data_regs[0] & 0xFF);
    else
        guest_write16(0x100000, fault == kWrongValue ? 6 : cpu.data_regs[0] & 0xFFFF);

    cycles += 20;
    instr_count += 1;
    const uint32_t v = guest_read16(0x100002);
    cpu.data_regs[1] = (cpu.data_regs[1] & 0xFFFF0000u) | flags_logic16(v);

    cycles += 4;
    instr_count += 1;
    cpu.data_regs[1] = (cpu.data_regs[1] & 0xFFFF0000u) | alu_add16(1, cpu.data_regs[1] & 0xFFFF);

    if (fault == kExtraReads) {
        guest_read16(0x100004);
        guest_read16(0x100006);
    }
    if (fault == kWrongD0 || fault == kTraceAndD0 || fault == kPcHighAndD0) cpu.data_regs[0] += 1;
    if (fault == kFlagX) cpu.flag_x = 1;
    if (fault == kTraceOnly || fault == kTraceAndD0) cpu.flag_t = 1;
    if (fault == kStoppedOnly) cpu.stopped = 1;

    cycles += 10;
    if (fault != kShortCount) instr_count += 1;
    cpu.pc = (fault == kPcHigh || fault == kPcHighAndD0) ? 0x01000500u : 0x000500u;
}

// 0x000600 move.w $100010,D0 / move.w #$7777,$100010 / rts
void block_000600() {
    if (cpu.pc != 0x000600) fatal_bad_entry(cpu.pc);
    cycles += 16;
    instr_count += 1;
    const uint32_t v = guest_read16(0x100010);
    cpu.data_regs[0] = (cpu.data_regs[0] & 0xFFFF0000u) | flags_logic16(v);
    cycles += 20;
    instr_count += 1;
    flags_logic16(0x7777);
    guest_write16(0x100010, 0x7777);
    cycles += 16;
    instr_count += 1;
    cpu.pc = guest_pop32();
}

// 0x000700 moveq #1,D0 / stop #$2700 / moveq #2,D0 / bra.w $000500,
// translated as if the STOP were not there.
void block_000700_without_stop() {
    if (cpu.pc != 0x000700) fatal_bad_entry(cpu.pc);
    cycles += 16;
    instr_count += 4;
    cpu.data_regs[0] = flags_logic32(2);
    cpu.pc = 0x000500;
}

// 0x000800 move.l D0,-(A0) / bra.w $000500. The 68000 (and so the
// interpreter) writes the low word first here; the faithful translation
// does too, the naive one writes the long high word first.
bool long_high_first = false;
void block_000800() {
    if (cpu.pc != 0x000800) fatal_bad_entry(cpu.pc);
    cycles += 14;
    instr_count += 1;
    cpu.addr_regs[0] -= 4;
    flags_logic32(cpu.data_regs[0]);
    if (long_high_first) {
        guest_write32(cpu.addr_regs[0], cpu.data_regs[0]);
    } else {
        guest_write16(cpu.addr_regs[0] + 2, cpu.data_regs[0] & 0xFFFF);
        guest_write16(cpu.addr_regs[0], cpu.data_regs[0] >> 16);
    }
    cycles += 10;
    instr_count += 1;
    cpu.pc = 0x000500;
}

// 0x000900 move.b #1,$2FFFF1 (the bank register) / bra.w $000500
void block_000900() {
    if (cpu.pc != 0x000900) fatal_bad_entry(cpu.pc);
    cycles += 20;
    instr_count += 1;
    flags_logic8(1);
    guest_write8(0x2FFFF1, 1);
    cycles += 10;
    instr_count += 1;
    cpu.pc = 0x000500;
}

// 0x001000: 100 NOPs, counted, with D0 wrongly set.
void block_001000_hundred_nops() {
    if (cpu.pc != 0x001000) fatal_bad_entry(cpu.pc);
    cycles += 400;
    instr_count += 100;
    cpu.data_regs[0] = 1;
    cpu.pc = 0x0010C8;
}

// A block whose log cannot grow: it makes the log look full at a size
// whose double no allocation can hold, just before its accesses.
void block_000400_log_cannot_grow() {
    access_log_length = access_log_capacity = uint64_t{1} << 62;
    block_000400();
}

void empty_block() {}
void empty_block_writing_d3() { cpu.data_regs[3] = 9; }

// The BRA.S * loop at 0x000500, leaving at the deadline.
void spin_000500() {
    if (cpu.pc != 0x000500) fatal_bad_entry(cpu.pc);
    for (;;) {
        cycles += 10;
        instr_count += 1;
        if (cycles >= cycle_deadline) break;
    }
    cpu.pc = 0x000500;
}

const EntryPoint kTable[] = {
    {0x000400, block_000400},
    {0x000500, spin_000500},
};

class RecordReplay : public VerifyFixture {
protected:
    void SetUp() override {
        fault = kNone;
        long_high_first = false;
        code(0x000400, {0x7005, 0x33C0, 0x0010, 0x0000, 0x3239, 0x0010, 0x0002, 0x5241, 0x6000, 0x00EE});
        code(0x000500, {0x60FE});
        code(0x000600, {0x3039, 0x0010, 0x0010, 0x33FC, 0x7777, 0x0010, 0x0010, 0x4E75});
        code(0x000700, {0x7001, 0x4E72, 0x2700, 0x7002, 0x6000, 0xFDF6});
        code(0x000800, {0x2100, 0x6000, 0xFCFC});
        code(0x000900, {0x13FC, 0x0001, 0x002F, 0xFFF1, 0x6000, 0xFBF6});
        for (uint32_t a = 0x001000; a < 0x0010C8; a += 2) code(a, {0x4E71});
        map_and_reset(kTable, sizeof kTable / sizeof kTable[0]);
        ram16(0x100002, 0x1234);
    }

    // Runs one block under verification and returns what it printed.
    std::string verify(RoutineFn routine, uint32_t pc) {
        cpu.pc = pc;
        testing::internal::CaptureStderr();
        verify_block(routine);
        return testing::internal::GetCapturedStderr();
    }

    std::string block_400_pcs() {
        std::string s;
        for (uint32_t pc : {0x400u, 0x402u, 0x408u, 0x40Eu, 0x410u}) s += pc_line(pc);
        return s;
    }
};

TEST_F(RecordReplay, FaithfulBlockPassesSilently) {
    const std::string out = verify(block_000400, 0x000400);
    EXPECT_EQ(out, "");
    EXPECT_EQ(blocks_checked, 1u);
    EXPECT_EQ(mismatches, 0u);
    // The native result stands: registers, the one write, the counters.
    EXPECT_EQ(cpu.data_regs[0], 5u);
    EXPECT_EQ(cpu.data_regs[1], 0x1235u);
    EXPECT_EQ(cpu.pc, 0x000500u);
    EXPECT_EQ(ram16(0x100000), 0x0005);
    EXPECT_EQ(cycles, 58);
    EXPECT_EQ(instr_count, 5u);
    // Logging is over and the map is whole again.
    EXPECT_EQ(access_logging, 0);
    EXPECT_EQ(replay_active, 0);
    EXPECT_EQ(read_pages[0x10], work_ram);
    EXPECT_EQ(write_pages[0x10], work_ram);
    EXPECT_EQ(read_pages[0x00], vector_page);
}

TEST_F(RecordReplay, WrongRegisterIsReportedWithTheStepsReplayed) {
    fault = kWrongD0;
    const std::string out = verify(block_000400, 0x000400);
    EXPECT_EQ(out, "[verify] MISMATCH in block entered at $000400 (5 instructions)\n"
                   "  D0 native 00000006 interp 00000005\n" +
                       block_400_pcs());
    EXPECT_EQ(out.find("    000400  moveq"), out.find("    000400"));
    EXPECT_EQ(mismatches, 1u);
    EXPECT_EQ(blocks_checked, 1u);
    EXPECT_EQ(cpu.data_regs[0], 6u) << "the native result stands";
}

TEST_F(RecordReplay, BusDifferencesAreDescribedOnce) {
    struct Case {
        Fault fault;
        const char* bus;
        const char* rows;
        const char* regs;
    };
    const Case cases[] = {
        {kByteWrite, "interpreter write16 $100000=5 where native did write8 $100001=5",
         "    native W8 $100001=5             interp W16 $100000=5\n"
         "    native R16 $100002=1234         interp R16 $100002=0\n",
         // The unmatched read got 0, so the replay diverged further.
         "  D1 native 00001235 interp 00000001\n"},
        {kWrongValue, "interpreter write16 $100000=5 where native did write16 $100000=6",
         "    native W16 $100000=6            interp W16 $100000=5\n"
         "    native R16 $100002=1234         interp R16 $100002=0\n",
         "  D1 native 00001235 interp 00000001\n"},
        {kExtraReads, "interpreter made 2 accesses, native 4",
         "    native W16 $100000=5            interp W16 $100000=5\n"
         "    native R16 $100002=1234         interp R16 $100002=0\n"
         "    native R16 $100004=0            interp \n"
         "    native R16 $100006=0            interp \n",
         ""},
    };
    for (const Case& c : cases) {
        SetUp();
        fault = c.fault;
        const std::string out = verify(block_000400, 0x000400);
        EXPECT_EQ(out, std::string("[verify] MISMATCH in block entered at $000400 (5 instructions)\n  bus: ") + c.bus +
                           "\n" + c.rows + c.regs + block_400_pcs())
            << c.fault;
        EXPECT_EQ(mismatches, 1u);
    }
}

TEST_F(RecordReplay, ReplayWritesNothingAndReadsWhatTheNativeRunRead) {
    fault = kWrongValue;
    verify(block_000400, 0x000400);
    EXPECT_EQ(ram16(0x100000), 6) << "only the native write reached memory";

    // The block overwrites the word it read; the replay still sees the old
    // value, from the log, and agrees.
    SetUp();
    ram16(0x100010, 0xBEEF);
    cpu.addr_regs[7] = 0x10F000;
    ram16(0x10F000, 0x0000);
    ram16(0x10F002, 0x0400);
    EXPECT_EQ(verify(block_000600, 0x000600), "");
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(cpu.data_regs[0], 0xBEEFu);
    EXPECT_EQ(cpu.pc, 0x000400u);
    EXPECT_EQ(cpu.addr_regs[7], 0x10F004u);
    EXPECT_EQ(ram16(0x100010), 0x7777);
}

TEST_F(RecordReplay, WhichDifferencesCount) {
    struct Case {
        Fault fault;
        const char* lines;  // null: no mismatch
    };
    const Case cases[] = {
        {kTraceOnly, nullptr},
        {kStoppedOnly, nullptr},
        {kPcHigh, nullptr},
        {kFlagX, "  SR native 2710 interp 2700 (XNZVC)\n"},
        {kTraceAndD0, "  D0 native 00000006 interp 00000005\n  SR native A700 interp 2700 (XNZVC)\n"},
        {kPcHighAndD0, "  D0 native 00000006 interp 00000005\n  PC native 1000500 interp 000500\n"},
    };
    for (const Case& c : cases) {
        SetUp();
        fault = c.fault;
        const std::string out = verify(block_000400, 0x000400);
        if (!c.lines) {
            EXPECT_EQ(out, "") << c.fault;
            EXPECT_EQ(mismatches, 0u) << c.fault;
        } else {
            EXPECT_EQ(out, std::string("[verify] MISMATCH in block entered at $000400 (5 instructions)\n") + c.lines +
                               block_400_pcs())
                << c.fault;
            EXPECT_EQ(mismatches, 1u) << c.fault;
        }
        EXPECT_EQ(blocks_checked, 1u);
        if (c.fault == kTraceOnly) {
            EXPECT_EQ(cpu.flag_t, 1) << "the native flags stand";
        }
    }
}

TEST_F(RecordReplay, ReplayRunsAsManyInstructionsAsTheBlockCounted) {
    fault = kShortCount;
    const std::string out = verify(block_000400, 0x000400);
    std::string pcs;
    for (uint32_t pc : {0x400u, 0x402u, 0x408u, 0x40Eu}) pcs += pc_line(pc);
    EXPECT_EQ(out, "[verify] MISMATCH in block entered at $000400 (4 instructions)\n"
                   "  PC native 000500 interp 000410\n" +
                       pcs);
}

TEST_F(RecordReplay, StopEndsTheReplayEarly) {
    const std::string out = verify(block_000700_without_stop, 0x000700);
    EXPECT_EQ(out, "[verify] MISMATCH in block entered at $000700 (4 instructions)\n"
                   "  D0 native 00000002 interp 00000001\n"
                   "  PC native 000500 interp 000706\n" +
                       pc_line(0x700) + pc_line(0x702));
    EXPECT_EQ(cpu.stopped, 0) << "the native state stands, not the stopped interpreter";
    EXPECT_EQ(cpu.pc, 0x000500u);
}

TEST_F(RecordReplay, LongWritesAreComparedWordByWord) {
    cpu.data_regs[0] = 0x12345678;
    cpu.addr_regs[0] = 0x100104;
    EXPECT_EQ(verify(block_000800, 0x000800), "");
    EXPECT_EQ(ram16(0x100100), 0x1234);
    EXPECT_EQ(ram16(0x100102), 0x5678);

    SetUp();
    long_high_first = true;
    cpu.data_regs[0] = 0x12345678;
    cpu.addr_regs[0] = 0x100104;
    const std::string out = verify(block_000800, 0x000800);
    EXPECT_NE(out.find("  bus: interpreter write16 $100102=5678 where native did write16 $100100=1234\n"
                       "    native W16 $100100=1234         interp W16 $100102=5678\n"
                       "    native W16 $100102=5678         interp W16 $100100=1234\n"),
              std::string::npos)
        << out;
}

TEST_F(RecordReplay, BankSwitchInsideALoggedBlockSurvives) {
    EXPECT_EQ(verify(block_000900, 0x000900), "");
    EXPECT_EQ(prom_bank, 0x100000u);
    EXPECT_EQ(read_pages[0x20], prom.data() + 0x200000);
    EXPECT_EQ(read_pages[0x10], work_ram);
}

TEST_F(RecordReplay, EmptyBlocks) {
    cpu.data_regs[3] = 3;
    EXPECT_EQ(verify(empty_block, 0x000400), "");
    EXPECT_EQ(blocks_checked, 1u);
    EXPECT_EQ(verify(empty_block_writing_d3, 0x000400),
              "[verify] MISMATCH in block entered at $000400 (0 instructions)\n"
              "  D3 native 00000009 interp 00000003\n");
    EXPECT_EQ(blocks_checked, 2u);
    EXPECT_EQ(cpu.data_regs[3], 9u);
}

TEST_F(RecordReplay, LastFortyEightStepsAreListedOldestFirst) {
    const std::string out = verify(block_001000_hundred_nops, 0x001000);
    // The pcs agree, so no PC line.
    std::string want = "[verify] MISMATCH in block entered at $001000 (100 instructions)\n"
           "  D0 native 00000001 interp 00000000\n";
    for (int step = 52; step < 100; ++step) want += pc_line(0x001000 + 2 * step);
    EXPECT_EQ(out, want);
}

TEST_F(RecordReplay, OnlyTheFirstTwentyMismatchesArePrinted) {
    fault = kWrongD0;
    int printed = 0;
    for (int i = 0; i < 25; ++i) {
        const std::string out = verify(block_000400, 0x000400);
        if (out.find("[verify] MISMATCH") != std::string::npos) ++printed;
        if (i >= 20) {
            EXPECT_EQ(out, "") << i;
        }
    }
    EXPECT_EQ(printed, 20);
    EXPECT_EQ(mismatches, 25u);
    EXPECT_EQ(blocks_checked, 25u);
}

// Through the dispatcher: every routine call is verified, and a verified
// run takes the same course as a plain one, even past a wrong block.
TEST_F(RecordReplay, VerifiedRunTakesTheCourseOfAPlainOne) {
    fault = kWrongD0;
    struct Outcome {
        CpuState cpu;
        int64_t cycles;
        uint64_t instr, blocks, native;
        uint16_t written;
    };
    auto run = [&](int verify_on) {
        SetUp();
        fault = kWrongD0;
        exec_set_verify(verify_on);
        cpu.pc = 0x000400;
        testing::internal::CaptureStderr();
        cpu_run(300);
        testing::internal::GetCapturedStderr();
        return Outcome{cpu, cycles, instr_count, native_blocks, native_instructions, ram16(0x100000)};
    };
    const Outcome plain = run(0);
    EXPECT_EQ(blocks_checked, 0u);
    const Outcome verified = run(1);
    EXPECT_EQ(std::memcmp(&plain.cpu, &verified.cpu, sizeof(CpuState)), 0);
    EXPECT_EQ(plain.cycles, verified.cycles);
    EXPECT_EQ(plain.instr, verified.instr);
    EXPECT_EQ(plain.blocks, verified.blocks);
    EXPECT_EQ(plain.native, verified.native);
    EXPECT_EQ(plain.written, verified.written);
    EXPECT_EQ(blocks_checked, native_blocks);
    EXPECT_EQ(native_instructions, instr_count);
    EXPECT_EQ(mismatches, 1u) << "the spin loop at 0x500 agrees with the interpreter";
    EXPECT_EQ(cpu.pc, 0x000500u);
}

// Verification stops for good when the log cannot grow; the block's own
// accesses all happen and the run goes on plainly. Run in a child process,
// since the stop lasts for the process.
TEST_F(RecordReplay, LogThatCannotGrowStopsVerification) {
    EXPECT_EXIT(
        {
            cpu.pc = 0x000400;
            verify_block(block_000400_log_cannot_grow);
            bool ok = blocks_checked == 0 && mismatches == 0 && ram16(0x100000) == 5 && cpu.data_regs[1] == 0x1235 &&
                      cpu.pc == 0x000500 && access_logging == 0 && read_pages[0x10] == work_ram;
            // Later blocks run unverified, even wrong ones.
            fault = kWrongD0;
            cpu.pc = 0x000400;
            verify_block(block_000400);
            ok = ok && blocks_checked == 0 && mismatches == 0 && cpu.data_regs[0] == 6;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "\\[verify\\] access log cannot grow beyond [0-9]+ records; verification stopped");
}

// ---- the replay's matching and texts, driven directly ----

class ReplayTexts : public VerifyFixture {
protected:
    void SetUp() override { map_and_reset(); }
    void TearDown() override { replay_end(); }
};

TEST_F(ReplayTexts, FirstDifferenceIsDescribed) {
    const AccessRecord read16_10f000[] = {{0, 2, 0x10F000, 0xABCD}};
    const AccessRecord read8_100001[] = {{0, 1, 0x100001, 0x12}};

    // A native word read met by an interpreter byte read: the byte read gets 0.
    replay_begin(read16_10f000, 1);
    EXPECT_EQ(replay_read(0x10F000, 1), 0u);
    EXPECT_STREQ(bus_mismatch_text, "interpreter read8 $10F000 where native did read16 $10F000");
    // Later differences keep the first text; the cursor stays put.
    replay_write(0x200000, 2, 1);
    EXPECT_STREQ(bus_mismatch_text, "interpreter read8 $10F000 where native did read16 $10F000");
    EXPECT_EQ(replay_cursor, 0u);
    EXPECT_EQ(interp_access_count, 2u);

    replay_begin(read8_100001, 1);
    replay_write(0x100001, 1, 0x7F);
    EXPECT_STREQ(bus_mismatch_text, "interpreter write8 $100001=7F where native did read8 $100001=12");

    replay_begin(read16_10f000, 0);
    replay_write(0x100000, 2, 0xABCD);
    EXPECT_STREQ(bus_mismatch_text, "interpreter write16 $100000=ABCD after native's last access");

    replay_begin(read16_10f000, 1);
    EXPECT_EQ(replay_read(0x10F000, 2), 0xABCDu);
    EXPECT_EQ(bus_mismatch, 0);
    EXPECT_EQ(replay_read(0x10F002, 2), 0u);
    EXPECT_EQ(bus_mismatch, 1);
    EXPECT_STREQ(bus_mismatch_text, "interpreter read16 $10F002 after native's last access");
}

TEST_F(ReplayTexts, AddressesUseTheirTwentyFourBits) {
    const AccessRecord log[] = {{0, 2, 0x100002, 0x1111}, {1, 1, 0x100005, 0x22}, {1, 2, 0x100006, 0x3333}};
    replay_begin(log, 3);
    EXPECT_EQ(replay_read(0xFF100002, 2), 0x1111u);
    replay_write(0x01100005, 1, 0x22);
    // A word at an odd address is the word at the even one, as on every
    // other access path.
    replay_write(0x100007, 2, 0x3333);
    EXPECT_EQ(bus_mismatch, 0) << bus_mismatch_text;
    EXPECT_EQ(replay_cursor, 3u);
    EXPECT_EQ(interp_accesses[0].addr, 0x100002u);
    EXPECT_EQ(interp_accesses[0].value, 0u) << "reads are sampled without their value";
    EXPECT_EQ(interp_accesses[1].value, 0x22u);
}

TEST_F(ReplayTexts, AccessRowsStopAtSixtyFour) {
    std::vector<AccessRecord> log;
    for (uint32_t i = 0; i < 100; ++i) log.push_back({0, 2, 0x100000 + 2 * i, i});
    replay_begin(log.data(), log.size());
    for (uint32_t i = 0; i < 3; ++i) replay_read(0x100000 + 2 * i, 2);
    replay_end();
    bus_mismatch = 1;
    std::snprintf(bus_mismatch_text, sizeof bus_mismatch_text, "interpreter made 3 accesses, native 100");
    testing::internal::CaptureStderr();
    report_mismatch(0x000400, 7, cpu, cpu, 0);
    const std::string out = testing::internal::GetCapturedStderr();
    size_t rows = 0;
    for (size_t at = 0; (at = out.find("    native ", at)) != std::string::npos; ++at) ++rows;
    EXPECT_EQ(rows, 64u);
    EXPECT_NE(out.find("    native R16 $100004=2            interp R16 $100004=0\n"
                       "    native R16 $100006=3            interp \n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("    native R16 $10007E=3F           interp \n"), std::string::npos);
    EXPECT_EQ(out.find("$100080"), std::string::npos);

    // The interpreter's side is sampled to 64 as well, its count runs on.
    replay_begin(log.data(), 0);
    for (uint32_t i = 0; i < 100; ++i) replay_write(0x100000, 2, i);
    EXPECT_EQ(interp_access_count, 100u);
    EXPECT_EQ(interp_accesses[63].value, 63u);
}

TEST(AccessLog, TablesMoveAsideAndTheLogGrowsByDoubling) {
    static uint8_t page[0x10000];
    for (auto& p : read_pages) p = nullptr;
    for (auto& p : write_pages) p = nullptr;
    read_pages[0x10] = write_pages[0x10] = page;
    read_pages[0xC3] = page + 1;

    access_log_begin();
    EXPECT_EQ(access_logging, 1);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(read_pages[i], nullptr);
        EXPECT_EQ(write_pages[i], nullptr);
    }
    EXPECT_EQ(saved_read_pages[0x10], page);
    EXPECT_EQ(saved_read_pages[0xC3], page + 1);
    EXPECT_EQ(saved_write_pages[0x10], page);
    EXPECT_EQ(access_log_length, 0u);

    const uint64_t first = access_log_capacity ? access_log_capacity : 4096;
    access_log_append(1, 1, 0x300001, 0x5A);
    EXPECT_EQ(access_log_capacity, first);
    while (access_log_length < first) access_log_append(0, 2, 0x100000, 1);
    access_log_append(0, 2, 0x3C0002, 0xBEEF);
    EXPECT_EQ(access_log_capacity, 2 * first);

    const AccessRecord* records = nullptr;
    EXPECT_EQ(access_log_end(&records), first + 1);
    EXPECT_EQ(access_logging, 0);
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(records[0].kind, 1);
    EXPECT_EQ(records[0].size, 1);
    EXPECT_EQ(records[0].addr, 0x300001u);
    EXPECT_EQ(records[0].value, 0x5Au);
    EXPECT_EQ(records[first].value, 0xBEEFu);
    EXPECT_EQ(read_pages[0x10], page);
    EXPECT_EQ(read_pages[0xC3], page + 1);
    EXPECT_EQ(write_pages[0x10], page);

    // The next block starts empty and keeps the storage.
    access_log_begin();
    EXPECT_EQ(access_log_length, 0u);
    EXPECT_EQ(access_log_capacity, 2 * first);
    access_log_end(&records);
}

}  // namespace
