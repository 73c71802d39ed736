// The five operations the frame loop sees. In headless mode they drive only
// the recording pipe and the WAV file and never call into SDL, so a run on a
// machine without a display or sound goes as fast as it can.
#include "host/host.h"

#include "host/output.h"
#include "host/sdl_frontend.h"

namespace {

int headless = 0;
int muted = 0;

}  // namespace

int host_open(const char* title, int scale, int fullscreen, int headless_run, const char* record_path)
{
    headless = headless_run;
    if (record_path && record_start(record_path) != 0) return -1;
    if (headless) return 0;
    return sdl_open(title, scale, fullscreen);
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

void host_close()
{
    record_end();
    wav_complete();
    if (!headless) sdl_shutdown();
}
