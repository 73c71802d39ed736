// Collecting the interpreted entry points and merging them into the miss
// file.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/file_helpers.h"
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
    record_miss(0xC31002);     // met first through a mirror: listed as the system ROM's own address
    record_miss(0xC11002);
    record_miss(0x80240000);   // flags in the top byte
    record_miss(0x240000);
    for (uint32_t pc : {0x100000u, 0x10F000u, 0x300000u, 0xD00000u, 0xFFFFFEu, 0xFFFFFFFFu}) record_miss(pc);  // no routine region
    EXPECT_EQ(listed(), (std::vector<uint32_t>{0x001234, 0xC01000, 0xC11002, 0x240000}));
    // Bits: low slot i, window 0x80000 + i, system ROM 0x100000 + i.
    auto bit = [](uint32_t b) { return (miss_bitmap[b >> 3] >> (b & 7)) & 1; };
    EXPECT_EQ(bit(0x1234 >> 1), 1);
    EXPECT_EQ(bit(0x80000 + (0x40000 >> 1)), 1);
    EXPECT_EQ(bit(0x100000 + (0x1000 >> 1)), 1);
    EXPECT_EQ(bit(0x100000 + (0x11002 >> 1)), 1);
    EXPECT_EQ(bit(0x1236 >> 1), 0);
}

TEST_F(MissList, EveryNewEntryPointIsKept) {
    // Past the first 65,536 the list grows; every slot of all three regions
    // met once, in the order met, and a second pass adds nothing.
    std::vector<uint32_t> offered;
    for (uint32_t i = 0; i < 0x80000; ++i) offered.push_back(2 * i);
    for (uint32_t i = 0; i < 0x80000; ++i) offered.push_back(0x200000 + 2 * i);
    for (uint32_t i = 0; i < 0x10000; ++i) offered.push_back(0xC00000 + 2 * i);
    for (uint32_t pc : offered) record_miss(pc);
    EXPECT_EQ(miss_count, offered.size());
    EXPECT_EQ(listed(), offered);
    EXPECT_GE(miss_capacity, miss_count);
    const uint32_t* list = miss_list;
    for (uint32_t pc : offered) record_miss(pc | 1);
    record_miss(0xC20000);   // a mirror of a slot met before
    EXPECT_EQ(miss_count, offered.size());
    EXPECT_EQ(miss_list, list) << "a known address never touches the list";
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
    std::vector<std::string> entries() const { return dir_entries(dir); }
    void write_file(const std::string& text) const { write_text(path, text); }
    std::string read_file() const { return read_text(path); }
    int dump(std::string* out) const {
        testing::internal::CaptureStderr();
        const int r = dump_misses(path.c_str());
        *out = testing::internal::GetCapturedStderr();
        return r;
    }
};

TEST_F(MissFile, MergesSortedAndUnique) {
    write_file("00C0F2\n  1234\n0x2000\n\n001234\r\n");
    record_miss(0x001234);
    record_miss(0x000400);
    std::string out;
    EXPECT_EQ(dump(&out), 0);
    EXPECT_EQ(read_file(), "000400\n001234\n002000\n00C0F2\n");
    EXPECT_EQ(out, "[exec] 2 new entry points; " + path + " now lists 4\n");
    // A second merge of the same run changes nothing, and leaves nothing
    // beside the file.
    EXPECT_EQ(dump(&out), 0);
    EXPECT_EQ(read_file(), "000400\n001234\n002000\n00C0F2\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"misses.txt"});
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
    // Blank lines go; wide values keep their digits; a value above 32 bits
    // saturates; signs and prefixes are read as strtoul reads them; the
    // last line needs no newline.
    write_file("\n   \n1FFFFFF\n123456789\n+0X10\n-1\n\t00ABC \nC00444");
    std::string out;
    EXPECT_EQ(dump(&out), 0);
    EXPECT_EQ(read_file(), "000010\n000ABC\nC00444\n1FFFFFF\nFFFFFFFF\n");
    EXPECT_EQ(out, "[exec] 0 new entry points; " + path + " now lists 5\n");
}

TEST_F(MissFile, AFileOfOtherLinesIsLeftAsItWas) {
    // Read as numbers, these would have become addresses (README.md turned
    // into a list of hexadecimal numbers) or been dropped from the file.
    struct Case {
        std::string text;
        int line;
    };
    const Case cases[] = {
        {"# emberdue\n\nA statically recompiled build of the arcade game\n", 1},
        {"001234\nzz\n", 2},
        {"001234 extra\n", 1},
        {"0x\n", 1},
        {"001234\n" + std::string(70, ' ') + "001235\n", 2},   // longer than any address line
        {std::string("00\0" "1234\n", 8), 1},
    };
    record_miss(0x000400);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        write_file(c.text);
        const std::string message =
            "error: " + path + ":" + std::to_string(c.line) + ": not a miss file entry; the file is left as it was\n";
        testing::internal::CaptureStderr();
        EXPECT_EQ(dump_misses_check(path.c_str()), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), message);
        std::string out;
        EXPECT_EQ(dump(&out), -1);
        EXPECT_EQ(out, message);
        EXPECT_EQ(read_file(), c.text);
        EXPECT_EQ(entries(), std::vector<std::string>{"misses.txt"});
    }
}

TEST_F(MissFile, PathsThatCannotBeMergedInto) {
    record_miss(0x000400);
    const std::string missing = dir + "/no/such/dir/misses.txt";
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string message;
    };
    // A FIFO and /dev/full would block or never end as input; /dev/full
    // would also have been replaced by a regular file.
    const Case cases[] = {
        {missing, "error: cannot write " + missing + ": No such file or directory\n"},
        {dir, "error: " + dir + " is not a regular file\n"},
        {fifo, "error: " + fifo + " is not a regular file\n"},
        {"/dev/full", "error: /dev/full is not a regular file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        testing::internal::CaptureStderr();
        EXPECT_EQ(dump_misses_check(c.path.c_str()), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        testing::internal::CaptureStderr();
        EXPECT_EQ(dump_misses(c.path.c_str()), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    }
    struct stat st;
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    std::remove(fifo.c_str());
    EXPECT_EQ(entries(), std::vector<std::string>{});
}

TEST_F(MissFile, ReadOnlyFileKeepsItsContents) {
    // As root every file is writable: the check runs as an ordinary user.
    record_miss(0x000400);
    write_file("001000\n");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    const int status = in_child([&] {
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 2;
        if (dump_misses_check(path.c_str()) != -1) return 3;
        return dump_misses(path.c_str()) == -1 ? 0 : 4;
    }, true);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(), "001000\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"misses.txt"});
}

TEST_F(MissFile, AWriteErrorLeavesTheOldFileWhole) {
    // A file size limit makes the merge's writes fail as a full disk would.
    for (uint32_t i = 0; i < 4096; ++i) record_miss(2 * i);
    write_file("C00000\n");
    const int status = in_child([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        return dump_misses(path.c_str()) == -1 ? 0 : 3;
    }, true);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(), "C00000\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"misses.txt"});
}

TEST(CompareU32, PlainUnsignedOrder) {
    const uint32_t v[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    for (uint32_t a : v)
        for (uint32_t b : v) EXPECT_EQ(compare_u32(&a, &b), a < b ? -1 : (a > b ? 1 : 0)) << a << " " << b;
}

}  // namespace
