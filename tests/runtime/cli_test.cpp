// The program as a user runs it: exit codes and standard-error lines.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "synthetic_roms.h"
#include "tests/run_program.h"

namespace fs = std::filesystem;

namespace {

struct RunResult {
    int code;
    std::string err;
};

// Runs emberdue with the arguments (already shell-quoted), capturing stderr.
RunResult run(const std::string& args) {
    // The order of the redirections matters: 2>&1 first points stderr at the output run_shell
    // captures, and only then does stdout go to /dev/null. The other way round, both would be
    // discarded.
    const ShellOutcome out = run_shell(std::string(EMBERDUE_PATH) + " " + args + " 2>&1 >/dev/null");
    return {out.exit_code, out.output};
}

}  // namespace

TEST(Cli, HelpAndBadArguments) {
    for (const char* flag : {"--help", "-h"}) {
        RunResult r = run(flag);
        EXPECT_EQ(r.code, 0);
        // With position 0, rfind can match only at the very start, so a result of 0 means the text
        // begins with the usage line.
        EXPECT_EQ(r.err.rfind("usage: " + std::string(EMBERDUE_PATH) + " [options]\n", 0), 0u);
        EXPECT_NE(r.err.find("  --mute                no sound from the window\n"), std::string::npos);
    }
    RunResult bad = run("--no-such-option");
    // Code 2 marks a bad command line; the failed starts in the tests below give 1.
    EXPECT_EQ(bad.code, 2);
    EXPECT_EQ(bad.err.rfind("error: unknown option '--no-such-option'\nusage: ", 0), 0u) << bad.err;
}

TEST(Cli, EmptyRomDirectoryListsEveryMissingFileInLoadOrder) {
    fs::path dir = synthetic::temp_dir("cli_empty");
    RunResult r = run("--headless --rom-path " + dir.string());
    EXPECT_EQ(r.code, 1);
    std::string expected;
    // All of stderr is compared as one string, so the order of these names is checked as well as
    // the absence of other lines. The V ROMs are not reported here, although the directory has
    // none.
    for (const char* name : {"418-p1.p1", "sp-s2.sp1", "sfix.sfix", "sm1.sm1", "000-lo.lo", "418-c1.c1", "418-c2.c2",
                             "418-s1.s1", "418-m1.m1"}) {
        expected += "error: cannot open " + dir.string() + "/" + name + "\n";
    }
    expected += "error: missing ROM files; see docs/running.md for the expected set\n";
    EXPECT_EQ(r.err, expected);
    fs::remove_all(dir);
}

TEST(Cli, ShortSystemFilesAreRefused) {
    fs::path dir = synthetic::temp_dir("cli_short");
    synthetic::write_rom_set(dir, synthetic::kKickLoop);
    struct Case {
        const char* file;
        size_t size;
        std::string message;
    };
    // Three sizes are one byte below the limit: 0x1FFFF is 131071 against 131072, and 0xFFFF is
    // 65535 against 65536.
    const Case cases[] = {
        {"sp-s2.sp1", 0x1FFFF, "error: sp-s2.sp1 is not a 128 KB system ROM\n"},
        {"sfix.sfix", 0x1FFFF, "error: sfix.sfix holds 131071 bytes, fewer than the 131072 it needs\n"},
        {"sm1.sm1", 100, "error: sm1.sm1 holds 100 bytes, fewer than the 131072 it needs\n"},
        {"000-lo.lo", 0xFFFF, "error: 000-lo.lo holds 65535 bytes, fewer than the 65536 it needs\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Writes the full set again, so the file cut short by the previous case is whole and only
        // c.file is short.
        synthetic::write_rom_set(dir, synthetic::kKickLoop);
        synthetic::write_file(dir / c.file, c.size);
        RunResult r = run("--headless --frames 1 --rom-path " + dir.string());
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, c.message);
    }
    fs::remove_all(dir);
}

TEST(Cli, SyntheticSetRunsTenFramesInTheInterpreter) {
    fs::path dir = synthetic::temp_dir("cli_run");
    synthetic::write_rom_set(dir, synthetic::kKickLoop);
    RunResult r = run("--headless --frames 10 --rom-path " + dir.string());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("[trelmor] emberdue: 0 recompiled entry points, interpreter only\n"), std::string::npos)
        << r.err;

    // A missing V ROM ends the start with the loader's line alone.
    fs::remove(dir / "418-v2.v2");
    r = run("--headless --frames 1 --rom-path " + dir.string());
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "error: cannot open " + dir.string() + "/418-v2.v2\n");

    // An unknown button in the script ends the start before any ROM is read.
    synthetic::write_file(dir / "418-v2.v2", 0x1000);
    std::ofstream(dir / "s.txt") << "5 start\n6 jump\n";
    r = run("--headless --frames 1 --rom-path " + dir.string() + " --input " + (dir / "s.txt").string());
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, (dir / "s.txt").string() + ":2: unknown button 'jump'\n");
    fs::remove_all(dir);
}
