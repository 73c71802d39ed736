// The exit report: the counts line, the verifier's line and the
// NG_PROFILE list of the interpreter's busiest entry points.
#include <cstdlib>
#include <string>

#include "tests/verify/verify_fixture.h"

namespace {

// Checks what print_exec_stats writes to stderr, comparing captured text with lines built by hand.
// Most tests set the runtime's global counters and profile_table directly; the last lets cpu_run
// fill them by crossing from interpreted code into a native routine. Each starts with verification
// off and NG_PROFILE unset, so a test that wants the verifier line or the profile turns it on
// itself. Expected profile lines disassemble guest memory, so the code must be mapped before they
// are built.
class ExitReport : public VerifyFixture {
protected:
    void SetUp() override {
        code(0x000400, {0x7005, 0x4E71, 0x4E75});  // moveq #5,D0 / nop / rts
        map_and_reset();
        exec_set_verify(0);
        unsetenv("NG_PROFILE");
    }
    // The environment belongs to the whole process, so a value left set would add profile lines to
    // later tests' reports.
    void TearDown() override { unsetenv("NG_PROFILE"); }

    static std::string report() {
        testing::internal::CaptureStderr();
        print_exec_stats();
        return testing::internal::GetCapturedStderr();
    }
    static std::string profile_line(unsigned long long count, uint32_t pc) {
        char text[128];
        m68k_disassemble(text, pc, M68K_CPU_TYPE_68000);
        char line[200];
        std::snprintf(line, sizeof line, "[profile] %10llu interpreted from $%06X  %s\n", count, pc, text);
        return line;
    }
};

TEST_F(ExitReport, NothingCounted) {
    EXPECT_EQ(report(), "[exec] native blocks 0, native instructions 0, interpreted instructions 0 (0.00% native), "
                        "0 uncovered entry points\n");
}

TEST_F(ExitReport, CountsAndVerifierLine) {
    // Two native instructions out of 2 + 1 give 66.67%; the block count plays no part in the
    // percentage.
    native_blocks = 12;
    native_instructions = 2;
    interpreted_instructions = 1;
    miss_count = 3;
    EXPECT_EQ(report(), "[exec] native blocks 12, native instructions 2, interpreted instructions 1 (66.67% native), "
                        "3 uncovered entry points\n");
    exec_set_verify(1);
    blocks_checked = 12;
    mismatches = 1;
    native_instructions = 3;
    EXPECT_EQ(report(), "[verify] 12 blocks checked, 1 mismatches\n"
                        "[exec] native blocks 12, native instructions 3, interpreted instructions 1 (75.00% native), "
                        "3 uncovered entry points\n");
}

// Slots are keyed apart even when they share an address: 0x000402 holds 500 and 2, and both lines
// are expected, not a sum of 502.
TEST_F(ExitReport, ProfileListsTheBusiestFirstAndEmptiesThem) {
    profile_table[7] = {0x000402, 500};
    profile_table[3] = {0x000400, 500};
    profile_table[100] = {0x000404, 9000};
    profile_table[4095] = {0x000400, 1};
    profile_table[50] = {0x000402, 2};
    profile_table[60] = {0x001234, 0};  // a claimed slot that stepped nothing is empty
    const std::string exec_line =
        "[exec] native blocks 0, native instructions 0, interpreted instructions 0 (0.00% native), 0 uncovered "
        "entry points\n";
    EXPECT_EQ(report(), exec_line) << "no profile without NG_PROFILE";

    // An empty value still turns the profile on: being set is what counts.
    setenv("NG_PROFILE", "", 1);
    const std::string out = report();
    EXPECT_EQ(out, profile_line(9000, 0x000404) + profile_line(500, 0x000400) + profile_line(500, 0x000402) +
                       profile_line(2, 0x000402) + profile_line(1, 0x000400) + exec_line);
    EXPECT_NE(out.find("[profile]       9000 interpreted from $000404  rts\n"), std::string::npos) << out;
    for (const ProfileSlot& s : profile_table) EXPECT_EQ(s.count, 0u);
    EXPECT_EQ(report(), exec_line) << "the report emptied the slots it printed";
}

TEST_F(ExitReport, ProfileStopsAtTwenty) {
    // Counts run from 100 to 129, so the twenty printed are 129 down to 110, and 109 in slot 45 is
    // the first left out.
    for (uint32_t i = 0; i < 30; ++i) profile_table[i * 5] = {0x000400, 100 + i};
    setenv("NG_PROFILE", "1", 1);
    const std::string out = report();
    std::string want;
    for (uint32_t i = 29; i >= 10; --i) want += profile_line(100 + i, 0x000400);
    EXPECT_EQ(out.substr(0, want.size()), want);
    EXPECT_EQ(out.find("[profile]", want.size()), std::string::npos);
    EXPECT_EQ(profile_table[9 * 5].count, 109u) << "slots not printed keep their counts";
}

// Mixed mode end to end: the interpreter runs the code without a routine
// and hands over to the routine at 0x000500; the report shows both sides.
void spin_000500() {
    if (cpu.pc != 0x000500) fatal_bad_entry(cpu.pc);
    for (;;) {
        cycles += 10;
        instr_count += 1;
        // Tested after the pass is charged, so at least one pass runs even when the deadline has
        // already been reached.
        if (cycles >= cycle_deadline) break;
    }
    cpu.pc = 0x000500;
}

TEST_F(ExitReport, MixedRunReportsBothSides) {
    const EntryPoint table[] = {{0x000500, spin_000500}};
    // The branch displacement counts from its extension word at 0x000406: 0x406 + 0xFA = 0x500.
    code(0x000400, {0x7005, 0x4E71, 0x6000, 0x00FA});  // moveq #5,D0 / nop / bra.w $000500
    code(0x000500, {0x60FE});
    map_and_reset(table, 1);
    exec_set_verify(0);
    cpu.pc = 0x000400;
    cpu_run(1000);
    ASSERT_EQ(interpreted_instructions, 3u);
    ASSERT_EQ(native_blocks, 1u);
    setenv("NG_PROFILE", "yes", 1);
    char exec_line[200];
    // The native count depends on the cycles left after the interpreted part, so the expected line
    // takes it from the counter.
    std::snprintf(exec_line, sizeof exec_line,
                  "[exec] native blocks 1, native instructions %llu, interpreted instructions 3 (%.2f%% native), 1 "
                  "uncovered entry points\n",
                  static_cast<unsigned long long>(native_instructions), native_instructions * 100.0 / (native_instructions + 3));
    // All three interpreted instructions are charged to 0x000400, where the interpreter was
    // entered, hence a single profile line.
    EXPECT_EQ(report(), profile_line(3, 0x000400) + exec_line);
}

}  // namespace
