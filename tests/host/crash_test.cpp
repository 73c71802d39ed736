// Crash handler: a child process faults on purpose; its standard error must
// carry the crash line and a symbolised trace, and it must die of the signal.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

struct ChildRun {
    int term_signal = 0;   // 0 when it exited normally
    std::string out, err;
};

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ChildRun run_child(const char* mode) {
    const std::string dir = make_temp_dir();
    const std::string out_path = dir + "/out", err_path = dir + "/err";
    ChildRun run;
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execl(CRASH_CHILD_PATH, CRASH_CHILD_PATH, mode, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) run.term_signal = WTERMSIG(status);
    run.out = read_file(out_path);
    run.err = read_file(err_path);
    return run;
}

// The lines after the crash line that begin with two spaces.
std::vector<std::string> frame_lines(const std::string& err) {
    std::vector<std::string> frames;
    const size_t at = err.find("\n*** crash: exception ");
    if (at == std::string::npos) return frames;
    std::istringstream in(err.substr(at + 1));
    std::string line;
    std::getline(in, line);   // the crash line itself
    while (std::getline(in, line) && line.rfind("  ", 0) == 0) frames.push_back(line);
    return frames;
}

std::string expected_line(const ChildRun& run) {
    // The child prints "line N" for the faulting statement before it faults.
    return run.out.rfind("line ", 0) == 0 ? run.out.substr(5, run.out.find('\n') - 5) : "?";
}

}  // namespace

struct CrashCase {
    const char* mode;
    int signal;
    const char* crash_line;      // start of the crash line
    const char* first_frame;     // start of the first frame line
    bool exact_line;             // the first frame ends in crash_child.cpp:<printed line>
};

TEST(CrashHandler, ReportsTheFaultAndDiesOfTheSignal) {
    const CrashCase cases[] = {
        {"null", SIGSEGV, "\n*** crash: exception 0000000B at 0x", "  crashprobe::store_through(int*, int)  ", true},
        {"divide", SIGFPE, "\n*** crash: exception 00000008 at 0x", "  crashprobe::divide(int, int)  ", true},
        {"overflow", SIGSEGV, "\n*** crash: exception 0000000B at 0x", "  crashprobe::recurse(int)  ", false},
        // No line information in that unit: name and offset instead.
        {"noline", SIGSEGV, "\n*** crash: exception 0000000B at 0x", "  crashprobe::store_without_lines(int*)+0x", false},
        // A jump to an address in no module.
        {"wild", SIGSEGV, "\n*** crash: exception 0000000B at 0x10\n", "  ?+0x0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const ChildRun run = run_child(c.mode);
        EXPECT_EQ(run.term_signal, c.signal) << run.err;
        EXPECT_EQ(run.out.find("survived"), std::string::npos);
        EXPECT_EQ(run.err.rfind(c.crash_line, 0), 0u) << run.err;
        const auto frames = frame_lines(run.err);
        ASSERT_FALSE(frames.empty()) << run.err;
        EXPECT_LE(frames.size(), 32u);
        EXPECT_EQ(frames[0].rfind(c.first_frame, 0), 0u) << frames[0];
        if (c.exact_line) {
            const std::string tail = "crash_child.cpp:" + expected_line(run);
            EXPECT_EQ(frames[0].substr(frames[0].size() - std::min(frames[0].size(), tail.size())), tail)
                << frames[0];
        }
    }
}

TEST(CrashHandler, WalksThroughCallers) {
    const ChildRun run = run_child("null");
    const auto frames = frame_lines(run.err);
    ASSERT_GE(frames.size(), 2u) << run.err;
    EXPECT_EQ(frames[1].rfind("  main  ", 0), 0u) << frames[1];
    EXPECT_NE(frames[1].find("crash_child.cpp:"), std::string::npos) << frames[1];
}

TEST(CrashHandler, StackOverflowTraceStopsAtThirtyTwoFrames) {
    const ChildRun run = run_child("overflow");
    const auto frames = frame_lines(run.err);
    ASSERT_EQ(frames.size(), 32u) << run.err;
    for (const auto& f : frames) {
        EXPECT_EQ(f.rfind("  crashprobe::recurse(int)  ", 0), 0u) << f;
        EXPECT_NE(f.find("crash_child.cpp:"), std::string::npos) << f;
    }
}

// abort(), an allocation failure nothing caught (std::terminate) and the
// deliberate abort after a "fatal:" line: whatever was printed first stays
// first, one crash report follows with a trace back to the caller, and the
// process still dies of SIGABRT.
TEST(CrashHandler, AbortIsReportedAndStillEndsTheProcess) {
    struct AbortCase {
        const char* mode;
        const char* printed_first;   // standard error starts with it
        const char* caller_frame;    // a frame line starting so
    };
    const AbortCase cases[] = {
        {"abort", "\n*** crash: exception 00000006 at 0x", "  crashprobe::give_up()  "},
        {"bad_alloc", "terminate called after throwing an instance of 'std::bad_alloc'\n",
         "  crashprobe::run_out_of_memory()  "},
        {"bad_entry", "fatal: recompiled routine entered at $123456, which it does not contain\n\n*** crash: ",
         "  fatal_bad_entry(unsigned int)  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const ChildRun run = run_child(c.mode);
        EXPECT_EQ(run.term_signal, SIGABRT) << run.err;
        EXPECT_EQ(run.out.find("survived"), std::string::npos);
        EXPECT_EQ(run.err.rfind(c.printed_first, 0), 0u) << run.err;
        const size_t at = run.err.find("\n*** crash: exception 00000006 at 0x");
        if (at == std::string::npos) {
            ADD_FAILURE() << "no crash report: " << run.err;
            continue;
        }
        EXPECT_EQ(run.err.find("*** crash:", at + 2), std::string::npos) << "one report: " << run.err;
        const auto frames = frame_lines(run.err);
        ASSERT_FALSE(frames.empty()) << run.err;
        EXPECT_LE(frames.size(), 32u);
        bool caller_seen = false;
        for (const auto& f : frames) caller_seen = caller_seen || f.rfind(c.caller_frame, 0) == 0;
        EXPECT_TRUE(caller_seen) << run.err;
    }
}
