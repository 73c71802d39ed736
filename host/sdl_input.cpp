// Keyboard table and the two game-controller slots.
//
// Keys are found by scancode, so the layout does not move the controls:
// the arrows and Z X C V sit where an arcade panel's stick and buttons would.
#include <cstdio>

#include "host/sdl_frontend.h"
#include "host/sdl_parts.h"

namespace {

// Index 0 feeds player 1's fields and index 1 player 2's. A null entry is an empty slot; a
// non-null one is an open handle that must be closed before it is dropped.
SDL_GameController* gamepads[2] = {nullptr, nullptr};

// Beyond this the stick counts as a direction; exactly at it, it does not.
constexpr int kStickThreshold = 12000;

struct KeyBit {
    SDL_Scancode scancode;
    uint8_t bit;
};

// These bits must match the ones sdl_read_gamepad sets, since both are ORed into the same player 1
// byte.
constexpr KeyBit kPlayer1Keys[] = {
    {SDL_SCANCODE_UP, 0x01},    {SDL_SCANCODE_DOWN, 0x02}, {SDL_SCANCODE_LEFT, 0x04}, {SDL_SCANCODE_RIGHT, 0x08},
    {SDL_SCANCODE_Z, 0x10},     {SDL_SCANCODE_X, 0x20},    {SDL_SCANCODE_C, 0x40},    {SDL_SCANCODE_V, 0x80},
};

}  // namespace

// Direction and button bits are ORed into p1, so bits already set there survive. The start,
// select, coin, service and test fields are overwritten, so this has to run before
// sdl_gamepads_read or a controller's presses in them would be lost.
void sdl_read_keyboard(const Uint8* keys, InputState* input)
{
    for (const KeyBit& k : kPlayer1Keys) {
        if (keys[k.scancode]) input->p1 |= k.bit;
    }
    input->start1 = keys[SDL_SCANCODE_1];
    input->start2 = keys[SDL_SCANCODE_2];
    input->select1 = keys[SDL_SCANCODE_3];
    input->coin1 = keys[SDL_SCANCODE_5];
    input->coin2 = keys[SDL_SCANCODE_6];
    input->service = keys[SDL_SCANCODE_9];
    input->test = keys[SDL_SCANCODE_F2];
}

void sdl_read_gamepad(SDL_GameController* c, uint8_t* dirs, uint8_t* start, uint8_t* coin, uint8_t* select)
{
    int lx = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    int ly = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
    auto button = [c](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(c, b) != 0; };

    uint8_t bits = 0;
    // SDL's vertical axis is negative upwards: ly = -12001 sets 0x01, while -12000 sets nothing.
    if (button(SDL_CONTROLLER_BUTTON_DPAD_UP) || ly < -kStickThreshold) bits |= 0x01;
    if (button(SDL_CONTROLLER_BUTTON_DPAD_DOWN) || ly > kStickThreshold) bits |= 0x02;
    if (button(SDL_CONTROLLER_BUTTON_DPAD_LEFT) || lx < -kStickThreshold) bits |= 0x04;
    if (button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || lx > kStickThreshold) bits |= 0x08;
    if (button(SDL_CONTROLLER_BUTTON_A)) bits |= 0x10;
    if (button(SDL_CONTROLLER_BUTTON_B)) bits |= 0x20;
    if (button(SDL_CONTROLLER_BUTTON_X)) bits |= 0x40;
    if (button(SDL_CONTROLLER_BUTTON_Y)) bits |= 0x80;
    *dirs |= bits;
    *start |= SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_START);
    *coin |= SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_BACK);
    *select |= SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
}

void sdl_gamepad_added(int device_index)
{
    // The lowest empty slot wins, so if player 1's controller leaves while player 2's stays, the
    // next arrival becomes player 1.
    int slot = !gamepads[0] ? 0 : !gamepads[1] ? 1 : -1;
    if (slot < 0) return;   // a third controller waits for nothing: only a new arrival fills a slot
    // A failed open stores null, which leaves the slot free for a later arrival.
    gamepads[slot] = SDL_GameControllerOpen(device_index);
    if (gamepads[slot]) std::fprintf(stderr, "gamepad: %s is player %d\n", SDL_GameControllerName(gamepads[slot]), slot + 1);
}

void sdl_gamepad_removed(SDL_JoystickID instance_id)
{
    for (SDL_GameController*& pad : gamepads) {
        // Removal events carry an instance id, not the device index used for opening, so each open
        // pad is asked for its own.
        if (pad && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == instance_id) {
            SDL_GameControllerClose(pad);
            pad = nullptr;
        }
    }
}

void sdl_gamepads_read(InputState* input)
{
    if (gamepads[0]) sdl_read_gamepad(gamepads[0], &input->p1, &input->start1, &input->coin1, &input->select1);
    if (gamepads[1]) sdl_read_gamepad(gamepads[1], &input->p2, &input->start2, &input->coin2, &input->select2);
}

void sdl_gamepads_close()
{
    // Iterating by reference lets the null reach the array itself, so a second call closes nothing
    // twice.
    for (SDL_GameController*& pad : gamepads) {
        if (pad) SDL_GameControllerClose(pad);
        pad = nullptr;
    }
}

SDL_GameController* sdl_gamepad(int slot) { return slot == 0 || slot == 1 ? gamepads[slot] : nullptr; }
