// The SDL front end beneath the host layer: one resizable window with an
// accelerated (else software) renderer and a 320 x 224 ARGB8888 streaming
// texture, the keyboard and up to two game controllers, one audio device in
// queue mode, and frame pacing at the board's 59.185606 Hz.
//
// Timing model: every sdl_frame call is one board frame. A deadline in
// performance-counter ticks advances by one frame period per call from the
// previous deadline (not from now), and the call sleeps in whole
// milliseconds until it; more than 100 ms behind, the schedule restarts
// from the present moment instead of bursting to catch up. Once the sound
// device plays, each period is nudged by a 32nd of how far its queue stands
// from the band's middle, so the device sets the pace: the queue recentres
// after a stall and a device clock that runs apart from the counter's
// neither drains the queue nor fills it.
//
// Audio: no callback; the queue is kept between 6,660 and 26,640 bytes
// (about 30 to 120 ms at 55,555 stereo frames per second): whole chunks are
// dropped above the band, a queue that has run dry gets 6,660 bytes of
// silence first, and the pacing above keeps it near the middle. A device
// that has not yet taken anything since it was opened gets silence to the
// band's middle and drops nothing: the frame loop waits for it instead, so
// the game's first sound reaches it whole.
//
// Left out: vsync, render hints, any clear colour (letterbox bars are the
// renderer's default), player 2 on the keyboard.
#pragma once

#include <cstdint>

#include <SDL.h>

#include "runtime/types.h"

// 0, or -1 after an "error: " line (SDL is then shut down again). Finding
// no display is a failure too, unless SDL_VIDEODRIVER names the driver: SDL
// would otherwise fall back to drawing where nobody sees it.
int sdl_open(const char* title, int scale, int fullscreen);
// Polls events, reads keyboard and controllers, presents pixels when given,
// paces. False at once on a quit request (later events stay queued).
bool sdl_frame(const uint32_t* pixels, InputState* input);
// ORs one controller's state into a player's byte and items.
void sdl_read_gamepad(SDL_GameController* controller, uint8_t* dirs, uint8_t* start, uint8_t* coin,
                      uint8_t* select);
void sdl_queue_audio(const StereoFrame* frames, int count);
// While more than the band waits in the queue of a device that has not yet
// played down to the band's middle, waits until it has, pumping events;
// returns early when a quit or a key is pending. Past `give_up_ms` after
// the device was opened it stops waiting for good and the band's drop rule
// applies. True when it waited.
bool sdl_audio_wait_for_start(uint32_t give_up_ms);
// True once after a chunk found the queue of a playing device empty: the
// device has gone without, and the frames that catching up would make now
// would only pile up behind the cushion of silence.
bool sdl_audio_ran_dry();
// How much playing time the queue holds above the band's middle, in
// counter ticks (negative below it); 0 until the device plays.
int64_t sdl_audio_lead(uint64_t frequency);
void sdl_shutdown();

// The queue band, in bytes of 16-bit stereo.
constexpr uint32_t kAudioQueueLow = 6660;
constexpr uint32_t kAudioQueueHigh = 26640;
// Where a device starts: the timer's pacing and the device's consumption
// then have the same room on either side.
constexpr uint32_t kAudioQueueMiddle = (kAudioQueueLow + kAudioQueueHigh) / 2;
constexpr int kAudioRate = 55555;
// How long after opening a device that takes nothing is waited for.
constexpr uint32_t kAudioStartWaitMs = 5000;
constexpr double kFrameRate = 59.185606;

// Where the picture goes on an output of w x h: the whole output when
// windowed, the largest centred 4:3 rectangle when full screen.
SDL_Rect sdl_present_rect(int w, int h, int fullscreen);

// One frame period in counter ticks, truncated.
uint64_t sdl_frame_period(uint64_t frequency);
// How far the deadline advances: one frame period, lengthened by a 32nd of
// the audio queue's lead (shortened when it lags), so that the device's
// clock, not only the counter's, sets the pace and the queue keeps to the
// band's middle.
uint64_t sdl_frame_step(uint64_t frequency, int64_t audio_lead);
// Given the already advanced deadline and the counter now, returns the
// whole milliseconds to sleep; more than a tenth of a second behind, moves
// the deadline to now and returns 0.
uint64_t sdl_pace(uint64_t* deadline, uint64_t now, uint64_t frequency);

// What the front end holds, for the frame loop's neighbours and tests.
SDL_Window* sdl_window();
SDL_Renderer* sdl_renderer();
SDL_AudioDeviceID sdl_audio_device();
// Whether the device has been seen taking bytes since it was opened.
bool sdl_audio_playing();
SDL_GameController* sdl_gamepad(int slot);   // slot 0 player 1, slot 1 player 2
int sdl_fullscreen();
uint64_t sdl_next_frame_deadline();
