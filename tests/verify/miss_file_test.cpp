// Collecting the interpreted entry points and merging them into the miss
// file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/verify/verify_fixture.h"

namespace {

class MissList : public VerifyFixture {
protected:
    void SetUp() override { map_and_reset(); }
    std::vector<uint32_t> listed() const { return std::vector<uint32_t>(miss_list, miss_list + miss_count); }
};

TEST_F(MissList, EachSlotIsListedOnceUnderItsEvenAddress) {
    record_miss(0x001234);
    record_miss(0x001235);     // same slot
    record_miss(0x01001234);   // bits 24-31 ignored
    record_miss(0xC01000);
    record_miss(0xC21000);     // a system-ROM mirror of the same slot
    record_miss(0xC31002);     // the first met of its slot: listed as met
    record_miss(0xC11002);
    record_miss(0x240000);
    for (uint32_t pc : {0x100000u, 0x10F000u, 0x300000u, 0xD00000u, 0xFFFFFEu}) record_miss(pc);  // no routine region
    EXPECT_EQ(listed(), (std::vector<uint32_t>{0x001234, 0xC01000, 0xC31002, 0x240000}));
    // Bits: low slot i, window 0x80000 + i, system ROM 0x100000 + i.
    auto bit = [](uint32_t b) { return (miss_bitmap[b >> 3] >> (b & 7)) & 1; };
    EXPECT_EQ(bit(0x1234 >> 1), 1);
    EXPECT_EQ(bit(0x80000 + (0x40000 >> 1)), 1);
    EXPECT_EQ(bit(0x100000 + (0x1000 >> 1)), 1);
    EXPECT_EQ(bit(0x100000 + (0x11002 >> 1)), 1);
    EXPECT_EQ(bit(0x1236 >> 1), 0);
}

TEST_F(MissList, ListStopsAtItsCapacityButTheBitsGoOn) {
    for (uint32_t i = 0; i < 65536; ++i) record_miss(2 * i);
    EXPECT_EQ(miss_count, 65536u);
    record_miss(0x0A0000);
    EXPECT_EQ(miss_count, 65536u);
    EXPECT_EQ(miss_list[65535], 2u * 65535);
    const uint32_t b = 0x0A0000 >> 1;
    EXPECT_EQ((miss_bitmap[b >> 3] >> (b & 7)) & 1, 1) << "marked, though never listed";
}

class MissFile : public VerifyFixture {
protected:
    std::string dir;
    std::string path;

    void SetUp() override {
        map_and_reset();
        char tmpl[] = "/tmp/miss_file_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/misses.txt";
    }
    void TearDown() override {
        std::remove(path.c_str());
        rmdir(dir.c_str());
    }
    void write_file(const std::string& text) const { std::ofstream(path) << text; }
    std::string read_file() const {
        std::ifstream f(path);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    int dump(std::string* out) const {
        testing::internal::CaptureStderr();
        const int r = dump_misses(path.c_str());
        *out = testing::internal::GetCapturedStderr();
        return r;
    }
};

TEST_F(MissFile, MergesSortedAndUnique) {
    write_file("00C0F2\n  1234\n0x2000\nzz\n001234\n");
    record_miss(0x001234);
    record_miss(0x000400);
    std::string out;
    EXPECT_EQ(dump(&out), 0);
    EXPECT_EQ(read_file(), "000400\n001234\n002000\n00C0F2\n");
    EXPECT_EQ(out, "[exec] 2 new entry points; " + path + " now lists 4\n");
    // A second merge of the same run changes nothing.
    EXPECT_EQ(dump(&out), 0);
    EXPECT_EQ(read_file(), "000400\n001234\n002000\n00C0F2\n");
}

TEST_F(MissFile, NoFileYetAndAnEmptyRun) {
    std::string out;
    EXPECT_EQ(dump(&out), 0);
    EXPECT_EQ(read_file(), "");
    EXPECT_EQ(out, "[exec] 0 new entry points; " + path + " now lists 0\n");
    record_miss(0xC00444);
    EXPECT_EQ(dump(&out), 0);
    EXPECT_EQ(read_file(), "C00444\n");
}

TEST_F(MissFile, WhatTheParserTakes) {
    // Comments and blank lines go; wide values keep their digits; a line
    // longer than 63 characters arrives as pieces; a value above 32 bits
    // saturates; signs and prefixes are read as strtoul reads them.
    const std::string long_line = "ABC" + std::string(60, ' ') + "DEF\n";
    write_file("# comment\n\n   \n1FFFFFF\n" + long_line + "123456789\n+0X10\n-1\n0x\nxyz\n");
    std::string out;
    EXPECT_EQ(dump(&out), 0);
    EXPECT_EQ(read_file(), "000000\n000010\n000ABC\n000DEF\n1FFFFFF\nFFFFFFFF\n");
    EXPECT_EQ(out, "[exec] 0 new entry points; " + path + " now lists 6\n");
}

TEST_F(MissFile, UnwritableFileFailsSilently) {
    record_miss(0x000400);
    const std::string missing = dir + "/no/such/dir/misses.txt";
    testing::internal::CaptureStderr();
    EXPECT_EQ(dump_misses(missing.c_str()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(MissFile, ReadOnlyFileKeepsItsContents) {
    record_miss(0x000400);
    write_file("001000\n");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    if (access(path.c_str(), W_OK) == 0) GTEST_SKIP() << "running as a user who may write anything";
    std::string out;
    EXPECT_EQ(dump(&out), -1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(read_file(), "001000\n");
}

TEST(CompareU32, PlainUnsignedOrder) {
    const uint32_t v[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    for (uint32_t a : v)
        for (uint32_t b : v) EXPECT_EQ(compare_u32(&a, &b), a < b ? -1 : (a > b ? 1 : 0)) << a << " " << b;
}

}  // namespace
