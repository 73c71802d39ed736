// The 68000 helpers of generated code: one table of ALU cases, then the
// guest memory accesses against fake page tables.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "generated/m68k_helpers.h"

// What the helpers reach: the register file, the page tables and the
// out-of-line accesses, here recording every call.
CpuState cpu;
// Each entry stands for 64 KB of the 24-bit address space, indexed by address >> 16, so 0x3C0003
// looks up entry 0x3C. A null entry sends the access to the mem_ functions below.
uint8_t* read_pages[256];
uint8_t* write_pages[256];

namespace {

// The defaulted comparison covers every field, so comparing two vectors of calls checks kind,
// size, address, value and order at once.
struct Call {
    char kind;  // 'r' read, 'w' write
    uint32_t size, address, value;
    bool operator==(const Call&) const = default;
};
// Shared by all the memory tests; SetUp empties it, and a test that checks in stages clears it in
// between.
std::vector<Call> calls;
// What every out-of-line read answers: 0xBEEF for a word and its low byte 0xEF for a byte.
uint32_t device_value = 0xBEEF;

}  // namespace

uint32_t mem_read8(uint32_t a) {
    calls.push_back({'r', 1, a, device_value & 0xFF});
    return device_value & 0xFF;
}
uint32_t mem_read16(uint32_t a) {
    calls.push_back({'r', 2, a, device_value});
    return device_value;
}
// Address and value are logged exactly as received, without masking, so the tests can see what the
// helper itself cut off: a byte write of 0x1FF has to arrive here as 0xFF.
void mem_write8(uint32_t a, uint32_t v) { calls.push_back({'w', 1, a, v}); }
void mem_write16(uint32_t a, uint32_t v) { calls.push_back({'w', 2, a, v}); }

namespace {

// Flags as the string "XNZVC", each '0' or '1', or '-' where the helper
// must leave the flag as it was. Every case runs twice, from all flags clear
// and from all set, unless it fixes X itself.
struct AluCase {
    // Also becomes the googletest parameter name, so it must be unique and made of letters, digits
    // and underscores.
    const char* name;
    // Wrapped in a function so that it runs after the flags are set, and can run once for each
    // starting state.
    std::function<uint32_t()> call;
    int x_in;  // -1: X follows the other flags
    // For the compare helpers, which yield no value, the lambda returns 0; for the divides this is
    // the destination register afterwards.
    uint32_t result;
    const char* flags;
};

// A case that fixes X gets the same X in both runs, because its result depends on it: roxl16 of 0
// by 1 gives 1 only with X set.
void set_all_flags(uint8_t v, int x) {
    cpu.flag_x = x < 0 ? v : static_cast<uint8_t>(x);
    cpu.flag_n = cpu.flag_z = cpu.flag_v = cpu.flag_c = v;
}

// The order X, N, Z, V, C has to match the strings in the table. A flag holding something other
// than 0 or 1 yields another character and fails the comparison.
std::string flag_string() {
    std::string s;
    for (uint8_t f : {cpu.flag_x, cpu.flag_n, cpu.flag_z, cpu.flag_v, cpu.flag_c}) s += static_cast<char>('0' + f);
    return s;
}

uint32_t reg;  // the divide helpers' destination register
// The helper's return value only tells whether the divisor was nonzero. An overflow also returns
// true but leaves the register as it was, as with 0x10000 / 1. Otherwise the remainder goes in the
// high word and the quotient in the low one: 100 / 7 gives 0x0002000E.
uint32_t div_u(uint32_t divisor, uint32_t value, bool expect_ok) {
    reg = value;
    EXPECT_EQ(alu_divu16(divisor, &reg), expect_ok);
    return reg;
}
// Signed counterpart, where the remainder takes the sign of the dividend: -7 / 2 is -3 remainder
// -1, packed as 0xFFFFFFFD. A quotient of -32768 still fits, +32768 overflows.
uint32_t div_s(uint32_t divisor, uint32_t value, bool expect_ok) {
    reg = value;
    EXPECT_EQ(alu_divs16(divisor, &reg), expect_ok);
    return reg;
}

// The source operand comes first, so alu_sub16(1, 0) is 0 - 1 = 0xFFFF. Shift counts at and past
// the operand width are covered because C then depends on the last bit out: lsl16 of 1 by 16 still
// carries, by 17 it no longer can. ROXL.W rotates 17 bits, X included, so a count of 17 gives back
// both the value and X.
const std::vector<AluCase>& alu_cases() {
    static const std::vector<AluCase> cases = {
        {"add16_carry_to_zero", [] { return alu_add16(1, 0xFFFF); }, -1, 0, "10101"},
        {"add16_overflow", [] { return alu_add16(1, 0x7FFF); }, -1, 0x8000, "01010"},
        {"add16_ignores_upper_bits", [] { return alu_add16(0xFFFF0001, 0x12340001); }, -1, 2, "00000"},
        {"add32_carry", [] { return alu_add32(1, 0xFFFFFFFF); }, -1, 0, "10101"},
        {"add32_overflow", [] { return alu_add32(0x40000000, 0x40000000); }, -1, 0x80000000, "01010"},
        {"sub16_borrow", [] { return alu_sub16(1, 0); }, -1, 0xFFFF, "11001"},
        {"sub32_overflow", [] { return alu_sub32(1, 0x80000000); }, -1, 0x7FFFFFFF, "00010"},
        {"sub32_equal", [] { return alu_sub32(5, 5); }, -1, 0, "00100"},
        {"cmp16_keeps_x", [] { alu_cmp16(1, 0); return 0u; }, -1, 0, "-1001"},
        {"cmp32_equal", [] { alu_cmp32(0x12345678, 0x12345678); return 0u; }, -1, 0, "-0100"},
        {"cmp32_overflow", [] { alu_cmp32(1, 0x80000000); return 0u; }, -1, 0, "-0010"},
        {"logic8_negative", [] { return flags_logic8(0x180); }, -1, 0x80, "-1000"},
        {"logic16_zero", [] { return flags_logic16(0x10000); }, -1, 0, "-0100"},
        {"logic32_negative", [] { return flags_logic32(0x80000000); }, -1, 0x80000000, "-1000"},
        {"nz16_keeps_v_c", [] { return flags_nz16(0x18000); }, -1, 0x8000, "-10--"},
        {"nz32_zero", [] { return flags_nz32(0); }, -1, 0, "-01--"},
        {"asl16_sign_change", [] { return alu_asl16(0x4000, 1); }, -1, 0x8000, "01010"},
        {"asl16_by_16", [] { return alu_asl16(0x0001, 16); }, -1, 0, "10111"},
        {"asl16_by_17", [] { return alu_asl16(0x8001, 17); }, -1, 0, "00110"},
        {"asl16_by_0", [] { return alu_asl16(0x8000, 0); }, -1, 0x8000, "-1000"},
        {"asl32_no_overflow", [] { return alu_asl32(0xC0000001, 1); }, -1, 0x80000002, "11001"},
        {"asl32_by_32", [] { return alu_asl32(0x00000001, 32); }, -1, 0, "10111"},
        {"asr16_by_20", [] { return alu_asr16(0x8000, 20); }, -1, 0xFFFF, "11001"},
        {"asr16_by_1", [] { return alu_asr16(0x8001, 1); }, -1, 0xC000, "11001"},
        {"asr32_by_4", [] { return alu_asr32(0x80000010, 4); }, -1, 0xF8000001, "01000"},
        {"asr32_by_40_positive", [] { return alu_asr32(0x7FFFFFFF, 40); }, -1, 0, "00100"},
        {"lsl16_by_16", [] { return alu_lsl16(0x0001, 16); }, -1, 0, "10101"},
        {"lsl16_by_17", [] { return alu_lsl16(0xFFFF, 17); }, -1, 0, "00100"},
        {"lsl32_by_64_is_0", [] { return alu_lsl32(0x80000001, 64); }, -1, 0x80000001, "-1000"},
        {"lsl32_by_32", [] { return alu_lsl32(0x00000001, 32); }, -1, 0, "10101"},
        {"lsr16_by_17", [] { return alu_lsr16(0x8000, 17); }, -1, 0, "00100"},
        {"lsr16_by_16", [] { return alu_lsr16(0x8000, 16); }, -1, 0, "10101"},
        {"lsr32_by_32", [] { return alu_lsr32(0x80000000, 32); }, -1, 0, "10101"},
        {"lsr32_by_8_last_bit_out", [] { return alu_lsr32(0x12345680, 8); }, -1, 0x00123456, "10001"},
        {"rol16_by_16", [] { return alu_rol16(0x8001, 16); }, -1, 0x8001, "-1001"},
        {"rol16_by_0", [] { return alu_rol16(0x1234, 0); }, -1, 0x1234, "-0000"},
        {"rol16_by_4", [] { return alu_rol16(0x1234, 4); }, -1, 0x2341, "-0001"},
        {"roxl16_by_17_x1", [] { return alu_roxl16(0x1234, 17); }, 1, 0x1234, "10001"},
        {"roxl16_by_17_x0", [] { return alu_roxl16(0x1234, 17); }, 0, 0x1234, "00000"},
        {"roxl16_out_to_x", [] { return alu_roxl16(0x8000, 1); }, 0, 0, "10101"},
        {"roxl16_x_in", [] { return alu_roxl16(0x0000, 1); }, 1, 1, "00000"},
        {"roxr16_out_to_x", [] { return alu_roxr16(0x0001, 1); }, 0, 0, "10101"},
        {"roxr16_x_in", [] { return alu_roxr16(0x0000, 1); }, 1, 0x8000, "01000"},
        {"abcd_carry_keeps_z", [] { return alu_abcd8(0x01, 0x99); }, 0, 0x00, "10-01"},
        {"abcd_v_equals_n", [] { return alu_abcd8(0x45, 0x45); }, 1, 0x91, "01010"},
        {"abcd_plain", [] { return alu_abcd8(0x12, 0x34); }, 0, 0x46, "00000"},
        {"divu_zero_divisor", [] { return div_u(0, 1234, false); }, -1, 1234, "-----"},
        {"divu_overflow", [] { return div_u(1, 0x00010000, true); }, -1, 0x00010000, "---1-"},
        {"divu_quotient_remainder", [] { return div_u(7, 100, true); }, -1, 0x0002000E, "-0000"},
        {"divu_quotient_negative_bit", [] { return div_u(1, 0x8000, true); }, -1, 0x00008000, "-1000"},
        {"divs_min_by_minus_one", [] { return div_s(0xFFFF, 0x80000000, true); }, -1, 0, "-0100"},
        {"divs_negative", [] { return div_s(2, 0xFFFFFFF9, true); }, -1, 0xFFFFFFFD, "-1000"},
        {"divs_overflow", [] { return div_s(1, 0x00008000, true); }, -1, 0x00008000, "---1-"},
        {"divs_min_quotient_fits", [] { return div_s(0xFFFF, 0x00008000, true); }, -1, 0x00008000, "-1000"},
        {"divs_zero_divisor", [] { return div_s(0, 77, false); }, -1, 77, "-----"},
    };
    return cases;
}

// The parameter is an index into alu_cases(), and the range below is taken from its size, so a new
// row becomes a test by itself.
class HelperAlu : public ::testing::TestWithParam<size_t> {};

TEST_P(HelperAlu, ResultAndFlags) {
    const AluCase& c = alu_cases()[GetParam()];
    // One start alone could hide a flag the helper forgets to write: an expected 0 would pass from
    // clear flags but fails from set ones.
    for (uint8_t start : {0, 1}) {
        set_all_flags(start, c.x_in);
        // Taken before the call, as the source for the '-' positions. For "---1-" the run from
        // clear flags then expects 00010 and the run from set flags 11111.
        std::string before = flag_string();
        EXPECT_EQ(c.call(), c.result) << "flags started at " << int(start);
        std::string want = c.flags;
        for (size_t i = 0; i < want.size(); i++)
            if (want[i] == '-') want[i] = before[i];
        EXPECT_EQ(flag_string(), want) << "XNZVC, flags started at " << int(start);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HelperAlu, ::testing::Range<size_t>(0, alu_cases().size()),
                         [](const auto& info) { return std::string(alu_cases()[info.param].name); });

// ---- guest memory --------------------------------------------------------

class HelperMemory : public ::testing::Test {
protected:
    // Four blocks of 64 KB. Each test has its own fixture object and so its own buffer, which is
    // why SetUp has to fill in the page tables every time.
    std::vector<uint8_t> pages = std::vector<uint8_t>(4 * 0x10000);
    void SetUp() override {
        // The tables are global and outlive a test. Clearing them drops pointers into the previous
        // fixture's buffer, and the page 0x11 that one test maps to a local vector.
        std::memset(read_pages, 0, sizeof read_pages);
        std::memset(write_pages, 0, sizeof write_pages);
        calls.clear();
        // guest pages 0x00, 0x10, 0x12 and 0xFF map to the buffer
        const int mapped[4] = {0x00, 0x10, 0x12, 0xFF};
        // Reads and writes share the same memory. The blocks follow the order of the list, so
        // guest page 0x12 starts at buffer offset 0x20000.
        for (int i = 0; i < 4; i++) read_pages[mapped[i]] = write_pages[mapped[i]] = pages.data() + i * 0x10000;
        // Neighbouring bytes differ by 7, and adding the block number separates equal offsets in
        // different blocks: their first bytes are 0, 1, 2 and 3. A read from the wrong page or the
        // wrong byte therefore shows.
        for (size_t i = 0; i < pages.size(); i++) pages[i] = static_cast<uint8_t>(i * 7 + (i >> 16));
    }
    // Reaches the buffer without the helpers, as an independent check on them. It does no masking,
    // so callers pass addresses already within 24 bits.
    uint8_t& byte(uint32_t guest) {
        // Must list the same pages in the same order as SetUp.
        const int mapped[4] = {0x00, 0x10, 0x12, 0xFF};
        for (int i = 0; i < 4; i++)
            if (static_cast<uint32_t>(mapped[i]) == guest >> 16) return pages[i * 0x10000 + (guest & 0xFFFF)];
        // A reference has to be returned even here, so the failure is recorded first and the first
        // byte stands in.
        ADD_FAILURE() << "unmapped " << guest;
        return pages[0];
    }
};

TEST_F(HelperMemory, AddressesAreCutTo24BitsAndWordsAlignedDown) {
    // An odd word address drops its lowest bit: 0x123457 reads the word at 0x123456.
    EXPECT_EQ(guest_read16(0x123457), (byte(0x123456) << 8) | byte(0x123457));
    EXPECT_EQ(guest_read8(0x01000010), byte(0x000010));
    EXPECT_EQ(guest_read8(0x123457), byte(0x123457));
    // The second word would lie at 0x1000000, which wraps to address 0. The cast keeps the shift
    // by 24 out of the sign bit of int.
    EXPECT_EQ(guest_read32(0xFFFFFE),
              (uint32_t(byte(0xFFFFFE)) << 24) | (byte(0xFFFFFF) << 16) | (byte(0x000000) << 8) | byte(0x000001));
    guest_write16(0x10FFFF, 0xA1B2);
    EXPECT_EQ(byte(0x10FFFE), 0xA1);
    EXPECT_EQ(byte(0x10FFFF), 0xB2);
    guest_write8(0xFF100001, 0x5C);
    EXPECT_EQ(byte(0x100001), 0x5C);
    // All the accesses above hit mapped pages, so none may have reached the mem_ functions.
    EXPECT_TRUE(calls.empty());
}

TEST_F(HelperMemory, UnmappedPagesGoOutOfLineWithMaskedAddresses) {
    EXPECT_EQ(guest_read8(0x3C0003), 0xEFu);
    EXPECT_EQ(guest_read16(0x3C0003), 0xBEEFu);
    guest_write8(0x01300001, 0x1FF);
    guest_write16(0x300001, 0x12345);
    // The top byte of 0x01300001 is gone, word addresses are even, and values are cut to the
    // access size. The byte read keeps its odd address.
    std::vector<Call> want = {
        {'r', 1, 0x3C0003, 0xEF}, {'r', 2, 0x3C0002, 0xBEEF}, {'w', 1, 0x300001, 0xFF}, {'w', 2, 0x300000, 0x2345}};
    EXPECT_EQ(calls, want);
}

TEST_F(HelperMemory, LongsAreTwoWordAccessesHighWordFirst) {
    // Page 0x40 is unmapped, so both halves are logged and their order can be checked.
    guest_write32(0x400000, 0x11223344);
    std::vector<Call> writes = {{'w', 2, 0x400000, 0x1122}, {'w', 2, 0x400002, 0x3344}};
    EXPECT_EQ(calls, writes);
    calls.clear();
    // high word from mapped page 0x10, low word out of line from page 0x11
    EXPECT_EQ(guest_read32(0x10FFFE), (uint32_t(byte(0x10FFFE)) << 24) | (byte(0x10FFFF) << 16) | 0xBEEFu);
    // Only the low word is logged, since the high word came straight from the buffer.
    std::vector<Call> reads = {{'r', 2, 0x110000, 0xBEEF}};
    EXPECT_EQ(calls, reads);
}

TEST_F(HelperMemory, SecondWordLooksThePageUpAfterTheFirstAccess) {
    // an out-of-line write that maps the next page (a bank switch) is seen
    // by the long's second word
    write_pages[0x11] = nullptr;
    std::vector<uint8_t> bank(0x10000);
    calls.clear();
    guest_write16(0x110000, 0);  // out of line
    // From here page 0x11 is writable directly. The long at 0x10FFFE straddles the boundary, so
    // 0xCAFE goes to page 0x10 and 0xF00D to the start of bank, which requires a lookup for each
    // word.
    write_pages[0x11] = bank.data();
    guest_write32(0x10FFFE, 0xCAFEF00D);
    EXPECT_EQ(byte(0x10FFFE), 0xCA);
    EXPECT_EQ(bank[0], 0xF0);
    EXPECT_EQ(bank[1], 0x0D);
}

TEST_F(HelperMemory, PushAndPopUseTheActiveStack) {
    // SetUp leaves cpu alone, so the test sets A7 itself. The push lowers it by 4 before storing,
    // to 0x1000FC, and the pop brings it back.
    cpu.addr_regs[7] = 0x100100;
    guest_push32(0xDEADBEEF);
    EXPECT_EQ(cpu.addr_regs[7], 0x1000FCu);
    EXPECT_EQ(byte(0x1000FC), 0xDE);  // high half at the lower address
    EXPECT_EQ(byte(0x1000FF), 0xEF);
    EXPECT_EQ(guest_pop32(), 0xDEADBEEFu);
    EXPECT_EQ(cpu.addr_regs[7], 0x100100u);
}

}  // namespace
