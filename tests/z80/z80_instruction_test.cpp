// Instruction-level cases where the Z80's flags, WZ, R, T-states or bus
// order are easy to get wrong: each case loads a few bytes at 0x1000, sets
// the registers it needs, runs one step and checks the outcome.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/z80/z80_machine.h"

namespace {

// Checks the Z80 core one instruction at a time. Most tests hand a table of cases to run_cases(),
// which puts one shared machine into a known state, applies the case's setup, steps once and
// passes the machine and the elapsed T-states to the case's check. Tests that need several steps
// or another starting point drive their own Z80Machine with the program at address 0. Flags are
// mostly compared as a whole byte, so an expectation also pins the flags that have to be clear.
struct Case {
    const char* name;
    std::vector<uint8_t> code;
    // May be null when the reset state will do, as in the JR +5 case.
    std::function<void(Z80Machine&)> setup;
    // Has to be set, since run_cases() calls it without testing it. The second argument is the
    // T-state count of the step.
    std::function<void(const Z80Machine&, uint32_t)> check;
};

void run_cases(const std::vector<Case>& cases)
{
    // Static, so all tables share one machine and nothing but the reset below separates the cases.
    // SET 1,(HL), for one, counts on 0x4000 being zero again after an earlier case stored 0x80
    // there.
    static Z80Machine m;
    for (const Case& c : cases) {
        // Adds the case name to failures raised inside the check, whose line alone would not tell
        // which bytes ran.
        SCOPED_TRACE(c.name);
        m.reset();
        // Reset leaves F at FF, so it is cleared here, before setup, and cases name just the flags
        // they want set. A stays FF and SP stays FFFF unless a case changes them.
        z80_test_set_f(m.cpu, 0);
        // The code sits away from address 0, which cases that leave HL or DE at zero read and
        // write.
        m.cpu.pc = 0x1000;
        for (size_t i = 0; i < c.code.size(); ++i) m.mem[0x1000 + i] = c.code[i];
        // Setup runs after the code is loaded and F is cleared, so its own flag and memory values
        // survive until the step.
        if (c.setup) c.setup(m);
        uint32_t t = m.step();
        c.check(m, t);
    }
}

TEST(Z80Flags, ArithmeticAndLogic)
{
    run_cases({
        {"ADD A,B 7F+01", {0x80}, [](Z80Machine& m) { m.cpu.a = 0x7F; m.cpu.b = 0x01; },
         [](const Z80Machine& m, uint32_t t) {
             EXPECT_EQ(m.cpu.a, 0x80);
             // 0x94 is S, H and PV: F+1 carries out of the low nibble, and two positive numbers
             // give a negative one.
             EXPECT_EQ(z80_test_f(m.cpu), 0x94);
             EXPECT_EQ(t, 4u);
         }},
        {"ADC A,n with carry 0F+00+1", {0xCE, 0x00}, [](Z80Machine& m) { m.cpu.a = 0x0F; m.cpu.f.c = 1; },
         [](const Z80Machine& m, uint32_t) {
             EXPECT_EQ(m.cpu.a, 0x10);
             // The incoming carry alone pushes the low nibble from F to 10, so H is set although
             // the operand is 0.
             EXPECT_EQ(z80_test_f(m.cpu), FH);
         }},
        {"SUB 1 from 0", {0xD6, 0x01}, [](Z80Machine& m) { m.cpu.a = 0x00; },
         [](const Z80Machine& m, uint32_t t) {
             EXPECT_EQ(m.cpu.a, 0xFF);
             // 00-01 borrows in both nibbles, giving H and C, and the result FF supplies S, F5 and
             // F3.
             EXPECT_EQ(z80_test_f(m.cpu), FS | F5 | FH | F3 | FN | FC);
             EXPECT_EQ(t, 7u);
         }},
        {"SBC A,B 80-00-1 overflows", {0x98}, [](Z80Machine& m) { m.cpu.a = 0x80; m.cpu.b = 0; m.cpu.f.c = 1; },
         [](const Z80Machine& m, uint32_t) {
             EXPECT_EQ(m.cpu.a, 0x7F);
             // -128 - 1 does not fit a signed byte, hence PV. The carry counts in the low nibble
             // too, 0-0-1, which sets H, while 80 is large enough to leave C clear.
             EXPECT_EQ(z80_test_f(m.cpu), F5 | FH | F3 | FPV | FN);
         }},
        {"CP takes F5/F3 from the operand", {0xB8}, [](Z80Machine& m) { m.cpu.a = 0x42; m.cpu.b = 0x28; },
         [](const Z80Machine& m, uint32_t) {
             EXPECT_EQ(m.cpu.a, 0x42);
             // The difference is 1A, whose bit 5 is clear. F5 can therefore come from nowhere but
             // the operand 28, which is what sets CP apart from SUB.
             EXPECT_EQ(z80_test_f(m.cpu), F5 | FH | F3 | FN);
         }},
        {"NEG of 80", {0xED, 0x44}, [](Z80Machine& m) { m.cpu.a = 0x80; },
         [](const Z80Machine& m, uint32_t t) {
             EXPECT_EQ(m.cpu.a, 0x80);
             // 0-80 is 80 again: +128 cannot be represented, so PV is set. The low nibble is 0-0,
             // so H is clear.
             EXPECT_EQ(z80_test_f(m.cpu), FS | FPV | FN | FC);
             EXPECT_EQ(t, 8u);
         }},
        {"AND sets H and parity", {0xE6, 0x0F}, [](Z80Machine& m) { m.cpu.a = 0x3C; m.cpu.f.c = 1; },
         [](const Z80Machine& m, uint32_t) {
             EXPECT_EQ(m.cpu.a, 0x0C);
             // AND forces H on and C off, whatever they were. 0C has two bits set, so the parity
             // is even and PV is set.
             EXPECT_EQ(z80_test_f(m.cpu), FH | F3 | FPV);
         }},
        {"XOR A", {0xAF}, [](Z80Machine& m) { m.cpu.a = 0x5A; z80_test_set_f(m.cpu, 0xFF); },
         [](const Z80Machine& m, uint32_t) {
             EXPECT_EQ(m.cpu.a, 0);
             // F starts as FF to show that S, H, N, C and the two copied bits are really cleared.
             // Zero counts as even parity.
             EXPECT_EQ(z80_test_f(m.cpu), FZ | FPV);
         }},
        {"INC 7F keeps C", {0x3C}, [](Z80Machine& m) { m.cpu.a = 0x7F; m.cpu.f.c = 1; },
         [](const Z80Machine& m, uint32_t) {
             EXPECT_EQ(m.cpu.a, 0x80);
             // INC leaves C alone, so the 1 from setup has to come through next to the overflow of
             // 7F+1.
             EXPECT_EQ(z80_test_f(m.cpu), FS | FH | FPV | FC);
         }},
        {"DEC 80", {0x3D}, [](Z80Machine& m) { m.cpu.a = 0x80; },
         [](const Z80Machine& m, uint32_t) {
             EXPECT_EQ(m.cpu.a, 0x7F);
             // 80-1 overflows to 7F and borrows from the high nibble; bits 5 and 3 of 7F supply F5
             // and F3.
             EXPECT_EQ(z80_test_f(m.cpu), F5 | FH | F3 | FPV | FN);
         }},
        {"INC (HL) wraps FF", {0x34}, [](Z80Machine& m) { m.cpu.h = 0x40; m.mem[0x4000] = 0xFF; },
         [](const Z80Machine& m, uint32_t t) {
             EXPECT_EQ(m.mem[0x4000], 0x00);
             // The byte wraps from FF to 00, yet C stays clear because INC does not report the
             // carry.
             EXPECT_EQ(z80_test_f(m.cpu), FZ | FH);
             EXPECT_EQ(t, 11u);
         }},
        {"DAA 9A", {0x27}, [](Z80Machine& m) { m.cpu.a = 0x9A; },
         [](const Z80Machine& m, uint32_t) {
             EXPECT_EQ(m.cpu.a, 0x00);
             // Low digit A needs +06 and a value above 99 needs +60, so 9A+66 gives 00 with a
             // carry. 0x55 is Z, H, PV and C.
             EXPECT_EQ(z80_test_f(m.cpu), 0x55);
         }},
        {"DAA after subtraction 15-06 (0F, N H)", {0x27},
         [](Z80Machine& m) { m.cpu.a = 0x0F; m.cpu.f.n = 1; m.cpu.f.h = 1; },
         [](const Z80Machine& m, uint32_t) {
             EXPECT_EQ(m.cpu.a, 0x09);
             // With N and H set the correction is -06. F-6 needs no borrow, so H ends clear, and
             // 09 has two bits set, so PV is set.
             EXPECT_EQ(z80_test_f(m.cpu), F3 | FPV | FN);
         }},
        {"ADD HL,BC carry out of bit 11 keeps S Z PV", {0x09},
         [](Z80Machine& m) { m.cpu.h = 0x0F; m.cpu.l = 0xFF; m.cpu.c = 1; z80_test_set_f(m.cpu, FS | FZ | FPV); },
         [](const Z80Machine& m, uint32_t t) {
             EXPECT_EQ(m.cpu.h << 8 | m.cpu.l, 0x1000);
             // 0FFF+0001 carries from bit 11 into bit 12, which sets H. F5 and F3 come from the
             // high byte 10 and are clear.
             EXPECT_EQ(z80_test_f(m.cpu), FS | FZ | FH | FPV);
             EXPECT_EQ(m.cpu.wz, 0x1000);  // HL before + 1
             EXPECT_EQ(t, 11u);
         }},
        {"SBC HL,DE 8000-1", {0xED, 0x52}, [](Z80Machine& m) { m.cpu.h = 0x80; m.cpu.e = 1; },
         [](const Z80Machine& m, uint32_t t) {
             EXPECT_EQ(m.cpu.h << 8 | m.cpu.l, 0x7FFF);
             // The flags describe the 16-bit result: its high byte 7F supplies F5 and F3, H is the
             // borrow from bit 12, and PV marks 8000-1 turning positive.
             EXPECT_EQ(z80_test_f(m.cpu), F5 | FH | F3 | FPV | FN);
             EXPECT_EQ(m.cpu.wz, 0x8001);
             EXPECT_EQ(t, 15u);
         }},
        {"ADC HL,HL zero over 16 bits", {0xED, 0x6A}, [](Z80Machine& m) { m.cpu.h = 0x80; m.cpu.l = 0x00; },
         [](const Z80Machine& m, uint32_t) {
             EXPECT_EQ(m.cpu.h << 8 | m.cpu.l, 0x0000);
             // 8000+8000 leaves 0000 with a carry. Z looks at all 16 bits, and two negative
             // numbers adding up to zero overflow.
             EXPECT_EQ(z80_test_f(m.cpu), FZ | FPV | FC);
         }},
        {"SCF and CCF take F5/F3 from A", {0x37}, [](Z80Machine& m) { m.cpu.a = 0x28; z80_test_set_f(m.cpu, FH | FN); },
         [](const Z80Machine& m, uint32_t) { EXPECT_EQ(z80_test_f(m.cpu), F5 | F3 | FC); }},
        {"CCF moves C into H", {0x3F}, [](Z80Machine& m) { m.cpu.a = 0x00; m.cpu.f.c = 1; },
         [](const Z80Machine& m, uint32_t) { EXPECT_EQ(z80_test_f(m.cpu), FH); }},
    });
}

TEST(Z80Flags, BitShowsWzAndIndexAddress)
{
    run_cases({
        {"BIT 0,(HL) takes F5/F3 from WZ high", {0xCB, 0x46},
         [](Z80Machine& m) { m.cpu.h = 0x40; m.mem[0x4000] = 0x01; m.cpu.wz = 0x2811; },
         [](const Z80Machine& m, uint32_t t) {
             // 0x38 is F5, H and F3. WZ's high byte 28 has bits 5 and 3 set, while the tested byte
             // 01 has neither, so the source of the two flags is plain.
             EXPECT_EQ(z80_test_f(m.cpu), 0x38);
             // BIT only reads, so a write-back shared with SET and RES would show up here.
             EXPECT_TRUE(m.writes.empty());
             EXPECT_EQ(t, 12u);
         }},
        {"BIT 7,(HL) set, WZ high D7", {0xCB, 0x7E},
         [](Z80Machine& m) { m.cpu.h = 0x40; m.mem[0x4000] = 0x80; m.cpu.wz = 0xD700; },
         [](const Z80Machine& m, uint32_t) { EXPECT_EQ(z80_test_f(m.cpu), 0x90); }},
        {"BIT 3,B takes F5/F3 from B; clear bit gives Z and PV", {0xCB, 0x58},
         [](Z80Machine& m) { m.cpu.b = 0x20; m.cpu.f.c = 1; },
         [](const Z80Machine& m, uint32_t t) {
             // Bit 3 of 20 is clear, giving Z and PV; bit 5 is set, giving F5. C is kept from
             // setup.
             EXPECT_EQ(z80_test_f(m.cpu), FZ | F5 | FH | FPV | FC);
             EXPECT_EQ(t, 8u);
         }},
        {"SET 1,(HL)", {0xCB, 0xCE}, [](Z80Machine& m) { m.cpu.h = 0x40; },
         [](const Z80Machine& m, uint32_t t) {
             EXPECT_EQ(m.mem[0x4000], 0x02);
             EXPECT_EQ(t, 15u);
         }},
        {"SLL C puts 1 in bit 0", {0xCB, 0x31}, [](Z80Machine& m) { m.cpu.c = 0x80; },
         [](const Z80Machine& m, uint32_t) {
             EXPECT_EQ(m.cpu.c, 0x01);
             // 80 shifts out into C and a 1 comes in at the bottom. The result 01 has odd parity,
             // so PV is clear.
             EXPECT_EQ(z80_test_f(m.cpu), FC);
         }},
        {"RLC (IX+5),B writes memory and B", {0xDD, 0xCB, 0x05, 0x00},
         [](Z80Machine& m) { m.cpu.ix = 0x3000; m.mem[0x3005] = 0x81; },
         [](const Z80Machine& m, uint32_t t) {
             EXPECT_EQ(m.mem[0x3005], 0x03);
             // The low three bits of the last opcode byte name a register that gets a copy of the
             // result; 0 is B.
             EXPECT_EQ(m.cpu.b, 0x03);
             EXPECT_EQ(z80_test_f(m.cpu), FPV | FC);
             EXPECT_EQ(m.cpu.wz, 0x3005);
             EXPECT_EQ(t, 23u);
             // R counts the DD and CB fetches. The displacement and the final opcode byte are read
             // without a refresh.
             EXPECT_EQ(m.cpu.r, 2);
         }},
        {"BIT 0,(IX-5) takes F5/F3 from the address", {0xDD, 0xCB, 0xFB, 0x46},
         [](Z80Machine& m) { m.cpu.ix = 0x2000; m.mem[0x1FFB] = 0x01; },
         [](const Z80Machine& m, uint32_t t) {
             EXPECT_EQ(m.cpu.wz, 0x1FFB);
             // FB is -5, so the address is 1FFB. Its high byte 1F has bit 3 set and bit 5 clear,
             // hence F3 without F5.
             EXPECT_EQ(z80_test_f(m.cpu), FH | F3);
             EXPECT_TRUE(m.writes.empty());
             EXPECT_EQ(t, 20u);
         }},
        {"RES 7,(IY+127),L leaves the result in L", {0xFD, 0xCB, 0x7F, 0xBD},
         [](Z80Machine& m) { m.cpu.iy = 0xFFF0; m.mem[0x006F] = 0xFF; },
         [](const Z80Machine& m, uint32_t) {
             EXPECT_EQ(m.mem[0x006F], 0x7F);  // the address wraps
             // The copy goes to the real L and not to IYL, in spite of the FD prefix.
             EXPECT_EQ(m.cpu.l, 0x7F);
         }},
    });
}

TEST(Z80Ports, InOutAndWz)
{
    run_cases({
        {"IN A,(n) sees the old A as high byte", {0xDB, 0x34},
         [](Z80Machine& m) { m.cpu.a = 0x12; m.in_values = {0x99}; },
         [](const Z80Machine& m, uint32_t t) {
             ASSERT_EQ(m.ports.size(), 1u);
             // A goes out on the upper half of the address bus and the operand on the lower half.
             // The check needs the old A, which the input then replaces.
             EXPECT_EQ(m.ports[0].port, 0x1234);
             EXPECT_EQ(m.cpu.a, 0x99);
             // WZ is the full port address plus one, 1234+1.
             EXPECT_EQ(m.cpu.wz, 0x1235);
             EXPECT_EQ(t, 11u);
         }},
        {"IN A,(FF) with A=FF: WZ carries into 16 bits", {0xDB, 0xFF}, [](Z80Machine& m) { m.cpu.a = 0xFF; },
         [](const Z80Machine& m, uint32_t) { EXPECT_EQ(m.cpu.wz, 0x0000); }},
        {"OUT (FF),A", {0xD3, 0xFF}, [](Z80Machine& m) { m.cpu.a = 0x12; },
         [](const Z80Machine& m, uint32_t) {
             ASSERT_EQ(m.ports.size(), 1u);
             EXPECT_TRUE(m.ports[0].write);
             EXPECT_EQ(m.ports[0].port, 0x12FF);
             // Unlike IN A,(n), the increment stays within the low byte: FF+1 gives 00, and A
             // fills the high byte unchanged.
             EXPECT_EQ(m.cpu.wz, 0x1200);
         }},
        {"IN B,(C) of 0 keeps F5/F3 and WZ", {0xED, 0x40},
         [](Z80Machine& m) { m.cpu.b = 0x55; m.cpu.c = 0x10; m.cpu.wz = 0xABCD; m.in_values = {0}; z80_test_set_f(m.cpu, F5 | F3 | FN); },
         [](const Z80Machine& m, uint32_t t) {
             EXPECT_EQ(m.ports[0].port, 0x5510);
             EXPECT_EQ(m.cpu.b, 0);
             EXPECT_EQ(z80_test_f(m.cpu), FZ | F5 | F3 | FPV);
             EXPECT_EQ(m.cpu.wz, 0xABCD);
             EXPECT_EQ(t, 12u);
         }},
        {"IN A,(C) sets WZ = BC + 1", {0xED, 0x78}, [](Z80Machine& m) { m.cpu.b = 0x12; m.cpu.c = 0xFF; m.in_values = {0x80}; },
         [](const Z80Machine& m, uint32_t) {
             EXPECT_EQ(m.cpu.a, 0x80);
             // BC+1 carries into the high byte here, 12FF to 1300.
             EXPECT_EQ(m.cpu.wz, 0x1300);
             EXPECT_EQ(z80_test_f(m.cpu), FS);
         }},
        {"OUT (C),0", {0xED, 0x71}, [](Z80Machine& m) { m.cpu.c = 0x04; m.cpu.wz = 0x1111; },
         [](const Z80Machine& m, uint32_t) {
             ASSERT_EQ(m.ports.size(), 1u);
             EXPECT_EQ(m.ports[0].value, 0);
             EXPECT_EQ(m.cpu.wz, 0x1111);
         }},
        {"OUTI with B=34", {0xED, 0xA3},
         [](Z80Machine& m) { m.cpu.b = 0x34; m.cpu.c = 0x08; m.cpu.h = 0x40; m.mem[0x4000] = 0x77; },
         [](const Z80Machine& m, uint32_t t) {
             ASSERT_EQ(m.ports.size(), 1u);
             EXPECT_EQ(m.ports[0].port, 0x3408);  // the handler still sees the old B
             EXPECT_EQ(m.ports[0].value, 0x77);
             EXPECT_EQ(m.cpu.b, 0x33);
             EXPECT_EQ(m.cpu.l, 0x01);
             EXPECT_EQ(z80_test_f(m.cpu), FN);
             // WZ is taken after B has been counted down: 3308+1.
             EXPECT_EQ(m.cpu.wz, 0x3309);
             EXPECT_EQ(t, 16u);
         }},
        {"OUTI with B=1 sets Z", {0xED, 0xA3}, [](Z80Machine& m) { m.cpu.b = 1; },
         [](const Z80Machine& m, uint32_t) { EXPECT_EQ(z80_test_f(m.cpu), FZ | FN); }},
        {"INI stores and counts", {0xED, 0xA2},
         [](Z80Machine& m) { m.cpu.b = 2; m.cpu.c = 0x20; m.cpu.h = 0x40; m.in_values = {0xAB}; },
         [](const Z80Machine& m, uint32_t) {
             EXPECT_EQ(m.ports[0].port, 0x0220);
             EXPECT_EQ(m.mem[0x4000], 0xAB);
             EXPECT_EQ(m.cpu.b, 1);
             EXPECT_EQ(m.cpu.wz, 0x0121);
         }},
        {"OTDR with B=34 repeats", {0xED, 0xBB}, [](Z80Machine& m) { m.cpu.b = 0x34; m.cpu.h = 0x40; },
         [](const Z80Machine& m, uint32_t t) {
             // A repeating step costs 16+5 T-states and puts PC back on the instruction, so a
             // block operation takes one step() per byte and can be interrupted in between.
             EXPECT_EQ(t, 21u);
             EXPECT_EQ(m.cpu.pc, 0x1000);
             EXPECT_EQ(m.cpu.h << 8 | m.cpu.l, 0x3FFF);
         }},
        {"OTDR with B=1 ends", {0xED, 0xBB}, [](Z80Machine& m) { m.cpu.b = 1; },
         [](const Z80Machine& m, uint32_t t) {
             // B reaches 0, so the extra 5 T-states drop out and PC moves past both bytes.
             EXPECT_EQ(t, 16u);
             EXPECT_EQ(m.cpu.pc, 0x1002);
         }},
        {"INDR with B=34 repeats", {0xED, 0xBA}, [](Z80Machine& m) { m.cpu.b = 0x34; },
         [](const Z80Machine& m, uint32_t t) {
             EXPECT_EQ(t, 21u);
             EXPECT_EQ(m.cpu.pc, 0x1000);
         }},
        {"INDR with B=1 ends", {0xED, 0xBA}, [](Z80Machine& m) { m.cpu.b = 1; },
         [](const Z80Machine& m, uint32_t t) {
             EXPECT_EQ(t, 16u);
             EXPECT_EQ(m.cpu.pc, 0x1002);
         }},
    });
}

TEST(Z80Block, MovesComparesAndWz)
{
    run_cases({
        {"LDI flags from A + byte", {0xED, 0xA0},
         [](Z80Machine& m) { m.cpu.a = 0x02; m.cpu.h = 0x40; m.cpu.d = 0x50; m.cpu.c = 2; m.mem[0x4000] = 0x08; },
         [](const Z80Machine& m, uint32_t t) {
             EXPECT_EQ(m.mem[0x5000], 0x08);
             // PV tells whether BC is still non-zero; here it goes from 2 to 1.
             EXPECT_EQ(z80_test_f(m.cpu), F5 | F3 | FPV);  // 0x0A: bit 3 and bit 1
             EXPECT_EQ(m.cpu.c, 1);
             EXPECT_EQ(t, 16u);
         }},
        {"LDIR repeating: WZ = instruction + 1", {0xED, 0xB0}, [](Z80Machine& m) { m.cpu.c = 2; },
         [](const Z80Machine& m, uint32_t t) {
             EXPECT_EQ(m.cpu.pc, 0x1000);
             // Repeating moves PC back to 1000 and leaves WZ one above it.
             EXPECT_EQ(m.cpu.wz, 0x1001);
             EXPECT_EQ(t, 21u);
         }},
        {"CPIR matching on the first step: WZ + 2", {0xED, 0xB1},
         [](Z80Machine& m) { m.cpu.a = 0x42; m.cpu.c = 5; m.cpu.h = 0x40; m.mem[0x4000] = 0x42; m.cpu.wz = 0x0100; },
         [](const Z80Machine& m, uint32_t t) {
             EXPECT_EQ(m.cpu.wz, 0x0102);
             EXPECT_EQ(m.cpu.pc, 0x1002);
             // A match ends the repeat although BC still holds 4, so Z and PV are both set and PC
             // has moved on.
             EXPECT_TRUE(m.cpu.f.z);
             EXPECT_TRUE(m.cpu.f.pv);
             EXPECT_EQ(t, 16u);
         }},
        {"CPDR matching on the first step: WZ unchanged", {0xED, 0xB9},
         [](Z80Machine& m) { m.cpu.a = 0x42; m.cpu.c = 5; m.cpu.h = 0x40; m.mem[0x4000] = 0x42; m.cpu.wz = 0x0100; },
         [](const Z80Machine& m, uint32_t) {
             EXPECT_EQ(m.cpu.wz, 0x0100);
             EXPECT_EQ(m.cpu.h << 8 | m.cpu.l, 0x3FFF);
         }},
        {"CPI F5/F3 from A - byte - H, C kept", {0xED, 0xA1},
         [](Z80Machine& m) { m.cpu.a = 0x10; m.cpu.c = 1; m.mem[0] = 0x01; m.cpu.f.c = 1; },
         [](const Z80Machine& m, uint32_t) {
             // 10 - 01 = 0F with half borrow; 0F - 1 = 0E: F3 set, F5 set (bit 1)
             EXPECT_EQ(z80_test_f(m.cpu), F5 | FH | F3 | FN | FC);
         }},
        {"RLD", {0xED, 0x6F}, [](Z80Machine& m) { m.cpu.a = 0x7A; m.cpu.h = 0x50; m.mem[0x5000] = 0x31; },
         [](const Z80Machine& m, uint32_t t) {
             // The nibbles rotate through A's low half: the 3 from memory moves into A, the 1
             // moves up, and A's old low nibble A fills the gap, giving 73 and 1A.
             EXPECT_EQ(m.cpu.a, 0x73);
             EXPECT_EQ(m.mem[0x5000], 0x1A);
             EXPECT_EQ(m.cpu.wz, 0x5001);
             EXPECT_EQ(t, 18u);
         }},
    });
}

TEST(Z80Control, JumpsCallsAndWz)
{
    run_cases({
        {"JR +5", {0x18, 0x05}, nullptr,
         [](const Z80Machine& m, uint32_t t) {
             // The offset counts from the end of the instruction: 1002+5.
             EXPECT_EQ(m.cpu.pc, 0x1007);
             EXPECT_EQ(m.cpu.wz, 0x1007);
             EXPECT_EQ(t, 12u);
         }},
        {"JR NZ not taken leaves WZ", {0x20, 0x05}, [](Z80Machine& m) { m.cpu.f.z = 1; m.cpu.wz = 0x4444; },
         [](const Z80Machine& m, uint32_t t) {
             EXPECT_EQ(m.cpu.pc, 0x1002);
             EXPECT_EQ(m.cpu.wz, 0x4444);
             // An untaken JR still reads its offset but saves the 5 T-states of the jump.
             EXPECT_EQ(t, 7u);
         }},
        {"DJNZ taken backwards", {0x10, 0xFE}, [](Z80Machine& m) { m.cpu.b = 2; },
         [](const Z80Machine& m, uint32_t t) {
             // FE is -2 and counts from 1002, so the instruction jumps to itself.
             EXPECT_EQ(m.cpu.pc, 0x1000);
             EXPECT_EQ(m.cpu.b, 1);
             EXPECT_EQ(t, 13u);
         }},
        {"DJNZ falls through at 0", {0x10, 0xFE}, [](Z80Machine& m) { m.cpu.b = 1; },
         [](const Z80Machine& m, uint32_t t) {
             EXPECT_EQ(m.cpu.pc, 0x1002);
             EXPECT_EQ(t, 8u);
         }},
        {"JP (IX) leaves WZ", {0xDD, 0xE9}, [](Z80Machine& m) { m.cpu.ix = 0x4567; m.cpu.wz = 0x1111; },
         [](const Z80Machine& m, uint32_t t) {
             // The target is IX itself; in spite of the brackets no memory is read for it.
             EXPECT_EQ(m.cpu.pc, 0x4567);
             EXPECT_EQ(m.cpu.wz, 0x1111);
             EXPECT_EQ(t, 8u);
         }},
        {"LD (1234),IX", {0xDD, 0x22, 0x34, 0x12}, [](Z80Machine& m) { m.cpu.ix = 0xBEEF; },
         [](const Z80Machine& m, uint32_t t) {
             EXPECT_EQ(m.mem[0x1234], 0xEF);
             EXPECT_EQ(m.mem[0x1235], 0xBE);
             // WZ ends on the address of the second byte written, 1234+1.
             EXPECT_EQ(m.cpu.wz, 0x1235);
             EXPECT_EQ(t, 20u);
         }},
        {"CALL NZ taken", {0xC4, 0x00, 0x20}, [](Z80Machine& m) { m.cpu.sp = 0x8000; },
         [](const Z80Machine& m, uint32_t t) {
             EXPECT_EQ(m.cpu.pc, 0x2000);
             EXPECT_EQ(m.cpu.sp, 0x7FFE);
             // The return address is 1003, just past the three-byte instruction.
             EXPECT_EQ(m.mem[0x7FFE], 0x03);  // low byte at the lower address
             EXPECT_EQ(m.mem[0x7FFF], 0x10);
             EXPECT_EQ(t, 17u);
         }},
        {"CALL Z not taken still sets WZ", {0xCC, 0x00, 0x20}, nullptr,
         [](const Z80Machine& m, uint32_t t) {
             EXPECT_EQ(m.cpu.pc, 0x1003);
             // The operand is read before the condition matters, so WZ gets the target even when
             // the call is skipped.
             EXPECT_EQ(m.cpu.wz, 0x2000);
             EXPECT_EQ(t, 10u);
         }},
        {"RET C taken", {0xD8}, [](Z80Machine& m) { m.cpu.f.c = 1; m.cpu.sp = 0x8000; m.mem[0x8000] = 0x34; m.mem[0x8001] = 0x12; },
         [](const Z80Machine& m, uint32_t t) {
             EXPECT_EQ(m.cpu.pc, 0x1234);
             EXPECT_EQ(m.cpu.wz, 0x1234);
             EXPECT_EQ(t, 11u);
         }},
        {"EX (SP),HL", {0xE3}, [](Z80Machine& m) { m.cpu.sp = 0x8000; m.mem[0x8000] = 0x34; m.mem[0x8001] = 0x12; m.cpu.h = 0xAB; m.cpu.l = 0xCD; },
         [](const Z80Machine& m, uint32_t t) {
             EXPECT_EQ(m.cpu.h << 8 | m.cpu.l, 0x1234);
             EXPECT_EQ(m.mem[0x8000], 0xCD);
             EXPECT_EQ(m.mem[0x8001], 0xAB);
             // WZ holds the word taken from the stack, which is also the new HL, and not the stack
             // address.
             EXPECT_EQ(m.cpu.wz, 0x1234);
             EXPECT_EQ(t, 19u);
         }},
        {"LD (BC),A: WZ = A:(BC+1) low", {0x02}, [](Z80Machine& m) { m.cpu.a = 0x56; m.cpu.b = 0x40; m.cpu.c = 0xFF; },
         [](const Z80Machine& m, uint32_t) {
             EXPECT_EQ(m.mem[0x40FF], 0x56);
             // The low half is C+1 cut to a byte, so FF becomes 00 with no carry into the high
             // half, which holds A.
             EXPECT_EQ(m.cpu.wz, 0x5600);
         }},
    });
}

// The first two cases pin R as a 7-bit counter: a refresh changes the low bits, and bit 7 stays as
// last loaded.
TEST(Z80Registers, RefreshAndInterruptFlipFlops)
{
    run_cases({
        {"R 7F wraps to 00", {0x00}, [](Z80Machine& m) { m.cpu.r = 0x7F; },
         [](const Z80Machine& m, uint32_t) { EXPECT_EQ(m.cpu.r, 0x00); }},
        {"R FF wraps to 80", {0x00}, [](Z80Machine& m) { m.cpu.r = 0xFF; },
         [](const Z80Machine& m, uint32_t) { EXPECT_EQ(m.cpu.r, 0x80); }},
        {"RETI keeps IFF1 clear", {0xED, 0x4D}, [](Z80Machine& m) { m.cpu.iff1 = 0; m.cpu.iff2 = 1; },
         [](const Z80Machine& m, uint32_t t) {
             EXPECT_EQ(m.cpu.iff1, 0);
             EXPECT_EQ(t, 14u);
         }},
        {"RETN restores IFF1 from IFF2", {0xED, 0x45}, [](Z80Machine& m) { m.cpu.iff1 = 0; m.cpu.iff2 = 1; },
         [](const Z80Machine& m, uint32_t) { EXPECT_EQ(m.cpu.iff1, 1); }},
        {"LD A,I copies IFF2 to PV", {0xED, 0x57}, [](Z80Machine& m) { m.cpu.i = 0x80; m.cpu.iff2 = 1; },
         [](const Z80Machine& m, uint32_t t) {
             EXPECT_EQ(m.cpu.a, 0x80);
             // PV shows IFF2 in place of parity, which is how a program can tell whether
             // interrupts were enabled. S comes from the loaded value 80.
             EXPECT_EQ(z80_test_f(m.cpu), FS | FPV);
             EXPECT_EQ(t, 9u);
         }},
        {"DD 00 is a prefixed NOP", {0xDD, 0x00}, nullptr,
         [](const Z80Machine& m, uint32_t t) {
             EXPECT_EQ(t, 8u);
             // The prefix is an opcode fetch of its own, so it adds 4 T-states and one count of R.
             EXPECT_EQ(m.cpu.r, 2);
             EXPECT_EQ(m.cpu.pc, 0x1002);
         }},
        {"DD ED 44 runs NEG", {0xDD, 0xED, 0x44}, [](Z80Machine& m) { m.cpu.a = 1; },
         [](const Z80Machine& m, uint32_t t) {
             // ED instructions ignore the DD before them, so this is plain NEG: 0-1 is FF. The
             // prefix still costs its 4 T-states and one refresh.
             EXPECT_EQ(m.cpu.a, 0xFF);
             EXPECT_EQ(t, 12u);
             EXPECT_EQ(m.cpu.r, 3);
         }},
        {"DD 76 halts", {0xDD, 0x76}, nullptr,
         [](const Z80Machine& m, uint32_t t) {
             EXPECT_EQ(m.cpu.halted, 1);
             // PC already points past the HALT while the halted flag is set.
             EXPECT_EQ(m.cpu.pc, 0x1002);
             EXPECT_EQ(t, 8u);
         }},
        {"DD DD 21 loads IX", {0xDD, 0xDD, 0x21, 0x34, 0x12}, nullptr,
         [](const Z80Machine& m, uint32_t t) {
             EXPECT_EQ(m.cpu.ix, 0x1234);
             // The first DD is spent as 4 T-states, then LD IX,nn takes its usual 14.
             EXPECT_EQ(t, 18u);
             EXPECT_EQ(m.cpu.r, 3);
         }},
        {"DD FD 21: the last prefix wins", {0xDD, 0xFD, 0x21, 0x34, 0x12}, nullptr,
         [](const Z80Machine& m, uint32_t) {
             EXPECT_EQ(m.cpu.iy, 0x1234);
             EXPECT_EQ(m.cpu.ix, 0);
         }},
        {"DD 66: LD H,(IX+d) keeps the real H", {0xDD, 0x66, 0x01}, [](Z80Machine& m) { m.cpu.ix = 0x3000; m.mem[0x3001] = 0x5A; },
         [](const Z80Machine& m, uint32_t t) {
             // When the instruction has an (IX+d) operand, H keeps its plain meaning. Swapping in
             // IXH here would change IX and leave H untouched.
             EXPECT_EQ(m.cpu.h, 0x5A);
             EXPECT_EQ(m.cpu.ix, 0x3000);
             EXPECT_EQ(t, 19u);
         }},
        {"DD 65: LD IXH,IXL", {0xDD, 0x65}, [](Z80Machine& m) { m.cpu.ix = 0x12AB; m.cpu.h = 0x77; },
         [](const Z80Machine& m, uint32_t) {
             // With no memory operand both H and L stand for the halves of IX, so AB is copied
             // into the upper half and the real H stays 77.
             EXPECT_EQ(m.cpu.ix, 0xABAB);
             EXPECT_EQ(m.cpu.h, 0x77);
         }},
        {"EX AF,AF' converts the flags both ways", {0x08}, [](Z80Machine& m) { m.cpu.a = 0x11; z80_test_set_f(m.cpu, 0xA5); m.cpu.a_alt = 0x22; m.cpu.f_alt = 0x5A; },
         [](const Z80Machine& m, uint32_t) {
             EXPECT_EQ(m.cpu.a, 0x22);
             // The main flags are kept as separate fields and the alternate set as one byte, so
             // the swap has to unpack one and pack the other. A5 and 5A differ in all eight bits,
             // so a misplaced or lost flag shows.
             EXPECT_EQ(z80_test_f(m.cpu), 0x5A);
             EXPECT_EQ(m.cpu.a_alt, 0x11);
             EXPECT_EQ(m.cpu.f_alt, 0xA5);
         }},
    });
}

TEST(Z80Registers, LdAROneStepAfterLdRA)
{
    Z80Machine m;
    m.load(0, {0xED, 0x4F, 0xED, 0x5F});  // LD R,A; LD A,R
    m.cpu.a = 0x7F;
    m.cpu.iff2 = 1;
    m.step();
    // The load happens after the instruction's own two refreshes, so R holds exactly what A held.
    EXPECT_EQ(m.cpu.r, 0x7F);
    m.step();
    // The two fetches of LD A,R come before the read: 7F goes to 00 and then 01.
    EXPECT_EQ(m.cpu.a, 0x01);
    EXPECT_TRUE(m.cpu.f.pv);
}

TEST(Z80Registers, LdRAKeepsBit7ThroughIncrements)
{
    Z80Machine m;
    m.load(0, {0xED, 0x4F, 0x00});
    m.cpu.a = 0xFE;
    m.step();
    m.step();
    // The NOP's fetch takes the low seven bits from 7E to 7F, and the top bit loaded from FE stays
    // set.
    EXPECT_EQ(m.cpu.r, 0xFF);
}

TEST(Z80Reset, PowerOnState)
{
    z80_state z;
    // Filling the state with a non-zero pattern first exposes any of the fields below that the
    // reset fails to write.
    std::memset(&z, 0x5A, sizeof z);
    z80_reset(&z);
    EXPECT_EQ(z.pc, 0);
    EXPECT_EQ(z.sp, 0xFFFF);
    EXPECT_EQ(z.a, 0xFF);
    EXPECT_EQ(z80_test_f(z), 0xFF);
    EXPECT_EQ(z.im, 0);
    EXPECT_EQ(z.iff1, 0);
    EXPECT_EQ(z.iff2, 0);
    EXPECT_EQ(z.halted, 0);
    EXPECT_EQ(z.int_line, 0);
    EXPECT_EQ(z.nmi_request, 0);
    EXPECT_EQ(z.tstates, 0);
    // Reset clears the callbacks and the context as well, so they have to be attached after it.
    EXPECT_EQ(z.mem_read, nullptr);
    EXPECT_EQ(z.mem_write, nullptr);
    EXPECT_EQ(z.io_read, nullptr);
    EXPECT_EQ(z.io_write, nullptr);
    EXPECT_EQ(z.context, nullptr);
    // OR-ing the registers together gives zero only if all of them are zero.
    EXPECT_EQ(z.b | z.c | z.d | z.e | z.h | z.l | z.i | z.r | z.ix | z.iy | z.wz, 0);
    EXPECT_EQ(z.a_alt | z.f_alt | z.b_alt | z.l_alt | z.int_bus_byte | z.ei_delay, 0);

    Z80Machine m;
    m.load(0, {0xF5});  // PUSH AF
    m.step();
    // SP is lowered before each write, so from FFFF the push stores A at FFFE and F at FFFD, and
    // FFFF itself is left alone.
    EXPECT_EQ(m.cpu.sp, 0xFFFD);
    EXPECT_EQ(m.mem[0xFFFD], 0xFF);
    EXPECT_EQ(m.mem[0xFFFE], 0xFF);
}

TEST(Z80Unknown, UndefinedEdReportsAndKeepsIm)
{
    Z80Machine m;
    m.load(0, {0xED, 0x4E});
    m.cpu.im = 2;
    // Capture has to begin before the step, because the core prints its message while it executes.
    testing::internal::CaptureStderr();
    uint32_t t = m.step();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "unknown ED opcode: 4E\n");
    EXPECT_EQ(m.cpu.im, 2);
    // Apart from the message, the opcode passes as a two-byte no-op: 8 T-states, two refreshes and
    // PC at 2.
    EXPECT_EQ(t, 8u);
    EXPECT_EQ(m.cpu.r, 2);
    EXPECT_EQ(m.cpu.pc, 2);
}

TEST(Z80Block, ZeroCountsRunTheFullRange)
{
    Z80Machine m;
    m.load(0, {0xED, 0xB0});  // LDIR with BC = 0
    m.cpu.h = 0x40;
    // The copy sweeps all 64 KB, including the two instruction bytes at address 0, which a
    // different destination would overwrite part way through.
    m.cpu.d = 0x40;  // copy onto itself: memory stays intact
    // PC stays at 0 as long as the instruction repeats. The step limit ends the loop if it would
    // otherwise run on.
    int steps = 0;
    while (m.cpu.pc == 0 && steps < 70000) m.step(), ++steps;
    // BC is counted down before it is tested, so 0 first wraps to FFFF and the loop runs 65536
    // times.
    EXPECT_EQ(steps, 65536);
    EXPECT_EQ(m.cpu.b | m.cpu.c, 0);

    // Brings PC back to 0 and empties the port log that is counted below.
    m.reset();
    m.load(0, {0xED, 0xB3});  // OTIR with B = 0
    m.cpu.h = 0x40;
    steps = 0;
    while (m.cpu.pc == 0 && steps < 300) m.step(), ++steps;
    // B is a single byte, so starting from 0 it takes 256 steps to come back to 0, with one port
    // write per step.
    EXPECT_EQ(steps, 256);
    EXPECT_EQ(m.ports.size(), 256u);
}

TEST(Z80Timing, CounterWrapsAndDifferencesHold)
{
    Z80Machine m;
    m.load(0, {0xDD, 0xCB, 0x00, 0x06});  // RLC (IX+0): 23 T-states
    // Five T-states short of the limit, so the 23 of this instruction carry the signed counter
    // past INT32_MAX into negative values while the elapsed count still has to come out as 23.
    m.cpu.tstates = INT32_MAX - 5;
    uint32_t t = m.step();
    EXPECT_EQ(t, 23u);
    EXPECT_LT(m.cpu.tstates, 0);
}

}  // namespace
