// Idle loops passed in one step against the same program stepped turn by
// turn: every run of a random sequence of runs must end at the same pc,
// registers, cycles and instruction count, with interrupts arriving at every
// offset into the loop, and the watched run must ask its watch at the same
// places.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "m68k/m68k.h"
#include "tests/m68k/test_memory.h"

namespace {

using namespace test_memory;

constexpr uint32_t kHead = 0x1000;     // the loop
constexpr uint32_t kHandler = 0x2000;  // level 1
constexpr uint32_t kFlag = 0x6000;     // what the loop waits on
constexpr uint32_t kAck = 0x6100;      // the handler's write here lowers the level
constexpr uint32_t kDevice = 0x3C0000; // a page without memory

struct Loop {
    const char* name;
    std::vector<uint16_t> body;  // at kHead, before the branch
    std::vector<uint16_t> branch;
    uint32_t flag;               // address the handler sets
};

uint16_t hi(uint32_t a) { return static_cast<uint16_t>(a >> 16); }
uint16_t lo(uint32_t a) { return static_cast<uint16_t>(a); }

// Branch words back to kHead from after a body of n words.
unsigned long long start_count;

std::vector<uint16_t> beq_s(int n) { return {static_cast<uint16_t>(0x6700 | ((-2 * n - 2) & 0xFF))}; }
std::vector<uint16_t> bne_s(int n) { return {static_cast<uint16_t>(0x6600 | ((-2 * n - 2) & 0xFF))}; }
std::vector<uint16_t> beq_w(int n) { return {0x6700, static_cast<uint16_t>(-2 * n - 2)}; }

const std::vector<Loop>& loops() {
    static const std::vector<Loop> all = {
        {"tst.w abs.l / beq.s", {0x4A79, hi(kFlag), lo(kFlag)}, beq_s(3), kFlag},
        {"tst.w abs.l / beq.w", {0x4A79, hi(kFlag), lo(kFlag)}, beq_w(3), kFlag},
        {"move.w abs.l,d0 / beq.s", {0x3039, hi(kFlag), lo(kFlag)}, beq_s(3), kFlag},
        {"tst.b (a0) / beq.s", {0x4A10}, beq_s(1), kFlag},
        {"tst.l abs.w / beq.s", {0x4AB8, lo(kFlag)}, beq_s(2), kFlag},
        {"move.b -1(a1),d2 / beq.s", {0x1429, 0xFFFF}, beq_s(2), kFlag},
        {"cmp.w (a0),d1 / bne.s", {0xB250}, bne_s(1), kFlag},
        {"cmpi.w #1,0(a0) / bne.s", {0x0C68, 0x0001, 0x0000}, bne_s(3), kFlag},
        {"cmpi.l #1,abs.l / bne.s", {0x0CB9, 0x0000, 0x0001, hi(kFlag - 2), lo(kFlag - 2)}, bne_s(5), kFlag},
        {"btst #0,abs.l / beq.s", {0x0839, 0x0000, hi(kFlag + 1), lo(kFlag + 1)}, beq_s(4), kFlag},
        {"btst #0,d3 / beq.s (register only)", {0x0803, 0x0000}, beq_s(2), kFlag},
        {"bra.s *", {}, {0x60FE}, kFlag},
        // Reads a device: never passed, stepped instead.
        {"tst.w device / beq.s", {0x4A79, hi(kDevice), lo(kDevice)}, beq_s(3), kFlag},
    };
    return all;
}

// The guest: the loop at kHead, then code that clears the flag, counts in
// D7 and goes round again; the handler sets the flag (and the bit in D3,
// and skips a `bra *`) and returns.
void load_program(const Loop& l) {
    // The program, its data and its stack lie in the first 64 KB; clearing
    // all 16 MB for every run would cost more than the runs.
    static bool cleared = false;
    if (!cleared) clear();
    cleared = true;
    std::fill(ram.begin(), ram.begin() + 0x10000, 0);
    touched.clear();
    put32(0x64, kHandler);
    std::vector<uint16_t> code = l.body;
    code.insert(code.end(), l.branch.begin(), l.branch.end());
    const bool self = l.body.empty();
    if (self) {
        // the handler's return lands after the `bra *`
        for (uint16_t w : {0x60FC, 0x60FA, 0x60F8, 0x60F6}) code.push_back(w);  // bra.s kHead
    } else {
        const uint16_t after[] = {0x4279, hi(kFlag), lo(kFlag), 0x4203, 0x5287};  // clr.w flag; clr.b d3; addq.l #1,d7
        code.insert(code.end(), std::begin(after), std::end(after));
        const uint32_t bra_at = kHead + 2 * static_cast<uint32_t>(code.size());
        code.push_back(0x6000);
        code.push_back(static_cast<uint16_t>(kHead - (bra_at + 2)));
    }
    load(kHead, code);
    // clr.w ack; move.w #1,flag; moveq #1,d3
    std::vector<uint16_t> handler = {0x4279, hi(kAck), lo(kAck), 0x33FC, 0x0001, hi(l.flag), lo(l.flag), 0x7601};
    if (self) handler.insert(handler.end(), {0x54AF, 0x0002});                          // addq.l #2,2(a7)
    handler.push_back(0x4E73);                                                           // rte
    load(kHandler, handler);
    hook_address = kAck;
    write_hook = [] { m68k_set_irq(0); };
    // Every run starts from the same registers; m68k_init once is enough.
    static bool initialised = false;
    if (!initialised) m68k_init();
    initialised = true;
    m68k_set_memory_pages(nullptr);
    for (int r = 0; r < 16; r++) m68k_set_reg(r, 0);
    interpreter_clear_stopped();
    m68k_set_reg(M68K_REG_SR, 0x2000);
    m68k_set_reg(M68K_REG_A7, 0x7F00);
    m68k_set_reg(M68K_REG_A0, kFlag);
    m68k_set_reg(M68K_REG_A0 + 1, kFlag + 2);
    m68k_set_reg(M68K_REG_D0 + 1, 1);
    m68k_set_reg(M68K_REG_PC, kHead);
    m68k_set_irq(0);
    start_count = m68k_instruction_count();
}

struct After {
    int used;
    uint32_t pc, sr;
    unsigned long long count;
    std::vector<uint32_t> regs;
    bool operator==(const After&) const = default;
};

After snapshot(int used) {
    After a{used, m68k_get_reg(nullptr, M68K_REG_PC), m68k_get_reg(nullptr, M68K_REG_SR),
             m68k_instruction_count() - start_count, {}};
    for (int r = 0; r < 16; r++) a.regs.push_back(m68k_get_reg(nullptr, r));
    return a;
}

const unsigned char* const* flat_pages() {
    static const unsigned char* pages[256];
    for (int i = 0; i < 256; i++) pages[i] = ram.data() + (i << 16);
    pages[kDevice >> 16] = nullptr;
    return pages;
}

std::vector<uint8_t> marks(0x800000);
std::vector<std::pair<uint32_t, uint32_t>> asked;
constexpr uint32_t kNoStop = 0xFFFFFFFF;
uint32_t stop_at = kNoStop;

int watch(unsigned int pc, unsigned int last) {
    asked.push_back({pc, last});
    marks[(pc & 0xFFFFFF) >> 1] |= M68K_MARK_KNOWN;
    return pc == stop_at;
}

// One scripted sequence of runs: lengths and the runs before which the
// level rises (it falls again after that run). With `fast` the pages are
// given and idle turns may be passed.
std::vector<After> play(const Loop& l, bool fast, bool watched, const std::vector<int>& lengths,
                        const std::vector<bool>& irq) {
    load_program(l);
    if (fast) m68k_set_memory_pages(flat_pages());
    if (watched) {
        std::fill(marks.begin(), marks.end(), 0);
        if (stop_at != kNoStop) marks[stop_at >> 1] = M68K_MARK_STOP;
    }
    asked.clear();
    uint32_t last = kHead;
    std::vector<After> out;
    for (size_t i = 0; i < lengths.size(); i++) {
        if (irq[i]) m68k_set_irq(1);
        const int used = watched ? m68k_execute_watched(lengths[i], marks.data(), 10, &last, watch)
                                 : m68k_execute(lengths[i]);
        out.push_back(snapshot(used));
        if (irq[i]) m68k_set_irq(0);
    }
    return out;
}

class M68kIdle : public ::testing::TestWithParam<size_t> {};

// The interrupt arrives at every cycle offset of the first hundred: more
// than two turns of the longest loop.
TEST_P(M68kIdle, InterruptAtEveryOffsetLandsWhereSteppingDoes) {
    const Loop& l = loops()[GetParam()];
    for (int offset = 1; offset < 100; offset++) {
        const std::vector<int> lengths = {offset, 2000, 6000, offset, 9000};
        const std::vector<bool> irq = {false, true, false, true, false};
        ASSERT_EQ(play(l, true, false, lengths, irq), play(l, false, false, lengths, irq))
            << l.name << ", offset " << offset;
    }
}

TEST_P(M68kIdle, RandomRunsAndWatchedRunsMatchSteppedOnes) {
    const Loop& l = loops()[GetParam()];
    std::mt19937 rng(static_cast<unsigned>(GetParam()) * 7919u + 1);
    for (int trial = 0; trial < 24; trial++) {
        std::vector<int> lengths;
        std::vector<bool> irq;
        for (int i = 0; i < 30; i++) {
            lengths.push_back(1 + static_cast<int>(rng() % (rng() % 2 ? 300 : 12000)));
            irq.push_back(rng() % 3 == 0);
        }
        // The watched run may have to stop after the loop, or in it.
        const uint32_t stops[] = {kNoStop, kHead + 2 * static_cast<uint32_t>(l.body.size() + l.branch.size()),
                                  kHead};
        const bool watched = trial % 2 == 0;
        stop_at = watched ? stops[trial / 2 % 3] : kNoStop;
        const std::vector<After> fast = play(l, true, watched, lengths, irq);
        const auto fast_asked = asked;
        const std::vector<After> stepped = play(l, false, watched, lengths, irq);
        ASSERT_EQ(fast, stepped) << l.name << ", trial " << trial;
        ASSERT_EQ(fast_asked, asked) << l.name << ", trial " << trial;
    }
    stop_at = kNoStop;
}

INSTANTIATE_TEST_SUITE_P(Loops, M68kIdle, ::testing::Range<size_t>(0, 13));

// The point of it: a long wait costs a handful of steps, not thousands.
TEST(M68kIdlePass, LongWaitIsPassedInOneStep) {
    load_program(loops()[0]);
    m68k_set_memory_pages(flat_pages());
    data_reads = 0;
    EXPECT_GE(m68k_execute(100000), 100000);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_PC) & ~6u, kHead) << "still in the loop";
    // tst.w abs.l (16) and beq.s taken (10): some 3,846 turns, of which
    // only the first and the last are stepped.
    EXPECT_GT(m68k_instruction_count() - start_count, 7600u);
    EXPECT_LE(data_reads, 2u);
}

}  // namespace
