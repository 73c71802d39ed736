// The keyboard table through real key presses on the X server, and the two
// controller slots through SDL's virtual joysticks.
#include <gtest/gtest.h>
// After gtest: Xlib defines macros such as None and Bool.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstring>
#include <string>

#include "host/sdl_frontend.h"
#include "tests/host_sdl/xvfb.h"

namespace {

// The whole struct is compared byte for byte, so a test that expects one field also fails when any
// other field is set.
bool same(const InputState& a, const InputState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Text for failure messages. Each field is a uint8_t, so the longest result is 64 characters
// (every number at 255) and fits the buffer.
std::string describe(const InputState& s)
{
    char text[96];
    std::snprintf(text, sizeof text, "p1=%02X p2=%02X st=%d,%d sel=%d,%d coin=%d,%d svc=%d test=%d", s.p1, s.p2,
                  s.start1, s.start2, s.select1, s.select2, s.coin1, s.coin2, s.service, s.test);
    return text;
}

// An input with one field set and the rest zero. The member pointer lets a table row name its
// field, as in with(&InputState::coin1, 1).
InputState with(uint8_t InputState::*field, uint8_t value)
{
    InputState s = {};
    s.*field = value;
    return s;
}

// Each test gets its own SDL session, so keys and controllers from one test do not carry into the
// next.
class HostInput : public testing::Test {
protected:
    void SetUp() override
    {
        if (!xvfb_running()) GTEST_SKIP() << "Xvfb is not installed or did not start";
        ASSERT_EQ(sdl_open("Ember Duel", 1, 0), 0);
        // One frame up front pumps the events that opening the window produced, before a test body
        // looks at the input.
        InputState input = {};
        sdl_frame(nullptr, &input);
    }
    void TearDown() override
    {
        // SDL_WasInit(0) gives the mask of running subsystems. It is zero when SetUp skipped
        // before sdl_open, and then there is nothing to shut down.
        if (SDL_WasInit(0)) sdl_shutdown();
    }
};

TEST_F(HostInput, KeyboardTableByPhysicalKey)
{
    if (!x_can_press_keys()) GTEST_SKIP() << "no XTest extension";
    // X delivers key presses to the focused window, so without this SDL would see none of them.
    x_focus(sdl_window());
    struct Case {
        unsigned long keysym;
        InputState want;
    };
    const Case cases[] = {
        {XK_Up, with(&InputState::p1, 0x01)},      {XK_Down, with(&InputState::p1, 0x02)},
        {XK_Left, with(&InputState::p1, 0x04)},    {XK_Right, with(&InputState::p1, 0x08)},
        {XK_z, with(&InputState::p1, 0x10)},       {XK_x, with(&InputState::p1, 0x20)},
        {XK_c, with(&InputState::p1, 0x40)},       {XK_v, with(&InputState::p1, 0x80)},
        {XK_1, with(&InputState::start1, 1)},      {XK_2, with(&InputState::start2, 1)},
        {XK_3, with(&InputState::select1, 1)},     {XK_5, with(&InputState::coin1, 1)},
        {XK_6, with(&InputState::coin2, 1)},       {XK_9, with(&InputState::service, 1)},
        {XK_F2, with(&InputState::test, 1)},
    };
    const InputState zero = {};
    for (const Case& c : cases) {
        InputState last = {};
        x_key(c.keysym, true);
        // The press travels through the X server and may miss the next frame, so frames are run
        // until the wanted input shows up; `last` keeps what to print if it never does.
        EXPECT_TRUE(frames_until(nullptr, 60, [&](bool, const InputState& in) { return same(in, c.want); }, &last))
            << XKeysymToString(c.keysym) << " gave " << describe(last);
        x_key(c.keysym, false);
        // The release has to be seen before the next row, or that row's input would still contain
        // this key and match nothing.
        EXPECT_TRUE(frames_until(nullptr, 60, [&](bool, const InputState& in) { return same(in, zero); }, &last))
            << XKeysymToString(c.keysym) << " released gave " << describe(last);
    }

    // Several at once: the stick bits combine.
    x_key(XK_Up, true);
    x_key(XK_Right, true);
    x_key(XK_z, true);
    x_key(XK_1, true);
    InputState want = {};
    // Up 0x01, Right 0x08 and z 0x10 together; the 1 key goes to start1 instead.
    want.p1 = 0x19;
    want.start1 = 1;
    EXPECT_TRUE(frames_until(nullptr, 60, [&](bool, const InputState& in) { return same(in, want); }));
    for (unsigned long k : {XK_Up, XK_Right, XK_z, XK_1}) x_key(k, false);
    EXPECT_TRUE(frames_until(nullptr, 60, [&](bool, const InputState& in) { return same(in, zero); }));

    // Keys outside the table, player 2's usual keys among them, set nothing
    // although SDL sees them held.
    for (unsigned long k : {XK_4, XK_a, XK_w, XK_Return, XK_space}) {
        x_key(k, true);
        // A zero input alone would prove nothing, since it is also what a frame before the key
        // arrives gives. The same frame must show some key held in SDL's own table.
        EXPECT_TRUE(frames_until(nullptr, 60, [&](bool, const InputState& in) {
            int n = 0;
            const Uint8* keys = SDL_GetKeyboardState(&n);
            bool any = false;
            for (int i = 0; i < n; ++i) any |= keys[i] != 0;
            return any && same(in, zero);
        })) << XKeysymToString(k);
        x_key(k, false);
        // Wait until SDL sees no key held; otherwise the next key's check could be met by this one
        // still being down.
        frames_until(nullptr, 60, [](bool, const InputState&) {
            int n = 0;
            const Uint8* keys = SDL_GetKeyboardState(&n);
            for (int i = 0; i < n; ++i)
                if (keys[i]) return false;
            return true;
        });
    }
}

// A virtual controller with every standard button and axis; SDL maps it as
// a game controller, button i being SDL_GameControllerButton i.
SDL_JoystickID attach_pad(const char* name)
{
    SDL_VirtualJoystickDesc desc = {};
    // SDL refuses a description whose version field does not match.
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = name;
    int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) return -1;
    // Device indexes shift when a joystick goes away; the instance ID stays with the device, so
    // the tests keep that. -1 stands for a failed attach.
    return SDL_JoystickGetDeviceInstanceID(index);
}

// SDL detaches by device index, so the current index is looked up from the ID. The loop stops at
// the match, as the indexes change with the detach. An unknown ID does nothing.
void detach_pad(SDL_JoystickID id)
{
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id) {
            SDL_JoystickDetachVirtual(i);
            return;
        }
    }
}

// The instance ID of the controller in a slot, or -1 for an empty slot.
SDL_JoystickID slot_id(int slot)
{
    SDL_GameController* pad = sdl_gamepad(slot);
    return pad ? SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) : -1;
}

// One frame after a change: the virtual device's state is applied while
// sdl_frame pumps events, before it reads the controllers.
InputState next_frame()
{
    InputState in = {};
    sdl_frame(nullptr, &in);
    return in;
}

// One long test because each stage builds on the last: three pads arrive, their controls are
// tried, then pads leave and a new one comes.
TEST_F(HostInput, TwoControllerSlots)
{
    // The capture spans all three arrivals and ends before the first assertion, so a failed one
    // cannot leave standard error captured. A frame after each attach makes the order of arrival
    // certain.
    testing::internal::CaptureStderr();
    SDL_JoystickID a = attach_pad("Pad A");
    next_frame();
    SDL_JoystickID b = attach_pad("Pad B");
    next_frame();
    SDL_JoystickID c = attach_pad("Pad C");
    next_frame();
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_GE(a, 0) << SDL_GetError();
    ASSERT_GE(c, 0) << SDL_GetError();
    ASSERT_EQ(slot_id(0), a);
    ASSERT_EQ(slot_id(1), b);
    // The third is ignored without a word.
    EXPECT_EQ(err, "gamepad: " + std::string(SDL_GameControllerNameForIndex(0)) + " is player 1\n" + "gamepad: " +
                       std::string(SDL_GameControllerNameForIndex(1)) + " is player 2\n");
    EXPECT_NE(err.find("Pad A"), std::string::npos);

    // This lookup finds only joysticks already open, as the two in the slots are. The third is in
    // no slot, so the test opens it itself, by device index.
    SDL_Joystick* ja = SDL_JoystickFromInstanceID(a);
    SDL_Joystick* jb = SDL_JoystickFromInstanceID(b);
    SDL_Joystick* jc = SDL_JoystickOpen(2);
    ASSERT_NE(jc, nullptr);

    struct Button {
        SDL_GameControllerButton button;
        uint8_t bit;          // direction-and-button bit, or 0
        int item;             // 1 start, 2 coin, 3 select
    };
    // The last two rows have neither bit nor item: those buttons must leave the input all zero.
    const Button buttons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x01, 0},   {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x02, 0},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x04, 0}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x08, 0},
        {SDL_CONTROLLER_BUTTON_A, 0x10, 0},         {SDL_CONTROLLER_BUTTON_B, 0x20, 0},
        {SDL_CONTROLLER_BUTTON_X, 0x40, 0},         {SDL_CONTROLLER_BUTTON_Y, 0x80, 0},
        {SDL_CONTROLLER_BUTTON_START, 0, 1},        {SDL_CONTROLLER_BUTTON_BACK, 0, 2},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0, 3}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0, 0},
        {SDL_CONTROLLER_BUTTON_GUIDE, 0, 0},
    };
    for (int player = 1; player <= 2; ++player) {
        SDL_Joystick* j = player == 1 ? ja : jb;
        for (const Button& bt : buttons) {
            // For example, START on player 2 wants start2 = 1 and p2 = 0, with all of player 1's
            // fields zero.
            InputState want = {};
            (player == 1 ? want.p1 : want.p2) = bt.bit;
            if (bt.item == 1) (player == 1 ? want.start1 : want.start2) = 1;
            if (bt.item == 2) (player == 1 ? want.coin1 : want.coin2) = 1;
            if (bt.item == 3) (player == 1 ? want.select1 : want.select2) = 1;
            SDL_JoystickSetVirtualButton(j, bt.button, 1);
            InputState got = next_frame();
            EXPECT_TRUE(same(got, want)) << "player " << player << " button "
                                         << SDL_GameControllerGetStringForButton(bt.button) << " gave "
                                         << describe(got);
            // The release is applied in the same frame as the next row's press, so no frame is
            // needed between them.
            SDL_JoystickSetVirtualButton(j, bt.button, 0);
        }
    }
    // The ignored third controller reaches nobody.
    SDL_JoystickSetVirtualButton(jc, SDL_CONTROLLER_BUTTON_A, 1);
    // Both buttons stay held to the end of the test, so a later adoption of this pad would show up
    // as input.
    SDL_JoystickSetVirtualButton(jc, SDL_CONTROLLER_BUTTON_START, 1);
    InputState got = next_frame();
    EXPECT_TRUE(same(got, InputState{})) << describe(got);

    // Left stick: strictly beyond +-12,000.
    struct Stick {
        int16_t value;
        uint8_t neg_bit_x, pos_bit_x;   // expected from LEFTX (left, right)
    };
    // Both sides of each threshold, and the extremes: -12001 gives left, -12000 nothing, 12001
    // right.
    const Stick sticks[] = {{-32768, 0x04, 0}, {-12001, 0x04, 0}, {-12000, 0, 0}, {0, 0, 0},
                            {12000, 0, 0},     {12001, 0, 0x08},  {32767, 0, 0x08}};
    for (const Stick& s : sticks) {
        SDL_JoystickSetVirtualAxis(ja, SDL_CONTROLLER_AXIS_LEFTX, s.value);
        got = next_frame();
        EXPECT_EQ(got.p1, s.neg_bit_x | s.pos_bit_x) << "LEFTX " << s.value;
        SDL_JoystickSetVirtualAxis(ja, SDL_CONTROLLER_AXIS_LEFTX, 0);
        // Up is negative Y.
        SDL_JoystickSetVirtualAxis(jb, SDL_CONTROLLER_AXIS_LEFTY, s.value);
        got = next_frame();
        // The X bits are turned into Y bits: left 0x04 becomes up 0x01, right 0x08 becomes down
        // 0x02. So -12001 wants p1 = 0x04 above and p2 = 0x01 here.
        EXPECT_EQ(got.p2, (s.neg_bit_x ? 0x01 : 0) | (s.pos_bit_x ? 0x02 : 0)) << "LEFTY " << s.value;
        SDL_JoystickSetVirtualAxis(jb, SDL_CONTROLLER_AXIS_LEFTY, 0);
    }
    // Other axes steer nothing.
    SDL_JoystickSetVirtualAxis(ja, SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    // Full deflection, so a zero result cannot come from staying within the threshold.
    SDL_JoystickSetVirtualAxis(ja, SDL_CONTROLLER_AXIS_RIGHTY, -32768);
    got = next_frame();
    EXPECT_EQ(got.p1, 0);
    SDL_JoystickSetVirtualAxis(ja, SDL_CONTROLLER_AXIS_RIGHTX, 0);
    SDL_JoystickSetVirtualAxis(ja, SDL_CONTROLLER_AXIS_RIGHTY, 0);

    // Player 1 leaves: slot 0 empties, player 2 stays player 2, and the
    // waiting third controller is not adopted.
    testing::internal::CaptureStderr();
    // `ja` belongs to this pad and must not be used from here on.
    detach_pad(a);
    next_frame();
    EXPECT_EQ(sdl_gamepad(0), nullptr);
    EXPECT_EQ(slot_id(1), b);
    SDL_JoystickSetVirtualButton(jb, SDL_CONTROLLER_BUTTON_A, 1);
    got = next_frame();
    EXPECT_EQ(got.p1, 0);
    EXPECT_EQ(got.p2, 0x10);
    EXPECT_EQ(got.start1, 0);   // the third controller still holds START
    SDL_JoystickSetVirtualButton(jb, SDL_CONTROLLER_BUTTON_A, 0);

    // A new arrival takes the free slot as player 1.
    SDL_JoystickID d = attach_pad("Pad D");
    next_frame();
    // The capture began before player 1 left, so it may hold more than the arrival line; the
    // checks below search it instead of comparing it whole.
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(slot_id(0), d);
    EXPECT_EQ(slot_id(1), b);
    EXPECT_NE(err.find(" is player 1\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Pad D"), std::string::npos) << err;

    // Player 2 leaves: player 1 keeps slot 0.
    detach_pad(b);
    next_frame();
    EXPECT_EQ(slot_id(0), d);
    EXPECT_EQ(sdl_gamepad(1), nullptr);

    // Balances the test's own open of the third pad, while SDL is still running; TearDown shuts it
    // down.
    SDL_JoystickClose(jc);
}

}  // namespace
