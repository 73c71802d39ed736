// Rows of a region whose loaded ROM is not the one translated are left out
// (that region runs in the interpreter), with one warning per region; a
// region without rows is never compared.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/output.h"
#include "runtime/translation_check.h"

namespace {

void r_a() {}
void r_b() {}

// Rows in the fixed program ROM, the bank window, the system ROM and
// outside every region.
const EntryPoint kTable[] = {
    {0x000400, r_a}, {0x0FFFFE, r_a}, {0x200100, r_b}, {0x2F0000, r_b}, {0xC00402, r_a}, {0xC1FFFE, r_b}, {0x300000, r_a},
};
constexpr uint64_t kRows = sizeof kTable / sizeof kTable[0];

struct Images {
    std::vector<uint8_t> prom = std::vector<uint8_t>(0x4000, 0x11);
    std::vector<uint8_t> sysrom = std::vector<uint8_t>(0x20000, 0x22);
    TranslatedImages view() const { return {prom.data(), static_cast<uint32_t>(prom.size()), sysrom.data(), "other.sp1"}; }
    EntrySource source() const {
        return {crc32_update(0, prom.data(), prom.size()), crc32_update(0, sysrom.data(), sysrom.size())};
    }
};

struct Case {
    const char* name;
    bool prom_changed, sysrom_changed;
    std::vector<uint64_t> kept;   // guest_pc of the rows filed
    std::vector<const char*> warnings;
};

// Test listings and failures show the case's name, not its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class TranslationCheck : public ::testing::TestWithParam<Case> {};

TEST_P(TranslationCheck, KeepsTheRowsOfMatchingRegions) {
    const Case& c = GetParam();
    Images translated;
    const EntrySource source = translated.source();
    Images loaded = translated;
    if (c.prom_changed) loaded.prom[0x3FFF] ^= 1;   // the last byte counts too
    if (c.sysrom_changed) loaded.sysrom[0] ^= 0x80;
    uint64_t count = kRows;
    testing::internal::CaptureStderr();
    const EntryPoint* rows = translation_current_rows(kTable, &count, source, loaded.view());
    const std::string err = testing::internal::GetCapturedStderr();
    std::vector<uint64_t> kept;
    for (uint64_t i = 0; i < count; ++i) kept.push_back(rows[i].guest_pc);
    EXPECT_EQ(kept, c.kept);
    size_t lines = 0;
    for (char ch : err) lines += ch == '\n';
    EXPECT_EQ(lines, c.warnings.size()) << err;
    for (const char* w : c.warnings) EXPECT_NE(err.find(w), std::string::npos) << err;
    if (!c.prom_changed && !c.sysrom_changed) {
        EXPECT_EQ(rows, kTable);
    }
    translation_rows_release();
}

INSTANTIATE_TEST_SUITE_P(
    Regions, TranslationCheck,
    ::testing::Values(
        Case{"same", false, false, {0x000400, 0x0FFFFE, 0x200100, 0x2F0000, 0xC00402, 0xC1FFFE, 0x300000}, {}},
        Case{"program_rom", true, false, {0xC00402, 0xC1FFFE, 0x300000},
             {"warning: the program ROM is not the one this build was translated from"}},
        Case{"system_rom", false, true, {0x000400, 0x0FFFFE, 0x200100, 0x2F0000, 0x300000},
             {"warning: the system ROM other.sp1 is not the one this build was translated from"}},
        Case{"both", true, true, {0x300000}, {"program ROM", "system ROM other.sp1"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Only regions with rows are compared: a table of program-ROM rows says
// nothing about another system ROM, and an empty table about anything.
TEST(TranslationCheckRegions, RegionsWithoutRowsAreNotCompared) {
    Images translated;
    const EntrySource source = translated.source();
    Images loaded = translated;
    loaded.sysrom[5] ^= 1;
    uint64_t count = 2;
    testing::internal::CaptureStderr();
    const EntryPoint* rows = translation_current_rows(kTable, &count, source, loaded.view());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(rows, kTable);
    EXPECT_EQ(count, 2u);

    count = 0;
    testing::internal::CaptureStderr();
    rows = translation_current_rows(nullptr, &count, EntrySource{0, 0}, loaded.view());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(count, 0u);
}

}  // namespace
