// Interrupt acceptance and timing: the EI delay, NMI against the maskable
// line, HALT stepping, the three interrupt modes, and an NMI raised from
// inside a port write.
#include <gtest/gtest.h>

#include "tests/z80/z80_machine.h"

namespace {

uint16_t stacked(const Z80Machine& m) { return (uint16_t)(m.mem[m.cpu.sp] | m.mem[(uint16_t)(m.cpu.sp + 1)] << 8); }

struct Z80Interrupts : ::testing::Test {
    Z80Machine m;
    void SetUp() override
    {
        m.cpu.sp = 0x8000;
        m.cpu.im = 1;
    }
    // The owner's contract: the level is set again before every step.
    uint32_t step_with_line(bool level)
    {
        m.cpu.int_line = level;
        return m.step();
    }
};

TEST_F(Z80Interrupts, EiDefersAcceptanceByOneInstruction)
{
    m.load(0, {0xFB, 0x00, 0x00});  // EI; NOP
    EXPECT_EQ(step_with_line(true), 4u);
    EXPECT_EQ(m.cpu.pc, 1);  // not taken after EI itself
    EXPECT_EQ(m.cpu.iff1, 1);
    EXPECT_EQ(m.cpu.iff2, 1);

    EXPECT_EQ(step_with_line(true), 4u + 13u);  // NOP, then IM 1 acceptance
    EXPECT_EQ(m.cpu.pc, 0x0038);
    EXPECT_EQ(m.cpu.wz, 0x0038);
    EXPECT_EQ(stacked(m), 2);
    EXPECT_EQ(m.cpu.iff1, 0);
    EXPECT_EQ(m.cpu.iff2, 0);
    EXPECT_EQ(m.cpu.int_line, 0);  // cleared on acceptance
    EXPECT_EQ(m.cpu.r, 3);         // two opcodes and the acknowledge
}

TEST_F(Z80Interrupts, EiThenDiTakesNothing)
{
    m.load(0, {0xFB, 0xF3, 0x00});
    step_with_line(true);
    step_with_line(true);
    step_with_line(true);
    EXPECT_EQ(m.cpu.pc, 3);
    EXPECT_EQ(m.cpu.iff1, 0);
}

TEST_F(Z80Interrupts, NmiPendingAcrossEiWaitsOneStep)
{
    m.load(0, {0xFB, 0x00});
    z80_raise_nmi(&m.cpu);
    step_with_line(false);
    EXPECT_EQ(m.cpu.pc, 1);
    EXPECT_EQ(m.cpu.nmi_request, 1);
    EXPECT_EQ(step_with_line(false), 4u + 11u);
    EXPECT_EQ(m.cpu.pc, 0x0066);
    EXPECT_EQ(stacked(m), 2);
    EXPECT_EQ(m.cpu.iff1, 0);
    EXPECT_EQ(m.cpu.iff2, 1);  // remembers the enable for RETN
}

TEST_F(Z80Interrupts, NmiBeatsTheLineWhichWaitsForRetn)
{
    m.load(0, {0x00});
    m.load(0x0066, {0x00, 0xED, 0x45});  // NOP; RETN
    m.cpu.iff1 = m.cpu.iff2 = 1;
    z80_raise_nmi(&m.cpu);
    z80_raise_nmi(&m.cpu);  // a second raise before acceptance is absorbed

    step_with_line(true);
    EXPECT_EQ(m.cpu.pc, 0x0066);
    EXPECT_EQ(m.cpu.int_line, 1);  // untouched by the NMI
    EXPECT_EQ(m.cpu.nmi_request, 0);

    step_with_line(true);  // NOP in the handler: IFF1 is clear
    EXPECT_EQ(m.cpu.pc, 0x0067);

    // RETN restores IFF1 and the still-held line is taken at the end of that step.
    EXPECT_EQ(step_with_line(true), 14u + 13u);
    EXPECT_EQ(m.cpu.pc, 0x0038);
    EXPECT_EQ(stacked(m), 1);
}

TEST_F(Z80Interrupts, HaltStepsInPlaceUntilAnInterrupt)
{
    m.load(0, {0x76, 0x3C});  // HALT; INC A
    m.cpu.a = 0;
    EXPECT_EQ(step_with_line(false), 4u);
    EXPECT_EQ(m.cpu.halted, 1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(step_with_line(true), 4u);  // interrupts disabled: the line is ignored
        EXPECT_EQ(m.cpu.pc, 1);
    }
    EXPECT_EQ(m.cpu.r, 6);
    EXPECT_EQ(m.cpu.a, 0);  // INC A never fetched

    m.cpu.iff1 = m.cpu.iff2 = 1;
    EXPECT_EQ(step_with_line(true), 4u + 13u);
    EXPECT_EQ(m.cpu.halted, 0);
    EXPECT_EQ(m.cpu.pc, 0x0038);
    EXPECT_EQ(stacked(m), 1);  // returns to the instruction after HALT
}

// Every field the owner or a program could see, the flags as their F byte.
void expect_same_state(const z80_state& a, const z80_state& b)
{
    EXPECT_EQ(a.tstates, b.tstates);
    EXPECT_EQ(a.pc, b.pc);
    EXPECT_EQ(a.sp, b.sp);
    EXPECT_EQ(a.ix, b.ix);
    EXPECT_EQ(a.iy, b.iy);
    EXPECT_EQ(a.wz, b.wz);
    const uint8_t z80_state::*regs[] = {&z80_state::a, &z80_state::b, &z80_state::c, &z80_state::d,
                                          &z80_state::e, &z80_state::h, &z80_state::l};
    for (auto reg : regs) EXPECT_EQ(a.*reg, b.*reg);
    EXPECT_EQ(a.i, b.i);
    EXPECT_EQ(a.r, b.r);
    EXPECT_EQ(z80_test_f(a), z80_test_f(b));
    EXPECT_EQ(a.ei_delay, b.ei_delay);
    EXPECT_EQ(a.im, b.im);
    EXPECT_EQ(a.iff1, b.iff1);
    EXPECT_EQ(a.iff2, b.iff2);
    EXPECT_EQ(a.halted, b.halted);
    EXPECT_EQ(a.int_line, b.int_line);
    EXPECT_EQ(a.nmi_request, b.nmi_request);
}

TEST_F(Z80Interrupts, HaltCyclesInOneGoMatchTheSteps)
{
    struct Case {
        uint8_t r;
        int32_t tstates;
        uint32_t count;
        bool iff1, line;
    };
    const Case cases[] = {
        {0x00, 0, 1, true, false},
        {0x7E, 100, 3, true, false},            // R's seven bits wrap
        {0xFE, 0, 130, false, false},           // bit 7 stays through the wrap
        {0x85, INT32_MAX - 9, 1000, true, false},  // the counter wraps negative
        {0x33, -8, 4096, false, true},          // the line held against a disabled CPU
    };
    m.load(0, {0x76});
    step_with_line(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        m.cpu.r = c.r;
        m.cpu.tstates = c.tstates;
        m.cpu.iff1 = m.cpu.iff2 = c.iff1;
        m.cpu.int_line = c.line;
        const z80_state start = m.cpu;
        for (uint32_t k = 0; k < c.count; ++k) step_with_line(c.line);
        const z80_state stepped = m.cpu;
        m.cpu = start;
        EXPECT_EQ(z80_run_halted(&m.cpu, c.count), c.count);
        expect_same_state(m.cpu, stepped);
        EXPECT_TRUE(m.writes.empty());
    }
}

TEST_F(Z80Interrupts, HaltCyclesRefusedWhenSomethingWouldBeTaken)
{
    m.load(0, {0x76, 0x00});
    enum What { kRunning, kNmi, kLine, kEiDelay };
    for (What what : {kRunning, kNmi, kLine, kEiDelay}) {
        SCOPED_TRACE(what);
        m.cpu.pc = 0;
        m.cpu.iff1 = m.cpu.iff2 = 0;
        m.cpu.int_line = 0;
        m.cpu.nmi_request = 0;
        m.cpu.ei_delay = 0;
        m.cpu.halted = 0;
        if (what != kRunning) step_with_line(false);  // into HALT
        if (what == kNmi) z80_raise_nmi(&m.cpu);
        if (what == kLine) m.cpu.iff1 = m.cpu.iff2 = m.cpu.int_line = 1;
        if (what == kEiDelay) m.cpu.ei_delay = 1;
        const z80_state before = m.cpu;
        EXPECT_EQ(z80_run_halted(&m.cpu, 50), 0u);
        expect_same_state(m.cpu, before);
    }
}

TEST_F(Z80Interrupts, NmiEndsHalt)
{
    m.load(0, {0x76});
    step_with_line(false);
    z80_raise_nmi(&m.cpu);
    EXPECT_EQ(step_with_line(false), 4u + 11u);
    EXPECT_EQ(m.cpu.halted, 0);
    EXPECT_EQ(m.cpu.pc, 0x0066);
    EXPECT_EQ(stacked(m), 1);
}

TEST_F(Z80Interrupts, Mode2ReadsTheVectorAcrossAPage)
{
    m.load(0, {0x00});
    m.mem[0x12FF] = 0x34;
    m.mem[0x1300] = 0x56;
    m.cpu.im = 2;
    m.cpu.i = 0x12;
    m.cpu.int_bus_byte = 0xFF;
    m.cpu.iff1 = m.cpu.iff2 = 1;
    EXPECT_EQ(step_with_line(true), 4u + 19u);
    EXPECT_EQ(m.cpu.pc, 0x5634);
    EXPECT_EQ(m.cpu.wz, 0x5634);
    EXPECT_EQ(stacked(m), 1);
}

TEST_F(Z80Interrupts, Mode0WithTheIdleBusRunsANop)
{
    m.load(0, {0x00});
    m.cpu.im = 0;
    m.cpu.iff1 = m.cpu.iff2 = 1;
    EXPECT_EQ(step_with_line(true), 4u + 15u);
    EXPECT_EQ(m.cpu.pc, 1);
    EXPECT_EQ(m.cpu.r, 3);  // the NOP, the acknowledge, the executed bus byte
    EXPECT_EQ(m.cpu.iff1, 0);
    EXPECT_EQ(m.cpu.iff2, 0);
    EXPECT_EQ(m.cpu.sp, 0x8000);
}

TEST_F(Z80Interrupts, Mode0RunsARestartFromTheBus)
{
    m.load(0, {0x00});
    m.cpu.im = 0;
    m.cpu.int_bus_byte = 0xFF;  // RST 38
    m.cpu.iff1 = m.cpu.iff2 = 1;
    EXPECT_EQ(step_with_line(true), 4u + 22u);
    EXPECT_EQ(m.cpu.pc, 0x0038);
    EXPECT_EQ(stacked(m), 1);
}

TEST_F(Z80Interrupts, NmiRaisedByAPortWriteIsTakenAfterThatInstruction)
{
    m.cpu.io_write = [](z80_state* z, uint8_t, uint8_t) { z80_raise_nmi(z); };
    m.load(0, {0xD3, 0x08, 0x00});  // OUT (08),A
    EXPECT_EQ(step_with_line(false), 11u + 11u);
    EXPECT_EQ(m.cpu.pc, 0x0066);
    EXPECT_EQ(stacked(m), 2);
}

TEST_F(Z80Interrupts, BlockRepeatIsInterruptible)
{
    m.load(0, {0xED, 0xB0});  // LDIR
    m.cpu.b = 0;
    m.cpu.c = 3;
    m.cpu.h = 0x40;
    m.cpu.d = 0x50;
    m.cpu.iff1 = m.cpu.iff2 = 1;
    EXPECT_EQ(step_with_line(true), 21u + 13u);
    EXPECT_EQ(m.cpu.pc, 0x0038);
    EXPECT_EQ(stacked(m), 0);  // resumes the LDIR itself
    EXPECT_EQ(m.cpu.c, 2);
}

}  // namespace
