// Runs a built program as a user's shell would start it, under a hard time
// limit: a chosen environment, signals ignored from the start (as nohup or a
// script's background job leaves them), standard error captured, cut off
// after its first line (as "| head -1" does) or a pipe nobody reads, and
// signals sent once a given text has appeared (to the program or to its
// process group); optionally as an ordinary user, in a session of its own,
// under resource limits, and with the peak memory it used. Also a plain shell command line,
// for runs that need no more than its output and exit code.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

enum class ErrReader { all, first_line, none };

// A signal sent `delay_ms` after `after` first appeared on standard error,
// to the program or, as a terminal's Ctrl-C, to its whole process group.
struct SignalStep {
    std::string after;
    int delay_ms = 0;
    int signal = 0;
    bool to_group = false;
};

struct ProgramRun {
    std::vector<std::string> args;      // the program's path first
    std::vector<std::string> env;       // NAME=value, the whole environment
    std::vector<int> ignored;           // SIG_IGN before exec
    ErrReader reader = ErrReader::all;
    std::vector<SignalStep> steps;      // in order; each waits for the one before
    int time_limit_seconds = 30;
    bool as_nobody = false;             // an ordinary user when the test is root (root may write anything)
    bool own_group = false;             // a session and process group of its own, as a terminal's job has
    std::vector<std::pair<int, rlim_t>> limits;   // resource limits (RLIMIT_*, soft and hard) before exec
};

struct ProgramOutcome {
    int code = -1;          // exit code; 128 + signal when a signal ended it
    int term_signal = 0;    // the signal that ended it, 0 when it exited
    bool timed_out = false; // still running at the time limit: killed, a hang
    std::string err;
    int steps_sent = 0;     // steps whose signal reached a running process
    bool ended_early = false;  // it ended before a step's signal was due
    long max_rss_kb = 0;    // peak resident memory
};

// The test's own environment less `drop`, plus `add`.
inline std::vector<std::string> environment_with(std::initializer_list<const char*> drop,
                                                 std::initializer_list<std::string> add = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool dropped = false;
        for (const char* name : drop) {
            const size_t n = std::strlen(name);
            if (entry.compare(0, n, name) == 0 && entry.size() > n && entry[n] == '=') dropped = true;
        }
        if (!dropped) env.push_back(entry);
    }
    env.insert(env.end(), add.begin(), add.end());
    return env;
}

inline ProgramOutcome run_program(const ProgramRun& run) {
    ProgramOutcome out;
    int err_pipe[2];
    if (pipe2(err_pipe, O_CLOEXEC) != 0) return out;
    std::vector<std::string> args = run.args;
    std::vector<std::string> env = run.env.empty() ? environment_with({}) : run.env;
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // A reader that is gone before the program writes anything: every write
    // to standard error meets a closed pipe, whatever the timing.
    if (run.reader == ErrReader::none) close(err_pipe[0]);

    const pid_t pid = fork();
    if (pid == 0) {
        const int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, STDIN_FILENO);
        dup2(null_fd, STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
        for (int sig : run.ignored) signal(sig, SIG_IGN);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (run.as_nobody && getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
        if (run.own_group && setsid() < 0) _exit(125);
        for (const auto& [resource, value] : run.limits) {
            const rlimit limit{value, value};
            if (setrlimit(resource, &limit) != 0) _exit(125);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(126);
    }
    close(err_pipe[1]);
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::seconds(run.time_limit_seconds);
    int status = 0;
    rusage usage{};
    bool reaped = false;
    auto try_reap = [&] {
        if (!reaped && wait4(pid, &status, WNOHANG, &usage) == pid) reaped = true;
        return reaped;
    };

    size_t step = 0;
    bool step_armed = false;
    clock::time_point step_due;
    bool reading = run.reader != ErrReader::none;
    while (clock::now() < deadline) {
        if (step < run.steps.size() && !step_armed && out.err.find(run.steps[step].after) != std::string::npos) {
            step_armed = true;
            step_due = clock::now() + std::chrono::milliseconds(run.steps[step].delay_ms);
        }
        if (step_armed && clock::now() >= step_due) {
            if (try_reap()) {
                out.ended_early = true;
                step = run.steps.size();
            } else {
                kill(run.steps[step].to_group ? -pid : pid, run.steps[step].signal);
                ++out.steps_sent;
                ++step;
            }
            step_armed = false;
            continue;
        }
        if (!reading) {
            if (try_reap()) {
                out.ended_early = step < run.steps.size();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        pollfd p{err_pipe[0], POLLIN, 0};
        if (poll(&p, 1, 5) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(err_pipe[0], buffer, run.reader == ErrReader::first_line ? 1 : sizeof buffer);
        if (n <= 0) {
            reading = false;
            continue;
        }
        out.err.append(buffer, static_cast<size_t>(n));
        if (run.reader == ErrReader::first_line && out.err.back() == '\n') {
            close(err_pipe[0]);
            err_pipe[0] = -1;
            reading = false;
        }
    }
    if (!reaped) {
        out.timed_out = !try_reap();
        if (out.timed_out) {
            // A group of its own goes as a whole: nothing is left running.
            kill(run.own_group ? -pid : pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
        }
    }
    if (err_pipe[0] >= 0 && run.reader != ErrReader::none) close(err_pipe[0]);
    if (WIFSIGNALED(status)) out.term_signal = WTERMSIG(status);
    out.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + out.term_signal;
    out.max_rss_kb = usage.ru_maxrss;
    return out;
}

// Starts every run at once and waits for all of them.
inline std::vector<ProgramOutcome> run_together(const std::vector<ProgramRun>& runs) {
    std::vector<ProgramOutcome> outcomes(runs.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < runs.size(); ++i)
        threads.emplace_back([&, i] { outcomes[i] = run_program(runs[i]); });
    for (auto& t : threads) t.join();
    return outcomes;
}

struct ShellOutcome {
    int exit_code = -1;     // 128 + signal when a signal ended it
    std::string output;     // standard output; the line's own redirections add the rest
};

// Runs a shell command line to its end.
inline ShellOutcome run_shell(const std::string& command) {
    ShellOutcome out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.output.append(buffer, n);
    const int status = pclose(p);
    out.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return out;
}
