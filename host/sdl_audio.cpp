// The audio device in queue mode.
//
// The board makes 55,555 stereo frames a second and the frame loop hands
// over about 938 per frame; SDL drains the queue on its own thread. Keeping
// the queue inside a band bounds latency (a producer running ahead loses
// whole chunks) and covers an underrun with a short run of silence.
#include <cstdio>

#include "host/sdl_frontend.h"
#include "host/sdl_parts.h"

namespace {

SDL_AudioDeviceID audio_device = 0;
const uint8_t silence[8192] = {};

}  // namespace

void sdl_audio_open()
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec spec = {};
        spec.freq = kAudioRate;
        spec.format = AUDIO_S16LSB;
        spec.channels = 2;
        spec.samples = 1024;
        spec.callback = nullptr;
        spec.userdata = nullptr;
        // No changes allowed: SDL converts for the hardware, so the queue
        // always holds the board's own format.
        audio_device = SDL_OpenAudioDevice(nullptr, 0, &spec, nullptr, 0);
    }
    if (audio_device == 0) std::fprintf(stderr, "warning: no sound: %s\n", SDL_GetError());
}

void sdl_audio_close()
{
    if (audio_device) SDL_CloseAudioDevice(audio_device);
    audio_device = 0;
}

void sdl_queue_audio(const StereoFrame* frames, int count)
{
    if (!audio_device) return;
    uint32_t queued = SDL_GetQueuedAudioSize(audio_device);
    if (queued > kAudioQueueHigh) return;
    if (queued < kAudioQueueLow) {
        uint32_t fill = (kAudioQueueLow - queued) & ~3u;
        if (fill) SDL_QueueAudio(audio_device, silence, fill);
    }
    // StereoFrame is left then right, native little-endian: exactly AUDIO_S16LSB.
    SDL_QueueAudio(audio_device, frames, static_cast<Uint32>(count) * 4);
    SDL_PauseAudioDevice(audio_device, 0);
}

SDL_AudioDeviceID sdl_audio_device() { return audio_device; }
