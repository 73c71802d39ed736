// The translator as a program on hostile input: outside text never becomes
// generated source, stale units of an earlier run do not survive to define
// routines twice, and what it reads besides the ROM set must be a regular
// file of sensible size (no FIFO wait, no endless device).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/file_helpers.h"
#include "tools/recompiler/emit.h"

namespace {

namespace fs = std::filesystem;

std::string q(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct RecompResult {
    int code = -1;
    std::string err;
};

// recomp with `args` under a timeout: a hang shows as exit code 124.
RecompResult recomp(const std::string& args, const std::string& dir) {
    const std::string err_path = dir + "/stderr.txt";
    const std::string cmd = "timeout 20 " + q(RECOMP_PATH) + " " + args + " > /dev/null 2> " + q(err_path);
    const int status = std::system(cmd.c_str());
    RecompResult r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = read_text(err_path);
    return r;
}

class RecompFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (read_text(FORMS_BIN).empty()) GTEST_SKIP() << "snippet not assembled";
        char tmpl[] = "/tmp/recomp_files_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        out = dir + "/out";
        fs::create_directory(out);
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }
    std::string raw_args() const { return "--raw " + q(FORMS_BIN) + " --out " + q(out); }
    std::string dir, out;
};

// What C++ reads from a string literal quoted_text made.
std::string unquote(const std::string& lit) {
    std::string v;
    for (size_t i = 1; i + 1 < lit.size(); i++) {
        if (lit[i] != '\\') {
            v += lit[i];
        } else if (lit[i + 1] >= '0' && lit[i + 1] <= '7') {
            v += static_cast<char>(std::stoi(lit.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            v += lit[++i];
        }
    }
    return v;
}

TEST(QuotedText, EscapesEverythingThatCouldEndACommentOrString) {
    struct Case {
        std::string text, literal;
    } cases[] = {
        {"Sky Duel (demo)", "\"Sky Duel (demo)\""},
        {"a\nint x = 1;", "\"a\\012int x = 1;\""},
        {"end */ here", "\"end *\\057 here\""},
        {"back\\", "\"back\\\\\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"caf\xC3\xA9\r", "\"caf\\303\\251\\015\""},
        {std::string("nul\0!", 5), "\"nul\\000!\""},
    };
    for (const Case& c : cases) {
        const std::string lit = quoted_text(c.text);
        EXPECT_EQ(lit, c.literal);
        EXPECT_EQ(unquote(lit), c.text) << lit;
        for (char ch : lit) EXPECT_TRUE(ch >= 0x20 && ch <= 0x7E) << lit;
        EXPECT_EQ(lit.find("*/"), std::string::npos) << lit;
    }
}

// A --raw file whose name holds a newline and a statement: before, the
// statement landed on a line of its own in the generated units. Its
// directory's name ends in '*', so the path holds a "*/" as well.
TEST_F(RecompFiles, FileNameNeverBecomesSource) {
    fs::create_directory(dir + "/a*");
    const std::string name = dir + "/a*/x\nint injected = 1; \\.bin";
    fs::copy_file(FORMS_BIN, name);
    const RecompResult r = recomp("--raw " + q(name) + " --units 2 --out " + q(out), dir);
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* file : {"/entry_table.cpp", "/routines_00.cpp", "/routines_01.cpp"}) {
        std::istringstream text(read_text(out + file));
        std::string line;
        int n = 0;
        while (std::getline(text, line)) {
            // Only the first line, a comment, names the file.
            if (++n > 1) {
                EXPECT_EQ(line.find("injected"), std::string::npos) << file << ":" << n;
            }
        }
        EXPECT_NE(read_text(out + file).find("/a*\\057x\\012int injected = 1; \\\\.bin\""), std::string::npos) << file;
    }
}

TEST_F(RecompFiles, BadUnitsOrNamespaceIsABadCommandLine) {
    for (const char* extra : {"--units 0", "--units 100", "--units abc", "--units 5x", "--units ''",
                              "--namespace 'x { int y; } namespace z'", "--namespace 9lives", "--namespace 'a:b'",
                              "--namespace 'a::'"}) {
        const RecompResult r = recomp(raw_args() + " " + extra, dir);
        EXPECT_EQ(r.code, 2) << extra;
        EXPECT_FALSE(fs::exists(out + "/entry_table.cpp")) << extra;
    }
    EXPECT_EQ(recomp(raw_args() + " --units 99 --namespace outer::inner_2", dir).code, 0);
    EXPECT_TRUE(fs::exists(out + "/routines_98.cpp"));
}

// Fewer units than last time: the extra ones go; files the translator did
// not write stay, and one that looks like its unit but is not makes it
// refuse before writing anything.
TEST_F(RecompFiles, StaleUnitsAreRemovedOnlyWhenOurs) {
    ASSERT_EQ(recomp(raw_args() + " --units 4", dir).code, 0);
    for (const char* keep : {"/routines_1.cpp", "/routines_02.cpp.orig", "/my_routines_03.cpp"})
        std::ofstream(out + keep) << "// mine\n";
    ASSERT_EQ(recomp(raw_args() + " --units 2", dir).code, 0);
    EXPECT_TRUE(fs::exists(out + "/routines_00.cpp"));
    EXPECT_TRUE(fs::exists(out + "/routines_01.cpp"));
    EXPECT_FALSE(fs::exists(out + "/routines_02.cpp"));
    EXPECT_FALSE(fs::exists(out + "/routines_03.cpp"));
    for (const char* keep : {"/routines_1.cpp", "/routines_02.cpp.orig", "/my_routines_03.cpp"})
        EXPECT_EQ(read_text(out + keep), "// mine\n") << keep;

    std::ofstream(out + "/routines_07.cpp") << "// mine\nvoid r_000100() {}\n";
    const std::string table = read_text(out + "/entry_table.cpp");
    const RecompResult r = recomp(raw_args() + " --units 1", dir);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("error: " + out + "/routines_07.cpp was not written by recomp"), std::string::npos) << r.err;
    EXPECT_EQ(read_text(out + "/routines_07.cpp"), "// mine\nvoid r_000100() {}\n");
    EXPECT_TRUE(fs::exists(out + "/routines_01.cpp")) << "nothing written or removed before the refusal";
    EXPECT_EQ(read_text(out + "/entry_table.cpp"), table);
}

// A write that fails part-way (here past a file-size limit, as on a full
// disk) leaves the old set whole: every old unit and the old table, and
// nothing beside them. The same run without the limit puts the new set in
// place and removes the units the old one had beyond it.
TEST_F(RecompFiles, AFailedWriteLeavesTheOldSet) {
    ASSERT_EQ(recomp(raw_args() + " --units 4", dir).code, 0);
    std::vector<std::string> old_texts;
    const std::vector<std::string> old_names = dir_entries(out);
    for (const std::string& n : old_names) old_texts.push_back(read_text(out + "/" + n));
    // The new set's largest file just over the limit, so that some of it
    // is written before the write fails.
    const std::string scratch = dir + "/scratch";
    fs::create_directory(scratch);
    ASSERT_EQ(recomp("--raw " + q(FORMS_BIN) + " --units 2 --out " + q(scratch), dir).code, 0);
    uintmax_t largest = 0, smallest = UINTMAX_MAX;
    for (const std::string& n : dir_entries(scratch)) {
        largest = std::max(largest, fs::file_size(scratch + "/" + n));
        smallest = std::min(smallest, fs::file_size(scratch + "/" + n));
    }
    const uintmax_t blocks = largest / 1024;
    ASSERT_GT(blocks * 1024, smallest);
    const std::string limited = "trap '' XFSZ; ulimit -f " + std::to_string(blocks) + "; ";
    const std::string err = dir + "/stderr.txt";
    const int status = std::system(("bash -c " + q(limited + q(RECOMP_PATH) + " " + raw_args() + " --units 2 > /dev/null 2> " + q(err))).c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(read_text(err).find("error: cannot write " + out + "/"), std::string::npos) << read_text(err);
    EXPECT_EQ(dir_entries(out), old_names);
    for (size_t k = 0; k < old_names.size(); k++) EXPECT_EQ(read_text(out + "/" + old_names[k]), old_texts[k]) << old_names[k];

    ASSERT_EQ(recomp(raw_args() + " --units 2", dir).code, 0);
    EXPECT_EQ(dir_entries(out), dir_entries(scratch));
    for (const std::string& n : dir_entries(scratch)) EXPECT_EQ(read_text(out + "/" + n), read_text(scratch + "/" + n)) << n;
}

// A miss file that would make a translation too large to compile is
// refused before anything is written: too many entry points (every word a
// RTS, listed whole), or too many instructions (runs of 400 NOPs, each
// after a RTS).
TEST_F(RecompFiles, TooLargeATranslationIsRefused) {
    struct Case {
        uint16_t first, rest;
        uint32_t step;
        std::string message;
    } cases[] = {
        {0x4E75, 0x4E75, 2, "of its addresses would be entry points, more than 65536; nothing written"},
        {0x4E75, 0x4E71, 800, "guest instructions in"},
    };
    for (const Case& c : cases) {
        std::string code(0x100000, 0);
        for (uint32_t a = 0; a < code.size(); a += 2) {
            const uint16_t w = a % c.step == 0 ? c.first : c.rest;
            code[a] = static_cast<char>(w >> 8);
            code[a + 1] = static_cast<char>(w);
        }
        std::ofstream(dir + "/big.bin", std::ios::binary) << code;
        std::ofstream misses(dir + "/misses.txt");
        // The RTS itself, or the NOP after it.
        const uint32_t after = c.first == c.rest ? 0 : 2;
        for (uint32_t a = 8 * c.step; a < 0x100000; a += c.step) misses << std::hex << a + after << "\n";
        misses.close();
        const RecompResult r = recomp("--raw " + q(dir + "/big.bin") + " --misses " + q(dir + "/misses.txt") + " --out " + q(out), dir);
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(dir_entries(out), std::vector<std::string>{});
    }
}

// Inputs that are not regular files, or too large a raw binary: an error
// naming the file, exit code 1, no wait.
TEST_F(RecompFiles, InputsThatAreNotRegularFilesAreRefused) {
    const std::string fifo = dir + "/fifo", big = dir + "/big.bin", empty = dir + "/empty.bin";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream{empty};
    std::ofstream{big};
    fs::resize_file(big, 0x100001);   // sparse: never read
    struct Case {
        std::string args, message;
    } cases[] = {
        {raw_args() + " --misses " + q(fifo), "error: " + fifo + " is not a regular file"},
        {raw_args() + " --misses " + q(dir), "error: " + dir + " is not a regular file"},
        {raw_args() + " --misses /dev/zero", "error: /dev/zero is not a regular file"},
        {raw_args() + " --misses " + q(dir + "/none"), "error: cannot open " + dir + "/none"},
        {"--raw " + q(fifo) + " --out " + q(out), "error: " + fifo + " is not a regular file"},
        {"--raw /dev/zero --out " + q(out), "error: /dev/zero is not a regular file"},
        {"--raw " + q(big) + " --out " + q(out), "error: " + big + " is larger than 1048576 bytes"},
        {"--raw " + q(empty) + " --out " + q(out), "error: " + empty + " is empty"},
    };
    for (const Case& c : cases) {
        const RecompResult r = recomp(c.args, dir);
        EXPECT_EQ(r.code, 1) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_FALSE(fs::exists(out + "/entry_table.cpp")) << c.args;
    }
}

}  // namespace

namespace {

// A directory whose path is exactly `length` characters, nested under base.
std::string long_dir(const std::string& base, size_t length) {
    std::string path = base;
    while (path.size() < length) {
        const size_t left = length - path.size() - 1;
        const size_t n = left == 201 ? 190 : std::min<size_t>(left, 200);
        path += "/" + std::string(n, 'd');
    }
    fs::create_directories(path);
    return path;
}

}  // namespace

// Paths up to the system's 4,095 characters work, for what recomp writes
// and for the ROM files it reads; a longer one is an error naming it, with
// nothing written.
TEST_F(RecompFiles, LongPathsWorkUpToTheSystemLimit) {
    // routines_00.cpp and entry_table.cpp: 15 characters after the '/'.
    const std::string fits = long_dir(dir + "/o", 4095 - 16);
    RecompResult r = recomp("--raw " + q(FORMS_BIN) + " --units 1 --out " + q(fits), dir);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(dir_entries(fits), (std::vector<std::string>{"entry_table.cpp", "routines_00.cpp"}));

    const std::string over = long_dir(dir + "/p", 4096 - 16);
    r = recomp("--raw " + q(FORMS_BIN) + " --units 1 --out " + q(over), dir);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "error: path too long (4096 bytes, at most 4095): " + over + "/routines_00.cpp\n");
    EXPECT_EQ(dir_entries(over), std::vector<std::string>{});

    // The ROM files: demo-p2.sp2 is the longest name, 11 characters.
    if (read_text(std::string(DEMO_ROM_DIR) + "/demo-p1.p1").empty()) GTEST_SKIP() << "demo ROM set not built";
    for (size_t length : {size_t{4095 - 12}, size_t{4096 - 12}}) {
        SCOPED_TRACE(length);
        const std::string roms = long_dir(dir + "/r" + std::to_string(length), length);
        for (const auto& entry : fs::directory_iterator(DEMO_ROM_DIR)) {
            const std::string link = roms + "/" + entry.path().filename().string();
            if (link.size() < 4096) fs::create_symlink(entry.path(), link);
        }
        r = recomp("--game demo --rom-path " + q(roms) + " --out " + q(out), dir);
        if (length < 4096 - 12) {
            EXPECT_EQ(r.code, 0) << r.err;
        } else {
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.err, "error: path too long (4096 bytes, at most 4095): " + roms + "/demo-p2.sp2\n");
        }
    }
}
