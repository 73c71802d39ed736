// Not yet built: the sound board. The Z80 and the chip do not run yet; the
// ring stays empty and the latches only hold their values.
#include "sound/audio.h"

static uint8_t command_latch;
static uint8_t reply_latch;

void audio_init(const uint8_t*, size_t, const uint8_t*, const uint8_t* const*, const size_t*, int) {}
void audio_select_rom(int) {}
void audio_reset() {}
void audio_catch_up() {}
int audio_drain(StereoFrame*, int) { return 0; }
void sound_command_write(uint8_t value) { command_latch = value; }
uint8_t sound_reply_read() { return reply_latch; }
