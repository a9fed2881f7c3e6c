/*
 * Keeps the one display record and the colour tables derived from its pixel masks, and creates,
 * clears, locks, converts and releases the surfaces that images are drawn from. Start-up builds
 * 5-6-5 tables before any display exists; setting a mode then fills the display record and
 * rebuilds the tables. The display must exist before a surface gets pixel memory, because new
 * surfaces take their depth from it. Paletted images start in a scratch buffer, and a conversion
 * moves them into pool memory as 8-bit or 16-bit pixels. The transparent key follows the tables or
 * the display palette, so a change to either recomputes it.
 */
#include "media/video.h"

#include <climits>
#include <cstdio>

#include "core/cvar.h"
#include "core/log.h"
#include "core/mem.h"
#include "core/platform.h"
#include "core/system.h"
#include "media/blit.h"
#include "res/respool.h"
#include "script/sysvar.h"

VideoSurface *videoPrimary;
u32 videoTransparentColor = 0xFF00FF;
u32 videoTransparentKey = 0xF81F;
u32 videoLUT[3][256];
u32 videoChannelMask[3];
u32 videoChannelBits[3];
u32 videoChannelShift[3];
u32 videoBlitCount;
u32 videoBlitTime;
double videoBlitPixels;

// The display record; the platform describes the mode, this module keeps the surface.
static VideoSurface videoDisplay;

static const char kNoPrimary[] = "VideoGetPrimary: No primary surface has been created - aborting";

// Scripts compare colours against TRANSPARENT before any display exists.
void VideoRegister(void) { CodeSysVarAddOnce("TRANSPARENT", CODE_TYPE_INT, 0xFF00FF); }

BRUME_NORETURN static void Fatal(const char *message) {
  Log(LOG_ERROR, "%s\n", message);
  SysExit(SYSEXIT_FATAL);
}

static int BitCount(u32 v) {
  v &= 0x7FFFFFFFu;  // bit 31 never counts toward a channel's width
  int n = 0;
  // v &= v - 1 clears the lowest set bit, so the loop runs once per set bit: 0xF800 gives 5.
  for (; v; v &= v - 1) n++;
  return n;
}

// Returns 32 for a zero value; VideoCreateLUT refuses zero masks before calling it. 0x07E0 gives
// 5.
static int LowestBit(u32 v) {
  int b = 0;
  while (b < 32 && !(v & (1u << b))) b++;
  return b;
}

// The tests are in order of precedence: a surface flagged both palettized and RLE counts as width
// times height. Products are formed in 64 bits and narrowed by the callers. A bitmask 10 pixels
// wide and 4 high takes (10 + 7) / 8 = 2 bytes a row, 8 in all.
static int64_t DataSizeOf(u32 flags, i32 width, i32 height, i32 pitch, i32 dataSize) {
  if (flags & VIDEO_FLAG_PALETTIZED) return (int64_t)width * height;
  if (flags & VIDEO_FLAG_RLE) return dataSize;
  if (flags & VIDEO_FLAG_BITMASK) return ((int64_t)width + 7) / 8 * height;
  return (int64_t)pitch * height;
}

void VideoInit(void) {
  // A start has no display until it sets one, and counts its own blits.
  videoPrimary = NULL;
  videoBlitCount = 0;
  videoBlitTime = 0;
  videoBlitPixels = 0;
  // With no primary set, this also derives the transparent key from the new tables: 0xF800 |
  // 0x001F = 0xF81F.
  VideoCreateLUT(0xF800, 0x07E0, 0x001F);
  VideoSDLInit();
}

void VideoUnInit(void) {
  Log(LOG_BOOT, "VideoUnInit: UnInitializing Video\n");
  Log(LOG_BOOT, "VideoUnInit: %d blits (%1.6f megapixels) performed for a total blit time of %d ms\n",
      (int)videoBlitCount, videoBlitPixels * 0.000001, (int)videoBlitTime);
  if (videoBlitCount) {
    Log(LOG_BOOT, "VideoUnInit: Average Blit time was %1.6f ms\n",
        (double)videoBlitTime / (double)videoBlitCount);
    // Pixels times 1000 over milliseconds is pixels per second: 2,000,000 pixels in 10 ms log as
    // 200 mega-pixels/second.
    Log(LOG_BOOT, "VideoUnInit: Average Blit rate was %1.6f mega-pixels/second\n",
        videoBlitPixels * 1000.0 / (double)videoBlitTime * 0.000001);
  } else {
    Log(LOG_BOOT, "VideoUnInit: No blits performed\n");
  }
  VideoSDLUnInit();
}

void VideoCreateLUT(u32 redMask, u32 greenMask, u32 blueMask) {
  if (!redMask || !greenMask || !blueMask) Fatal("VideoCreateLUT: Null bitmask, going belly up...");
  const u32 masks[3] = {redMask, greenMask, blueMask};
  for (int c = 0; c < 3; c++) {
    videoChannelMask[c] = masks[c];
    videoChannelBits[c] = (u32)BitCount(masks[c]);
  }
  // Blue is taken to begin at bit 0, as every display format the engine meets has it.
  videoChannelShift[VIDEO_RED] = (u32)(24 - LowestBit(redMask)) - videoChannelBits[VIDEO_RED];
  // For 5-6-5 the three shifts come out as red 24 - 11 - 5 = 8, green 16 - 5 - 6 = 5 and blue 8 -
  // 5 = 3.
  videoChannelShift[VIDEO_GREEN] = (u32)(16 - LowestBit(greenMask)) - videoChannelBits[VIDEO_GREEN];
  videoChannelShift[VIDEO_BLUE] = 8u - videoChannelBits[VIDEO_BLUE];
  // Scaling the whole mask by v / 255 and masking off the remainder leaves the channel already in
  // place. For red 0xF800, 255 gives 0xF800, and 128 gives 31868 = 0x7C7C, masked to 0x7800. Masks
  // within 24 bits keep the product inside 32 bits: 255 * 0xFF0000 still fits.
  for (int c = 0; c < 3; c++)
    for (u32 v = 0; v < 256; v++) videoLUT[c][v] = (v * masks[c] / 255u) & masks[c];
  // Must follow the table fill, since the key is looked up in videoLUT. It also puts back magenta
  // over any transparent colour set earlier.
  VideoSetTransparentColor(255, 0, 255);
  // Three 8-bit channels add up to 24 and leave here, which is how the 8-bit display's masks get
  // past the 16-bit width checks below. 5-5-5 and 5-6-5 add up to 15 and 16 and are checked.
  if (videoChannelBits[0] + videoChannelBits[1] + videoChannelBits[2] > 23) return;
  if (videoChannelBits[VIDEO_RED] != 5) Fatal("VideoCreateLUT: Non 5-bit red channel, going belly up...");
  if (videoChannelBits[VIDEO_GREEN] != 5 && videoChannelBits[VIDEO_GREEN] != 6)
    Fatal("VideoCreateLUT: Non 5/6-bit green channel, going belly up...");
  if (videoChannelBits[VIDEO_BLUE] != 5) Fatal("VideoCreateLUT: Non 5-bit blue channel, going belly up...");
}

VideoSurface *VideoSetPrimary(i32 width, i32 height, i32 bytesPerPixel, i32 fullscreen) {
  Log(LOG_BOOT, "Setting primary surface to %dx%dx%d fullscreen=%d\n", width, height,
      8 * bytesPerPixel, fullscreen);
  VideoSetTransparentColor(255, 0, 255);
  systemInfo.videoCentreX = width / 2;
  systemInfo.videoCentreY = height / 2;
  CVarSetInt(cvarScreenMaxX, width);
  CVarSetInt(cvarScreenMaxY, height);
  CVarSetInt(CVarCreateInt("EDITOR_MAX_X", width, CVAR_FLAG_ARCHIVE), width);
  CVarSetInt(CVarCreateInt("EDITOR_MAX_Y", height, CVAR_FLAG_ARCHIVE), height);

  // The record below takes its size, depth and pitch from what the platform reports, while the
  // centre and the console variables hold the requested size.
  const VideoSDLDisplay *mode = VideoSDLSetMode(width, height, bytesPerPixel, fullscreen);
  if (!mode) Fatal(kNoPrimary);
  // Clearing the record also forgets the palette of an earlier mode, so VideoSetPalette allocates
  // a new one.
  memset(&videoDisplay, 0, sizeof videoDisplay);
  videoDisplay.vsFlags |= VIDEO_FLAG_NATIVE;
  videoDisplay.vsWidth = mode->width;
  videoDisplay.vsHeight = mode->height;
  videoDisplay.vsBytesPerPixel = mode->bytesPerPixel;
  videoDisplay.vsPitch = mode->pitch;
  // Set before the tables are built, because VideoSetTransparentColor looks at the primary's depth
  // to choose between a table lookup and a palette search.
  videoPrimary = &videoDisplay;
  if (bytesPerPixel == 2) VideoCreateLUT(mode->redMask, mode->greenMask, mode->blueMask);

  VideoResetClip(videoPrimary);
  if (bytesPerPixel == 1) {
    Log(LOG_BOOT, "Primary Video surface is 8bit Indexed\n");
    // These masks make the tables an identity: VideoColorToPixel(0x123456) returns 0x123456. The
    // new record has no palette yet, so the transparent key keeps its former value until
    // VideoSetPalette finds the colour.
    VideoCreateLUT(0xFF0000, 0x00FF00, 0x0000FF);
  } else {
    Log(LOG_BOOT, "Primary Video surface is %d%d%d - (0x%04x<<%d,0x%04x<<%d,0x%04x<<%d)\n",
        (int)videoChannelBits[0], (int)videoChannelBits[1], (int)videoChannelBits[2],
        videoChannelMask[0], (int)videoChannelShift[0], videoChannelMask[1],
        (int)videoChannelShift[1], videoChannelMask[2], (int)videoChannelShift[2]);
  }
  VideoClear(videoPrimary, 0);
  // Locked only to learn the address. Every row starts on an 8-byte boundary only if both the
  // address and the pitch are multiples of 8.
  void *pixels = VideoLock(videoPrimary);
  if (((uintptr_t)pixels & 7) == 0 && (videoPrimary->vsPitch & 7) == 0)
    Log(LOG_BOOT, "VideoSetPrimary: Primary surface is 8 byte aligned\n");
  else
    Log(LOG_BOOT, "VideoSetPrimary: Primary surface is not 8 byte aligned\n");
  VideoUnlock(videoPrimary);
  return videoPrimary;
}

VideoSurface *VideoGetPrimary(void) {
  if (!videoPrimary) Fatal(kNoPrimary);
  return videoPrimary;
}

void VideoFlip(void) { VideoSDLFlip(); }

// With a surface given, name and flags are ignored in favour of the record's own, and its clip
// rectangle is left alone. A new record gets its size before the memory step, because that step
// returns early for a native surface without storing one.
VideoSurface *VideoCreate(const char *name, VideoSurface *surface, i32 width, i32 height,
                          u32 flags, i32 dataSize) {
  VideoSurface *s = surface;
  if (!s) {
    s = (VideoSurface *)ResDataAlloc((i32)sizeof(VideoSurface), 8);
    memset(s, 0, sizeof *s);
    s->vsWidth = width;
    s->vsHeight = height;
    s->vsName = name;
    s->vsFlags = flags;
  }
  VideoCreateSoftware(s, width, height, s->vsFlags, dataSize);
  if (surface) return s;
  VideoResetClip(s);
  return s;
}

VideoSurface *VideoCreateSoftware(VideoSurface *s, i32 width, i32 height, u32 flags,
                                  i32 dataSize) {
  const u32 paletted = VIDEO_FLAG_RLE | VIDEO_FLAG_PALETTIZED;
  // An existing palette is kept. An 8-bit display needs none, so vsPalette16 can stay NULL and its
  // readers must check for that.
  if (!s->vsPalette16 && (flags & paletted) && VideoGetPrimary()->vsBytesPerPixel != 1) {
    s->vsPalette16 = (u16 *)ResDataAlloc(VIDEO_PALETTE_ENTRIES * 2, 8);
    memset(s->vsPalette16, 0, VIDEO_PALETTE_ENTRIES * 2);
  }
  // Pixels already present are never replaced; the conversions rely on this to keep hold of their
  // scratch address.
  if (s->vsPixels || (flags & VIDEO_FLAG_NATIVE)) return s;

  // Sizes come from image files: refuse what the pixel memory could not hold
  // before any product is formed in 32 bits.
  if (width < 0 || height < 0 || (int64_t)width * 2 + 7 > INT_MAX ||
      ((int64_t)width * 2 + 7) * height > INT_MAX) {
    // The limit allows two bytes a pixel plus up to seven bytes of row padding. 32768x32768 gives
    // 65543 * 32768 = 2147713024, above INT_MAX, and stops here; a zero width or height passes.
    Log(LOG_ERROR, "VideoCreateSoftware: %s is too large (%dx%d)\n", s->vsName ? s->vsName : "",
        width, height);
    SysExit(SYSEXIT_FATAL);
  }
  s->vsWidth = width;
  s->vsHeight = height;
  s->vsLockCount = 0;
  s->vsInVideoMemory = 0;
  s->vsBytesPerPixel = VideoGetPrimary()->vsBytesPerPixel;
  s->vsPitch = width * s->vsBytesPerPixel;
  i32 align = 1;
  if (flags & paletted) {
    s->vsPitch = width;
    s->vsBytesPerPixel = 1;
  } else if (flags & VIDEO_FLAG_BITMASK) {
    s->vsPitch = (width + 7) / 8;
    s->vsBytesPerPixel = 1;
  } else {
    align = 8;
    Log(LOG_DEBUG, "VideoCreateSoftware: 8 byte aligning %s\n", s->vsName ? s->vsName : "");
  }
  // Stored before the allocations because DataSizeOf reads it for an RLE stream. For other layouts
  // the computed size replaces it at the end.
  if (dataSize > 0) s->vsDataSize = dataSize;
  if (flags & VIDEO_FLAG_TEMPBUFFER) {
    s->vsPixels = ScratchAlloc((i32)DataSizeOf(flags, width, height, s->vsPitch, s->vsDataSize));
  } else if ((flags & VIDEO_FLAG_RLE) && dataSize < 1) {
    // A pool RLE surface of unknown stream length gets no memory: vsPixels stays NULL.
    return s;
  } else {
    // Only pool memory has its rows rounded up. A 16-bit row of 5 pixels is 10 bytes and becomes
    // (10 + 7) / 8 * 8 = 16; in a scratch buffer it stays 10.
    s->vsPitch = (s->vsPitch + align - 1) / align * align;
    s->vsPixels =
        ResDataAlloc((i32)DataSizeOf(flags, width, height, s->vsPitch, s->vsDataSize), align);
  }
  s->vsDataSize = (i32)DataSizeOf(flags, width, height, s->vsPitch, s->vsDataSize);
  return s;
}

i32 VideoGetDataSize(const VideoSurface *s) {
  return (i32)DataSizeOf(s->vsFlags, s->vsWidth, s->vsHeight, s->vsPitch, s->vsDataSize);
}

void VideoFreeSoftware(VideoSurface *s) {
  // Comes before the flag test so that surfaces with pool pixels drop their display-ready form
  // too.
  VideoReadyRelease(s);
  if (!(s->vsFlags & VIDEO_FLAG_TEMPBUFFER)) return;
  // The size is worked out again from the layout, so size, pitch and flags must not have changed
  // since the allocation. Clearing the pointer afterwards lets a second call free nothing.
  if (s->vsPixels) ScratchFree(s->vsPixels, VideoGetDataSize(s));
  s->vsPixels = NULL;
  s->vsDataSize = 0;
}

// Fills bytes with a 16-bit pattern: a short run by hand, then doubling copies
// so the C library's block moves do the bulk.
static void FillWords(u8 *p, u16 v, size_t bytes) {
  bytes &= ~(size_t)1;
  // A value with two equal bytes, such as 0 or 0xFFFF, can be set bytewise.
  if ((v & 0xFF) == (v >> 8)) {
    memset(p, v & 0xFF, bytes);
    return;
  }
  size_t filled = 0;
  for (; filled < bytes && filled < 64; filled += 2) memcpy(p + filled, &v, 2);
  while (filled < bytes) {
    // The filled part always has even length, so each copy continues the pattern in step, and
    // source and target never overlap. For 200 bytes: 64 by hand, then copies of 64 and 72.
    const size_t n = filled < bytes - filled ? filled : bytes - filled;
    memcpy(p + filled, p, n);
    filled += n;
  }
}

void VideoClear(VideoSurface *s, u32 value) {
  void *pixels = VideoLock(s);
  if (!pixels) return;
  // Pitch times height covers the row padding as well, and the clip rectangle is not consulted.
  size_t bytes = (size_t)(int64_t)s->vsPitch * (size_t)(int64_t)s->vsHeight;
  if (s->vsBytesPerPixel == 1) {
    memset(pixels, (int)(value & 0xFF), bytes);
  } else if (s->vsBytesPerPixel == 2) {
    FillWords((u8 *)pixels, (u16)value, bytes);
  } else {
    Log(LOG_ERROR, "VideoClear: Unsupported vsBytesPerPixel %d\n", s->vsBytesPerPixel);
    SysExit(SYSEXIT_FATAL);
  }
  VideoUnlock(s);
}

void *VideoLockDisplay(VideoSurface *s) {
  void *pixels = VideoSDLLock();
  // Counted only on success, so a caller that gets NULL must not unlock. Adding in u8 makes 127
  // wrap to -128 without signed overflow.
  if (pixels) s->vsLockCount = (int8_t)(u8)((u8)s->vsLockCount + 1);
  return pixels;
}

void VideoUnlockSlow(VideoSurface *s) {
  if (s->vsLockCount == 0) return;
  s->vsLockCount = (int8_t)(u8)((u8)s->vsLockCount - 1);
  // A count of 0 has already returned, so a negative result means the count had wrapped through
  // too many nested locks.
  if (s->vsLockCount < 0) Fatal("VideoUnlock: Unlocking non-locked surface");
  // Each display lock took SDL's lock where SDL needs one; give it back in step.
  if ((s->vsFlags & 3) == VIDEO_FLAG_NATIVE) VideoSDLUnlock();
}

void VideoSetTransparentColor(u8 red, u8 green, u8 blue) {
  videoTransparentColor = (u32)red << 16 | (u32)green << 8 | blue;
  CodeSysVarSet("TRANSPARENT", (i32)videoTransparentColor);
  if (!videoPrimary || videoPrimary->vsBytesPerPixel != 1) {
    // The tables drop low bits, so nearby colours can share a key: under 5-6-5, green 4 scales to
    // 4 * 2016 / 255 = 31, below the lowest green bit, and 0xFF04FF gives the same 0xF81F as
    // 0xFF00FF.
    videoTransparentKey = videoLUT[VIDEO_RED][red] | videoLUT[VIDEO_GREEN][green] |
                          videoLUT[VIDEO_BLUE][blue];
    return;
  }
  const u8 *pal = videoPrimary->vsPalette;
  if (!pal) return;
  // The lowest matching index wins, whereas VideoSetPalette takes the highest. When no entry
  // matches exactly, the key is left as it was.
  for (u32 i = 0; i < VIDEO_PALETTE_ENTRIES; i++) {
    if (pal[i * 3] == red && pal[i * 3 + 1] == green && pal[i * 3 + 2] == blue) {
      videoTransparentKey = i;
      return;
    }
  }
}

void VideoSetPalette(const u8 *rgb) {
  VideoSurface *d = VideoGetPrimary();
  if (d->vsBytesPerPixel != 1) Fatal("VideoSetPalette: Not in an 8bit palette mode - unable to set palette");
  if (!d->vsPalette) d->vsPalette = (u8 *)ResDataAlloc(VIDEO_PALETTE_BYTES, 0);
  memcpy(d->vsPalette, rgb, VIDEO_PALETTE_BYTES);
  // Entry 0 is forced to black and entry 255 to white, whatever the caller passed. This precedes
  // both the hand-over to the platform and the key search, so both see the final colours.
  memset(d->vsPalette, 0, 3);
  memset(d->vsPalette + 255 * 3, 255, 3);
  VideoSDLSetPalette(d->vsPalette);
  const u8 r = (u8)(videoTransparentColor >> 16), g = (u8)(videoTransparentColor >> 8),
           b = (u8)videoTransparentColor;
  for (int i = 255; i >= 0; i--) {
    const u8 *e = d->vsPalette + i * 3;
    if (e[0] == r && e[1] == g && e[2] == b) {
      videoTransparentKey = (u32)i;
      return;
    }
  }
}

// Common start of both conversions: checks, then the scratch buffer is taken aside into
// the caller's scope, which gives it back at the caller's end, and also when a fatal stop
// while the new pixels are made unwinds (the fuzz builds).
static void BeginConversion(VideoSurface *s, const char *who, ScratchScope *scratch) {
  char message[128];
  if (!(s->vsFlags & VIDEO_FLAG_TEMPBUFFER)) {
    snprintf(message, sizeof message,
             "%s: Only surfaces stored in a temporary buffer can be converted", who);
    Fatal(message);
  }
  if (!(s->vsFlags & VIDEO_FLAG_PALETTIZED)) {
    snprintf(message, sizeof message, "%s: Only 8-bit Palettized images can be converted", who);
    Fatal(message);
  }
  // For a palettized surface vsDataSize is width times height, the size the buffer was allocated
  // with.
  scratch->buffer = s->vsPixels;
  scratch->size = (size_t)s->vsDataSize;
  // Cleared so that VideoFreeSoftware will not hand the coming pool pixels to ScratchFree.
  s->vsFlags &= ~(u32)VIDEO_FLAG_TEMPBUFFER;
  // While vsPixels is set, this adds at most a missing vsPalette16. vsPixels still holds the
  // scratch address until the converter stores its own block.
  VideoCreate(s->vsName, s, s->vsWidth, s->vsHeight, s->vsFlags, 0);
}

void VideoPalettedToIndexed(VideoSurface *s) {
  // Starts empty because the checks may stop before a buffer is taken over. It must outlive the
  // copy below, which reads from that buffer.
  ScratchScope held(nullptr, 0);
  BeginConversion(s, "VideoPalettedToIndexed", &held);
  const u8 *scratch = (const u8 *)held.buffer;
  if (!(s->vsFlags & VIDEO_FLAG_NATIVE)) {
    const size_t w = (size_t)s->vsWidth, h = (size_t)s->vsHeight;
    s->vsBytesPerPixel = 1;
    s->vsPitch = s->vsWidth;
    // VideoCreateSoftware refused every size whose pixels a pool block cannot hold.
    const i32 bytes = SizeProduct((int64_t)w, (int64_t)h);
    BRUME_ASSERT(bytes >= 0);
    u8 *pixels = (u8 *)ResDataAlloc(bytes, 0);
    if (scratch)
      for (size_t y = 0; y < h; y++) memcpy(pixels + y * w, scratch + y * w, w);
    s->vsPixels = pixels;
  }
}

void VideoPalettedTo16Bit(VideoSurface *s) {
  ScratchScope held(nullptr, 0);
  BeginConversion(s, "VideoPalettedTo16Bit", &held);
  const u8 *scratch = (const u8 *)held.buffer;
  if (!(s->vsFlags & VIDEO_FLAG_NATIVE)) {
    const size_t n = (size_t)s->vsWidth * (size_t)s->vsHeight;
    s->vsBytesPerPixel = 2;
    // Plain assignment drops the palettized flag, so VideoGetDataSize now goes by pitch: a 4x3
    // image changes from 12 to 24 bytes.
    s->vsFlags = VIDEO_FLAG_16BIT;
    s->vsPitch = 2 * s->vsWidth;
    const i32 bytes = SizeProduct((int64_t)n, sizeof(u16));
    BRUME_ASSERT(bytes >= 0);  // bounded as above
    u16 *pixels = (u16 *)ResDataAlloc(bytes, 8);
    // No palette16 exists on an 8-bit display: its colours count as 0 rather than
    // reading through a NULL table.
    const u16 *pal = s->vsPalette16;
    const u32 key = videoTransparentKey;
    u32 keyed = 0;
    if (pal && scratch) {
      for (size_t i = 0; i < n; i++) {
        const u16 c = pal[scratch[i]];
        pixels[i] = c;
        // Records whether a pixel really uses the key colour; a palette entry that holds it but is
        // used by no pixel does not count.
        keyed |= c == key;
      }
    } else {
      memset(pixels, 0, 2 * n);
      // Every pixel is 0 here, so the image holds the transparent colour only if the key is 0 and
      // there is at least one pixel.
      keyed = n > 0 && key == 0;
    }
    if (keyed) s->vsFlags |= VIDEO_FLAG_CHROMAKEY;
    s->vsPixels = pixels;
  }
}
