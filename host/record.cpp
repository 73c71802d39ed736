// The recording pipe: an ffmpeg child reading raw frames on its standard
// input. The child gets an argument vector, so the output path reaches it as
// one argument whatever it contains; "file:" in front of it stops ffmpeg from
// reading a leading '-' as an option or a "name:" prefix as a protocol.
//
// ffmpeg writes a temporary file beside the target, renamed over it only
// when ffmpeg has finished with exit status 0 and got every frame: a failed
// start, a dead child or a full disk leaves an existing recording alone.
// The child runs in a process group of its own, so a Ctrl-C meant for the
// emulator does not cut the encoder short; it ends when its input does.
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "host/output.h"
#include "host/replace_file.h"

extern char** environ;

namespace {

int record_fd = -1;        // write end of the pipe; -1 when not recording
pid_t record_pid = -1;
bool record_broken = false;   // the child stopped reading; drop further frames
ReplaceFile record_file;      // ffmpeg's output until it is complete
char record_path[4096];       // the path as given, for messages

// Closes the pipe and waits for the child; true when it ended with status
// 0. Otherwise *why says how it ended, for the message.
bool stop_child(std::string* why = nullptr) {
    close(record_fd);
    record_fd = -1;
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(record_pid, &status, 0)) < 0 && errno == EINTR) {
    }
    record_pid = -1;
    if (waited >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    if (why) {
        if (waited < 0) *why = std::string("cannot wait for ffmpeg: ") + std::strerror(errno);
        else if (WIFEXITED(status)) *why = "ffmpeg exited with status " + std::to_string(WEXITSTATUS(status));
        else *why = std::string("ffmpeg ended by signal ") + strsignal(WTERMSIG(status));
    }
    return false;
}

constexpr size_t kFrameBytes = static_cast<size_t>(kScreenWidth) * kScreenHeight * 4;

}  // namespace

int record_start(const char* path) {
    if (record_fd >= 0) record_end();

    // A child that dies early must only make writes fail, never end the
    // emulator: EPIPE instead of SIGPIPE for the whole process.
    signal(SIGPIPE, SIG_IGN);

    snprintf(record_path, sizeof record_path, "%s", path);
    if (replace_begin(&record_file, path) != 0) {
        replace_write_error(path, errno);
        return -1;
    }
    // ffmpeg opens the file by its name itself.
    close(record_file.fd);
    record_file.fd = -1;

    const std::string output = std::string("file:") + record_file.temp;
    const char* argv[] = {
        "ffmpeg", "-loglevel", "error", "-y",
        "-f", "rawvideo", "-pix_fmt", "bgra", "-s", "320x224", "-r", "59.185606",
        "-i", "-",
        "-vf", "scale=640:448:flags=neighbor",
        "-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "18",
        output.c_str(), nullptr,
    };

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        const int error = errno;
        replace_abandon(&record_file);
        fprintf(stderr, "error: cannot start ffmpeg for --record: %s\n", strerror(error));
        return -1;
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawnattr_init(&attr);
    // ffmpeg should see the default SIGPIPE, not the one ignored above.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    pid_t pid = -1;
    const int err = posix_spawnp(&pid, "ffmpeg", &actions, &attr,
                                 const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(fds[0]);
    if (err != 0) {
        close(fds[1]);
        replace_abandon(&record_file);
        fprintf(stderr, "error: cannot start ffmpeg for --record: %s\n", strerror(err));
        return -1;
    }
    record_fd = fds[1];
    record_pid = pid;
    record_broken = false;
    return 0;
}

void record_frame(const uint32_t* pixels) {
    if (record_fd < 0 || record_broken || !pixels) return;
    const char* bytes = reinterpret_cast<const char*>(pixels);
    size_t left = kFrameBytes;
    while (left > 0) {
        const ssize_t n = write(record_fd, bytes, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Said at once, since the run goes on and may go on for long.
            record_broken = true;
            fprintf(stderr, "error: cannot write %s: ffmpeg stopped taking frames (%s)\n", record_path,
                    strerror(errno));
            return;
        }
        bytes += n;
        left -= static_cast<size_t>(n);
    }
}

int record_end() {
    if (record_fd < 0) return 0;
    // End of input tells ffmpeg to finish the file; wait until it has.
    std::string why;
    const bool finished = stop_child(&why);
    bool complete = false;
    if (finished && !record_broken) {
        complete = replace_commit(&record_file) == 0;
        if (!complete) why = strerror(errno);
    }
    if (!complete) {
        replace_abandon(&record_file);
        // A broken pipe was said when it happened.
        if (!record_broken) fprintf(stderr, "error: cannot write %s: %s\n", record_path, why.c_str());
    }
    record_broken = false;
    return complete ? 0 : -1;
}

void record_cancel() {
    if (record_fd < 0) return;
    stop_child();
    replace_abandon(&record_file);
    record_broken = false;
}
