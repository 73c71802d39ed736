// The audio device in queue mode.
//
// The board makes 55,555 stereo frames a second and the frame loop hands
// over about 938 per frame; SDL drains the queue on its own thread. Keeping
// the queue inside a band bounds latency (a producer running ahead loses
// whole chunks), a queue found empty gets a short run of silence as a
// cushion, and the frame pacing follows the queue's distance from the
// band's middle (sdl_audio_lead), so the queue sits there with room both
// ways. Silence is never put before a chunk while the device still has
// sound to play: it would cut that sound where nothing had yet gone wrong.
//
// A sound server may not take anything for a second or two after the device
// is opened (PulseAudio's null sink takes up to two). Dropping above the
// band during that time would lose the first sound the game makes, so the
// drop rule waits until the device has been seen taking bytes, and until
// then the frame loop waits for the device instead of running ahead.
#include <cstdio>

#include "host/sdl_frontend.h"
#include "host/sdl_parts.h"

namespace {

SDL_AudioDeviceID audio_device = 0;

// Only the device takes bytes out of the queue, so a queue found below
// what it held right after the last chunk means the device plays.
uint32_t queued_after_chunk = 0;
bool device_started = false;
// The device has played with the queue down at the band's middle: the
// start is over, whichever call saw it.
bool device_settled = false;
// Set once the device has not started within the wait's time limit: the
// band then applies as if it played, and the frame loop stops waiting.
bool start_wait_over = false;
uint64_t opened_at = 0;   // performance-counter ticks
// Set when a chunk found the queue of a playing device empty; taken by the
// pacing.
bool ran_dry = false;

// The largest fill: the middle, for a device about to start.
const uint8_t silence[kAudioQueueMiddle] = {};

uint32_t queued_now()
{
    uint32_t queued = SDL_GetQueuedAudioSize(audio_device);
    if (queued < queued_after_chunk) device_started = true;
    if (device_started && queued <= kAudioQueueMiddle) device_settled = true;
    return queued;
}

// Whether a quit or a key is waiting: the frame loop must see it promptly.
bool user_is_waiting()
{
    SDL_PumpEvents();
    return SDL_HasEvent(SDL_QUIT) || SDL_HasEvent(SDL_KEYDOWN);
}

}  // namespace

void sdl_audio_open()
{
    queued_after_chunk = 0;
    device_started = false;
    device_settled = false;
    start_wait_over = false;
    ran_dry = false;
    opened_at = SDL_GetPerformanceCounter();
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
    uint32_t queued = queued_now();
    if (queued > kAudioQueueHigh && (device_started || start_wait_over)) return;
    // Silence only into an empty queue: while the device still has sound,
    // silence put before the chunk would cut it, and the pacing brings a
    // low queue back up. Empty, the device has run dry (or never started)
    // and the fill is the cushion against the next late frame; a device
    // about to start gets the band's middle, so that it plays with room on
    // either side.
    uint32_t fill = 0;
    if (queued == 0) {
        ran_dry = device_started;
        fill = (device_started ? kAudioQueueLow : kAudioQueueMiddle) & ~3u;
        SDL_QueueAudio(audio_device, silence, fill);
    }
    // StereoFrame is left then right, native little-endian: exactly AUDIO_S16LSB.
    const uint32_t bytes = static_cast<uint32_t>(count) * 4;
    SDL_QueueAudio(audio_device, frames, bytes);
    queued_after_chunk = queued + fill + bytes;
    SDL_PauseAudioDevice(audio_device, 0);
}

bool sdl_audio_wait_for_start(uint32_t give_up_ms)
{
    if (!audio_device || device_settled || start_wait_over) return false;
    if (queued_now() <= kAudioQueueHigh) return false;
    const uint64_t f = SDL_GetPerformanceFrequency();
    const uint64_t give_up_at = opened_at + f * give_up_ms / 1000;
    for (;;) {
        queued_now();
        if (device_settled) return true;
        if (SDL_GetPerformanceCounter() >= give_up_at) {
            start_wait_over = true;
            return true;
        }
        if (user_is_waiting()) return true;
        SDL_Delay(1);
    }
}

bool sdl_audio_ran_dry()
{
    const bool was = ran_dry;
    ran_dry = false;
    return was;
}

int64_t sdl_audio_lead(uint64_t frequency)
{
    if (!audio_device) return 0;
    const uint32_t queued = queued_now();
    if (!device_started) return 0;
    const int64_t bytes = int64_t(queued) - int64_t(kAudioQueueMiddle);
    return bytes * int64_t(frequency) / (int64_t(kAudioRate) * 4);
}

bool sdl_audio_playing()
{
    if (!audio_device) return false;
    queued_now();
    return device_started;
}

SDL_AudioDeviceID sdl_audio_device() { return audio_device; }
