/*
 * Decodes bitmap files already held in memory into a video surface the caller provides. Both entry
 * points run the same header check, so they refuse the same files, and reading does not depend on
 * an earlier query. Reading then checks that the surface can hold the pixels, locks it, and hands
 * over to one of two decoders: 24-bit rows converted to the surface's depth, or RLE8 indices
 * stored as they are together with their palette. Images larger than the surface are cut to its
 * top left part, and smaller ones leave the rest zero.
 */
#include "media/bmp.h"

#include <cstring>

#include "core/log.h"
#include "core/system.h"
#include "media/image.h"
#include "res/respool.h"

namespace {

enum {
  BMP_HEADERS_SIZE = 54,  // 14-byte file header and 40-byte info header
  BMP_INFO_SIZE = 40,
  BMP_MAX_SIDE = 16384,
};

struct BmpHeader {
  i32 width, height, bitCount, compression;
  u32 coloursUsed;
};

// Each byte is widened to u32 before shifting, since a top byte of 128 or more would overflow a
// signed int. Reading bytewise also lets p be unaligned.
u32 Le32(const u8 *p) { return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24; }

int Is8BitDisplay(void) { return videoPrimary && videoPrimary->vsBytesPerPixel == 1; }

// Fills h before the range checks, so its contents count only when 1 is returned. Past this point
// sides are 1 to 16384 and the format is either 24-bit plain or 8-bit RLE8; coloursUsed is still
// whatever the file says.
int ParseHeader(const u8 *data, size_t size, const char *who, const char *path, BmpHeader *h) {
  if (!data || size < BMP_HEADERS_SIZE) {
    Log(LOG_ERROR, "%s: %s - File too short for a BMP header (%u bytes)\n", who, path,
        (unsigned)size);
    return 0;
  }
  u32 info = Le32(data + 14);
  if (info != BMP_INFO_SIZE) {
    // What newer tools write (108 and 124 bytes) keeps these fields where the 40-byte
    // header has them; the old 12-byte header has its bit count at 24 and no compression.
    int bits = info == 12 ? data[24] | data[25] << 8 : data[28] | data[29] << 8;
    u32 compression = info == 12 ? 0 : Le32(data + 30);
    Log(LOG_ERROR,
        "%s: %s - info header of %u bytes (bit count %d, compression %u); the reader takes a 40-byte header "
        "with 24 bits uncompressed or 8 bits RLE8\n",
        who, path, info, bits, compression);
    return 0;
  }
  h->width = (i32)Le32(data + 18);
  h->height = (i32)Le32(data + 22);
  h->bitCount = data[28] | data[29] << 8;
  h->compression = (i32)Le32(data + 30);
  h->coloursUsed = Le32(data + 46);
  // The unsigned cast turns negative values into huge ones, so one comparison refuses both ends.
  if ((u32)h->compression > 1) {
    Log(LOG_ERROR, "%s: %s - compression != RGB or RLE8\n", who, path);
    return 0;
  }
  if (h->bitCount != 8 && h->bitCount != 24) {
    Log(LOG_ERROR, "%s: %s - Bitcount != 8 or 24\n", who, path);
    return 0;
  }
  if (h->bitCount == 8 && h->compression != 1) {
    Log(LOG_ERROR, "%s: %s - Bitcount == 8 and non RLE format\n", who, path);
    return 0;
  }
  // RLE8 pixels are palette indices; a 24-bit file cannot carry them.
  if (h->bitCount == 24 && h->compression != 0) {
    Log(LOG_ERROR, "%s: %s - Bitcount == 24 and RLE format\n", who, path);
    return 0;
  }
  // Top-down (negative height) bitmaps are refused along with empty and huge ones.
  if (h->width < 1 || h->height < 1 || h->width > BMP_MAX_SIDE || h->height > BMP_MAX_SIDE) {
    Log(LOG_ERROR, "%s: %s - Invalid image size %dx%d\n", who, path, h->width, h->height);
    return 0;
  }
  return 1;
}

// Palette entries in the file: an 8-bit file saying 0 has the full 256.
i64 PaletteEntries(const BmpHeader &h) {
  // The result is i64 because coloursUsed may be any 32-bit value, and callers multiply it by 4 to
  // find the pixel data.
  if (h.bitCount == 8 && h.coloursUsed == 0) return VIDEO_PALETTE_ENTRIES;
  return h.coloursUsed;
}

void Read24(const u8 *data, size_t size, const BmpHeader &h, VideoSurface *s, u8 *pixels) {
  i64 start = BMP_HEADERS_SIZE + 4 * PaletteEntries(h);
  // File rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, and (15 + 3) & ~3
  // = 16.
  i64 stride = ((i64)h.width * 3 + 3) & ~(i64)3;
  i64 w = h.width < s->vsWidth ? h.width : s->vsWidth;
  i64 rows = h.height < s->vsHeight ? h.height : s->vsHeight;
  int eight = s->vsBytesPerPixel == 1;
  if (eight) {
    if (!s->vsPalette) s->vsPalette = (u8 *)ResDataAlloc(VIDEO_PALETTE_BYTES, 0);
    if (videoPrimary && videoPrimary->vsPalette)
      memcpy(s->vsPalette, videoPrimary->vsPalette, VIDEO_PALETTE_BYTES);
    else
      memset(s->vsPalette, 0, VIDEO_PALETTE_BYTES);
  }
  // Rows that a short or small file never reaches stay zero. Only the visible bytes are cleared,
  // not the padding up to the pitch.
  for (i64 y = 0; y < s->vsHeight; y++)
    memset(pixels + y * s->vsPitch, 0, (size_t)(s->vsWidth * s->vsBytesPerPixel));
  // No 24-bit colour can equal this value, so the first pixel is sure to run the search and fill
  // dither.
  u32 lastRgb = 0xFFFFFFFF;
  u8 dither[4] = {0, 0, 0, 0};
  int lastTransparent = 0;
  for (i64 r = 0; r < h.height; r++) {
    i64 y = h.height - 1 - r;  // bottom row first
    const u8 *src = data + start + r * stride;
    // Later rows lie further on in the file, so the first one that does not fit ends the loop.
    // Only the w pixels used are tested, which lets a last row without its padding through.
    if (start + r * stride + w * 3 > (i64)size) break;  // the file ends early
    if (y >= rows) continue;
    u8 *row = pixels + y * s->vsPitch;
    for (i64 x = 0; x < w; x++) {
      u8 rgb[3] = {src[3 * x + 2], src[3 * x + 1], src[3 * x]};
      u32 c = (u32)rgb[0] << 16 | (u32)rgb[1] << 8 | rgb[2];
      if (eight) {
        // Photos repeat colours along a row: the dither search runs once per colour.
        if (c != lastRgb) {
          lastTransparent = ImageNearestColor(rgb, dither, 0);
          lastRgb = c;
        }
        // The four candidates form a 2x2 tile chosen by the parity of the position: x = 3, y = 2
        // takes entry 1.
        row[x] = dither[(x & 1) + 2 * (y & 1)];
        if (lastTransparent) s->vsFlags |= VIDEO_FLAG_CHROMAKEY;
      } else {
        u16 v = (u16)VideoColorToPixel(c);
        memcpy(row + 2 * x, &v, 2);
        if (v == videoTransparentKey) s->vsFlags |= VIDEO_FLAG_CHROMAKEY;
      }
    }
  }
}

void ReadRLE8(const u8 *data, size_t size, const BmpHeader &h, VideoSurface *s, u8 *pixels) {
  if (!s->vsPalette) {
    // Pool memory is not cleared; entries the file leaves out must not be noise.
    s->vsPalette = (u8 *)ResDataAlloc(VIDEO_PALETTE_BYTES, 0);
    memset(s->vsPalette, 0, VIDEO_PALETTE_BYTES);
  }
  // Two counts are kept apart: entries, as the header states it, locates the pixel data, while
  // readable is cut to what the file holds and the palette can take. A 454-byte file claiming 256
  // entries has (454 - 54) / 4 = 100 to read.
  i64 entries = PaletteEntries(h);
  i64 available = ((i64)size - BMP_HEADERS_SIZE) / 4;
  i64 readable = entries < available ? entries : available;
  if (readable > VIDEO_PALETTE_ENTRIES) readable = VIDEO_PALETTE_ENTRIES;
  for (i64 i = 0; i < readable; i++) {
    const u8 *q = data + BMP_HEADERS_SIZE + 4 * i;
    u8 *e = s->vsPalette + 3 * i;
    e[0] = q[2], e[1] = q[1], e[2] = q[0];
    if (s->vsPalette16)
      s->vsPalette16[i] = (u16)VideoColorToPixel((u32)e[0] << 16 | (u32)e[1] << 8 | e[2]);
    if (q[3]) Log(LOG_DEBUG, "Read non-zero value in rgbQuad reserved field\n");
  }

  i64 w = s->vsWidth, rows = s->vsHeight < h.height ? s->vsHeight : h.height;
  for (i64 y = 0; y < s->vsHeight; y++) memset(pixels + y * s->vsPitch, 0, (size_t)w);
  // The decoder walks the header's rows and columns; only the part inside the
  // surface is written.
  i64 start = BMP_HEADERS_SIZE + 4 * entries;
  // A palette said to run past the end of the file leaves p at end, so the loop below decodes
  // nothing.
  const u8 *p = data + (start <= (i64)size ? start : (i64)size);
  const u8 *end = data + size;
  i64 x = 0, row = h.height - 1;
  // Advances the position even for pixels outside the surface, and wraps at the header's width
  // rather than the surface's, which keeps clipped images in step with the stream. It does not
  // test for a negative row; the callers do that before each call.
  auto put = [&](u8 v) {
    if (row < rows && x < w) pixels[row * s->vsPitch + x] = v;
    if (++x == h.width) {
      x = 0;
      row--;
    }
  };
  // Every code takes at least two bytes. Row drops to -1 once the top row is full, which ends
  // decoding without waiting for an end marker.
  while (row >= 0 && end - p >= 2) {
    u8 count = p[0], value = p[1];
    p += 2;
    if (count > 0) {
      for (int k = 0; k < count && row >= 0; k++) put(value);
      continue;
    }
    switch (value) {
      case 0:
        // put has already wrapped when a row fills up, so x is 0 here in a well-formed file and
        // the marker has nothing to move.
        if (x != 0) Log(LOG_ERROR, "ImageBMPRead: EOLN marker not at end of line, corrupt file or something\n");
        break;
      case 1:
        Log(LOG_ERROR, "ImageBMPRead: End of Bitmap marker @ %d, %d - shouldnt get these\n", (int)x,
            (int)row);
        break;
      case 2:
        Log(LOG_ERROR, "ImageBMPRead: Betting this never gets used in practice\n");
        SysExit(SYSEXIT_FATAL);
      default:
        for (int k = 0; k < value && row >= 0 && p < end; k++) put(*p++);
        // Literal runs are padded to an even length: 3 indices are followed by one filler byte,
        // which must be skipped to stay aligned with the next code.
        if ((value & 1) && p < end) {
          if (*p) Log(LOG_DEBUG, "ImageBMPRead: Single pixel grouping has non-zero alignment byte\n");
          p++;
        }
        break;
    }
  }
  // The loop stops at the last pixel, so one closing two-byte marker may remain unread without
  // being an error.
  i64 left = end - p;
  if (left != 0 && left != 2)
    Log(LOG_ERROR, "ImageBMPRead: Error too much pixel data (%d bytes left unread)\n", (int)left);
}

}  // namespace

// Writes the outputs only on success. No pixels are examined, so the chroma-key flag is reported
// for both formats whether or not the image has transparent pixels.
int ImageBMPQuery(const u8 *data, size_t size, const char *path, i32 *width, i32 *height,
                  u32 *flags) {
  BmpHeader h;
  if (!ParseHeader(data, size, "ImageBMPQuery", path, &h)) return 0;
  if (h.bitCount == 24 && Is8BitDisplay())
    Log(LOG_WARNING, "ImageBMPQuery: %s - Its inadvisable to load 24 bit formats in an 8bit gfx modes\n",
        path);
  *width = h.width;
  *height = h.height;
  *flags = h.compression == 1 ? VIDEO_FLAG_TEMPBUFFER | VIDEO_FLAG_CHROMAKEY | VIDEO_FLAG_PALETTIZED
                              : VIDEO_FLAG_CHROMAKEY;
  return 1;
}

int ImageBMPRead(const u8 *data, size_t size, const char *name, VideoSurface *surface, i32 *width,
                 i32 *height) {
  BmpHeader h;
  if (!ParseHeader(data, size, "ImageBMPRead", name, &h)) return 0;
  int rle = h.compression == 1;
  i64 bpp = rle ? 1 : surface->vsBytesPerPixel;
  i64 rowBytes = (i64)surface->vsWidth * bpp;
  // The last row needs only its visible bytes, not a full pitch: 10 bytes wide, pitch 16 and 3
  // rows require 16 * 2 + 10 = 42. The decoders rely on this test and do not check the surface's
  // memory again.
  if ((rle && surface->vsBytesPerPixel != 1) || (bpp != 1 && bpp != 2) || surface->vsWidth < 1 ||
      surface->vsHeight < 1 || surface->vsPitch < rowBytes ||
      (i64)VideoGetDataSize(surface) < (i64)surface->vsPitch * (surface->vsHeight - 1) + rowBytes) {
    Log(LOG_ERROR, "ImageBMPRead: %s - surface of %dx%d cannot take the image\n", name,
        surface->vsWidth, surface->vsHeight);
    return 0;
  }
  *width = h.width;
  *height = h.height;
  u8 *pixels = (u8 *)VideoLock(surface);
  if (!pixels) return 0;
  if (rle)
    ReadRLE8(data, size, h, surface, pixels);
  else
    Read24(data, size, h, surface, pixels);
  // The decoders report no failure, so a file cut short still returns 1, with the missing pixels
  // left zero.
  VideoUnlock(surface);
  return 1;
}
