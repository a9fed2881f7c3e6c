// Lines: a one-pixel segment between two points relative to the draw position,
// in a colour, read from a ".l" property file or made by a script. A Line draws
// wherever a resource is drawn generically, and an actor showing one takes its
// box from the segment's extent.
#pragma once

#include "core/common.h"
#include "res/res.h"

struct Line {
  Res res;
  i32 X1, Y1, X2, Y2;  // endpoints, pixels from the draw position
  i32 LineWidth;       // kept and streamed for the files; the segment is always one pixel wide
  i32 Color;           // 0xRRGGBB
};

// Id of the type "Line"; registers it and the extension "l" on first use.
i32 LineTypeID(void);
// A zeroed record from the pool.
Res *LineAllocProc(const char *name, i32 id, u32 loadFlags);
// ResInitProc, then the property file.
void LineInitProc(Res *r, u32 loadFlags);
// The segment on the display from (X1 + x, Y1 + y) to (X2 + x, Y2 + y), clipped;
// w and h are not used, and the transparent colour draws nothing.
void LineDrawProc(Res *r, i32 x, i32 y, i32 w, i32 h);
// |X1 - X2| + 1 and |Y1 - Y2| + 1, wrapping as 32-bit: the pixels the segment spans.
i32 LineGetSpanX(const Line *line);
i32 LineGetSpanY(const Line *line);
// The get hooks of "Width", "Height" (the spans above) and "OffsetX"/"OffsetY" (always 0).
int LineGetWidth(Res *r, const char *name, void *out);
int LineGetHeight(Res *r, const char *name, void *out);
int LineGetOffset(Res *r, const char *name, void *out);
