// Pixel work on video surfaces: the RLE8PALETTE run-length form and its compressor,
// blits (plain, chroma-key, run-length) into 8- and 16-bit surfaces, the clip
// rectangle and its guard, lines and bordered rectangles.
//
// RLE8PALETTE: runs top row first, no header or end marker. A control byte 1..127
// is a fill run of that many pixels followed by one index; 129..255 is a literal run
// of (c & 127) indices. Runs never cross a row end and the transparent index only
// ever appears in fill runs.
#pragma once

#include "core/common.h"
#include "media/video.h"

// A clip rectangle saved for one drawing scope; restore it with VideoSetClipRect.
struct VideoClipGuard {
  i32 cgClip[4];  // saved x1, y1, x2, y2
  VideoSurface *cgSurface;
};

// Copies a w x h rectangle from (sx, sy) of src to (dx, dy) of dst without clipping.
void VideoBlit(VideoSurface *src, i32 sx, i32 sy, i32 w, i32 h, VideoSurface *dst, i32 dx, i32 dy);
// Clips the rectangle to dst's clip rectangle and to src, blits it and counts it; its
// time goes to videoBlitTime, or to the open pass's.
void VideoBlitClipped(VideoSurface *src, i32 sx, i32 sy, i32 w, i32 h, VideoSurface *dst, i32 dx,
                      i32 dy);
// A rectangle of a source and the place it goes.
struct VideoBlitRect {
  i32 sx, sy, w, h, dx, dy;
};
// VideoBlitClipped of each of the n rectangles of src in turn, timed as one pass: the
// surfaces are locked, and the source's display-ready form found, once for them all.
void VideoBlitClippedMany(VideoSurface *src, const VideoBlitRect *rects, i32 n, VideoSurface *dst);
// While one lives, VideoBlitClipped's blits are timed as one: the clock is read when
// it opens and, if something was drawn, when it closes, rather than twice a blit (the
// reads cost more than a small blit). For loops of blits: a map's cells, a list's
// actors, a particle system, a line of text. Passes opened inside one join it.
struct VideoBlitPass {
  VideoBlitPass();
  ~VideoBlitPass();
  VideoBlitPass(const VideoBlitPass &) = delete;
  VideoBlitPass &operator=(const VideoBlitPass &) = delete;
};
// Lets go of the display-ready form the blits keep of a run-length surface.
void VideoReadyRelease(VideoSurface *s);
// Encodes the surface's w x h indices as RLE8PALETTE into out (NULL: only counts);
// sets or clears VIDEO_FLAG_CHROMAKEY. Returns the byte count.
i32 VideoRLECompressPrimitive(VideoSurface *s, const u8 *pixels, u8 *out);
// Turns a temporary paletted surface into a lasting run-length one.
void VideoRLECompress(VideoSurface *s);
// Sets the clip rectangle cut to the surface; saves the old one into save when given.
void VideoSetClip(VideoSurface *s, i32 x1, i32 y1, i32 x2, i32 y2, i32 *save);
// VideoSetClip with the rectangle read from rect[4] (x1, y1, x2, y2).
void VideoSetClipRect(VideoSurface *s, const i32 *rect, i32 *save);
// Clip := the whole surface; the display is also held inside the screen size variables.
void VideoResetClip(VideoSurface *s);
// Sets a scope's clip (cut to the current one when intersect), saving the old one in g.
void VideoClipGuardBegin(VideoClipGuard *g, VideoSurface *s, i32 x1, i32 y1, i32 x2, i32 y2,
                         int intersect);
// One-pixel line in colour 0xRRGGBB, clipped; the transparent colour draws nothing.
void VideoDrawLine(VideoSurface *s, i32 x1, i32 y1, i32 x2, i32 y2, u32 color);
// Rectangle (x1, y1)-(x2, y2) inclusive with a border of width bw, clipped.
void VideoDrawRect(VideoSurface *s, i32 x1, i32 y1, i32 x2, i32 y2, u32 border, u32 fill, i32 bw);
// VideoDrawRect on a 1-byte surface, with palette indices.
void VideoDrawRect8(VideoSurface *s, i32 x1, i32 y1, i32 x2, i32 y2, u32 border, u32 fill, i32 bw);
