// Not yet built: video registers, palette, tiles and renderer. The display
// timer never fires and every line is drawn black.
#include <cstring>

#include "video/palette.h"
#include "video/render.h"
#include "video/video_regs.h"

uint16_t video_reg_read(uint32_t) { return 0xFFFF; }
void video_reg_write(uint32_t, uint16_t) {}
void video_regs_reset() {}
int64_t display_timer_deadline() { return INT64_MAX; }
void display_timer_expire() {}
void video_vblank() {}
uint16_t palette_read(uint32_t) { return 0; }
void palette_write(uint32_t, uint16_t) {}
void palette_select_bank(uint32_t) {}
uint32_t palette_to_argb(uint16_t) { return 0xFF000000u; }
void video_init(const uint8_t*, size_t, const uint8_t*, size_t, const uint8_t*, const uint8_t*, uint32_t) {}
void video_select_fix(uint32_t) {}
void video_free() {}
void video_render_line(int, uint32_t* row) { std::memset(row, 0, 320 * sizeof(uint32_t)); }
