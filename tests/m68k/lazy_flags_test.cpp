// Flags left pending from one instruction to the next against flags worked
// out after every instruction: random programs of the instructions that set,
// read or partly change the flags run once in one call, then again one
// instruction per call with the state read (which settles the flags) after
// each. Registers, SR, pc, cycles and memory must end the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "m68k/decode.h"
#include "m68k/m68k.h"
#include "tests/m68k/test_memory.h"

namespace {

using namespace test_memory;

constexpr uint32_t kCode = 0x1000;
constexpr uint32_t kWords = 0x800;
constexpr uint32_t kData = 0x800000;  // the address registers' 64 KB, random data around it

// Kinds that set, read or partly change flags, with the moves and address
// arithmetic that feed them; control transfers other than forward branches
// would only scatter the run. CHK traps too often to let a run get far.
bool wanted(const M68kOpInfo& i) {
    switch (i.kind) {
    case M68K_K_ORI: case M68K_K_ANDI: case M68K_K_SUBI: case M68K_K_ADDI: case M68K_K_EORI: case M68K_K_CMPI:
    case M68K_K_ORI_CCR: case M68K_K_ANDI_CCR: case M68K_K_EORI_CCR:
    case M68K_K_BTST_I: case M68K_K_BCHG_I: case M68K_K_BCLR_I: case M68K_K_BSET_I:
    case M68K_K_BTST_R: case M68K_K_BCHG_R: case M68K_K_BCLR_R: case M68K_K_BSET_R:
    case M68K_K_MOVE: case M68K_K_MOVEA: case M68K_K_MOVEQ:
    case M68K_K_NEGX: case M68K_K_CLR: case M68K_K_NEG: case M68K_K_NOT: case M68K_K_TST: case M68K_K_TAS:
    case M68K_K_NBCD: case M68K_K_SWAP: case M68K_K_EXT:
    case M68K_K_MOVE_FROM_SR: case M68K_K_MOVE_TO_CCR: case M68K_K_TRAPV:
    case M68K_K_ADDQ: case M68K_K_SUBQ: case M68K_K_SCC: case M68K_K_DBCC: case M68K_K_BCC:
    case M68K_K_OR_ER: case M68K_K_OR_RE: case M68K_K_DIVU: case M68K_K_DIVS: case M68K_K_SBCD_RR:
    case M68K_K_SUB_ER: case M68K_K_SUB_RE: case M68K_K_SUBA: case M68K_K_SUBX_RR: case M68K_K_SUBX_MM:
    case M68K_K_CMP: case M68K_K_CMPA: case M68K_K_EOR: case M68K_K_CMPM:
    case M68K_K_AND_ER: case M68K_K_AND_RE: case M68K_K_MULU: case M68K_K_MULS: case M68K_K_ABCD_RR:
    case M68K_K_EXG_DD: case M68K_K_EXG_AA: case M68K_K_EXG_DA:
    case M68K_K_ADD_ER: case M68K_K_ADD_RE: case M68K_K_ADDA: case M68K_K_ADDX_RR: case M68K_K_ADDX_MM:
    case M68K_K_SHIFT_REG: case M68K_K_SHIFT_MEM: return true;
    default: return false;
    }
}

// Random instructions from kCode on with random extension words; branches
// go forward to one of the next few instructions. The run ends in a JMP
// back, and each exception goes on at some instruction of the program.
void load_program(std::mt19937& rng) {
    clear();
    std::vector<uint32_t> starts;
    uint32_t a = kCode;
    const uint32_t end = kCode + 2 * kWords;
    while (a < end) {
        uint32_t op;
        M68kOpInfo info;
        do {
            op = rng() & 0xFFFF;
            info = m68k_decode(op);
        } while (!wanted(info));
        starts.push_back(a);
        put16(a, op);
        for (uint32_t k = 2; k < 10; k += 2) put16(a + k, rng() & 0xFFFF);
        char text[100];
        a += m68k_disassemble(text, a, M68K_CPU_TYPE_68000);
    }
    starts.push_back(a);
    put16(a, 0x4EF9);  // JMP kCode.L
    put32(a + 2, kCode);
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
        const uint32_t at = starts[i], op = get16(at);
        const M68kOpInfo info = m68k_decode(op);
        if (info.kind != M68K_K_BCC && info.kind != M68K_K_DBCC) continue;
        const uint32_t target = starts[std::min(starts.size() - 1, i + 1 + rng() % 4)];
        if (info.kind == M68K_K_BCC && (op & 0xFF) && target - at - 2 < 0x80) put16(at, (op & 0xFF00) | (target - at - 2));
        else if (info.kind == M68K_K_BCC && (op & 0xFF)) put16(at, (op & 0xFF00) | 2);  // too far: skip a word
        else put16(at + 2, target - at - 2);
    }
    for (uint32_t v = 0; v < 256; ++v) put32(4 * v, starts[rng() % starts.size()]);
    for (uint32_t d = kData - 0x10000; d < kData + 0x20000; d += 2) put16(d, rng() & 0xFFFF);
}

struct State {
    unsigned d[8], a[8], other_sp, pc, sr;
    int stopped;
    bool operator==(const State&) const = default;
};

State state() {
    State s{};
    s.sr = m68k_get_state(s.d, s.a, &s.other_sp, &s.pc, &s.stopped);
    return s;
}

void start(std::mt19937& rng) {
    m68k_init();
    for (int r = 0; r < 8; ++r) {
        m68k_set_reg(M68K_REG_D0 + r, rng());
        m68k_set_reg(M68K_REG_A0 + r, kData | (rng() & 0xFFFE));
    }
    m68k_set_reg(M68K_REG_SR, 0x2700 | (rng() & 0x1F));
    m68k_set_reg(M68K_REG_PC, kCode);
}

TEST(M68kLazyFlags, OneCallRunsMatchRunsSettledAfterEveryInstruction) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        load_program(rng);
        const std::vector<uint8_t> program = ram;
        const uint32_t regs_seed = rng();

        std::mt19937 regs(regs_seed);
        start(regs);
        const unsigned long long before = m68k_instruction_count();
        const int used = m68k_execute(200000);
        const unsigned long long steps = m68k_instruction_count() - before;
        const State one_call = state();
        const std::vector<uint8_t> one_call_ram = ram;
        ASSERT_GT(steps, 1000u);

        ram = program;
        regs.seed(regs_seed);
        start(regs);
        int stepped_cycles = 0;
        for (unsigned long long n = 0; n < steps; ++n) {
            stepped_cycles += m68k_execute(1);
            (void)state();
        }
        EXPECT_EQ(state(), one_call);
        EXPECT_EQ(stepped_cycles, used);
        EXPECT_TRUE(ram == one_call_ram);
    }
}

}  // namespace
