// The built program's output files as users meet them: two runs writing
// one WAV file at once, a run killed or stopped twice while it finishes,
// outputs named by symbolic links that point nowhere yet, and paths as long
// as the system takes. Each run has a hard time limit; the checks are the
// exit status, the error lines and that every file left is whole.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/file_helpers.h"
#include "tests/run_program.h"
#include "tests/host/temp_dir.h"
#include "tests/runtime/synthetic_roms.h"

namespace fs = std::filesystem;

namespace {

uint32_t le32(const std::string& s, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

// A WAV file whose header describes exactly the data that follows.
::testing::AssertionResult whole_wav(const std::string& path) {
    const std::string f = read_text(path);
    if (f.size() < 44 || f.compare(0, 4, "RIFF") != 0 || f.compare(8, 4, "WAVE") != 0)
        return ::testing::AssertionFailure() << path << " is no WAV file (" << f.size() << " bytes)";
    if (le32(f, 40) != f.size() - 44 || le32(f, 4) != f.size() - 8)
        return ::testing::AssertionFailure() << path << ": header says " << le32(f, 40) << " bytes of data, file has "
                                             << f.size() - 44;
    if (f.size() == 44) return ::testing::AssertionFailure() << path << " holds no sound";
    return ::testing::AssertionSuccess();
}

bool is_link(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The synthetic set in dir, its sound program a square wave of the given
// period on the first SSG channel: runs of two such sets write sound that
// tells them apart.
void write_tone_set(const fs::path& dir, uint8_t period) {
    synthetic::write_rom_set(dir, synthetic::kKickLoop);
    const std::vector<uint8_t> program = {
        0x3E, 0x00, 0xD3, 0x04, 0x3E, period, 0xD3, 0x05,   // tone A fine period
        0x3E, 0x07, 0xD3, 0x04, 0x3E, 0x3E, 0xD3, 0x05,     // mixer: tone A alone
        0x3E, 0x08, 0xD3, 0x04, 0x3E, 0x0F, 0xD3, 0x05,     // channel A at full volume
        0x18, 0xFE,                                         // and wait
    };
    synthetic::write_file(dir / "sm1.sm1", 0x20000, program);
}

class ProgramOutputs : public testing::Test {
protected:
    static void SetUpTestSuite() {
        roms_ = new fs::path(synthetic::temp_dir("program_outputs_roms"));
        synthetic::write_rom_set(*roms_, synthetic::kKickLoop);
    }
    static void TearDownTestSuite() {
        fs::remove_all(*roms_);
        delete roms_;
    }
    void SetUp() override {
        out_ = synthetic::temp_dir(std::string("program_outputs_") +
                                   testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { fs::remove_all(out_); }

    // The program, headless on the synthetic set, then `more`.
    static ProgramRun program(std::vector<std::string> more, const fs::path& roms = *roms_) {
        ProgramRun run;
        run.args = {EMBERDUE_PATH, "--headless", "--rom-path", roms.string()};
        run.args.insert(run.args.end(), more.begin(), more.end());
        return run;
    }
    std::string out(const std::string& name) const { return (out_ / name).string(); }

    static fs::path* roms_;
    fs::path out_;
};

fs::path* ProgramOutputs::roms_ = nullptr;

const char kStarted[] = "recompiled entry points";

}  // namespace

TEST_F(ProgramOutputs, TheWavFileIsAlwaysWhole) {
    // Two runs whose sound differs in every frame and in length. What each
    // writes alone is all that a path they share may end up holding.
    write_tone_set(out_ / "low", 0x90);
    write_tone_set(out_ / "high", 0x40);
    const ProgramRun low = program({"--frames", "90", "--wav", out("w.wav")}, out_ / "low");
    const ProgramRun high = program({"--frames", "150", "--wav", out("w.wav")}, out_ / "high");
    ASSERT_EQ(run_program(low).code, 0);
    const std::string ref_low = read_text(out("w.wav"));
    ASSERT_EQ(run_program(high).code, 0);
    const std::string ref_high = read_text(out("w.wav"));
    ASSERT_TRUE(whole_wav(out("w.wav")));
    ASSERT_NE(ref_low.size(), ref_high.size());
    ASSERT_NE(ref_low, ref_high.substr(0, ref_low.size()));
    fs::remove(out("w.wav"));

    // An encoder that takes its time to finish: it reads every frame, says
    // which process it is, and then keeps the program waiting (without
    // holding on to the program's standard error).
    const std::string fake_bin = out("bin");
    fs::create_directory(fake_bin);
    write_text(fake_bin + "/ffmpeg",
               "#!/bin/sh\nexec 2>/dev/null\necho $$ > \"$FAKE_FFMPEG_PID\"\ncat >/dev/null\nexec sleep 20\n");
    fs::permissions(fake_bin + "/ffmpeg", fs::perms::owner_all);
    const std::vector<std::string> slow_encoder =
        environment_with({"PATH"}, {"PATH=" + fake_bin + ":" + std::getenv("PATH"), "FAKE_FFMPEG_PID=" + out("ffmpeg.pid")});

    struct Row {
        const char* name;
        int trials;
        std::function<std::vector<ProgramRun>()> runs;   // started together
        std::function<void(const std::vector<ProgramOutcome>&)> check;
    };
    const Row rows[] = {
        {"two runs write one file at once: it ends as one of theirs", 8,
         [&] { return std::vector<ProgramRun>{low, high}; },
         [&](const std::vector<ProgramOutcome>& r) {
             EXPECT_EQ(r[0].code, 0) << r[0].err;
             EXPECT_EQ(r[1].code, 0) << r[1].err;
             const std::string got = read_text(out("w.wav"));
             EXPECT_TRUE(got == ref_low || got == ref_high) << "a file of neither run, " << got.size() << " bytes";
             EXPECT_EQ(dir_entries(out_.string()), (std::vector<std::string>{"bin", "high", "low", "w.wav"}));
             fs::remove(out("w.wav"));
         }},
        {"a run killed outright leaves the old file", 1,
         [&] {
             write_text(out("w.wav"), "an earlier take");
             ProgramRun run = program({"--frames", "-1", "--wav", out("w.wav")});
             run.steps = {{kStarted, 300, SIGKILL}};
             return std::vector<ProgramRun>{run};
         },
         [&](const std::vector<ProgramOutcome>& r) {
             EXPECT_EQ(r[0].term_signal, SIGKILL) << r[0].err;
             EXPECT_EQ(read_text(out("w.wav")), "an earlier take");
             // The temporary file stays behind, beside the old one.
             int partial = 0;
             for (const std::string& name : dir_entries(out_.string()))
                 if (name.rfind("w.partial-", 0) == 0) {
                     ++partial;
                     fs::remove(out(name));
                 }
             EXPECT_EQ(partial, 1);
             fs::remove(out("w.wav"));
         }},
        {"a second Ctrl-C while the encoder finishes: the WAV file is already whole", 1,
         [&] {
             ProgramRun run = program({"--frames", "-1", "--wav", out("w.wav"), "--record", out("r.mp4")});
             run.env = slow_encoder;
             run.steps = {{kStarted, 300, SIGINT}, {"[exec] native blocks", 1000, SIGINT}};
             return std::vector<ProgramRun>{run};
         },
         [&](const std::vector<ProgramOutcome>& r) {
             EXPECT_EQ(r[0].steps_sent, 2) << r[0].err;
             EXPECT_EQ(r[0].term_signal, SIGINT) << "ended by the second signal: " << r[0].err;
             EXPECT_TRUE(whole_wav(out("w.wav")));
             const std::string pid = read_text(out("ffmpeg.pid"));
             if (!pid.empty()) kill(std::atoi(pid.c_str()), SIGKILL);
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

TEST_F(ProgramOutputs, LinksAndLongPathsAreWrittenThrough) {
    // Each output kind, named by a link to a file that does not exist yet
    // (relative or absolute), and by a path as long as the system takes:
    // the file is made where the link points and the link stays.
    struct Kind {
        const char* name;
        std::function<std::vector<std::string>(const std::string&)> args;
        std::function<::testing::AssertionResult(const std::string&)> whole;
    };
    const Kind kinds[] = {
        {"WAV", [](const std::string& p) { return std::vector<std::string>{"--frames", "3", "--wav", p}; }, whole_wav},
        {"screenshot", [](const std::string& p) { return std::vector<std::string>{"--frames", "3", "--screenshot", "1:" + p}; },
         [](const std::string& p) {
             const std::string f = read_text(p);
             if (f.size() == 215347 && f.compare(1, 3, "PNG") == 0) return ::testing::AssertionSuccess();
             return ::testing::AssertionFailure() << p << ": " << f.size() << " bytes";
         }},
        {"miss file", [](const std::string& p) { return std::vector<std::string>{"--frames", "3", "--dump-misses", p}; },
         [](const std::string& p) {
             struct stat st;
             if (lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && read_text(p).empty())
                 return ::testing::AssertionSuccess();
             return ::testing::AssertionFailure() << p << " is no empty regular file";
         }},
    };
    struct Where {
        const char* name;
        // Makes what the row needs; returns the path handed to the program
        // and, through `written`, the file that must hold the output.
        std::function<std::string(const fs::path& dir, std::string* written)> make;
    };
    const Where wheres[] = {
        {"a dangling relative link",
         [](const fs::path& dir, std::string* written) {
             fs::create_directory(dir / "sub");
             fs::create_symlink("sub/real.out", dir / "link.out");
             *written = (dir / "sub/real.out").string();
             return (dir / "link.out").string();
         }},
        {"a dangling absolute link to a link",
         [](const fs::path& dir, std::string* written) {
             fs::create_symlink(dir / "real.out", dir / "second.out");
             fs::create_symlink(dir / "second.out", dir / "first.out");
             *written = (dir / "real.out").string();
             return (dir / "first.out").string();
         }},
        {"a path of PATH_MAX - 1 bytes",
         [](const fs::path& dir, std::string* written) {
             *written = make_deep_path(dir.string(), PATH_MAX - 1, "o.out");
             return *written;
         }},
    };
    int n = 0;
    for (const Kind& kind : kinds) {
        for (const Where& where : wheres) {
            SCOPED_TRACE(std::string(kind.name) + ", " + where.name);
            const fs::path dir = out_ / std::to_string(n++);
            fs::create_directory(dir);
            std::string written;
            const std::string path = where.make(dir, &written);
            const ProgramOutcome r = run_program(program(kind.args(path)));
            ASSERT_FALSE(r.timed_out) << "hung: " << r.err;
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(r.err.find("error: "), std::string::npos) << r.err;
            EXPECT_TRUE(kind.whole(written));
            if (path != written) {
                EXPECT_TRUE(is_link(path)) << "the link stays a link";
                EXPECT_TRUE(read_text(path) == read_text(written)) << "read back through the link";
            }
            // No temporary file left beside it.
            for (const std::string& name : dir_entries(written.substr(0, written.rfind('/'))))
                EXPECT_EQ(name.find(".partial-"), std::string::npos) << name;
        }

        // One byte more: refused with an error line, never written under a
        // shorter name.
        SCOPED_TRACE(std::string(kind.name) + ", a path of PATH_MAX bytes");
        const fs::path dir = out_ / std::to_string(n++);
        fs::create_directory(dir);
        const std::string path = make_deep_path(dir.string(), PATH_MAX, "o.out");
        const ProgramOutcome r = run_program(program(kind.args(path)));
        ASSERT_FALSE(r.timed_out) << "hung: " << r.err;
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(r.err.find("error: "), std::string::npos) << r.err;
        // The miss file is read first, and its reader says it cannot open it.
        EXPECT_TRUE(r.err.find(path + ": File name too long\n") != std::string::npos ||
                    r.err.find("error: cannot open " + path + "\n") != std::string::npos)
            << "the line names the path whole: " << r.err;
        EXPECT_EQ(dir_entries(path.substr(0, path.rfind('/'))), std::vector<std::string>{});
    }
}
