// The host layer: window, renderer, keyboard and game controllers, audio
// queue and frame pacing, or nothing at all in headless mode.
#pragma once

#include <cstdint>

#include "runtime/types.h"

int host_open(const char* title, int scale, int fullscreen, int headless, const char* record_path);
void host_mute();
// Presents pixels (null: nothing yet), fills input; false when the user quits.
bool host_frame(const uint32_t* pixels, InputState* input);
void host_audio_out(const StereoFrame* frames, int count);
void host_close();
