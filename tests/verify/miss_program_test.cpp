// The miss file as the built demo writes it. The demo's program ROM is
// replaced by one whose start wanders through a chain of short branches,
// each landing more than 10 bytes on, so that the interpreter offers every
// landing point as a new entry point; the system ROM stays the translated
// one, so the run is mixed mode. Each run has a hard time limit; the checks
// are the exit status, the report lines and the file's contents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/file_helpers.h"
#include "tests/run_program.h"
#include "tests/runtime/synthetic_roms.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kProgramRomBytes = 0x100000;

// The landing points of a chain from `first`, `step` bytes apart, that fits
// the fixed program ROM with the closing loop after it.
std::vector<uint32_t> chain(uint32_t first, uint32_t step) {
    std::vector<uint32_t> points;
    for (uint32_t a = first; a + 8 <= kProgramRomBytes; a += step) points.push_back(a);
    return points;
}

// The demo's set in dir, its program ROM (in guest word order) changed by
// `edit`.
void write_patched_set(const fs::path& dir, const std::function<void(std::vector<uint8_t>&)>& edit) {
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(DEMO_ROM_DIR))
        fs::copy_file(entry.path(), dir / entry.path().filename(), fs::copy_options::overwrite_existing);
    std::string file = read_text((dir / "demo-p1.p1").string());
    std::vector<uint8_t> image(file.begin(), file.end());
    image.resize(kProgramRomBytes);
    image = synthetic::to_file_order(image);   // the file's word order is its own inverse
    edit(image);
    image = synthetic::to_file_order(image);
    synthetic::write_file(dir / "demo-p1.p1", image.size(), image);
}

void put16(std::vector<uint8_t>& image, uint32_t at, uint16_t v) {
    image[at] = static_cast<uint8_t>(v >> 8);
    image[at + 1] = static_cast<uint8_t>(v);
}

// The program ROM's start (the jump at 0x122 that the system ROM calls)
// sent elsewhere: JMP (target).L.
void write_jumping_set(const fs::path& dir, uint32_t target) {
    write_patched_set(dir, [&](std::vector<uint8_t>& image) {
        put16(image, 0x122, 0x4EF9);
        put16(image, 0x124, static_cast<uint16_t>(target >> 16));
        put16(image, 0x126, static_cast<uint16_t>(target));
    });
}

// The start sent down a chain from `first`: BRA.S to the next point at each
// point, and at the last one a loop that kicks the watchdog.
void write_wandering_set(const fs::path& dir, uint32_t first, uint32_t step) {
    write_patched_set(dir, [&](std::vector<uint8_t>& image) {
        put16(image, 0x122, 0x4EF9);   // JMP (first).L
        put16(image, 0x124, static_cast<uint16_t>(first >> 16));
        put16(image, 0x126, static_cast<uint16_t>(first));
        const std::vector<uint32_t> points = chain(first, step);
        for (size_t i = 0; i + 1 < points.size(); ++i)
            put16(image, points[i], static_cast<uint16_t>(0x6000 | (step - 2)));
        for (size_t i = 0; i < synthetic::kKickLoop.size(); ++i)
            put16(image, points.back() + 2 * static_cast<uint32_t>(i), synthetic::kKickLoop[i]);
    });
}

// The addresses a miss file lists, in its order.
std::vector<uint32_t> listed(const std::string& path) {
    std::vector<uint32_t> values;
    std::istringstream in(read_text(path));
    std::string line;
    while (std::getline(in, line)) values.push_back(static_cast<uint32_t>(std::stoul(line, nullptr, 16)));
    return values;
}

void write_list(const std::string& path, const std::vector<uint32_t>& values) {
    std::string text;
    char line[16];
    for (uint32_t v : values) {
        std::snprintf(line, sizeof line, "%06X\n", v);
        text += line;
    }
    write_text(path, text);
}

class DemoMissFile : public testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(fs::path(DEMO_ROM_DIR) / "demo-p1.p1")) GTEST_SKIP() << "the demo's ROM set was not built";
        out_ = synthetic::temp_dir(std::string("demo_miss_file_") +
                                   testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override {
        if (!out_.empty()) fs::remove_all(out_);
    }

    static ProgramRun demo(const fs::path& roms, const std::string& miss_file) {
        ProgramRun run;
        run.args = {DEMO_PATH, "--headless", "--rom-path", roms.string(), "--frames", "100", "--dump-misses", miss_file};
        return run;
    }
    std::string out(const std::string& name) const { return (out_ / name).string(); }

    fs::path out_;
};

}  // namespace

TEST_F(DemoMissFile, EveryRunsEntryPointsReachTheFile) {
    // Points 12 bytes apart: more than 87,000 of them, past the 65,536 a
    // fixed list once held. Two chains 24 bytes apart, 12 bytes from each
    // other: each run's own points, none of the other's.
    const uint32_t kFirst = 0x1000;
    write_wandering_set(out_ / "dense", kFirst, 12);
    write_wandering_set(out_ / "even", kFirst, 24);
    write_wandering_set(out_ / "odd", kFirst + 12, 24);

    // Lone runs: what each adds to an empty file. The demo must run mixed
    // (the system ROM translated) for anything to be offered.
    ProgramOutcome lone = run_program(demo(out_ / "even", out("even.txt")));
    ASSERT_FALSE(lone.timed_out) << lone.err;
    ASSERT_EQ(lone.code, 0) << lone.err;
    if (lone.err.find("interpreter only") != std::string::npos) GTEST_SKIP() << "the demo was built without its translation";
    lone = run_program(demo(out_ / "odd", out("odd.txt")));
    ASSERT_EQ(lone.code, 0) << lone.err;
    const std::vector<uint32_t> from_even = listed(out("even.txt"));
    const std::vector<uint32_t> from_odd = listed(out("odd.txt"));
    for (uint32_t a : chain(kFirst, 24)) ASSERT_TRUE(std::binary_search(from_even.begin(), from_even.end(), a)) << a;

    // A file of many runs before: large enough that reading, sorting and
    // writing it takes a while.
    std::vector<uint32_t> earlier;
    for (uint32_t i = 0; i < 400000; ++i) earlier.push_back(0x1000000 + 2 * i);

    struct Row {
        const char* name;
        int trials;
        std::function<std::vector<ProgramRun>()> runs;   // started together
        std::function<void(const std::vector<ProgramOutcome>&)> check;
    };
    const Row rows[] = {
        {"more than 65,536 new entry points: every one listed and counted", 1,
         [&] { return std::vector<ProgramRun>{demo(out_ / "dense", out("m.txt"))}; },
         [&](const std::vector<ProgramOutcome>& r) {
             EXPECT_EQ(r[0].code, 0) << r[0].err;
             const std::vector<uint32_t> got = listed(out("m.txt"));
             const std::vector<uint32_t> points = chain(kFirst, 12);
             ASSERT_GT(points.size(), 65536u);
             size_t missing = 0;
             for (uint32_t a : points) missing += !std::binary_search(got.begin(), got.end(), a);
             EXPECT_EQ(missing, 0u) << "of " << points.size();
             const std::string n = std::to_string(got.size());
             EXPECT_NE(r[0].err.find(", " + n + " uncovered entry points\n"), std::string::npos) << r[0].err;
             EXPECT_NE(r[0].err.find("[exec] " + n + " new entry points; " + out("m.txt") + " now lists " + n + "\n"),
                       std::string::npos)
                 << r[0].err;
             fs::remove(out("m.txt"));
         }},
        {"two runs merge into one file at once: it ends as the union", 6,
         [&] {
             write_list(out("m.txt"), earlier);
             return std::vector<ProgramRun>{demo(out_ / "even", out("m.txt")), demo(out_ / "odd", out("m.txt"))};
         },
         [&](const std::vector<ProgramOutcome>& r) {
             EXPECT_EQ(r[0].code, 0) << r[0].err;
             EXPECT_EQ(r[1].code, 0) << r[1].err;
             std::set<uint32_t> want(earlier.begin(), earlier.end());
             want.insert(from_even.begin(), from_even.end());
             want.insert(from_odd.begin(), from_odd.end());
             const std::vector<uint32_t> got = listed(out("m.txt"));
             size_t lost_even = 0, lost_odd = 0;
             for (uint32_t a : from_even) lost_even += !std::binary_search(got.begin(), got.end(), a);
             for (uint32_t a : from_odd) lost_odd += !std::binary_search(got.begin(), got.end(), a);
             EXPECT_EQ(lost_even, 0u);
             EXPECT_EQ(lost_odd, 0u);
             EXPECT_TRUE(got == std::vector<uint32_t>(want.begin(), want.end()))
                 << got.size() << " listed, " << want.size() << " wanted";
             for (const std::string& name : dir_entries(out_.string()))
                 EXPECT_EQ(name.find(".partial-"), std::string::npos) << name;
             fs::remove(out("m.txt"));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (int trial = 0; trial < row.trials; ++trial) {
            SCOPED_TRACE("trial " + std::to_string(trial));
            const std::vector<ProgramOutcome> outcomes = run_together(row.runs());
            for (const ProgramOutcome& o : outcomes) ASSERT_FALSE(o.timed_out) << "hung: " << o.err;
            row.check(outcomes);
        }
    }
}

TEST_F(DemoMissFile, AJumpThatTheTopByteOrAMirrorDisguisesListsTheAddressItRuns) {
    // The demo's start jumps to its own code at $001B0C with flags in the
    // address's top byte, or to the system ROM through a mirror. The
    // changed program ROM runs in the interpreter, the system ROM natively.
    struct Row {
        uint32_t target;
        uint32_t listed;   // the address the translator can use
    };
    const Row rows[] = {
        {0x80001B0C, 0x001B0C}, {0xFF001B0C, 0x001B0C}, {0x01001B0C, 0x001B0C}, {0xC20402, 0xC00402},
    };
    for (const Row& row : rows) {
        char name[16];
        std::snprintf(name, sizeof name, "%08X", row.target);
        write_jumping_set(out_ / name, row.target);
        for (const char* mode : {"", "--verify", "--interp"}) {
            SCOPED_TRACE(std::string(name) + " " + mode);
            const std::string misses = out(std::string(name) + mode + ".txt");
            ProgramRun run = demo(out_ / name, misses);
            if (*mode) run.args.push_back(mode);
            const ProgramOutcome r = run_program(run);
            ASSERT_FALSE(r.timed_out) << r.err;
            EXPECT_EQ(r.term_signal, 0) << r.err;
            EXPECT_EQ(r.code, 0) << r.err;
            const std::vector<uint32_t> got = listed(misses);
            if (std::string(mode) == "--interp") {
                EXPECT_TRUE(got.empty());
                continue;
            }
            if (r.err.find("interpreter only") != std::string::npos) GTEST_SKIP() << "the demo was built without its translation";
            EXPECT_TRUE(std::binary_search(got.begin(), got.end(), row.listed)) << r.err;
            for (uint32_t a : got) {
                EXPECT_EQ(a & 0xFF000001u, 0u) << std::hex << a;
                EXPECT_FALSE(a >= 0xC20000 && a < 0xD00000) << "a mirror: " << std::hex << a;
            }
        }
    }
}

TEST_F(DemoMissFile, AChangedProgramRomLeaksNothing) {
    // Its translated rows are left out at start-up through a table of the
    // rows that remain; the sanitizer build watches that table's end.
#ifndef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "leaks are seen only by the sanitizer build";
#else
    write_jumping_set(out_ / "changed", 0x80001B0C);
    ProgramRun run = demo(out_ / "changed", out("m.txt"));
    run.env = environment_with({"ASAN_OPTIONS"}, {"ASAN_OPTIONS=detect_leaks=1"});
    const ProgramOutcome r = run_program(run);
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_NE(r.err.find("warning: the program ROM is not the one this build was translated from"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.code, 0) << r.err;
#endif
}

TEST_F(DemoMissFile, ARunThatCanRecordNothingSaysSoAtStartUp) {
    // Only mixed mode notes entry points; a run without translated code
    // would otherwise write an empty list that reads as fully native.
    write_jumping_set(out_ / "program", 0x80001B0C);
    write_jumping_set(out_ / "both", 0x80001B0C);
    {
        std::string sys = read_text((out_ / "both" / "sp-s2.sp1").string());
        sys[0x100] ^= 0x20;   // a letter of the system ROM's title text
        write_text((out_ / "both" / "sp-s2.sp1").string(), sys);
    }
    synthetic::write_rom_set(out_ / "synthetic", synthetic::kKickLoop);
    const std::string kWarning = "warning: --dump-misses records nothing in this run: ";
    struct Row {
        const char* name;
        std::vector<std::string> args;
        const char* reason;   // null: no warning
    };
    const std::string roms = DEMO_ROM_DIR;
    const Row rows[] = {
        {"translated", {DEMO_PATH, "--rom-path", roms}, nullptr},
        {"program ROM changed: the system ROM still runs natively", {DEMO_PATH, "--rom-path", (out_ / "program").string()},
         nullptr},
        {"--interp", {DEMO_PATH, "--rom-path", roms, "--interp"}, "--interp runs everything in the interpreter"},
        {"both ROMs changed", {DEMO_PATH, "--rom-path", (out_ / "both").string()},
         "no translated code matches these ROM files"},
        // emberdue's table is empty ("this build has no translated code")
        // until a maintainer's translation round fills it from other files
        // ("no translated code matches these ROM files").
        {"an empty entry table",
         {EMBERDUE_PATH, "--rom-path", (out_ / "synthetic").string(), "--bios-path", (out_ / "synthetic").string()},
         "no translated code"},
    };
    for (const Row& row : rows) {
        for (bool dump : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (dump ? "" : ", no --dump-misses"));
            fs::remove(out("m.txt"));
            ProgramRun run;
            run.args = row.args;
            for (const char* a : {"--headless", "--frames", "20"}) run.args.push_back(a);
            if (dump) {
                run.args.push_back("--dump-misses");
                run.args.push_back(out("m.txt"));
            }
            const ProgramOutcome r = run_program(run);
            ASSERT_FALSE(r.timed_out) << r.err;
            EXPECT_EQ(r.code, 0) << r.err;
            const size_t at = r.err.find(kWarning);
            if (!dump || !row.reason) {
                EXPECT_EQ(at, std::string::npos) << r.err;
                continue;
            }
            ASSERT_NE(at, std::string::npos) << r.err;
            const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
            EXPECT_NE(line.find(row.reason), std::string::npos) << line;
            EXPECT_LT(at, r.err.find("[trelmor]")) << "said at start-up:\n" << r.err;
            EXPECT_EQ(r.err.find(kWarning, at + 1), std::string::npos) << "one line:\n" << r.err;
        }
    }
}
