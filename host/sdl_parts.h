// Internal seams between the pieces of the SDL front end: the audio device,
// the controller slots and the keyboard table. Only host/sdl*.cpp use them.
#pragma once

#include <SDL.h>

#include "runtime/types.h"

// Starts the audio subsystem and opens the paused device; warns and leaves
// no device when either fails.
void sdl_audio_open();
void sdl_audio_close();

// SDL_CONTROLLERDEVICEADDED: `device_index` fills the first empty slot, or
// nothing when both are taken.
void sdl_gamepad_added(int device_index);
// SDL_CONTROLLERDEVICEREMOVED: the slot holding `instance_id` empties; the
// other keeps its player number.
void sdl_gamepad_removed(SDL_JoystickID instance_id);
void sdl_gamepads_read(InputState* input);
void sdl_gamepads_close();

// Sets the keyboard's part of `input` from a scancode-indexed state array.
void sdl_read_keyboard(const Uint8* keys, InputState* input);
