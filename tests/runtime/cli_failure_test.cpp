// The program as a hostile user meets it: output that cannot be written,
// inputs that are not files, numbers that do not fit and stop signals. Each
// case runs the built program under a hard time limit and checks its exit
// code, its error lines and that no file the user had was lost.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "synthetic_roms.h"
#include "tests/file_helpers.h"
#include "tests/run_program.h"

namespace fs = std::filesystem;

namespace {

// One case's run: the synthetic program's arguments, a signal to send once
// the start line has been printed, whether to run as an ordinary user, and
// resource limits (with SIGXFSZ ignored, so that a file size limit fails
// the write instead of ending the program).
struct RunSpec {
    std::vector<std::string> args;
    int stop_signal = 0;
    bool as_nobody = false;
    std::vector<std::pair<int, rlim_t>> limits = {};
};

ProgramOutcome run(const RunSpec& spec) {
    ProgramRun program;
    program.args = spec.args;
    program.args.insert(program.args.begin(), EMBERDUE_PATH);
    if (spec.stop_signal) program.steps = {{"recompiled entry points", 0, spec.stop_signal}};
    program.time_limit_seconds = 60;
    program.as_nobody = spec.as_nobody;
    program.limits = spec.limits;
    if (!spec.limits.empty()) program.ignored = {SIGXFSZ};
    return run_program(program);
}

uint32_t le32(const std::string& s, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

// Standard error without its "warning: " lines: a build translated from
// other files than the synthetic set says so before anything else.
std::string without_warnings(const std::string& err) {
    std::string kept;
    for (size_t at = 0; at < err.size();) {
        const size_t end = std::min(err.find('\n', at), err.size() - 1) + 1;
        if (err.compare(at, 9, "warning: ") != 0) kept += err.substr(at, end - at);
        at = end;
    }
    return kept;
}

bool have_ffmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") == 0; }

class CliFailure : public testing::Test {
protected:
    static void SetUpTestSuite() {
        roms_ = new fs::path(synthetic::temp_dir("cli_failure_roms"));
        synthetic::write_rom_set(*roms_, synthetic::kKickLoop);
    }
    static void TearDownTestSuite() {
        fs::remove_all(*roms_);
        delete roms_;
    }
    void SetUp() override {
        out_ = synthetic::temp_dir(std::string("cli_failure_") +
                                   testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::permissions(out_, fs::perms::all);   // ordinary users write here too
    }
    void TearDown() override { fs::remove_all(out_); }

    // The synthetic set, headless, then the case's own arguments.
    static std::vector<std::string> args(std::vector<std::string> more) {
        std::vector<std::string> all = {"--headless", "--rom-path", roms_->string()};
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }
    std::string out(const std::string& name) const { return (out_ / name).string(); }

    static fs::path* roms_;
    fs::path out_;
};

fs::path* CliFailure::roms_ = nullptr;

// One row: arguments, what to prepare, the expected exit code and lines,
// whether the run got going before the failure, and what must hold
// afterwards.
struct Row {
    const char* name;
    std::function<std::vector<std::string>()> args;
    int code;
    std::function<std::vector<std::string>()> lines;   // each must appear in stderr
    bool started;                                       // the start line came first
    std::function<void()> after = [] {};
    bool as_nobody = false;
    std::vector<std::pair<int, rlim_t>> limits = {};
};

void check(const Row& row) {
    SCOPED_TRACE(row.name);
    const std::vector<std::string> args = row.args();
    const ProgramOutcome r = run({args, 0, row.as_nobody, row.limits});
    ASSERT_FALSE(r.timed_out) << "hung: " << r.err;
    EXPECT_EQ(r.code, row.code) << r.err;
    for (const std::string& line : row.lines()) EXPECT_NE(r.err.find(line), std::string::npos) << line << "\nin:\n" << r.err;
    EXPECT_EQ(r.err.find("recompiled entry points") != std::string::npos, row.started) << r.err;
    row.after();
}

// A tmpfs of `kilobytes` mounted on dir for as long as it lives; mounted()
// is false where this process may not mount (not root, no privilege).
class SmallDisk {
public:
    SmallDisk(const fs::path& dir, int kilobytes) : dir_(dir) {
        fs::create_directory(dir);
        const std::string options = "size=" + std::to_string(kilobytes) + "k";
        mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) umount(dir_.c_str());
    }
    bool mounted() const { return mounted_; }

private:
    fs::path dir_;
    bool mounted_ = false;
};

}  // namespace

TEST_F(CliFailure, OutputThatCannotBeWrittenFailsTheRun) {
    // Every line names the system's reason. Paths that cannot be written
    // at all are refused at start-up, screenshots included, before any
    // frame runs; what fails during the run says why when it fails.
    // A README passed by mistake: read as hexadecimal numbers, "A", "B" and
    // "Dee" would have become entry points and the text been lost.
    const std::string readme = "# Read me\n\nA statically recompiled build.\nBuild it and run it.\nDee\n";
    fs::create_directory(out_ / "sub");
    const auto only_sub = [&] { EXPECT_EQ(dir_entries(out_), std::vector<std::string>{"sub"}) << "nothing written"; };
    const auto old_take_kept = [&] {
        EXPECT_EQ(read_text(out_ / "w.wav"), "an earlier take");
        EXPECT_EQ(dir_entries(out_), (std::vector<std::string>{"sub", "w.wav"})) << "no partial file";
        fs::remove(out_ / "w.wav");
    };
    const Row rows[] = {
        {"WAV onto a full device", [&] { return args({"--frames", "3", "--wav", "/dev/full"}); }, 1,
         [] { return std::vector<std::string>{"error: cannot write /dev/full: not a regular file\n"}; }, false},
        {"screenshot into a missing directory",
         [&] { return args({"--frames", "4", "--screenshot", "3:" + out("ok.png"), "--screenshot", "1:/nonexistent/x.png"}); },
         1, [&] { return std::vector<std::string>{"error: cannot write /nonexistent/x.png: No such file or directory\n"}; },
         false, only_sub},
        {"screenshot without a name", [&] { return args({"--frames", "6", "--screenshot", "5:"}); }, 1,
         [&] { return std::vector<std::string>{"error: cannot write : No such file or directory\n"}; }, false, only_sub},
        {"screenshot onto a directory", [&] { return args({"--frames", "2", "--screenshot", "1:" + out("sub")}); }, 1,
         [&] { return std::vector<std::string>{"error: cannot write " + out("sub") + ": Is a directory\n"}; }, false},
        {"miss file in a missing directory", [&] { return args({"--frames", "2", "--dump-misses", out("no/m.txt")}); }, 1,
         [&] { return std::vector<std::string>{"error: cannot write " + out("no/m.txt") + ": No such file or directory\n"}; },
         false},
        {"miss file onto a directory", [&] { return args({"--frames", "2", "--dump-misses", out("sub")}); }, 1,
         [&] { return std::vector<std::string>{"error: " + out("sub") + " is not a regular file\n"}; }, false},
        {"miss file that is a README",
         [&] {
             write_text(out_ / "README.md", readme);
             return args({"--frames", "2", "--dump-misses", out("README.md")});
         },
         1,
         [&] {
             return std::vector<std::string>{"error: " + out("README.md") +
                                             ":1: not a miss file entry; the file is left as it was\n"};
         },
         false,
         [&] {
             EXPECT_EQ(read_text(out_ / "README.md"), readme);
             fs::remove(out_ / "README.md");
         }},
        {"miss file onto a full device", [&] { return args({"--frames", "2", "--dump-misses", "/dev/full"}); }, 1,
         [] { return std::vector<std::string>{"error: /dev/full is not a regular file\n"}; }, false},
        {"miss file that is read-only",
         [&] {
             write_text(out_ / "m.txt", "001000\n");
             fs::permissions(out_ / "m.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
             return args({"--frames", "2", "--dump-misses", out("m.txt")});
         },
         1, [&] { return std::vector<std::string>{"error: cannot write " + out("m.txt") + ": Permission denied\n"}; },
         false,
         [&] {
             EXPECT_EQ(read_text(out_ / "m.txt"), "001000\n");
             fs::remove(out_ / "m.txt");
         },
         true},
        // Six descriptors hold the standard streams and a pair of sprite
        // files, so the start passes; the WAV file's directory and file and
        // a screenshot's do not fit together. The run goes on.
        {"screenshot out of file descriptors",
         [&] { return args({"--frames", "4", "--wav", out("w.wav"), "--screenshot", "1:" + out("n7.png")}); }, 1,
         [&] { return std::vector<std::string>{"error: cannot write " + out("n7.png") + ": Too many open files\n"}; },
         true,
         [&] {
             EXPECT_EQ(dir_entries(out_), (std::vector<std::string>{"sub", "w.wav"}));
             fs::remove(out_ / "w.wav");
         },
         false, {{RLIMIT_NOFILE, 6}}},
        // A file size limit stands in for a full disk where no small one
        // can be mounted.
        {"WAV past a file size limit",
         [&] {
             write_text(out_ / "w.wav", "an earlier take");
             return args({"--frames", "30", "--wav", out("w.wav")});
         },
         1, [&] { return std::vector<std::string>{"error: cannot write " + out("w.wav") + ": File too large\n"}; },
         true, old_take_kept, false, {{RLIMIT_FSIZE, 65536}}},
    };
    for (const Row& row : rows) check(row);

    // A disk that fills up during the run.
    const SmallDisk disk(out_ / "small", 64);
    if (!disk.mounted()) {
        // The file size limit above has shown the same path.
        std::printf("note: no full-disk row, cannot mount a small tmpfs here: %s\n", std::strerror(errno));
        return;
    }
    write_text(out_ / "small/w.wav", "an earlier take");
    check({"WAV onto a full disk", [&] { return args({"--frames", "30", "--wav", out("small/w.wav")}); }, 1,
           [&] { return std::vector<std::string>{"error: cannot write " + out("small/w.wav") + ": No space left on device\n"}; },
           true, [&] {
               EXPECT_EQ(read_text(out_ / "small/w.wav"), "an earlier take");
               EXPECT_EQ(dir_entries(out("small")), std::vector<std::string>{"w.wav"}) << "no partial file";
           }});
}

TEST_F(CliFailure, FailedStartReplacesNoFile) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    // The WAV file fails after the recording started: the old recording
    // stays, and nothing is left beside it.
    write_text(out_ / "x.mp4", "an earlier recording");
    const ProgramOutcome r = run({args({"--frames", "3", "--record", out("x.mp4"), "--wav", "/nonexistent/w.wav"})});
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(without_warnings(r.err), "error: cannot write /nonexistent/w.wav: No such file or directory\n");
    EXPECT_EQ(read_text(out_ / "x.mp4"), "an earlier recording");
    EXPECT_EQ(dir_entries(out_), std::vector<std::string>{"x.mp4"});
}

TEST_F(CliFailure, RecordingThatFailsKeepsTheOldFile) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    // ffmpeg knows no format by this name and exits at once.
    write_text(out_ / "x.nosuchformat", "an earlier recording");
    const ProgramOutcome r = run({args({"--frames", "5", "--record", out("x.nosuchformat")})});
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.code, 1);
    // Stopped taking frames, or exited once they were all in the pipe.
    EXPECT_NE(r.err.find("error: cannot write " + out("x.nosuchformat") + ": ffmpeg "), std::string::npos) << r.err;
    EXPECT_EQ(read_text(out_ / "x.nosuchformat"), "an earlier recording");
    EXPECT_EQ(dir_entries(out_), std::vector<std::string>{"x.nosuchformat"});
}

TEST_F(CliFailure, InputsThatAreNotFilesEndTheStart) {
    // Each in place of one file of the set, in a copy of the set.
    const fs::path set = out_ / "set";
    synthetic::write_rom_set(set, synthetic::kKickLoop);
    const std::string missing = "error: missing ROM files; see docs/running.md for the expected set\n";
    struct Case {
        const char* file;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"418-s1.s1", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"418-m1.m1", [](const fs::path& p) { fs::create_directory(p); }},
        {"sm1.sm1", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        {"418-p1.p1", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = set / c.file;
        const fs::path saved = out_ / "saved";
        fs::rename(path, saved);
        c.make(path);
        const ProgramOutcome r = run({{"--headless", "--frames", "1", "--rom-path", set.string()}});
        ASSERT_FALSE(r.timed_out) << "hung: " << r.err;
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "error: " + path.string() + " is not a regular file\n" + missing);
        fs::remove(path);
        fs::rename(saved, path);
    }

    // A sprite file far larger than its region is refused before it is read
    // (sparse: it costs no disk; read whole it would cost 4 GB).
    for (const char* name : {"418-c1.c1", "418-c2.c2"}) fs::resize_file(set / name, uint64_t{4} << 30);
    ProgramOutcome r = run({{"--headless", "--frames", "1", "--rom-path", set.string()}});
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, missing);
    EXPECT_LT(r.max_rss_kb, 1024 * 1024) << "kilobytes resident";

    // The script and the miss file the same way.
    ASSERT_EQ(mkfifo((out_ / "fifo").c_str(), 0600), 0);
    for (const std::string& path : {out("fifo"), std::string("/dev/zero"), out("set")}) {
        SCOPED_TRACE(path);
        r = run({args({"--frames", "1", "--input", path})});
        ASSERT_FALSE(r.timed_out) << "hung: " << r.err;
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "error: " + path + " is not a regular file\n");
    }
    r = run({args({"--frames", "1", "--dump-misses", out("fifo")})});
    ASSERT_FALSE(r.timed_out) << "hung: " << r.err;
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "error: " + out("fifo") + " is not a regular file\n");
}

TEST_F(CliFailure, RomFileThatReadsShortSaysWhy) {
    // A sysfs file reports a page and holds a line: it opens as a regular
    // file of 4,096 bytes and ends after a few.
    const fs::path sysfs = "/sys/devices/system/cpu/online";
    struct stat st;
    if (stat(sysfs.c_str(), &st) != 0 || st.st_size != 4096) GTEST_SKIP() << sysfs << " is not a sysfs page here";
    const size_t holds = read_text(sysfs).size();
    const fs::path set = out_ / "set";
    synthetic::write_rom_set(set, synthetic::kKickLoop);
    const std::string missing = "error: missing ROM files; see docs/running.md for the expected set\n";
    struct Case {
        const char* file;
        bool set_line;   // followed by the missing-ROM line (the V ROMs have none)
    };
    for (const Case& c : {Case{"418-m1.m1", true}, Case{"418-v1.v1", false}}) {
        SCOPED_TRACE(c.file);
        const fs::path path = set / c.file;
        fs::rename(path, out_ / "saved");
        fs::create_symlink(sysfs, path);
        const ProgramOutcome r = run({{"--headless", "--frames", "1", "--rom-path", set.string()}});
        ASSERT_FALSE(r.timed_out) << "hung: " << r.err;
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(without_warnings(r.err), "error: cannot read " + path.string() + ": the file ended at byte " +
                                               std::to_string(holds) + " of 4096\n" + (c.set_line ? missing : ""));
        fs::remove(path);
        fs::rename(out_ / "saved", path);
    }
}

TEST_F(CliFailure, BadCommandLineNamesTheArgument) {
    // The first line names the argument and what is wrong with it; the
    // usage text follows, and nothing is written.
    std::vector<std::string> sixty_five;
    for (int i = 0; i <= 64; ++i) {
        sixty_five.push_back("--screenshot");
        sixty_five.push_back(std::to_string(i) + ":" + out("s" + std::to_string(i) + ".png"));
    }
    const std::string frames_range = ": the frame count must lie in -2147483648..2147483647 (negative: no limit)\n";
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;   // the first line; "" for a run that goes ahead
    };
    const Case cases[] = {
        {{"--bogus"}, 2, "error: unknown option '--bogus'\n"},
        {{"--frames", "3", "--wav"}, 2, "error: --wav needs a value\n"},
        {{"--frames", "4294967296"}, 2, "error: --frames 4294967296" + frames_range},   // wrapped to 0 frames
        {{"--frames", "-4294967297"}, 2, "error: --frames -4294967297" + frames_range},
        {{"--scale", "52"}, 2, "error: --scale 52: the window scale must lie in 1..51\n"},
        {{"--scale", "0"}, 2, "error: --scale 0: the window scale must lie in 1..51\n"},
        {{"--scale", "10000000"}, 2, "error: --scale 10000000: the window scale must lie in 1..51\n"},
        {sixty_five, 2, "error: --screenshot 64:" + out("s64.png") + ": at most 64 screenshots\n"},
        {{"--frames", "3", "--screenshot", "-1:x.png"}, 2,
         "error: --screenshot -1:x.png: the frame must lie in 0..2147483647\n"},
        {{"--frames", "3", "--screenshot", "3:" + out("x.png")}, 2,
         "error: --screenshot 3:" + out("x.png") + ": frame 3 is never reached; --frames 3 runs frames 0..2\n"},
        {{"--screenshot", "4294967298:x.png"}, 2,   // taken at frame 2
         "error: --screenshot 4294967298:x.png: the frame must lie in 0..2147483647\n"},
        {{"--screenshot", "12"}, 2, "error: --screenshot 12: expected N:FILE\n"},
        {{"--frames", "abc"}, 0, ""},   // no number: 0 frames, as before
        {{"--frames", ""}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const ProgramOutcome r = run({args(c.args)});
        ASSERT_FALSE(r.timed_out) << r.err;
        EXPECT_EQ(r.code, c.code) << r.err;
        if (c.code == 2) {
            EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.err);
            EXPECT_EQ(r.err.find("usage: "), c.err.size()) << r.err;
        }
    }
    EXPECT_EQ(dir_entries(out_), std::vector<std::string>{});
}

TEST_F(CliFailure, StopSignalsCompleteTheOutput) {
    const bool record = have_ffmpeg();
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        // A negative frame count runs without limit: only the signal ends it.
        std::vector<std::string> more = {"--frames", "-5", "--wav", out("s.wav")};
        if (record) {
            more.push_back("--record");
            more.push_back(out("s.mp4"));
        }
        const ProgramOutcome r = run({args(more), sig});
        ASSERT_FALSE(r.timed_out) << r.err;
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.err.find("[exec] native blocks"), std::string::npos) << "the exit report: " << r.err;
        const std::string wav = read_text(out_ / "s.wav");
        ASSERT_GE(wav.size(), 44u);
        EXPECT_EQ(le32(wav, 40), wav.size() - 44) << "header completed";
        EXPECT_EQ(le32(wav, 4), wav.size() - 8);
        if (record) {
            const std::string command = "ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + out("s.mp4") + "'";
            FILE* probe = popen(command.c_str(), "r");
            ASSERT_NE(probe, nullptr);
            char line[64] = {};
            const bool got = std::fgets(line, sizeof line, probe) != nullptr;
            pclose(probe);
            EXPECT_TRUE(got);
            EXPECT_STREQ(line, "h264\n") << "the recording has its index";
            EXPECT_EQ(dir_entries(out_), (std::vector<std::string>{"s.mp4", "s.wav"}));
        }
    }
}

TEST_F(CliFailure, AGoodMissFileIsMergedInPlace) {
    write_text(out_ / "m.txt", "00C0F2\n\n001234\n");
    const ProgramOutcome r = run({args({"--frames", "2", "--dump-misses", out("m.txt")})});
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("[exec] 0 new entry points; " + out("m.txt") + " now lists 2\n"), std::string::npos) << r.err;
    EXPECT_EQ(read_text(out_ / "m.txt"), "001234\n00C0F2\n");
    EXPECT_EQ(dir_entries(out_), std::vector<std::string>{"m.txt"});
}

namespace {

// A directory whose path is exactly `length` characters: nested names under
// base, each well within the 255 a single name may have.
fs::path long_dir(const fs::path& base, size_t length) {
    std::string path = base.string();
    while (path.size() < length) {
        const size_t left = length - path.size() - 1;   // after the '/'
        // Never leave a single character over: it would need an empty name.
        const size_t n = left == 201 ? 190 : std::min<size_t>(left, 200);
        path += "/" + std::string(n, 'd');
    }
    fs::create_directories(path);
    return path;
}

// Links every file of `set` into dir whose path the system can still open.
void link_set(const fs::path& set, const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(set)) {
        const fs::path link = dir / entry.path().filename();
        if (link.string().size() < 4096) fs::create_symlink(entry.path(), link);
    }
}

}  // namespace

TEST_F(CliFailure, LongPathsOpenWholeOrFailByName) {
    const std::string missing = "error: missing ROM files; see docs/running.md for the expected set\n";
    // The longest name of the set is 418-p2.sp2 (10 characters); the system
    // allows 4,095 characters in a path.
    struct Case {
        const char* name;
        size_t rom_dir;    // length of the ROM directory's path
        size_t bios_dir;   // of the system ROM directory's; 0: the ROM directory
        int code;
        std::function<std::string(const fs::path&, const fs::path&)> err;   // "" : only the start line
    };
    const Case cases[] = {
        // Cut to 1,023 characters, every name became another.
        {"1,020 characters", 1020, 0, 0, nullptr},
        {"longest path 4,095 characters", 4084, 0, 0, nullptr},
        {"one character over", 4085, 0, 1,
         [&](const fs::path& rom, const fs::path&) {
             return "error: path too long (4096 bytes, at most 4095): " + rom.string() + "/418-p2.sp2\n" + missing;
         }},
        // sm1.sm1, two characters shorter than the other system files,
        // still fits and loads.
        {"system directory over", 1020, 4087, 1,
         [&](const fs::path&, const fs::path& bios) {
             std::string lines;
             for (const char* name : {"sp-s2.sp1", "sfix.sfix", "000-lo.lo"})
                 lines += "error: path too long (4097 bytes, at most 4095): " + bios.string() + "/" + name + "\n";
             return lines + missing;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path rom = long_dir(out_ / "r", c.rom_dir);
        link_set(*roms_, rom);
        std::vector<std::string> more = {"--headless", "--frames", "1", "--rom-path", rom.string()};
        fs::path bios = rom;
        if (c.bios_dir) {
            bios = long_dir(out_ / "b", c.bios_dir);
            link_set(*roms_, bios);
            more.push_back("--bios-path");
            more.push_back(bios.string());
        }
        const ProgramOutcome r = run({more});
        ASSERT_FALSE(r.timed_out) << "hung: " << r.err;
        EXPECT_EQ(r.code, c.code) << r.err;
        if (c.err) {
            EXPECT_EQ(r.err, c.err(rom, bios));
        } else {
            EXPECT_NE(r.err.find("recompiled entry points"), std::string::npos) << r.err;
        }
        fs::remove_all(out_ / "r");
        fs::remove_all(out_ / "b");
    }
}

TEST_F(CliFailure, HugeRomFilesAreReadOnlyAsFarAsTheBoardAddresses) {
    // Sparse files (no disk) far beyond what the board can address: read
    // whole, each cost its size in memory and seconds of start-up.
    const fs::path set = out_ / "set";
    synthetic::write_rom_set(set, synthetic::kKickLoop);
    struct Case {
        const char* file;
        uint64_t size;
    };
    const Case cases[] = {
        {"418-v1.v1", uint64_t{3} << 30},   // samples: 16 MB of address space
        {"418-v2.v2", uint64_t{3} << 30},   // the second file, after the first
        {"418-m1.m1", uint64_t{1} << 30},   // Z80 program: 256 KB
        {"418-s1.s1", uint64_t{1} << 30},   // fix tiles: 128 KB unbanked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const uint64_t size = fs::file_size(set / c.file);
        fs::resize_file(set / c.file, c.size);
        const ProgramOutcome r = run({{"--headless", "--frames", "2", "--rom-path", set.string()}});
        fs::resize_file(set / c.file, size);
        ASSERT_FALSE(r.timed_out) << r.err;
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.err.find("recompiled entry points"), std::string::npos) << r.err;
        EXPECT_LT(r.max_rss_kb, 512 * 1024) << "kilobytes resident";
    }
}

TEST_F(CliFailure, ScriptMistakesNameTheirLine) {
    std::string large;
    for (int i = 0; i < 200000; ++i) large += std::to_string(i * 10) + " a+b\n";
    struct Case {
        const char* name;
        std::string text;
        std::string message;   // after the script's path; "" for a good script
    };
    const Case cases[] = {
        {"comment tail", "# " + std::string(300, ' ') + "100 jump\n1 a\n", ""},
        {"line after a long comment", "# " + std::string(1000, 'x') + "\n1 a\n3 Start\n", ":3: unknown button 'Start'\n"},
        {"last frame", "2147483647 coin\n", ""},
        {"byte-order mark", "\xEF\xBB\xBF" "1 jump\n", ":1: unknown button 'jump'\n"},
        {"reversed range", "1 a\n200-100 a\n", ":2: frame range 200-100 ends before it starts\n"},
        {"negative frame", "-5 a\n", ":1: negative frame number\n"},
        {"frame past 32 bits", "1 a\n4294967396 coin\n", ":2: frame number out of range\n"},
        {"frame past 64 bits", "1 a\n9223372036854775807 a\n", ":2: frame number out of range\n"},
        {"2 MB", large, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(out_ / "s.txt", c.text);
        const ProgramOutcome r = run({args({"--frames", "1", "--input", out("s.txt")})});
        ASSERT_FALSE(r.timed_out) << "hung: " << r.err;
        if (c.message.empty()) {
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_NE(r.err.find("recompiled entry points"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.err, out("s.txt") + c.message);
        }
    }
}

TEST_F(CliFailure, TwoOutputsNamingOneFileAreRefused) {
    // Every output of a run would be written to the one file, the last
    // writer keeping it: refused before anything is written.
    const auto prepare = [&] {
        for (const std::string& name : dir_entries(out_)) fs::remove_all(out_ / name);
        fs::create_directory(out_ / "sub");
        write_text(out_ / "x.wav", "keep");
        write_text(out_ / "m.txt", "001000\n");
        fs::create_symlink(out_ / "x.wav", out_ / "link.wav");
        fs::create_hard_link(out_ / "x.wav", out_ / "hard.wav");
        fs::create_directory_symlink(out_ / "sub", out_ / "sublink");
        fs::create_symlink("sub/later.wav", out_ / "dangling.wav");   // names no file yet
    };
    const std::vector<std::string> before = {"dangling.wav", "hard.wav", "link.wav", "m.txt", "sub", "sublink", "x.wav"};
    struct Case {
        std::vector<std::string> args;
        std::string err;   // the first line
    };
    const Case cases[] = {
        {{"--wav", out("new.wav"), "--screenshot", "3:" + out("new.wav")},
         "error: --wav " + out("new.wav") + " and --screenshot 3:" + out("new.wav") + " name the same file\n"},
        {{"--wav", out("x.wav"), "--screenshot", "3:" + out("x.wav")},
         "error: --wav " + out("x.wav") + " and --screenshot 3:" + out("x.wav") + " name the same file\n"},
        {{"--record", out("y.mp4"), "--screenshot", "3:" + out("y.mp4")},
         "error: --record " + out("y.mp4") + " and --screenshot 3:" + out("y.mp4") + " name the same file\n"},
        {{"--screenshot", "1:" + out("s.png"), "--screenshot", "3:" + out("s.png")},
         "error: --screenshot 1:" + out("s.png") + " and --screenshot 3:" + out("s.png") + " name the same file\n"},
        {{"--dump-misses", out("m.txt"), "--wav", out("m.txt")},
         "error: --wav " + out("m.txt") + " and --dump-misses " + out("m.txt") + " name the same file\n"},
        // Two names for one file.
        {{"--wav", out_.string() + "/./n.wav", "--screenshot", "3:" + out("sub/../n.wav")},
         "error: --wav " + out_.string() + "/./n.wav and --screenshot 3:" + out("sub/../n.wav") + " name the same file\n"},
        {{"--wav", out("link.wav"), "--screenshot", "3:" + out("x.wav")},
         "error: --wav " + out("link.wav") + " and --screenshot 3:" + out("x.wav") + " name the same file\n"},
        {{"--wav", out("hard.wav"), "--dump-misses", out("x.wav")},
         "error: --wav " + out("hard.wav") + " and --dump-misses " + out("x.wav") + " name the same file\n"},
        {{"--wav", out("sublink/a.wav"), "--screenshot", "3:" + out("sub/a.wav")},
         "error: --wav " + out("sublink/a.wav") + " and --screenshot 3:" + out("sub/a.wav") + " name the same file\n"},
        {{"--wav", out("dangling.wav"), "--screenshot", "3:" + out("sublink/later.wav")},
         "error: --wav " + out("dangling.wav") + " and --screenshot 3:" + out("sublink/later.wav") +
             " name the same file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        prepare();
        std::vector<std::string> more = {"--frames", "5"};
        more.insert(more.end(), c.args.begin(), c.args.end());
        const ProgramOutcome r = run({args(more)});
        ASSERT_FALSE(r.timed_out) << "hung: " << r.err;
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.err);
        EXPECT_NE(r.err.find("usage: "), std::string::npos) << r.err;
        EXPECT_EQ(dir_entries(out_), before) << "nothing written";
        EXPECT_EQ(dir_entries((out_ / "sub").string()), std::vector<std::string>{});
        EXPECT_EQ(read_text(out_ / "x.wav"), "keep");
        EXPECT_EQ(read_text(out_ / "m.txt"), "001000\n");
    }

    // Two screenshots of one frame write the same picture: both allowed.
    prepare();
    const ProgramOutcome r = run({args({"--frames", "3", "--screenshot", "2:" + out("same.png"), "--screenshot",
                                 "2:" + out_.string() + "/./same.png", "--wav", out("sub/a.wav")})});
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_GT(read_text(out_ / "same.png").size(), 8u);
    EXPECT_GT(read_text(out_ / "sub/a.wav").size(), 44u);
}

TEST_F(CliFailure, OutputNamingAnInputIsRefused) {
    // An output written over a ROM file or the script would leave a set
    // that no longer starts, or a script lost: refused before anything is
    // read or written, however the input is named.
    const fs::path set = out_ / "set";
    const fs::path bios = out_ / "bios";
    synthetic::write_rom_set(set, synthetic::kKickLoop);
    fs::create_directory(bios);
    for (const char* name : {"sp-s2.sp1", "sfix.sfix", "sm1.sm1", "000-lo.lo"}) fs::rename(set / name, bios / name);
    fs::copy_file(bios / "sp-s2.sp1", bios / "own.sp1");
    write_text(out_ / "s.txt", "1 a\n");
    fs::create_symlink(set / "418-v2.v2", out_ / "link.wav");
    fs::create_hard_link(bios / "sm1.sm1", out_ / "hard.png");

    // Every file the run reads, and what it held.
    std::vector<std::pair<fs::path, std::string>> inputs;
    for (const fs::path& dir : {set, bios})
        for (const std::string& name : dir_entries(dir.string())) inputs.push_back({dir / name, read_text(dir / name)});
    inputs.push_back({out_ / "s.txt", read_text(out_ / "s.txt")});
    const std::vector<std::string> entries = dir_entries(out_);

    const std::string p1 = (set / "418-p1.p1").string();
    struct Case {
        std::vector<std::string> args;
        std::string err;   // the first line
    };
    const Case cases[] = {
        {{"--wav", p1}, "error: --wav " + p1 + " and the ROM file " + p1 + " name the same file\n"},
        {{"--screenshot", "2:" + (set / "." / "418-c5.c5").string()},
         "error: --screenshot 2:" + (set / "." / "418-c5.c5").string() + " and the ROM file " +
             (set / "418-c5.c5").string() + " name the same file\n"},
        {{"--record", out("link.wav")},
         "error: --record " + out("link.wav") + " and the ROM file " + (set / "418-v2.v2").string() +
             " name the same file\n"},
        {{"--screenshot", "1:" + out("hard.png")},
         "error: --screenshot 1:" + out("hard.png") + " and the ROM file " + (bios / "sm1.sm1").string() +
             " name the same file\n"},
        {{"--bios", "own.sp1", "--dump-misses", (bios / "own.sp1").string()},
         "error: --dump-misses " + (bios / "own.sp1").string() + " and the ROM file " + (bios / "own.sp1").string() +
             " name the same file\n"},
        {{"--input", out("s.txt"), "--screenshot", "2:" + out_.string() + "/./s.txt"},
         "error: --screenshot 2:" + out_.string() + "/./s.txt and --input " + out("s.txt") + " name the same file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        std::vector<std::string> more = {"--headless", "--frames", "3", "--rom-path", set.string(), "--bios-path",
                                         bios.string()};
        more.insert(more.end(), c.args.begin(), c.args.end());
        const ProgramOutcome r = run({more});
        ASSERT_FALSE(r.timed_out) << "hung: " << r.err;
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.err);
        EXPECT_EQ(r.err.find("usage: "), c.err.size()) << r.err;
        for (const auto& [path, bytes] : inputs) EXPECT_EQ(read_text(path), bytes) << path;
        EXPECT_EQ(dir_entries(out_), entries) << "nothing written";
    }

    // The miss file is read and rewritten on purpose, and the script may
    // sit beside the outputs: both still run.
    const ProgramOutcome r = run({{"--headless", "--frames", "3", "--rom-path", set.string(), "--bios-path",
                                   bios.string(), "--input", out("s.txt"), "--dump-misses", out("m.txt"),
                                   "--screenshot", "2:" + out("s.png")}});
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_GT(read_text(out_ / "s.png").size(), 8u);
}
