// The line renderer: one 320-pixel row of the picture from the video RAM,
// palette and decoded tiles as they stand when it is called.
//
// Each row is the backdrop (palette entry 4095), then the sprites (381
// entries scanned in order, later over earlier, at most 96 per line, the
// 97th and later dropped even when off-screen ones used up the budget),
// then the fix layer (40 columns of 8 x 8 tiles). Pixel 0 is transparent.
//
// The layers compose palette indices (0-4095 of the current bank) in a
// 16-bit line buffer; the row is converted to 0xAARRGGBB once at the end,
// so each layer's inner loop is a vector select with no colour lookups.
//
// Timing model: nothing is cached between lines, so a change the game makes
// mid-frame shows from the next line the frame loop draws. Horizontal
// positions are 9-bit and wrap; columns 320-511 are off-screen.
//
// Left out: the hardware's sprite fetch timing within a line; the
// 96-sprite budget is the only limit, and every counted sprite is drawn in
// full.
#pragma once

#include <cstdint>

// Source pixels of a 16-pixel tile row drawn at horizontal shrink z (0-15):
// row z holds z + 1 ones.
extern const uint8_t shrink_table[16][16];

// Palette indices of one line: 320 visible columns and room for an
// unshrunk sprite starting at column 319 to spill over.
constexpr int kLineBufferPixels = 320 + 16;

// Screen line 0-223 (raster line + 16) into row[0..319].
void video_render_line(int line, uint32_t* row);
// Any raster line 0-511 into row[0..319]; video_render_line's work.
void video_render_raster(int line, uint32_t* row);
// The two layers, for a raster line, over the indices already in the
// buffer (kLineBufferPixels entries, 16-byte aligned).
void render_sprite_line(int line, uint16_t* indices);
void render_fix_line(int line, uint16_t* indices);
