// The five operations the frame loop sees. In headless mode they drive only
// the recording pipe and the WAV file and never call into SDL, so a run on a
// machine without a display or sound goes as fast as it can.
#include "host/host.h"

#include <csignal>
#include <initializer_list>

#include "host/output.h"
#include "host/sdl_frontend.h"

namespace {

int headless = 0;
int muted = 0;
volatile sig_atomic_t stop_signal = 0;

void on_stop_signal(int signal_number) { stop_signal = signal_number; }

}  // namespace

void host_ignore_sigpipe()
{
    // Ignored dispositions survive exec: whoever starts a child puts the
    // default back for it (the recording pipe does).
    signal(SIGPIPE, SIG_IGN);
}

void host_catch_stop_signals()
{
    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // Restarted system calls keep the frame loop's writes and waits whole;
    // the handler then falls back to the default for a second signal.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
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
