// Image resources (stand-in declarations until the module lands: only what callers
// so far need).
#pragma once

#include "core/common.h"

// The dither entry of colour rgb[3] against the display palette, searching from
// index start: out[4] for the pixels (0,0), (1,0), (0,1), (1,1) of a 2 x 2 block.
// 1 when the colour maps to the transparent index, else 0.
int ImageNearestColor(const u8 *rgb, u8 *out, int start);
