// The five operations the frame loop sees. In headless mode they drive only
// the recording pipe and the WAV file and never call into SDL, so a run on a
// machine without a display or sound goes as fast as it can.
#include "host/host.h"

#include <csignal>
#include <cstdint>
#include <ctime>

#include "host/output.h"
#include "host/sdl_frontend.h"

namespace {

int headless = 0;
int muted = 0;
volatile sig_atomic_t stop_signal = 0;

// `timeout` sends its signal to the program and then to the program's
// process group, and a terminal's Ctrl-C reaches the program both directly
// and through a `timeout` in front of it: one request, delivered twice
// within microseconds. A repeat this soon is the same request; a person
// pressing Ctrl-C again cannot be this quick, and that second press ends
// the program at once.
constexpr int64_t kRepeatWindowNs = 250'000'000;

// When each stop signal first came, on the monotonic clock; 0: not yet.
// Written only by the handler, which the stop signals do not interrupt
// (they are blocked while it runs).
int64_t first_seen_ns[NSIG] = {};

int64_t monotonic_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void on_stop_signal(int signal_number)
{
    const int64_t now = monotonic_ns();
    if (first_seen_ns[signal_number] == 0) {
        // Never 0 even at the clock's first instant, so that a repeat is
        // always recognised as one.
        first_seen_ns[signal_number] = now > 0 ? now : 1;
        stop_signal = signal_number;
        return;
    }
    if (now - first_seen_ns[signal_number] < kRepeatWindowNs) return;
    // Asked twice: end as if the signal had never been caught. It is
    // blocked until the handler returns, and then takes its default effect.
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

}  // namespace

void host_ignore_sigpipe()
{
    // Ignored dispositions survive exec: whoever starts a child puts the
    // default back for it (the recording pipe does).
    signal(SIGPIPE, SIG_IGN);
}

void host_catch_stop_signals()
{
    static const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    for (int signal_number : kStopSignals) sigaddset(&action.sa_mask, signal_number);
    // Restarted system calls keep the frame loop's writes and waits whole.
    action.sa_flags = SA_RESTART;
    for (int signal_number : kStopSignals) {
        // Whoever started us with the signal ignored (nohup, a background
        // job of a script) meant it to pass us by.
        struct sigaction current = {};
        if (sigaction(signal_number, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
            current.sa_handler == SIG_IGN)
            continue;
        sigaction(signal_number, &action, nullptr);
    }
}

int host_stop_signal() { return stop_signal; }

int host_open(const char* title, int scale, int fullscreen, int headless_run, const char* record_path)
{
    headless = headless_run;
    if (record_path && record_start(record_path) != 0) return -1;
    if (headless) return 0;
    if (sdl_open(title, scale, fullscreen) != 0) {
        record_cancel();
        return -1;
    }
    return 0;
}

void host_mute() { muted = 1; }

bool host_frame(const uint32_t* pixels, InputState* input)
{
    // Before any event: a frame that ends in a quit is still recorded.
    if (pixels) record_frame(pixels);
    if (headless) return true;
    return sdl_frame(pixels, input);
}

void host_audio_out(const StereoFrame* frames, int count)
{
    // The WAV file gets every sample, muted or not.
    wav_append(frames, count);
    if (headless || muted) return;
    sdl_queue_audio(frames, count);
}

int host_close()
{
    // The WAV file first: waiting for ffmpeg to finish can take a while,
    // and a second stop signal meanwhile ends the process at once.
    const int wav = wav_complete();
    const int recorded = record_end();
    if (!headless) sdl_shutdown();
    return recorded == 0 && wav == 0 ? 0 : -1;
}

void host_abort()
{
    record_cancel();
    if (!headless) sdl_shutdown();
}
