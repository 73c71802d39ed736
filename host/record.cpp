// The recording pipe: an ffmpeg child reading raw frames on its standard
// input. The child gets an argument vector, so the output path reaches it as
// one argument whatever it contains; "file:" in front of it stops ffmpeg from
// reading a leading '-' as an option or a "name:" prefix as a protocol.
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "host/output.h"

extern char** environ;

namespace {

int record_fd = -1;        // write end of the pipe; -1 when not recording
pid_t record_pid = -1;
bool record_broken = false;   // the child stopped reading; drop further frames

constexpr size_t kFrameBytes = static_cast<size_t>(kScreenWidth) * kScreenHeight * 4;

}  // namespace

int record_start(const char* path) {
    if (record_fd >= 0) record_end();

    // A child that dies early must only make writes fail, never end the
    // emulator: EPIPE instead of SIGPIPE for the whole process.
    signal(SIGPIPE, SIG_IGN);

    const std::string output = std::string("file:") + path;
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
        fprintf(stderr, "error: cannot start ffmpeg for --record\n");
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
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int err = posix_spawnp(&pid, "ffmpeg", &actions, &attr,
                                 const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(fds[0]);
    if (err != 0) {
        close(fds[1]);
        fprintf(stderr, "error: cannot start ffmpeg for --record\n");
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
            record_broken = true;
            return;
        }
        bytes += n;
        left -= static_cast<size_t>(n);
    }
}

void record_end() {
    if (record_fd < 0) return;
    // End of input tells ffmpeg to finish the file; wait until it has.
    close(record_fd);
    record_fd = -1;
    int status = 0;
    while (waitpid(record_pid, &status, 0) < 0 && errno == EINTR) {
    }
    record_pid = -1;
    record_broken = false;
}
