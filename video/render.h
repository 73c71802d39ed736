// The line renderer: sprites, then the fix layer, into one 320-pixel row.
#pragma once

#include <cstdint>

void video_render_line(int line, uint32_t* row);
