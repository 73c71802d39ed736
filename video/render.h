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
// Each layer reports the 16-column blocks it may have drawn into, and the
// blocks that none reached are filled with the backdrop colour without a
// lookup per pixel. Sprite rows and fix columns are painted with 256-bit
// vectors where the host has AVX2 (checked once at start-up), else with
// 128-bit SSE2 ones, which every x86-64 host has; the picture is the same.
//
// Timing model: a change the game makes mid-frame shows from the next line
// the frame loop draws. Horizontal positions are 9-bit and wrap; columns
// 320-511 are off-screen.
//
// The sprite layer keeps two things between lines. First, the
// chain-resolved position, size and zoom of every entry with a height,
// sorted into bands of 16 raster lines, so that a line visits only the
// entries of its band. That list is derived from the shrink, y and x words
// (0x8000-0x85FF) alone and is rebuilt on the first line after they change.
// Second, in each band's copy of an entry, the decoded tile map slot it
// showed last (tile with auto-animation and mask applied, flips, palette),
// which at full zoom serves 16 lines; it is made again after any change to
// the tile maps, anim_counter & 7 or the tile set. The fix layer keeps,
// for each of its 256 lines, the columns whose tile row has a pixel there.
// The VRAM port reports what its writes change through the notices below
// (a word written again unchanged changes nothing), video_regs_reset,
// video_init and video_select_fix report theirs, and the renderer compares
// anim_counter itself; any other code that stores into vram, the tiles or
// the fix selections directly must call render_vram_changed. The zoom
// table, the palette and the sprite tiles' pixels are read afresh on every
// line.
//
// Left out: the hardware's sprite fetch timing within a line; the
// 96-sprite budget is the only limit, and every counted sprite is drawn in
// full.
#pragma once

#include <cstdint>

// Source pixels of a 16-pixel tile row drawn at horizontal shrink z (0-15):
// row z holds z + 1 ones.
extern const uint8_t shrink_table[16][16];

// The palette-index line buffer: the 320 visible columns with 16 columns of
// padding either side, so that a sprite row wrapping in from positions
// 497-511 or spilling past column 319 is drawn whole and the padding takes
// what falls off-screen. Layers get a pointer to column 0.
constexpr int kLinePadding = 16;
constexpr int kLineBufferPixels = kLinePadding + 320 + kLinePadding;

// Screen line 0-223 (raster line + 16) into row[0..319].
void video_render_line(int line, uint32_t* row);
// Any raster line 0-511 into row[0..319]; video_render_line's work.
void video_render_raster(int line, uint32_t* row);
// The two layers, for a raster line, over the indices already in the
// buffer; `indices` is column 0 of a 16-byte aligned line buffer. Each
// returns a mask with bit k set when it may have changed a column of
// 16k-16k+15 (k 0-19); a clear bit means the block is untouched.
uint32_t render_sprite_line(int line, uint16_t* indices);
uint32_t render_fix_line(int line, uint16_t* indices);

// Sprite rows, fix columns and colours are painted with 256-bit vectors
// where the host has AVX2, else with 128-bit ones; both give the same
// picture. Asks for the wide painters (on) or the narrow ones, and returns
// whether the wide ones are now in use; for tests and benchmarks that
// compare the two.
bool render_use_wide_painters(bool on);

// A shrink, y or x word (or any sprite word) may have changed: the sprite
// list is rebuilt before the next line is drawn.
void render_sprite_words_changed();
// A tile map word (or the tile set) may have changed: every slot is decoded
// afresh.
void render_tile_maps_changed();
// A fix map or fix bank word, the fix source or the fix tiles may have
// changed: the fix layer looks at every column again.
void render_fix_changed();
// Anything in vram may have changed (stored directly, or cleared): all
// three notices at once.
void render_vram_changed();
