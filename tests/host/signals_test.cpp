// The built program and the signals its starter leaves it with: standard
// error going to a reader that has gone away, and stop signals ignored from
// the start (nohup, a script's background job). Each case runs under a hard
// time limit and checks the exit status, what reached standard error and
// that nothing hung.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/file_helpers.h"
#include "tests/run_program.h"
#include "tests/runtime/synthetic_roms.h"

namespace fs = std::filesystem;

namespace {

class ProgramSignals : public testing::Test {
protected:
    static void SetUpTestSuite() {
        roms_ = new fs::path(synthetic::temp_dir("program_signals_roms"));
        synthetic::write_rom_set(*roms_, synthetic::kKickLoop);
    }
    static void TearDownTestSuite() {
        fs::remove_all(*roms_);
        delete roms_;
    }
    void SetUp() override {
        out_ = synthetic::temp_dir(std::string("program_signals_") +
                                   testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { fs::remove_all(out_); }

    // The program, headless on the synthetic set, then `more`.
    static std::vector<std::string> program(std::vector<std::string> more) {
        std::vector<std::string> all = {EMBERDUE_PATH, "--headless", "--rom-path", roms_->string()};
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }

    static fs::path* roms_;
    fs::path out_;
};

fs::path* ProgramSignals::roms_ = nullptr;

uint32_t le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
    return v;
}

}  // namespace

// "emberdue ... 2>&1 | head -1": once the reader is gone, writes fail and
// the exit code still tells how the run went, from the first line of
// start-up on.
TEST_F(ProgramSignals, ReaderThatWentAwayDoesNotEndTheRun) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        ErrReader reader;
        int code;
        const char* err;   // what reached the reader
    };
    const Case cases[] = {
        {"missing ROM set", {EMBERDUE_PATH, "--rom-path", "/nonexistent"}, ErrReader::none, 1, ""},
        {"bad command line: the usage text", {EMBERDUE_PATH, "--no-such-option"}, ErrReader::none, 2, ""},
        {"missing input script", program({"--frames", "1", "--input", "/nonexistent/s.txt"}), ErrReader::none, 1, ""},
        {"a whole run and its exit report", program({"--frames", "2"}), ErrReader::none, 0, ""},
        {"head -1 on a missing ROM set", {EMBERDUE_PATH, "--rom-path", "/nonexistent"}, ErrReader::first_line, 1,
         "error: cannot open /nonexistent/418-p1.p1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        run.args = c.args;
        run.reader = c.reader;
        const ProgramOutcome r = run_program(run);
        ASSERT_FALSE(r.timed_out) << "hung";
        EXPECT_EQ(r.term_signal, 0) << strsignal(r.term_signal);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.err, c.err);
    }
}

// The encoder must not inherit the ignored SIGPIPE: it should end as usual
// when its own output goes away. A stand-in for ffmpeg reports both its own
// and its parent's ignored signals.
TEST_F(ProgramSignals, RecordingChildGetsTheDefaultSigpipe) {
    const fs::path bin = out_ / "bin";
    fs::create_directory(bin);
    const fs::path report = out_ / "report";
    write_text(bin / "ffmpeg",
               "#!/bin/sh\n"
               "grep '^SigIgn:' /proc/$$/status > \"$EMBERDUE_TEST_REPORT\"\n"
               "grep '^SigIgn:' /proc/$PPID/status >> \"$EMBERDUE_TEST_REPORT\"\n"
               "cat > /dev/null\n");
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    ProgramRun run;
    run.args = program({"--frames", "3", "--record", (out_ / "x.mp4").string()});
    run.env = environment_with({"PATH"}, {"PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin"),
                                          "EMBERDUE_TEST_REPORT=" + report.string()});
    run.reader = ErrReader::none;
    const ProgramOutcome r = run_program(run);
    ASSERT_FALSE(r.timed_out) << "hung";
    EXPECT_EQ(r.code, 0);

    const std::string text = read_text(report.string());
    std::vector<unsigned long long> masks;
    for (size_t at = 0; (at = text.find("SigIgn:", at)) != std::string::npos; at += 7)
        masks.push_back(std::strtoull(text.c_str() + at + 7, nullptr, 16));
    ASSERT_EQ(masks.size(), 2u) << text;
    const unsigned long long sigpipe_bit = 1ull << (SIGPIPE - 1);
    EXPECT_EQ(masks[0] & sigpipe_bit, 0u) << "the encoder: " << text;
    EXPECT_NE(masks[1] & sigpipe_bit, 0u) << "the program: " << text;
}

// A stop signal ignored when the program was started passes it by; the
// others still stop the run, which then completes its output.
TEST_F(ProgramSignals, StopSignalIgnoredAtStartStaysIgnored) {
    struct Case {
        const char* name;
        int ignored;     // 0: none
        int first;       // sent once the run is going
        bool survives;   // still running half a second after `first`
        int second;      // then ends it, when it survived
    };
    const Case cases[] = {
        {"nohup: SIGHUP", SIGHUP, SIGHUP, true, SIGTERM},
        {"background job of a script: SIGINT", SIGINT, SIGINT, true, SIGTERM},
        {"SIGTERM", SIGTERM, SIGTERM, true, SIGINT},
        {"SIGHUP ignored, SIGINT still stops", SIGHUP, SIGINT, false, 0},
        {"nothing ignored: SIGHUP stops", 0, SIGHUP, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        // No frame limit: only a signal ends it.
        run.args = program({"--frames", "-1", "--wav", (out_ / "s.wav").string()});
        if (c.ignored) run.ignored = {c.ignored};
        run.steps.push_back({"recompiled entry points", 0, c.first});
        if (c.survives) run.steps.push_back({"", 500, c.second});
        const ProgramOutcome r = run_program(run);
        ASSERT_FALSE(r.timed_out) << "hung: " << r.err;
        EXPECT_EQ(r.steps_sent, c.survives ? 2 : 1) << "ended by the ignored signal: " << r.err;
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.err.find("[exec] native blocks"), std::string::npos) << "the exit report: " << r.err;
        const std::string wav = read_text((out_ / "s.wav").string());
        ASSERT_GE(wav.size(), 44u);
        EXPECT_EQ(le32(wav, 40), wav.size() - 44) << "header completed";
        fs::remove(out_ / "s.wav");
    }
}

// One stop request delivered twice within microseconds: `timeout` signals
// the program and then its process group, and a terminal's Ctrl-C reaches
// both `timeout` and the program, which `timeout` then signals again. The
// run must still end as at its frame limit: the WAV file whole and in
// place, nothing beside it, the exit report printed.
TEST_F(ProgramSignals, OneRequestDeliveredTwiceCompletesTheRun) {
    const char* timeout = "/usr/bin/timeout";
    if (access(timeout, X_OK) != 0) GTEST_SKIP() << "no " << timeout;
    const std::string wav = (out_ / "s.wav").string();
    struct Case {
        const char* name;
        const char* seconds;   // timeout's own limit
        int code;              // timeout's: 124 when its time ran out, else the program's
        bool ctrl_c;           // SIGINT to the group once the run is going
    };
    const Case cases[] = {
        {"timeout expires: SIGTERM to the program, then to its group", "1", 124, false},
        {"Ctrl-C to the group of timeout and the program", "60", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        run.args = program({"--frames", "-1", "--wav", wav});
        run.args.insert(run.args.begin(), {timeout, c.seconds});
        run.own_group = true;
        if (c.ctrl_c) run.steps = {{"recompiled entry points", 200, SIGINT, true}};
        const ProgramOutcome r = run_program(run);
        ASSERT_FALSE(r.timed_out) << "hung: " << r.err;
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find("[exec] native blocks"), std::string::npos) << "the exit report: " << r.err;
        const std::string data = read_text(wav);
        ASSERT_GT(data.size(), 44u) << "the WAV file in place";
        EXPECT_EQ(le32(data, 40), data.size() - 44) << "header completed";
        EXPECT_EQ(dir_entries(out_.string()), std::vector<std::string>{"s.wav"}) << "no partial file";
        fs::remove(wav);
    }
}
