#include "media/pcx.h"

#include <cstring>
#include <vector>

#include "core/ini.h"
#include "core/log.h"
#include "core/system.h"
#include "media/blit.h"
#include "res/respool.h"

namespace {

enum {
  PCX_HEADER_SIZE = 128,
  PCX_PALETTE_TAIL = 769,  // separator byte 12 and 768 palette bytes at the end
  PCX_MAX_SIDE = 16384,
};

struct PcxHeader {
  i32 encoding, bitsPerPixel, planes, bytesPerLine;
  i32 width, height;
  const u8 *palette16;  // 48 bytes in the header
};

u32 Le16(const u8 *p) { return (u32)p[0] | (u32)p[1] << 8; }

// Checks every header field a decode depends on; who names the caller in messages.
int ParseHeader(const u8 *data, size_t size, const char *who, const char *path, PcxHeader *h) {
  if (!data || size < PCX_HEADER_SIZE) {
    Log(LOG_ERROR, "%s: %s - File too short for a PCX header (%u bytes)\n", who, path,
        (unsigned)size);
    return 0;
  }
  h->encoding = data[2];
  h->bitsPerPixel = data[3];
  h->planes = data[65];
  h->bytesPerLine = (i32)Le16(data + 66);
  h->width = (i32)Le16(data + 8) - (i32)Le16(data + 4) + 1;
  h->height = (i32)Le16(data + 10) - (i32)Le16(data + 6) + 1;
  h->palette16 = data + 16;
  if (h->encoding != 1) {
    Log(LOG_ERROR, "%s: %s - non RLE format\n", who, path);
    return 0;
  }
  int ok = (h->bitsPerPixel == 8 && h->planes == 1) ||
           (h->bitsPerPixel == 1 && (h->planes == 1 || h->planes == 4));
  if (!ok) {
    Log(LOG_ERROR, "%s: %s - Unsupported pcx format: Bitcount=%d, NPlanes=%d\n", who, path,
        h->bitsPerPixel, h->planes);
    return 0;
  }
  if (h->bitsPerPixel == 8 && (size < PCX_HEADER_SIZE + PCX_PALETTE_TAIL ||
                               data[size - PCX_PALETTE_TAIL] != 12)) {
    Log(LOG_ERROR, "%s: %s - Unable to locate palette seperator\n", who, path);
    return 0;
  }
  if (h->width < 1 || h->height < 1 || h->width > PCX_MAX_SIDE || h->height > PCX_MAX_SIDE) {
    Log(LOG_ERROR, "%s: %s - Invalid image size %dx%d\n", who, path, h->width, h->height);
    return 0;
  }
  // The scanline must hold the row: a shorter one would leave pixels undefined.
  i64 rowPixels = (i64)h->bytesPerLine * (h->bitsPerPixel == 8 ? 1 : 8);
  if (h->bytesPerLine == 0 || rowPixels < h->width) {
    Log(LOG_ERROR, "%s: %s - Bytes per line %d too small for width %d\n", who, path,
        h->bytesPerLine, h->width);
    return 0;
  }
  return 1;
}

// Palette bytes from the file: values above 247 become 255.
u8 PaletteByte(u8 v) { return v > 247 ? 255 : v; }

void FillPalette(VideoSurface *s, const PcxHeader &h, const u8 *data, size_t size) {
  if (!s->vsPalette) s->vsPalette = (u8 *)ResDataAlloc(VIDEO_PALETTE_BYTES, 0);
  u8 *pal = s->vsPalette;
  memset(pal, 0, VIDEO_PALETTE_BYTES);
  if (h.bitsPerPixel == 8) {
    const u8 *src = data + size - PCX_PALETTE_TAIL + 1;
    for (int i = 0; i < VIDEO_PALETTE_BYTES; i++) pal[i] = PaletteByte(src[i]);
  } else if (h.planes == 4) {
    for (int i = 0; i < 48; i++) pal[i] = PaletteByte(h.palette16[i]);
  } else {
    // One plane: 0 pixels are transparent, 1 pixels white.
    pal[0] = 255, pal[1] = 0, pal[2] = 255;
    pal[3] = 255, pal[4] = 255, pal[5] = 255;
  }
  if (s->vsPalette16)
    for (int i = 0; i < VIDEO_PALETTE_ENTRIES; i++) {
      const u8 *e = pal + 3 * i;
      s->vsPalette16[i] = (u16)VideoColorToPixel((u32)e[0] << 16 | (u32)e[1] << 8 | e[2]);
    }
}

void PutLe16(u8 *p, u32 v) {
  p[0] = (u8)v;
  p[1] = (u8)(v >> 8);
}

// One row of indices as PCX runs: at most 63 equal bytes a run, and a lone byte
// that would read as a run count (two top bits set) goes out as a run of one.
void EncodeRow(const u8 *row, i32 width, i32 bytesPerLine, std::vector<u8> &out) {
  for (i32 x = 0; x < bytesPerLine;) {
    u8 v = x < width ? row[x] : 0;
    i32 n = 1;
    while (x + n < bytesPerLine && n < 63 && (x + n < width ? row[x + n] : 0) == v) n++;
    if (n > 1 || (v & 0xC0) == 0xC0) out.push_back((u8)(0xC0 | n));
    out.push_back(v);
    x += n;
  }
}

}  // namespace

int ImagePCXQuery(const u8 *data, size_t size, const char *path, i32 *width, i32 *height,
                  u32 *flags) {
  PcxHeader h;
  if (!ParseHeader(data, size, "ImagePCXQuery", path, &h)) return 0;
  *width = h.width;
  *height = h.height;
  *flags = VIDEO_FLAG_TEMPBUFFER | VIDEO_FLAG_PALETTIZED;
  return 1;
}

int ImagePCXRead(const u8 *data, size_t size, const char *name, VideoSurface *surface, i32 *width,
                 i32 *height) {
  PcxHeader h;
  if (!ParseHeader(data, size, "ImagePCXRead", name, &h)) return 0;
  int mask = (surface->vsFlags & VIDEO_FLAG_BITMASK) != 0;
  // The surface's own geometry bounds every write, whatever the header says.
  i64 rowBytes = mask ? ((i64)surface->vsWidth + 7) / 8 : surface->vsWidth;
  i64 pitch = surface->vsPitch;
  if (surface->vsWidth < 1 || surface->vsHeight < 1 || pitch < rowBytes ||
      (i64)VideoGetDataSize(surface) < pitch * (surface->vsHeight - 1) + rowBytes) {
    Log(LOG_ERROR, "ImagePCXRead: %s - surface of %dx%d cannot take the image\n", name,
        surface->vsWidth, surface->vsHeight);
    return 0;
  }
  if (!mask) FillPalette(surface, h, data, size);
  *width = h.width;
  *height = h.height;
  u8 *pixels = (u8 *)VideoLock(surface);
  if (!pixels) return 0;

  i64 lineBytes = (i64)h.planes * h.bytesPerLine;
  i64 rowPixels = (i64)h.bytesPerLine * (h.bitsPerPixel == 8 ? 1 : 8);
  std::vector<u8> line((size_t)lineBytes), row((size_t)rowPixels);
  const u8 *p = data + PCX_HEADER_SIZE;
  const u8 *end = data + (h.bitsPerPixel == 8 ? size - PCX_PALETTE_TAIL : size);
  i64 outW = h.width < surface->vsWidth ? h.width : surface->vsWidth;
  u32 transparent = h.bitsPerPixel == 1 && h.planes == 1 ? 0 : videoTransparentKey;
  i64 y = 0;
  for (; y < h.height; y++) {
    // One encoded scanline; the rest of a run that overflows it is dropped.
    i64 filled = 0;
    while (filled < lineBytes && p < end) {
      u8 b = *p++;
      i64 count = 1;
      if ((b & 0xC0) == 0xC0) {
        count = b & 0x3F;
        if (p >= end) break;
        b = *p++;
      }
      if (count > lineBytes - filled) count = lineBytes - filled;
      memset(&line[(size_t)filled], b, (size_t)count);
      filled += count;
    }
    if (filled < lineBytes) break;  // the data ended inside this row
    // A file taller than the surface (a mask file larger than its image) has rows
    // left that no row of the surface can take.
    if (y >= surface->vsHeight) {
      VideoUnlock(surface);
      Log(LOG_ERROR, "ImagePCXRead: image buffer overrun (read %d, buffer was only %d)\n",
          (int)((y + 1) * rowBytes), (int)(surface->vsHeight * rowBytes));
      SysExit(SYSEXIT_FATAL);
    }
    const u8 *src = line.data();
    if (h.bitsPerPixel == 1) {
      memset(row.data(), 0, row.size());
      for (i32 plane = 0; plane < h.planes; plane++) {
        const u8 *bits = line.data() + (i64)plane * h.bytesPerLine;
        for (i64 x = 0; x < rowPixels; x++)
          if (bits[x >> 3] & (0x80 >> (x & 7))) row[(size_t)x] |= (u8)(1 << plane);
      }
      src = row.data();
    }
    u8 *out = pixels + y * pitch;
    if (mask) {
      memset(out, 0, (size_t)rowBytes);
      for (i64 x = 0; x < outW; x++)
        if (src[x] != transparent) out[x >> 3] |= (u8)(0x80 >> (x & 7));
    } else {
      memcpy(out, src, (size_t)outW);
      if (outW < rowBytes) memset(out + outW, 0, (size_t)(rowBytes - outW));
    }
  }
  // Rows the file does not hold (short data or a smaller image) are left empty.
  for (; y < surface->vsHeight; y++) memset(pixels + y * pitch, 0, (size_t)rowBytes);
  VideoUnlock(surface);
  return 1;
}

namespace {

int EncodeSurface(VideoSurface *surface, std::vector<u8> *out) {
  const char *name = surface && surface->vsName ? surface->vsName : "";
  const u32 kinds = VIDEO_FLAG_PALETTIZED | VIDEO_FLAG_RLE;
  if (!surface || !(surface->vsFlags & kinds) || surface->vsBytesPerPixel != 1 ||
      !surface->vsPalette) {
    Log(LOG_ERROR, "ImagePCXWrite: %s - only 8-bit paletted or run-length surfaces with a palette\n",
        name);
    return 0;
  }
  const i32 w = surface->vsWidth, h = surface->vsHeight;
  if (w < 1 || h < 1 || w > PCX_MAX_SIDE || h > 65536) {
    Log(LOG_ERROR, "ImagePCXWrite: %s - Invalid image size %dx%d\n", name, w, h);
    return 0;
  }
  // Scanlines of an even length, as PCX readers expect.
  const i32 bytesPerLine = (w + 1) & ~1;
  out->assign(PCX_HEADER_SIZE, 0);
  u8 *hd = out->data();
  hd[0] = 10;  // manufacturer
  hd[1] = 5;   // version 3.0, with a 256-colour palette at the end
  hd[2] = 1;   // run-length
  hd[3] = 8;
  PutLe16(hd + 8, (u32)(w - 1));
  PutLe16(hd + 10, (u32)(h - 1));
  PutLe16(hd + 12, 72);
  PutLe16(hd + 14, 72);
  hd[65] = 1;
  PutLe16(hd + 66, (u32)bytesPerLine);
  PutLe16(hd + 68, 1);  // colour palette
  // A run-length surface is unpacked by the blitter first; the transparent index,
  // whose runs it skips, is what the pixels start out as.
  const bool rle = (surface->vsFlags & VIDEO_FLAG_RLE) != 0;
  std::vector<u8> unpacked;
  VideoSurface plain = {};
  VideoSurface *from = surface;
  if (rle) {
    unpacked.assign((size_t)w * (size_t)h, (u8)videoTransparentKey);
    plain.vsName = name;
    plain.vsWidth = w;
    plain.vsHeight = h;
    plain.vsBytesPerPixel = 1;
    plain.vsPitch = w;
    plain.vsPixels = unpacked.data();
    plain.vsDataSize = (i32)unpacked.size();
    plain.vsClipX2 = w - 1;
    plain.vsClipY2 = h - 1;
    VideoBlit(surface, 0, 0, w, h, &plain, 0, 0);
    from = &plain;
  }
  const u8 *pixels = (const u8 *)VideoLock(from);
  if (!pixels) return 0;
  for (i32 y = 0; y < h; y++) EncodeRow(pixels + (int64_t)y * from->vsPitch, w, bytesPerLine, *out);
  VideoUnlock(from);
  out->push_back(12);
  out->insert(out->end(), surface->vsPalette, surface->vsPalette + VIDEO_PALETTE_BYTES);
  return 1;
}

}  // namespace

int ImagePCXWrite(const char *fileName, VideoSurface *surface) {
  std::vector<u8> file;
  if (!fileName || !fileName[0] || !EncodeSurface(surface, &file)) return 0;
  return INIReplaceFile(fileName, (const char *)file.data(), file.size());
}
