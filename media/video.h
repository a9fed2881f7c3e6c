// Video surfaces: the record every image, font sheet, mask and the display
// share, the colour tables that turn 0xRRGGBB into display pixels, the
// transparent colour, the display palette and the display itself.
#pragma once

#include <cstddef>

#include "core/common.h"

// Surface flag bits (vsFlags).
enum {
  VIDEO_FLAG_NATIVE = 1,      // the display: pixel address comes from the platform at each lock
  VIDEO_FLAG_TEMPBUFFER = 2,  // pixels lie in a scratch buffer (fresh from a file reader)
  VIDEO_FLAG_CHROMAKEY = 4,   // holds the transparent colour; blits leave those pixels out
  VIDEO_FLAG_RLE = 8,         // pixels are an RLE8PALETTE stream of vsDataSize bytes
  VIDEO_FLAG_PALETTIZED = 16, // one byte per pixel, index into the surface's own vsPalette
  VIDEO_FLAG_BITMASK = 32,    // one bit per pixel, rows of ceil(width / 8) bytes
  VIDEO_FLAG_16BIT = 64,      // converted by VideoPalettedTo16Bit; marks only
};

enum {
  VIDEO_PALETTE_ENTRIES = 256,
  VIDEO_PALETTE_BYTES = 768, // 256 x red, green, blue
};

enum { VIDEO_RED = 0, VIDEO_GREEN = 1, VIDEO_BLUE = 2 };

struct VideoSurface {
  const char *vsName;   // name used in messages
  int8_t vsLockCount;   // nesting depth of VideoLock
  u8 vsInVideoMemory;   // always 0
  i32 vsPitch;          // bytes per row
  i32 vsHeight;         // rows
  i32 vsWidth;          // pixels per row
  i32 vsBytesPerPixel;  // 1 or 2
  u32 vsFlags;          // VIDEO_FLAG_*
  u16 *vsPalette16;     // display colour of each palette index, or NULL
  u8 *vsPalette;        // 768 bytes RGB: the image's palette; on the display the display palette
  void *vsPixels;       // pixel memory; the display's comes from the platform at each lock
  i32 vsDataSize;       // bytes of pixel data
  i32 vsClipX1, vsClipY1, vsClipX2, vsClipY2; // inclusive clip rectangle
  u32 vsReady;          // handle of the run-length stream's display-ready form (media/blit.cpp), 0 none
};
// The handle sits in what was the record's tail padding: surfaces take no more of the
// resource pool than they did.
static_assert(sizeof(VideoSurface) ==
                  (offsetof(VideoSurface, vsReady) + alignof(VideoSurface) - 1) / alignof(VideoSurface) *
                      alignof(VideoSurface),
              "vsReady must not make the surface record larger");

extern VideoSurface *videoPrimary;   // the display, NULL until VideoSetPrimary
extern u32 videoTransparentColor;    // transparent colour as 0xRRGGBB (0xFF00FF)
extern u32 videoTransparentKey;      // transparent colour as a display pixel (0xF81F)
extern u32 videoLUT[3][256];         // channel value -> its bits in a display pixel
extern u32 videoChannelMask[3];      // channel bit fields of a display pixel
extern u32 videoChannelBits[3];      // their widths
extern u32 videoChannelShift[3];     // distance up to the top of the channel's byte in 0xRRGGBB
extern u32 videoBlitCount;           // blit statistics, added to by the blitters
extern u32 videoBlitTime;            // ms
extern double videoBlitPixels;

// Adds the script constant TRANSPARENT, the colour before any display sets it.
void VideoRegister(void);
// Builds the 5-6-5 tables and starts the platform's video layer.
void VideoInit(void);
// Logs the blit statistics and shuts the platform's video layer down.
void VideoUnInit(void);
// Builds videoLUT and the channel values from three masks; fatal on a mask it cannot use.
void VideoCreateLUT(u32 redMask, u32 greenMask, u32 blueMask);
// Sets the display mode (bytesPerPixel 1 or 2) and returns the display surface.
VideoSurface *VideoSetPrimary(i32 width, i32 height, i32 bytesPerPixel, i32 fullscreen);
// The display surface; fatal when there is none.
VideoSurface *VideoGetPrimary(void);
// Shows the finished frame.
void VideoFlip(void);
// Creates a pool surface record (when surface is NULL) and its memory.
VideoSurface *VideoCreate(const char *name, VideoSurface *surface, i32 width, i32 height,
                          u32 flags, i32 dataSize);
// Gives a surface its palette16 and pixel memory (scratch for VIDEO_FLAG_TEMPBUFFER).
VideoSurface *VideoCreateSoftware(VideoSurface *surface, i32 width, i32 height, u32 flags,
                                  i32 dataSize);
// Bytes of pixel data of a surface by its layout.
i32 VideoGetDataSize(const VideoSurface *surface);
// Returns the scratch pixels of a VIDEO_FLAG_TEMPBUFFER surface (others keep their pixels)
// and lets go of any surface's display-ready form.
void VideoFreeSoftware(VideoSurface *surface);
// Fills the whole pixel memory with a display pixel value.
void VideoClear(VideoSurface *surface, u32 value);
// VideoLock and VideoUnlock of the display, and VideoUnlock of a count that cannot simply
// go down: the platform's side of the two (media/video.cpp).
void *VideoLockDisplay(VideoSurface *surface);
void VideoUnlockSlow(VideoSurface *surface);
// The pixel address, counting the lock; NULL means there is nothing to draw into. Every
// blit locks both its surfaces: the common case stays inline.
inline void *VideoLock(VideoSurface *surface) {
  if ((surface->vsFlags & 3) == VIDEO_FLAG_NATIVE) return VideoLockDisplay(surface);
  void *pixels = surface->vsPixels;
  if (pixels) surface->vsLockCount = (int8_t)(u8)((u8)surface->vsLockCount + 1);
  return pixels;
}
// Counts a lock down; a count of 0 stays 0.
inline void VideoUnlock(VideoSurface *surface) {
  if (surface->vsLockCount > 0 && (surface->vsFlags & 3) != VIDEO_FLAG_NATIVE)
    surface->vsLockCount--;
  else
    VideoUnlockSlow(surface);
}
// Sets the transparent colour, the script constant TRANSPARENT and the key.
void VideoSetTransparentColor(u8 red, u8 green, u8 blue);
// Sets the display palette (8-bit display only) from 768 RGB bytes.
void VideoSetPalette(const u8 *rgb);
// Turns a temporary paletted surface into a lasting 8-bit one.
void VideoPalettedToIndexed(VideoSurface *surface);
// Turns a temporary paletted surface into a lasting 16-bit one (vsPalette16 filled by the caller).
void VideoPalettedTo16Bit(VideoSurface *surface);
// A 0xRRGGBB colour through the current tables: its low 16 bits are the 16-bit display pixel.
inline u32 VideoColorToPixel(u32 rgb) {
  return videoLUT[VIDEO_RED][(rgb >> 16) & 0xFF] | videoLUT[VIDEO_GREEN][(rgb >> 8) & 0xFF] |
         videoLUT[VIDEO_BLUE][rgb & 0xFF];
}
