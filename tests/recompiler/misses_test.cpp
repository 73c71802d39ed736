// What a miss file gives the translation, and where code found through a
// constant stops: small programs put together word by word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "tools/recompiler/check.h"
#include "tools/recompiler/misses.h"

namespace {

struct Program {
    GuestImage image;
    Program() {
        image.prom.assign(0x100000, 0xFF);
        image.sysrom.assign(0x20000, 0xFF);
    }
    void at(uint32_t a, std::initializer_list<uint16_t> words) {
        for (uint16_t w : words) {
            image.prom[a] = static_cast<uint8_t>(w >> 8);
            image.prom[a + 1] = static_cast<uint8_t>(w);
            a += 2;
        }
    }
};

size_t held(const Plan& plan, uint32_t a) {
    size_t n = 0;
    for (const Routine& r : plan.routines) n += r.insns.count(a);
    return n;
}

TEST(MissFile, EachAddressIsAnEntryPointOrLeftOutForOneReason) {
    Program p;
    p.at(0x1000, {0x7001,     // 1000  moveq #1,d0
                  0x4E71,     // 1002  nop           falls on from 1000
                  0x80C1,     // 1004  divu.w d1,d0
                  0x4E71,     // 1006  nop           a zero divide's handler returns here
                  0x4E40,     // 1008  trap #0       never translated
                  0x4E71,     // 100A  nop           the trap's handler returns here
                  0x4E75});   // 100C  rts           falls on from 100A
    // A loop entered in its middle: the instruction before 1104 is held
    // only through 1104 itself.
    p.at(0x1100, {0x4E75,     // 1100  rts
                  0x5280,     // 1102  addq.l #1,d0
                  0x5281,     // 1104  addq.l #1,d1
                  0x60FA});   // 1106  bra.s 1102
    // A switch whose bound the translator does not see: its second case
    // follows the first, which falls into it.
    p.at(0x1200, {0xD080,           // 1200  add.l d0,d0
                  0x303B, 0x0806,   // 1202  move.w 120A(pc,d0.l),d0
                  0x4EFB, 0x0002,   // 1206  jmp 120A(pc,d0.w)
                  0x0004, 0x0006,   // 120A  the table: 120E, 1210
                  0x5281,           // 120E  addq.l #1,d1
                  0x5481,           // 1210  addq.l #2,d1
                  0x4E75});         // 1212  rts
    // Unrolled code that a computed jump enters at any of its instructions.
    p.at(0x1300, {0x4EFB, 0x0002,   // 1300  jmp 1304(pc,d0.w)
                  0x5281,           // 1304  addq.l #1,d1
                  0x5281,           // 1306  addq.l #1,d1
                  0x5281,           // 1308  addq.l #1,d1
                  0x4E75});         // 130A  rts
    // A jump at the end of the bank window's first 128 KB (shown with a
    // 1 MB program ROM at its offset 0x1FFFE) whose address words lie
    // beyond it.
    p.at(0x1FFFE, {0x4EF9});
    struct Case {
        uint32_t address;
        MissVerdict verdict;
    } cases[] = {
        {0x1000, kMissEntry},       {0x1002, kMissFallThrough},   {0x1006, kMissEntry},
        {0x1008, kMissUntranslated}, {0x100A, kMissEntry},       {0x100C, kMissFallThrough},
        {0x1104, kMissEntry},       {0x1200, kMissEntry},         {0x120E, kMissEntry},
        {0x1210, kMissEntry},       {0x1212, kMissFallThrough},   {0x1300, kMissEntry},
        {0x1304, kMissEntry},       {0x1308, kMissEntry},       {0x1003, kMissOdd},           {0x000040, kMissOutside},
        {0x100000, kMissOutside},   {0x300000, kMissOutside},     {0x21FFFE, kMissUntranslated},
        {0x220000, kMissWindowHigh}, {0x2FFFFE, kMissWindowHigh}, {0xC20000, kMissSysromMirror},
        {0xCFFFFE, kMissSysromMirror},
    };
    std::vector<uint32_t> misses;
    size_t want[kMissVerdicts] = {};
    for (const Case& c : cases) {
        misses.push_back(c.address);
        want[c.verdict]++;
    }
    std::sort(misses.begin(), misses.end());
    MissSelection s = choose_misses(p.image, {}, misses);
    const Plan plan = analyse_with_misses(p.image, {}, &s);
    EXPECT_TRUE(check_plan(p.image, plan).empty());
    for (int v = 0; v < kMissVerdicts; v++) EXPECT_EQ(s.counts[v], want[v]) << "verdict " << v;
    for (const Case& c : cases) {
        EXPECT_EQ(plan.owner.count(c.address), c.verdict == kMissEntry ? 1u : 0u) << std::hex << c.address;
        if (c.verdict == kMissFallThrough) {
            EXPECT_GT(held(plan, c.address), 0u) << std::hex << c.address;
        }
    }
    const std::string line = miss_summary("m.txt", s);
    EXPECT_EQ(line.rfind("[recomp] m.txt: 23 addresses, 10 entry points; 3 reached only by falling through", 0), 0u)
        << line;
    EXPECT_NE(line.find("; 2 in the bank window above 0x21FFFF"), std::string::npos) << line;
}

// main takes the addresses of an array of zeros, a string, a function and
// a table that decodes as two instructions before its zeros: only the
// function and those two instructions become code, and a run that does
// reach the zeros makes them code on its evidence.
TEST(MissFile, CodeFoundThroughAConstantStopsWhereItCannotBeCode) {
    Program p;
    constexpr uint32_t kMain = 0x1000, kZeros = 0x2000, kText = 0x3000, kFunc = 0x4000, kTable = 0x5000;
    p.at(kMain, {0x41F9, 0x0000, kZeros,   // lea zeros,a0
                 0x4879, 0x0000, kText,    // pea text
                 0x203C, 0x0000, kFunc,    // move.l #func,d0
                 0x43F9, 0x0000, kTable,   // lea table,a1
                 0x4E75});
    std::fill(p.image.prom.begin() + kZeros, p.image.prom.begin() + kZeros + 0x800, 0);
    const char text[] = "SKY DUEL: PRESS START\0";
    std::memcpy(&p.image.prom[kText], text, sizeof text);
    p.at(kFunc, {0x7001, 0x4E75});                       // moveq #1,d0; rts
    p.at(kTable, {0x7001, 0x7202, 0, 0, 0, 0, 0, 0});    // moveq, moveq, zeros
    const Plan plan = analyse(p.image, {kMain});
    EXPECT_TRUE(check_plan(p.image, plan).empty());
    EXPECT_TRUE(plan.owner.count(kFunc));
    EXPECT_TRUE(plan.owner.count(kTable));
    EXPECT_EQ(held(plan, kTable + 2), 1u);
    for (uint32_t a : {kZeros, kZeros + 4, kText, kText + 2, kTable + 4}) {
        EXPECT_EQ(held(plan, a), 0u) << std::hex << a;
        EXPECT_FALSE(plan.owner.count(a)) << std::hex << a;
    }
    size_t insns = 0;
    for (const Routine& r : plan.routines) insns += r.insns.size();
    EXPECT_EQ(insns, 5u + 2 + 2);

    const Plan confirmed = analyse(p.image, {kMain}, {kZeros});
    EXPECT_TRUE(check_plan(p.image, confirmed).empty());
    EXPECT_TRUE(confirmed.owner.count(kZeros));
}

}  // namespace
