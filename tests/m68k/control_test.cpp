// Interrupts, STOP, the end of a timeslice, exceptions and the two stack
// pointers, run through the interpreter's public operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "m68k/m68k.h"
#include "tests/m68k/test_memory.h"

namespace {

using namespace test_memory;

constexpr uint32_t kCode = 0x1000;
constexpr uint32_t kSsp = 0x8000;
constexpr uint32_t kUsp = 0x6000;
constexpr uint16_t kNop = 0x4E71;

uint32_t handler_of(uint32_t vector) { return 0x4000 + vector * 0x10; }

class M68kControl : public ::testing::Test {
protected:
    void SetUp() override {
        clear();
        m68k_init();
        m68k_set_cpu_type(M68K_CPU_TYPE_68000);
        // every vector leads to its own block of NOPs
        for (uint32_t v = 2; v < 64; v++) {
            put32(v * 4, handler_of(v));
            for (uint32_t i = 0; i < 8; i++) put16(handler_of(v) + 2 * i, kNop);
        }
        m68k_set_irq(0);
        interpreter_clear_stopped();
    }
    void start(uint32_t sr, const std::vector<uint16_t>& code) {
        load(kCode, code);
        m68k_set_reg(M68K_REG_SR, sr);
        bool super = sr & 0x2000;
        m68k_set_reg(M68K_REG_A7, super ? kSsp : kUsp);
        m68k_set_reg(super ? M68K_REG_USP : M68K_REG_ISP, super ? kUsp : kSsp);
        m68k_set_reg(M68K_REG_PC, kCode);
    }
    static uint32_t reg(int id) { return m68k_get_reg(nullptr, id); }
};

TEST_F(M68kControl, InterruptAtStartOfExecuteFromUserMode) {
    start(0x0005, {kNop, kNop});
    m68k_set_irq(2);
    // 44 for the entry, then exactly one instruction of the handler
    EXPECT_EQ(m68k_execute(1), 44 + 4);
    EXPECT_EQ(reg(M68K_REG_PC), handler_of(26) + 2);
    EXPECT_EQ(reg(M68K_REG_SR), 0x2205u);  // S set, mask 2, flags kept
    EXPECT_EQ(reg(M68K_REG_A7), kSsp - 6);
    EXPECT_EQ(reg(M68K_REG_USP), kUsp);
    EXPECT_EQ(get16(kSsp - 6), 0x0005u);  // old SR below the return address
    EXPECT_EQ(get32(kSsp - 4), kCode);
}

TEST_F(M68kControl, MaskedLevelWaitsUntilTheMaskIsLowered) {
    // MOVE #$2700,SR ; MOVE #$2000,SR ; NOP
    start(0x2300, {0x46FC, 0x2700, 0x46FC, 0x2000, kNop});
    m68k_set_irq(3);
    EXPECT_EQ(m68k_execute(1), 16);
    EXPECT_EQ(reg(M68K_REG_PC), kCode + 4);
    // lowering the mask takes the interrupt right after the instruction
    EXPECT_EQ(m68k_execute(1), 16 + 44);
    EXPECT_EQ(reg(M68K_REG_PC), handler_of(27));
    EXPECT_EQ(get32(kSsp - 4), kCode + 8);
    EXPECT_EQ(get16(kSsp - 6), 0x2000u);
    EXPECT_EQ(reg(M68K_REG_SR) & 0x0700, 0x0300u);
}

TEST_F(M68kControl, LevelIsHeldUntilTheNextCall) {
    start(0x2000, {kNop, kNop, kNop, kNop});
    m68k_set_irq(1);
    m68k_execute(1);
    EXPECT_EQ(reg(M68K_REG_PC), handler_of(25) + 2);
    // the handler runs at mask 1: the same level is not taken again
    m68k_execute(1);
    EXPECT_EQ(reg(M68K_REG_PC), handler_of(25) + 4);
    // a higher level nests
    m68k_set_irq(2);
    m68k_execute(1);
    EXPECT_EQ(reg(M68K_REG_PC), handler_of(26) + 2);
    EXPECT_EQ(get32(kSsp - 6 - 4), handler_of(25) + 4);
}

TEST_F(M68kControl, StopHoldsUntilAnInterruptIsAccepted) {
    start(0x2700, {0x4E72, 0x2100, kNop});
    EXPECT_EQ(m68k_execute(100), 4);  // returns at STOP with the cycles used
    EXPECT_EQ(interpreter_is_stopped(), 1);
    EXPECT_EQ(reg(M68K_REG_SR), 0x2100u);
    EXPECT_EQ(reg(M68K_REG_PC), kCode + 4);
    // level 1 is not above mask 1: still stopped, time passes
    m68k_set_irq(1);
    EXPECT_EQ(m68k_execute(500), 500);
    EXPECT_EQ(interpreter_is_stopped(), 1);
    EXPECT_EQ(reg(M68K_REG_PC), kCode + 4);
    m68k_set_irq(2);
    EXPECT_EQ(m68k_execute(1), 44 + 4);
    EXPECT_EQ(interpreter_is_stopped(), 0);
    EXPECT_EQ(get32(kSsp - 4), kCode + 4);  // resumes after STOP
    EXPECT_EQ(reg(M68K_REG_PC), handler_of(26) + 2);
}

TEST_F(M68kControl, StopedStateOperations) {
    interpreter_set_stopped();
    EXPECT_EQ(interpreter_is_stopped(), 1);
    interpreter_clear_stopped();
    EXPECT_EQ(interpreter_is_stopped(), 0);
}

TEST_F(M68kControl, EndTimesliceReturnsAfterTheCurrentInstruction) {
    // NOP ; MOVE.W D0,$F00000 ; NOP x6
    start(0x2700, {kNop, 0x33C0, 0x00F0, 0x0000, kNop, kNop, kNop, kNop, kNop, kNop});
    hook_address = 0xF00000;
    write_hook = [] { m68k_end_timeslice(); };
    EXPECT_EQ(m68k_execute(10000), 4 + 16);
    EXPECT_EQ(reg(M68K_REG_PC), kCode + 8);
    write_hook = nullptr;
    EXPECT_EQ(m68k_execute(8), 8);  // a normal slice afterwards
}

TEST_F(M68kControl, CyclesRunCountTheWritingInstructionAndSurviveAnEarlyEnd) {
    // NOP ; MOVE.W D0,$F00000 ; NOP ; NOP: the device sees the MOVE's own
    // time (charged before its access), then the slice's end keeps counting.
    start(0x2700, {kNop, 0x33C0, 0x00F0, 0x0000, kNop, kNop});
    hook_address = 0xF00000;
    std::vector<int> seen;
    write_hook = [&seen] {
        seen.push_back(m68k_cycles_run());
        m68k_end_timeslice();
        seen.push_back(m68k_cycles_run());
    };
    EXPECT_EQ(m68k_cycles_run(), 0);
    EXPECT_EQ(m68k_execute(10000), 4 + 16);
    EXPECT_EQ(seen, (std::vector<int>{20, 20}));
    EXPECT_EQ(m68k_cycles_run(), 0);   // nothing runs between slices

    // An interrupt taken at the start of the slice counts its entry.
    start(0x2000, {kNop, 0x33C0, 0x00F0, 0x0000, kNop, kNop});
    load(handler_of(27), {kNop, 0x33C0, 0x00F0, 0x0000});
    seen.clear();
    write_hook = [&seen] { seen.push_back(m68k_cycles_run()); };
    m68k_set_irq(3);
    EXPECT_EQ(m68k_execute(44 + 4 + 16), 44 + 4 + 16);
    EXPECT_EQ(seen, (std::vector<int>{44 + 4 + 16}));
    write_hook = nullptr;
}

TEST_F(M68kControl, LevelRaisedByADeviceIsTakenAfterTheInstruction) {
    start(0x2000, {kNop, 0x33C0, 0x00F0, 0x0000, kNop, kNop});
    hook_address = 0xF00000;
    write_hook = [] { m68k_set_irq(3); };
    EXPECT_EQ(m68k_execute(20), 4 + 16 + 44);
    EXPECT_EQ(get32(kSsp - 4), kCode + 8);
    EXPECT_EQ(reg(M68K_REG_PC), handler_of(27));
}

// The watched run asks at addresses marked to stop and at jumps (beyond
// `reach`, or backwards) to addresses not marked as known, ends at the
// first yes, and keeps the pc before it for the next call.
std::vector<uint8_t> watch_marks(0x800000, 0);
std::vector<std::pair<uint32_t, uint32_t>> watch_calls;
int watch_stop_after;

int record_watch(unsigned int pc, unsigned int last) {
    watch_calls.emplace_back(pc, last);
    if (pc < last || pc > last + 4) watch_marks[(pc & 0xFFFFFF) >> 1] |= M68K_MARK_KNOWN;
    return static_cast<int>(watch_calls.size()) == watch_stop_after;
}

TEST_F(M68kControl, WatchedRunAsksAtStopsAndNewJumpsOnly) {
    // $1000 NOP ; BRA.S $1008 ; NOP ; NOP ; $1008 NOP ; $100A BRA.S $1000
    start(0x2700, {kNop, 0x6004, kNop, kNop, kNop, 0x60F4});
    std::fill(watch_marks.begin(), watch_marks.end(), 0);
    watch_marks[0x100A >> 1] = M68K_MARK_STOP;
    watch_calls.clear();
    watch_stop_after = 5;
    unsigned int last = kCode;
    const unsigned long long before = m68k_instruction_count();
    EXPECT_EQ(m68k_execute_watched(100000, watch_marks.data(), 4, &last, record_watch), 6 * 4 + 5 * 10);
    EXPECT_EQ(m68k_instruction_count() - before, 11u);
    EXPECT_EQ(watch_calls, (std::vector<std::pair<uint32_t, uint32_t>>{
                               {0x1008, 0x1002}, {0x100A, 0x1008}, {0x1000, 0x100A}, {0x100A, 0x1008}, {0x100A, 0x1008}}))
        << "the known jump targets are not asked about again";
    EXPECT_EQ(last, 0x100Au);
    EXPECT_EQ(reg(M68K_REG_PC), 0x100Au);

    // The next call goes on from there; the cycle count ends it as usual.
    watch_stop_after = 0;
    watch_calls.clear();
    EXPECT_EQ(m68k_execute_watched(20, watch_marks.data(), 4, &last, record_watch), 10 + 4 + 10);
    EXPECT_EQ(reg(M68K_REG_PC), 0x1008u);
    EXPECT_TRUE(watch_calls.empty());
}

TEST_F(M68kControl, WatchedRunTakesInterruptsWhereSingleStepsDo) {
    // A device raises level 3 during the MOVE: single steps take it right
    // after the MOVE, and the watch sees the handler's address as a jump.
    start(0x2000, {kNop, 0x33C0, 0x00F0, 0x0000, kNop, kNop});
    hook_address = 0xF00000;
    write_hook = [] { m68k_set_irq(3); };
    std::fill(watch_marks.begin(), watch_marks.end(), 0);
    watch_calls.clear();
    watch_stop_after = 1;
    unsigned int last = kCode;
    EXPECT_EQ(m68k_execute_watched(100000, watch_marks.data(), 4, &last, record_watch), 4 + 16 + 44);
    EXPECT_EQ(watch_calls, (std::vector<std::pair<uint32_t, uint32_t>>{{handler_of(27), kCode + 2}}));
    EXPECT_EQ(get32(kSsp - 4), kCode + 8);
    write_hook = nullptr;
    m68k_set_irq(0);
}

TEST_F(M68kControl, ExecuteRunsWholeInstructionsUntilTheCountIsReached) {
    start(0x2700, {kNop, kNop, kNop, kNop, kNop});
    EXPECT_EQ(m68k_execute(5), 8);  // at least the count, never half an instruction
    EXPECT_EQ(reg(M68K_REG_PC), kCode + 4);
    EXPECT_EQ(m68k_execute(0), 4);  // at least one instruction
}

struct ExceptionCase {
    const char* name;
    uint16_t sr;
    std::vector<uint16_t> code;
    uint32_t vector;
    uint32_t pushed_offset;  // return address relative to the instruction
    int cycles;
};

// Test listings and failures show the case's name, not its bytes.
void PrintTo(const ExceptionCase& c, std::ostream* os) { *os << c.name; }

class M68kExceptions : public M68kControl, public ::testing::WithParamInterface<ExceptionCase> {};

TEST_P(M68kExceptions, FrameVectorAndCycles) {
    const ExceptionCase& c = GetParam();
    start(c.sr, c.code);
    m68k_set_reg(M68K_REG_D0, 100);
    EXPECT_EQ(m68k_execute(1), c.cycles);
    EXPECT_EQ(reg(M68K_REG_PC), handler_of(c.vector));
    EXPECT_EQ(reg(M68K_REG_A7), kSsp - 6);
    EXPECT_EQ(get32(kSsp - 4), kCode + c.pushed_offset);
    EXPECT_EQ(get16(kSsp - 6) & 0xA700, c.sr & 0xA700u);
    EXPECT_EQ(reg(M68K_REG_SR) & 0xA700, (c.sr & 0x0700) | 0x2000u);  // T cleared, S set
    if (!(c.sr & 0x2000)) {
        EXPECT_EQ(reg(M68K_REG_USP), kUsp);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, M68kExceptions,
    ::testing::Values(ExceptionCase{"illegal", 0x2000, {0x4AFC}, 4, 0, 34},
                      ExceptionCase{"undefined_word", 0x2000, {0x4E74}, 4, 0, 34},
                      ExceptionCase{"line_a", 0x0000, {0xA123}, 10, 0, 34},
                      ExceptionCase{"line_f", 0x8000, {0xF800}, 11, 0, 34},
                      ExceptionCase{"trap_3_user", 0x0000, {0x4E43}, 35, 2, 34},
                      ExceptionCase{"trapv_taken", 0x2002, {0x4E76}, 7, 2, 34},
                      ExceptionCase{"divu_by_zero", 0x2000, {0x80FC, 0x0000}, 5, 4, 38 + 4},
                      ExceptionCase{"chk_above_bound", 0x2000, {0x41BC, 0x0005}, 6, 4, 38 + 4},
                      ExceptionCase{"stop_in_user_mode", 0x0000, {0x4E72, 0x2000}, 8, 0, 34},
                      ExceptionCase{"move_to_sr_in_user_mode", 0x0000, {0x46FC, 0x2700}, 8, 0, 34},
                      ExceptionCase{"move_usp_in_user_mode", 0x0000, {0x4E60}, 8, 0, 34},
                      ExceptionCase{"rte_in_user_mode", 0x0000, {0x4E73}, 8, 0, 34}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(M68kControl, RteReturnsToUserModeAndSwapsStacks) {
    start(0x2700, {0x4E73});
    put16(kSsp, 0x0011);
    put32(kSsp + 2, 0x2000);
    put16(0x2000, kNop);
    EXPECT_EQ(m68k_execute(1), 20);
    EXPECT_EQ(reg(M68K_REG_PC), 0x2000u);
    EXPECT_EQ(reg(M68K_REG_SR), 0x0011u);
    EXPECT_EQ(reg(M68K_REG_A7), kUsp);
    EXPECT_EQ(reg(M68K_REG_ISP), kSsp + 6);
}

TEST_F(M68kControl, MoveUspInSupervisorMode) {
    // MOVE A1,USP ; MOVE USP,A2
    start(0x2000, {0x4E61, 0x4E6A});
    m68k_set_reg(M68K_REG_A0 + 1, 0x123456);
    m68k_execute(1);
    EXPECT_EQ(reg(M68K_REG_USP), 0x123456u);
    EXPECT_EQ(reg(M68K_REG_A7), kSsp);
    m68k_execute(1);
    EXPECT_EQ(reg(M68K_REG_A0 + 2), 0x123456u);
}

TEST_F(M68kControl, HandOverRoundTripKeepsEveryRegisterInBothModes) {
    for (uint32_t sr : {0x2715u, 0x0000u, 0xA31Fu, 0x801Fu}) {
        m68k_set_reg(M68K_REG_SR, sr);
        for (int i = 0; i < 16; i++) m68k_set_reg(i, 0x01010101u * (i + 1) + 0xF0000000u);
        bool super = sr & 0x2000;
        m68k_set_reg(super ? M68K_REG_USP : M68K_REG_ISP, 0xCAFEBABE);
        m68k_set_reg(M68K_REG_PC, 0xFF000123);
        EXPECT_EQ(reg(M68K_REG_SR), sr);
        for (int i = 0; i < 16; i++) EXPECT_EQ(reg(i), 0x01010101u * (i + 1) + 0xF0000000u) << i;
        EXPECT_EQ(reg(super ? M68K_REG_USP : M68K_REG_ISP), 0xCAFEBABEu);
        EXPECT_EQ(reg(super ? M68K_REG_ISP : M68K_REG_USP), reg(M68K_REG_A7));
        EXPECT_EQ(reg(M68K_REG_PC), 0xFF000123u);
    }
}

TEST_F(M68kControl, SettingSrMovesNoStackPointer) {
    start(0x2000, {kNop});
    m68k_set_reg(M68K_REG_SR, 0x0000);
    EXPECT_EQ(reg(M68K_REG_A7), kSsp);
    EXPECT_EQ(reg(M68K_REG_USP), kSsp);
    EXPECT_EQ(reg(M68K_REG_ISP), kUsp);
}

TEST_F(M68kControl, LongWritesToAPredecrementDestinationGoLowWordFirst) {
    // MOVE.L D0,-(A2) ; CLR.L -(A2) ; MOVEM.L D0-D1,-(A0)
    start(0x2700, {0x2500, 0x42A2, 0x48E0, 0xC000});
    m68k_set_reg(M68K_REG_D0, 0x11223344);
    m68k_set_reg(M68K_REG_D0 + 1, 0x55667788);
    m68k_set_reg(M68K_REG_A0 + 2, 0x100010);
    m68k_set_reg(M68K_REG_A0, 0x200010);
    log_writes = true;
    m68k_execute(1);
    EXPECT_EQ(reg(M68K_REG_A0 + 2), 0x10000Cu);
    std::vector<Write> move_l = {{0x10000E, 2, 0x3344}, {0x10000C, 2, 0x1122}};
    EXPECT_EQ(writes, move_l);
    writes.clear();
    m68k_execute(1);
    std::vector<Write> clr_l = {{0x100008, 2, 0}, {0x10000A, 2, 0}};
    EXPECT_EQ(writes, clr_l);
    writes.clear();
    m68k_execute(1);
    std::vector<Write> movem = {
        {0x20000E, 2, 0x7788}, {0x20000C, 2, 0x5566}, {0x20000A, 2, 0x3344}, {0x200008, 2, 0x1122}};
    EXPECT_EQ(writes, movem);
    EXPECT_EQ(reg(M68K_REG_A0), 0x200008u);
}

TEST_F(M68kControl, ResetInstructionChangesNoState) {
    start(0x2704, {0x4E70});
    m68k_set_reg(M68K_REG_D0, 7);
    EXPECT_EQ(m68k_execute(1), 132);
    EXPECT_EQ(reg(M68K_REG_SR), 0x2704u);
    EXPECT_EQ(reg(M68K_REG_D0), 7u);
    EXPECT_EQ(reg(M68K_REG_PC), kCode + 2);
}

}  // namespace
