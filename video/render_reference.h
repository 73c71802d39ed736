// The line renderer's rules written out plainly: one raster line painted
// pixel by pixel straight into 0xAARRGGBB, scanning all 381 sprite entries
// with nothing kept between lines, walking the shrink pattern and looking up
// every colour as it goes.
//
// It is the yardstick for video/render.h, whose fast paths (the kept list
// of live sprites, line bands, vector rows, the palette-index buffer) must
// give the same picture to the pixel; the tests run both over the same
// video RAM. Nothing in the program calls it.
#pragma once

#include <cstdint>

// Any raster line 0-511 into row[0..319], as video_render_raster.
void render_reference_raster(int line, uint32_t* row);
