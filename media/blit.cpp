#include "media/blit.h"

#include <cmath>
#include <cstring>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/cvar.h"
#include "core/log.h"
#include "core/mem.h"
#include "core/platform.h"
#include "core/system.h"
#include "res/respool.h"

namespace {

// ---- run-length compression ----

// The highest palette index whose colour is the transparent one, or -1.
int TransparentIndex(const VideoSurface *s) {
  if (s->vsPalette16) {
    for (int i = 255; i >= 0; i--)
      if (s->vsPalette16[i] == videoTransparentKey) return i;
  } else if (s->vsPalette) {
    for (int i = 255; i >= 0; i--) {
      const u8 *e = s->vsPalette + 3 * i;
      if (((u32)e[0] << 16 | (u32)e[1] << 8 | e[2]) == videoTransparentColor) return i;
    }
  }
  return -1;
}

// ---- run-length reading ----

// A cursor over an RLE8PALETTE stream that never reads past its end.
struct RunCursor {
  const u8 *p, *end;
  i64 left;        // pixels left in the current run
  int literal;     // current run is literal
  u8 index;        // fill run's index
};

// Loads the next run; 0 at the end of the data.
inline int RunNext(RunCursor *rc) {
  for (;;) {
    if (rc->p >= rc->end) return 0;
    u8 c = *rc->p++;
    i64 len = c & 127;
    if (c & 128) {
      i64 avail = rc->end - rc->p;
      if (len > avail) len = avail;
      rc->literal = 1;
      if (len == 0) continue;
      rc->left = len;
      return 1;
    }
    if (rc->p >= rc->end) return 0;
    rc->index = *rc->p++;
    rc->literal = 0;
    if (len == 0) continue;
    rc->left = len;
    return 1;
  }
}

// Drops n pixels; 0 when the data ends first.
inline int RunSkip(RunCursor *rc, i64 n) {
  while (n > 0) {
    if (rc->left == 0 && !RunNext(rc)) return 0;
    i64 take = rc->left < n ? rc->left : n;
    if (rc->literal) rc->p += take;
    rc->left -= take;
    n -= take;
  }
  return 1;
}

// Runs are short (at most 127 pixels, mostly far fewer): 8-byte moves inline beat
// a call into memcpy or memset for them, and never touch a byte outside the run.
inline void Copy8(u8 *d, const u8 *s, i64 n) {
  if (n >= 48) {
    memcpy(d, s, (size_t)n);
    return;
  }
  for (; n >= 8; n -= 8, d += 8, s += 8) {
    uint64_t v;
    memcpy(&v, s, 8);
    memcpy(d, &v, 8);
  }
  for (; n > 0; n--) *d++ = *s++;
}

inline void Fill8(u8 *d, u8 v, i64 n) {
  if (n >= 48) {
    memset(d, v, (size_t)n);
    return;
  }
  uint64_t pattern = 0x0101010101010101ull * v;
  for (; n >= 8; n -= 8, d += 8) memcpy(d, &pattern, 8);
  for (; n > 0; n--) *d++ = v;
}

inline void Fill16(u16 *d, u16 v, i64 n) {
  uint64_t pattern = 0x0001000100010001ull * v;
  for (; n >= 4; n -= 4, d += 4) memcpy(d, &pattern, 8);
  for (; n > 0; n--) *d++ = v;
}

// Palette indices through the 16-bit palette, four at a time.
inline void Lookup16(u16 *d, const u8 *s, i64 n, const u16 *pal16) {
  for (; n >= 4; n -= 4, d += 4, s += 4) {
    u16 a = pal16[s[0]], b = pal16[s[1]], c = pal16[s[2]], e = pal16[s[3]];
    d[0] = a, d[1] = b, d[2] = c, d[3] = e;
  }
  for (; n > 0; n--) *d++ = pal16[*s++];
}

// Draws the runs of one row segment of w pixels; returns 0 when the data ran out.
template <typename Pixel>
inline int RunDrawRow(RunCursor *rc, Pixel *d, i64 w, const u16 *pal16, u32 key) {
  while (w > 0) {
    if (rc->left == 0 && !RunNext(rc)) return 0;
    i64 take = rc->left < w ? rc->left : w;
    if (rc->literal) {
      const u8 *sp = rc->p;
      if (sizeof(Pixel) == 1)
        Copy8((u8 *)d, sp, take);
      else
        Lookup16((u16 *)d, sp, take, pal16);
      rc->p += take;
    } else {
      u32 v = sizeof(Pixel) == 1 ? rc->index : pal16[rc->index];
      if (v != key) {
        if (sizeof(Pixel) == 1)
          Fill8((u8 *)d, (u8)v, take);
        else
          Fill16((u16 *)d, (u16)v, take);
      }
    }
    rc->left -= take;
    d += take;
    w -= take;
  }
  return 1;
}

template <typename Pixel>
void BlitRLE(VideoSurface *src, const u8 *stream, i32 sx, i32 sy, i32 w, i32 h, u8 *dst,
             i32 pitch, i32 dx, i32 dy) {
  RunCursor rc = {stream, stream + (src->vsDataSize > 0 ? src->vsDataSize : 0), 0, 0, 0};
  // Whole rows above the rectangle must end on a run boundary: rows are found
  // only by counting runs, so a span across that boundary means the stream lies.
  i64 skip = (i64)sy * src->vsWidth;
  while (skip > 0) {
    if (!RunNext(&rc)) return;
    if (rc.left > skip) {
      Log(LOG_ERROR, "RLE span crossed row boundary - surface is corrupt\n");
      SysExit(SYSEXIT_NOMEMORY);
    }
    if (rc.literal) rc.p += rc.left;
    skip -= rc.left;
    rc.left = 0;
  }
  const u16 *pal16 = src->vsPalette16;
  u32 key = videoTransparentKey;
  i64 rowRest = (i64)src->vsWidth - w;
  u8 *row = dst + (i64)dy * pitch + (i64)dx * (i64)sizeof(Pixel);
  i32 i = 0;
  if (sx == 0 && rowRest == 0) {
    // Whole rows, the usual sprite draw: runs go straight from the stream. A run
    // that would cross the row end or the data end leaves the rest to the
    // careful loop below, from that very run on.
    const u8 *p = rc.p, *end = rc.end;
    for (; i < h; i++, row += pitch) {
      Pixel *d = (Pixel *)row;
      i64 x = 0;
      while (x < w) {
        if (end - p < 2) break;
        u8 c = p[0];
        i64 len = c & 127;
        if (len > w - x || ((c & 128) && len > end - p - 1)) break;
        if (c & 128) {
          if (sizeof(Pixel) == 1)
            Copy8((u8 *)(d + x), p + 1, len);
          else
            Lookup16((u16 *)(d + x), p + 1, len, pal16);
          p += 1 + len;
        } else {
          u32 v = sizeof(Pixel) == 1 ? p[1] : pal16[p[1]];
          if (v != key) {
            if (sizeof(Pixel) == 1)
              Fill8((u8 *)(d + x), (u8)v, len);
            else
              Fill16((u16 *)(d + x), (u16)v, len);
          }
          p += 2;
        }
        x += len;
      }
      if (x < w) {
        rc.p = p;
        if (!RunDrawRow<Pixel>(&rc, d + x, w - x, pal16, key)) return;
        i++;
        row += pitch;
        break;
      }
    }
  }
  for (; i < h; i++, row += pitch) {
    if (!RunSkip(&rc, sx)) return;
    if (!RunDrawRow<Pixel>(&rc, (Pixel *)row, w, pal16, key)) return;
    if (!RunSkip(&rc, rowRest - sx)) return;
  }
}

// ---- the display-ready form of a run-length surface ----
//
// Drawing a stream means walking its runs, looking every index up in the 16-bit
// palette and testing every fill against the key, at every draw. The form below is
// what those steps give: per row, the opaque spans at their x with their pixels in the
// destination's format, the transparent stretches left out; a draw copies the spans.
// It is made the first time a surface is drawn at a depth and used while the stream
// (its address and size: what rewrites a stream in place lets go of the form), the
// palette's colours, the key and the depth are those it was made from; any change
// makes it again, so it always draws what the stream draws. Streams that are not
// whole rows of runs (a run across a row end, data ending early: only damaged files
// give them) keep the stream's own walk, which has rules of its own for them.
//
// Forms live outside the resource pool and the counted allocations, so that pool
// figures, limits and log lines stay those of the stream alone. A surface names its
// form by a handle (slot and generation), never by a pointer: surfaces made outside
// the pool (tests, tools) are never freed through the engine, and a form dropped for
// room leaves their handles stale rather than dangling.

// Palette entries go eight to a block of sixteen bytes, compared as one.
enum : u32 { READY_BLOCK_ENTRIES = 8, READY_BLOCKS = VIDEO_PALETTE_ENTRIES / READY_BLOCK_ENTRIES, READY_BLOCKS_MAX = 8 };

struct ReadySpan {
  u32 y, x, n, at;  // opaque pixels [x, x + n) of row y; their pixels start at at
};

// A span as the copy a draw of whole rows makes at one destination pitch: its bytes
// from the pixels' start and to the image's top left corner. Made on such a draw, so
// that the span loop only adds and copies.
struct ReadyCopy {
  u32 to, from, bytes;
};

struct ReadyForm {
  const VideoSurface *owner;
  const void *stream;
  i32 dataSize, width, height, bytesPerPixel;
  u32 key;
  const u16 *palette;  // the 16-bit palette it was made through, and its colours then
  u16 colors[VIDEO_PALETTE_ENTRIES];
  // The blocks holding the indices the stream uses, whose colours are all a draw must
  // find unchanged, each with the byte lanes of those entries; blockCount
  // READY_BLOCKS_MAX + 1 when there are more, and the whole palette is compared.
  u8 blockAt[READY_BLOCKS_MAX];
  u16 blockLanes[READY_BLOCKS_MAX];
  u32 blockCount;
  bool usable;
  bool solid;  // every row one span of the full width: the pixels are rows of width
  std::vector<u32> rows;  // height + 1 entries: the first span of each row
  std::vector<ReadySpan> spans;  // row by row, left to right
  std::vector<ReadyCopy> copies;  // the spans at copyPitch; empty for none yet
  i32 copyPitch;
  std::vector<u8> pixels8;
  std::vector<u16> pixels16;
  size_t Bytes() const {
    return sizeof *this + rows.size() * sizeof(u32) + spans.size() * sizeof(ReadySpan) +
           copies.capacity() * sizeof(ReadyCopy) + pixels8.size() + pixels16.size() * sizeof(u16);
  }
};

struct ReadySlot {
  ReadyForm *form;
  u16 generation;
};

// Past these every form is dropped and made again on its next draw: a game's images
// stay far below them, long runs of throwaway surfaces (fuzzing) do not.
enum : u32 { READY_SLOTS_MAX = 0xFFFF };
const size_t READY_BYTES_MAX = (size_t)64 << 20;

// Never destroyed, so that forms kept when the process ends are still reachable when a
// leak check runs after the static destructors (the fuzz targets').
std::vector<ReadySlot> &readySlots = *new std::vector<ReadySlot>(1);  // slot 0: no form
std::vector<u32> &readyFree = *new std::vector<u32>;
size_t readyBytes = 0;

u32 ReadyHandle(u32 slot) { return (u32)readySlots[slot].generation << 16 | slot; }

// The form the surface's handle names, if it is still that surface's.
inline __attribute__((always_inline)) ReadyForm *ReadyOf(const VideoSurface *s) {
  const u32 slot = s->vsReady & 0xFFFF;
  if (!slot || slot >= readySlots.size() || ReadyHandle(slot) != s->vsReady) return NULL;
  ReadyForm *f = readySlots[slot].form;
  return f && f->owner == s ? f : NULL;
}

void ReadyDrop(u32 slot) {
  ReadySlot &r = readySlots[slot];
  if (!r.form) return;
  readyBytes -= r.form->Bytes();
  delete r.form;
  r.form = NULL;
  if (++r.generation == 0) r.generation = 1;
  readyFree.push_back(slot);
}

void ReadyDropAll(void) {
  for (u32 slot = 1; slot < readySlots.size(); slot++) ReadyDrop(slot);
}

u32 ReadyKeep(ReadyForm *f) {
  if (readyBytes + f->Bytes() > READY_BYTES_MAX ||
      (readyFree.empty() && readySlots.size() > READY_SLOTS_MAX))
    ReadyDropAll();
  u32 slot;
  if (!readyFree.empty()) {
    slot = readyFree.back();
    readyFree.pop_back();
  } else {
    slot = (u32)readySlots.size();
    readySlots.push_back({NULL, 1});
  }
  readySlots[slot].form = f;
  readyBytes += f->Bytes();
  return ReadyHandle(slot);
}

// Reads the stream as whole rows of runs into spans; false when it is not one.
template <typename Pixel>
bool ReadyBuild(ReadyForm *f, const u8 *p, const u16 *pal16) {
  const u8 *end = p + (f->dataSize > 0 ? f->dataSize : 0);
  const i64 width = f->width;
  std::vector<Pixel> pixels;
  bool used[VIDEO_PALETTE_ENTRIES] = {};
  if (width <= 0 || f->height <= 0) return false;
  f->rows.assign(1, 0);
  i64 x = 0;
  for (i32 y = 0; y < f->height;) {
    if (p >= end) return false;
    const u8 c = *p++;
    const i64 len = c & 127;
    const u8 *literal = NULL;
    u32 fill = 0;
    if (c & 128) {
      if (len > end - p) return false;
      literal = p;
      for (i64 k = 0; k < len; k++) used[p[k]] = true;
      p += len;
    } else {
      if (p >= end) return false;
      used[*p] = true;
      fill = sizeof(Pixel) == 1 ? *p : pal16[*p];
      p++;
      if (fill == f->key) {
        x += len;  // transparent: no span
        if (x > width) return false;
        if (x == width) x = 0, y++, f->rows.push_back((u32)f->spans.size());
        continue;
      }
    }
    if (len == 0) continue;
    if (x + len > width) return false;
    const size_t first = f->rows.back();
    if (f->spans.size() > first && f->spans.back().x + f->spans.back().n == (u32)x)
      f->spans.back().n += (u32)len;
    else
      f->spans.push_back({(u32)y, (u32)x, (u32)len, (u32)pixels.size()});
    for (i64 k = 0; k < len; k++)
      pixels.push_back(literal ? (Pixel)(sizeof(Pixel) == 1 ? literal[k] : pal16[literal[k]])
                               : (Pixel)fill);
    x += len;
    if (x == width) x = 0, y++, f->rows.push_back((u32)f->spans.size());
  }
  f->blockCount = 0;
  for (u32 b = 0; b < READY_BLOCKS && f->blockCount <= READY_BLOCKS_MAX; b++) {
    u32 lanes = 0;
    for (u32 i = 0; i < READY_BLOCK_ENTRIES; i++)
      if (used[b * READY_BLOCK_ENTRIES + i]) lanes |= 3u << (2 * i);
    if (lanes && f->blockCount++ < READY_BLOCKS_MAX) {
      f->blockAt[f->blockCount - 1] = (u8)b;
      f->blockLanes[f->blockCount - 1] = (u16)lanes;
    }
  }
  f->solid = f->spans.size() == (size_t)f->height;
  for (size_t i = 0; f->solid && i < f->spans.size(); i++)
    f->solid = f->spans[i].x == 0 && f->spans[i].n == (u32)width;
  if (sizeof(Pixel) == 1)
    f->pixels8.assign((const u8 *)pixels.data(), (const u8 *)pixels.data() + pixels.size());
  else
    f->pixels16.assign((const u16 *)pixels.data(), (const u16 *)pixels.data() + pixels.size());
  return true;
}

// Whether the colours the form was made from are still pal16's.
inline __attribute__((always_inline)) bool SameColors(const ReadyForm *f, const u16 *pal16) {
  if (!pal16) return true;
  if (!f->usable || f->blockCount > READY_BLOCKS_MAX)
    return memcmp(f->colors, pal16, sizeof f->colors) == 0;
  for (u32 i = 0; i < f->blockCount; i++) {
    const u32 at = f->blockAt[i] * READY_BLOCK_ENTRIES, lanes = f->blockLanes[i];
#ifdef __SSE2__
    const __m128i now = _mm_loadu_si128((const __m128i *)(pal16 + at));
    const __m128i then = _mm_loadu_si128((const __m128i *)(f->colors + at));
    if (((u32)_mm_movemask_epi8(_mm_cmpeq_epi16(now, then)) & lanes) != lanes) return false;
#else
    for (u32 k = 0; k < READY_BLOCK_ENTRIES; k++)
      if ((lanes >> (2 * k) & 1) && pal16[at + k] != f->colors[at + k]) return false;
#endif
  }
  return true;
}

// ReadyFor when src has no form that draws what its stream draws now.
__attribute__((noinline)) ReadyForm *ReadyMake(VideoSurface *src, const u8 *stream, i32 bpp,
                                               ReadyForm *f) {
  const u32 key = videoTransparentKey;
  const u16 *pal16 = bpp == 2 ? src->vsPalette16 : NULL;
  if (f) ReadyDrop(src->vsReady & 0xFFFF);
  f = new ReadyForm();
  f->owner = src;
  f->stream = stream;
  f->dataSize = src->vsDataSize;
  f->width = src->vsWidth;
  f->height = src->vsHeight;
  f->bytesPerPixel = bpp;
  f->key = key;
  f->palette = pal16;
  if (pal16) memcpy(f->colors, pal16, sizeof f->colors);
  f->usable = bpp == 1 ? ReadyBuild<u8>(f, stream, NULL) : ReadyBuild<u16>(f, stream, pal16);
  if (!f->usable) {
    f->rows.clear();
    f->spans.clear();
  }
  f->rows.shrink_to_fit();
  f->spans.shrink_to_fit();
  src->vsReady = ReadyKeep(f);
  return f->usable ? f : NULL;
}

// The usable form for drawing src (its stream at stream) at bpp bytes a pixel, made
// or made again when needed; NULL when the stream must be walked instead.
inline __attribute__((always_inline)) ReadyForm *ReadyFor(VideoSurface *src, const u8 *stream, i32 bpp) {
  const u16 *pal16 = bpp == 2 ? src->vsPalette16 : NULL;
  ReadyForm *f = ReadyOf(src);
  if (f && f->stream == stream && f->dataSize == src->vsDataSize && f->width == src->vsWidth &&
      f->height == src->vsHeight && f->bytesPerPixel == bpp && f->key == videoTransparentKey &&
      f->palette == pal16 && SameColors(f, pal16))
    return f->usable ? f : NULL;
  return ReadyMake(src, stream, bpp, f);
}

// n bytes, sizeof(Word) <= n <= 2 * sizeof(Word), as two words that may overlap.
template <typename Word>
inline void CopyEnds(u8 *d, const u8 *s, size_t n) {
  Word a, b;
  memcpy(&a, s, sizeof a);
  memcpy(&b, s + n - sizeof b, sizeof b);
  memcpy(d, &a, sizeof a);
  memcpy(d + n - sizeof b, &b, sizeof b);
}

// Exactly n bytes, by moves that overlap rather than loop: spans are mostly short, and a
// call into memcpy costs more than the copy.
inline void CopyBytes(u8 *d, const u8 *s, size_t n) {
  if (n >= 16) {
#ifdef __SSE2__
    if (n <= 64) {
      const __m128i a = _mm_loadu_si128((const __m128i *)s);
      const __m128i b = _mm_loadu_si128((const __m128i *)(s + n - 16));
      if (n > 32) {
        const __m128i c = _mm_loadu_si128((const __m128i *)(s + 16));
        const __m128i e = _mm_loadu_si128((const __m128i *)(s + n - 32));
        _mm_storeu_si128((__m128i *)(d + 16), c);
        _mm_storeu_si128((__m128i *)(d + n - 32), e);
      }
      _mm_storeu_si128((__m128i *)d, a);
      _mm_storeu_si128((__m128i *)(d + n - 16), b);
      return;
    }
#endif
    memcpy(d, s, n);
  } else if (n >= 8) {
    CopyEnds<uint64_t>(d, s, n);
  } else if (n >= 4) {
    CopyEnds<u32>(d, s, n);
  } else if (n >= 2) {
    CopyEnds<u16>(d, s, n);
  } else if (n) {
    *d = *s;
  }
}

template <typename Pixel>
inline void CopyPixels(Pixel *d, const Pixel *s, u32 n) {
  CopyBytes((u8 *)d, (const u8 *)s, (size_t)n * sizeof(Pixel));
}

// h rows of n bytes, n known when compiled: the copy is a few moves with no tests.
// Two rows a step: the loop's own work is a good part of a tile row's.
template <size_t N>
inline __attribute__((always_inline)) void CopyRows(u8 *d, i32 pitch, const u8 *s, size_t stride,
                                                    i32 h) {
  const i64 step = pitch;
  for (; h >= 2; h -= 2, d += 2 * step, s += 2 * stride) {
    CopyBytes(d, s, N);
    CopyBytes(d + step, s + stride, N);
  }
  if (h > 0) CopyBytes(d, s, N);
}

// The form's spans as copies at a destination pitch, made again when the pitch is
// another; NULL when an offset would not fit in 32 bits.
__attribute__((noinline)) const ReadyCopy *ReadyCopies(ReadyForm *f, i32 pitch) {
  const uint64_t size = (uint64_t)f->bytesPerPixel;
  if (pitch <= 0 || (uint64_t)f->height * (uint64_t)pitch + (uint64_t)f->width * size > 0xFFFFFFFFu) return NULL;
  readyBytes -= f->Bytes();
  f->copies.resize(f->spans.size());
  for (size_t i = 0; i < f->spans.size(); i++) {
    const ReadySpan &s = f->spans[i];
    f->copies[i] = {(u32)((uint64_t)s.y * (uint64_t)pitch + (uint64_t)s.x * size), (u32)((uint64_t)s.at * size),
                    (u32)((uint64_t)s.n * size)};
  }
  f->copyPitch = pitch;
  readyBytes += f->Bytes();
  return f->copies.data();
}

// The rectangle (sx, sy, w, h), inside the source, from the form.
template <typename Pixel>
inline __attribute__((always_inline)) void BlitReady(ReadyForm *f, const Pixel *px, i32 sx, i32 sy, i32 w, i32 h, u8 *dst, i32 pitch,
               i32 dx, i32 dy) {
  const size_t size = sizeof(Pixel);
  if (f->solid) {
    u8 *d = dst + (i64)dy * pitch + (i64)dx * (i64)size;
    const u8 *s = (const u8 *)(px + (i64)sy * f->width + sx);
    const size_t stride = (size_t)f->width * size, bytes = (size_t)w * size;
    switch (bytes) {  // the common tile rows
      case 16: CopyRows<16>(d, pitch, s, stride, h); return;
      case 32: CopyRows<32>(d, pitch, s, stride, h); return;
      case 64: CopyRows<64>(d, pitch, s, stride, h); return;
      default:
        for (i32 i = 0; i < h; i++, d += pitch, s += stride) CopyBytes(d, s, bytes);
        return;
    }
  }
  // Span by span through the rows: a span's row gives its place, so empty rows and
  // row ends cost nothing.
  const ReadySpan *s = f->spans.data() + f->rows[(size_t)sy];
  const ReadySpan *e = f->spans.data() + f->rows[(size_t)sy + (size_t)h];
  const i64 base = ((i64)dy - sy) * pitch + ((i64)dx - sx) * (i64)size;
  if (sx == 0 && w == f->width) {
    const ReadyCopy *c = f->copyPitch == pitch && !f->copies.empty() ? f->copies.data() : ReadyCopies(f, pitch);
    if (c) {
      const u8 *from = (const u8 *)px;
      const ReadyCopy *end = c + f->rows[(size_t)sy + (size_t)h];
      for (c += f->rows[(size_t)sy]; c < end; c++) CopyBytes(dst + (base + c->to), from + c->from, c->bytes);
      return;
    }
    for (; s < e; s++)
      CopyPixels((Pixel *)(dst + (base + (i64)s->y * pitch + (i64)s->x * (i64)size)), px + s->at,
                 s->n);
    return;
  }
  const u32 x0 = (u32)sx, x1 = (u32)sx + (u32)w;
  for (; s < e; s++) {
    const u32 lo = s->x > x0 ? s->x : x0, hi = s->x + s->n < x1 ? s->x + s->n : x1;
    if (lo < hi)
      CopyPixels((Pixel *)(dst + (base + (i64)s->y * pitch + (i64)lo * (i64)size)),
                 px + s->at + (lo - s->x), hi - lo);
  }
}

// Chroma-key rows: a pixel equal to the key keeps the destination. Sixteen bytes
// at a time: all-key groups are skipped, key-free groups stored whole, and only
// mixed groups blended with the destination. room is how many pixels both rows have
// from the rectangle's left edge on (at least w), apart whether the two surfaces'
// rows share no memory: then a row narrower than a group (a glyph) is one group whose
// lanes past w keep the destination's own pixels, and a wider row's last pixels one
// group over the end of the row that the groups before it already drew (drawing a
// pixel twice gives what drawing it once does).
template <typename Pixel>
inline __attribute__((always_inline)) void BlitKeyed(const u8 *s, i32 spitch, u8 *d, i32 dpitch, i32 w, i32 h, Pixel key, i64 room,
               bool apart) {
  const i32 perGroup = 16 / (i32)sizeof(Pixel);
#ifdef __SSE2__
  const __m128i k = sizeof(Pixel) == 1 ? _mm_set1_epi8((char)key) : _mm_set1_epi16((short)key);
  if (apart && w <= perGroup && room >= perGroup) {
    const __m128i lane = sizeof(Pixel) == 1
                             ? _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)
                             : _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i past = sizeof(Pixel) == 1 ? _mm_cmpgt_epi8(lane, _mm_set1_epi8((char)(w - 1)))
                                            : _mm_cmpgt_epi16(lane, _mm_set1_epi16((short)(w - 1)));
    for (i32 y = 0; y < h; y++, s += spitch, d += dpitch) {
      const __m128i v = _mm_loadu_si128((const __m128i *)s);
      const __m128i m = _mm_or_si128(
          past, sizeof(Pixel) == 1 ? _mm_cmpeq_epi8(v, k) : _mm_cmpeq_epi16(v, k));
      if (_mm_movemask_epi8(m) == 0xFFFF) continue;
      const __m128i old = _mm_loadu_si128((const __m128i *)d);
      _mm_storeu_si128((__m128i *)d, _mm_or_si128(_mm_and_si128(m, old), _mm_andnot_si128(m, v)));
    }
    return;
  }
#else
  (void)room;
  (void)apart;
#endif
  for (i32 y = 0; y < h; y++, s += spitch, d += dpitch) {
    const Pixel *sp = (const Pixel *)s;
    Pixel *dp = (Pixel *)d;
    i32 x = 0;
#ifdef __SSE2__
    const auto group = [&](i32 at) {
      __m128i v = _mm_loadu_si128((const __m128i *)(sp + at));
      const __m128i m = sizeof(Pixel) == 1 ? _mm_cmpeq_epi8(v, k) : _mm_cmpeq_epi16(v, k);
      const int bits = _mm_movemask_epi8(m);
      if (bits == 0xFFFF) return;
      if (bits != 0) {
        const __m128i old = _mm_loadu_si128((const __m128i *)(dp + at));
        v = _mm_or_si128(_mm_and_si128(m, old), _mm_andnot_si128(m, v));
      }
      _mm_storeu_si128((__m128i *)(dp + at), v);
    };
    for (; x + perGroup <= w; x += perGroup) group(x);
    if (x < w && x > 0 && apart) {
      group(w - perGroup);
      continue;
    }
    // Then eight bytes, so that narrow rows (glyphs) seldom go pixel by pixel.
    if (x + perGroup / 2 <= w) {
      __m128i v = _mm_loadl_epi64((const __m128i *)(sp + x));
      __m128i m = sizeof(Pixel) == 1 ? _mm_cmpeq_epi8(v, k) : _mm_cmpeq_epi16(v, k);
      int bits = _mm_movemask_epi8(m) & 0xFF;
      if (bits != 0xFF) {
        if (bits != 0) {
          __m128i old = _mm_loadl_epi64((const __m128i *)(dp + x));
          v = _mm_or_si128(_mm_and_si128(m, old), _mm_andnot_si128(m, v));
        }
        _mm_storel_epi64((__m128i *)(dp + x), v);
      }
      x += perGroup / 2;
    }
#else
    (void)perGroup;
#endif
    for (; x < w; x++) {
      Pixel v = sp[x];
      if (v != key) dp[x] = v;
    }
  }
}

// ---- drawing ----

// Nearest display-palette entry; among equally near entries the last one wins.
u32 NearestDisplayIndex(u32 color) {
  const VideoSurface *d = videoPrimary;
  if (!d || !d->vsPalette) return 0;
  int r = (color >> 16) & 255, g = (color >> 8) & 255, b = color & 255;
  u32 best = 0;
  i32 bestDist = 0x7fffffff;
  for (int i = 0; i < 256; i++) {
    const u8 *e = d->vsPalette + 3 * i;
    i32 dr = e[0] - r, dg = e[1] - g, db = e[2] - b;
    i32 dist = dr * dr + dg * dg + db * db;
    if (dist <= bestDist) {
      best = (u32)i;
      bestDist = dist;
      if (dist == 0) break;
    }
  }
  return best;
}

// The display pixel of a 0xRRGGBB colour on s: its LUT colour at 2 bytes per pixel,
// the nearest display palette index at 1.
u32 ColorToPixel(const VideoSurface *s, u32 color) {
  if (s->vsBytesPerPixel == 1) return NearestDisplayIndex(color);
  return VideoColorToPixel(color) & 0xFFFF;
}

template <typename Pixel>
inline void FillRow(Pixel *d, u32 v, i64 n) {
  if (n <= 0) return;
  if (sizeof(Pixel) == 1)
    memset(d, (int)(v & 255), (size_t)n);
  else
    Fill16((u16 *)d, (u16)v, n);
}

template <typename Pixel>
void DrawRect(VideoSurface *s, i32 x1, i32 y1, i32 x2, i32 y2, u32 border, u32 fill, i32 bw) {
  u32 key = videoTransparentKey;
  u32 bp = ColorToPixel(s, border), fp = ColorToPixel(s, fill);
  if (bp == key && fp == key) return;
  if (x2 <= x1 || y2 <= y1) return;
  if (x2 < s->vsClipX1 || y2 < s->vsClipY1 || x1 > s->vsClipX2 || y1 > s->vsClipY2) return;
  u8 *base = (u8 *)VideoLock(s);
  if (!base) return;
  i64 cx1 = x1 < s->vsClipX1 ? s->vsClipX1 : x1, cx2 = x2 > s->vsClipX2 ? s->vsClipX2 : x2;
  i64 cy1 = y1 < s->vsClipY1 ? s->vsClipY1 : y1, cy2 = y2 > s->vsClipY2 ? s->vsClipY2 : y2;
  if (cx1 <= cx2 && cy1 <= cy2) {
    auto band = [](i64 v) { return v > 0 ? v : 0; };
    i64 rows = cy2 - cy1 + 1, cols = cx2 - cx1 + 1;
    // A border thicker than the clipped rectangle is cut so no band leaves it.
    i64 top = band((i64)bw - (cy1 - y1)), bottom = band((i64)bw - ((i64)y2 - cy2));
    i64 left = band((i64)bw - (cx1 - x1)), right = band((i64)bw - ((i64)x2 - cx2));
    if (top > rows) top = rows;
    if (bottom > rows - top) bottom = rows - top;
    if (left > cols) left = cols;
    if (right > cols - left) right = cols - left;
    i64 middle = cols - left - right;
    int drawBorder = bp != key, drawFill = fp != key;
    u8 *row = base + cy1 * s->vsPitch;
    for (i64 y = 0; y < rows; y++, row += s->vsPitch) {
      Pixel *p = (Pixel *)row + cx1;
      if (y < top || y >= rows - bottom) {
        if (drawBorder) FillRow(p, bp, cols);
        continue;
      }
      if (drawBorder) {
        FillRow(p, bp, left);
        FillRow(p + left + middle, bp, right);
      }
      if (drawFill) FillRow(p + left, fp, middle);
    }
  }
  VideoUnlock(s);
}

template <typename Pixel>
void PlotLine(u8 *base, i32 pitch, i64 x1, i64 y1, i64 x2, i64 y2, u32 v) {
  i64 dx = x2 - x1, dy = y2 > y1 ? y2 - y1 : y1 - y2;
  i64 step = y2 > y1 ? pitch : -(i64)pitch;
  u8 *row = base + y1 * pitch;
  Pixel pv = (Pixel)v;
  if (dy == 0) {
    FillRow((Pixel *)row + x1, v, dx + 1);
  } else if (dx < dy) {
    i64 x = x1, e = dy / 2;
    for (i64 i = 0; i <= dy; i++, row += step) {
      ((Pixel *)row)[x] = pv;
      e += dx;
      if (e >= dy) {
        e -= dy;
        x++;
      }
    }
  } else {
    i64 e = dx / 2;
    for (i64 x = x1; x <= x2; x++) {
      ((Pixel *)row)[x] = pv;
      e += dy;
      if (e >= dx) {
        e -= dx;
        row += step;
      }
    }
  }
}

// Truncates toward zero and holds the result inside [lo, hi].
i64 ClampTrunc(double v, i64 lo, i64 hi) {
  if (!(v > (double)lo)) return lo;  // also catches NaN
  if (v > (double)hi) return hi;
  i64 t = (i64)v;
  return t < lo ? lo : t > hi ? hi : t;
}

// Does the segment touch the closed clip rectangle at all? (Liang-Barsky)
int SegmentMeetsRect(double x1, double y1, double x2, double y2, double cx1, double cy1,
                     double cx2, double cy2) {
  double t0 = 0, t1 = 1, dx = x2 - x1, dy = y2 - y1;
  double p[4] = {-dx, dx, -dy, dy};
  double q[4] = {x1 - cx1, cx2 - x1, y1 - cy1, cy2 - y1};
  for (int i = 0; i < 4; i++) {
    if (p[i] == 0) {
      if (q[i] < 0) return 0;
    } else {
      double r = q[i] / p[i];
      if (p[i] < 0) {
        if (r > t1) return 0;
        if (r > t0) t0 = r;
      } else {
        if (r < t0) return 0;
        if (r < t1) t1 = r;
      }
    }
  }
  return 1;
}

// Moves one endpoint into the clip rectangle along the line y = m x + b.
void ClipEndpoint(const VideoSurface *s, int vertical, double m, double b, i64 *x, i64 *y) {
  if (*x < s->vsClipX1 || *x > s->vsClipX2) {
    *x = *x < s->vsClipX1 ? s->vsClipX1 : s->vsClipX2;
    *y = ClampTrunc(m * (double)*x + b, INT32_MIN, INT32_MAX);
  }
  if (*y < s->vsClipY1 || *y > s->vsClipY2) {
    *y = *y < s->vsClipY1 ? s->vsClipY1 : s->vsClipY2;
    if (!vertical && m != 0) *x = ClampTrunc(((double)*y - b) / m, s->vsClipX1, s->vsClipX2);
  }
  // Truncation may leave a coordinate a pixel outside: hold it in.
  if (*x < s->vsClipX1) *x = s->vsClipX1;
  if (*x > s->vsClipX2) *x = s->vsClipX2;
  if (*y < s->vsClipY1) *y = s->vsClipY1;
  if (*y > s->vsClipY2) *y = s->vsClipY2;
}

}  // namespace

// ---- compression ----

i32 VideoRLECompressPrimitive(VideoSurface *s, const u8 *pixels, u8 *out) {
  i64 n = VideoGetDataSize(s);
  i64 width = s->vsWidth;
  s->vsFlags &= ~(u32)VIDEO_FLAG_CHROMAKEY;
  int t = TransparentIndex(s);
  if (t >= 0) s->vsFlags |= VIDEO_FLAG_CHROMAKEY;
  if (n <= 0 || width <= 0 || !pixels) return 0;
  i64 count = 0, p = 0;
  while (p < n) {
    int c = pixels[p];
    i64 rowEnd = (p / width + 1) * width;
    i64 limit = p + 127;
    if (limit > rowEnd) limit = rowEnd;
    if (limit > n) limit = n;
    int fill = c == t || (p + 4 <= n && pixels[p + 1] == c && pixels[p + 2] == c &&
                          pixels[p + 3] == c);
    i64 len = 1;
    if (fill) {
      while (p + len < limit && pixels[p + len] == c) len++;
      if (out) {
        out[count] = (u8)len;
        out[count + 1] = (u8)c;
      }
      count += 2;
    } else {
      // Eight equal pixels in a row are left for the next run, which fills them.
      int same = 0;
      while (p + len < limit && pixels[p + len] != t) {
        if (pixels[p + len] == pixels[p + len - 1]) {
          if (++same == 7) {
            len -= 7;
            break;
          }
        } else {
          same = 0;
        }
        len++;
      }
      if (out) {
        out[count] = (u8)(128 + len);
        memcpy(out + count + 1, pixels + p, (size_t)len);
      }
      count += 1 + len;
    }
    p += len;
  }
  if (p > n)
    Log(LOG_ERROR,
        "VideoRLECompressPrimitive: whoa, went on compressing right past the end of the buffer\n");
  return (i32)count;
}

void VideoRLECompress(VideoSurface *s) {
  if (!(s->vsFlags & VIDEO_FLAG_TEMPBUFFER)) {
    Log(LOG_ERROR, "VideoRLECompress: Only surfaces stored in a temporary buffer can be compressed\n");
    SysExit(SYSEXIT_FATAL);
  }
  if (!(s->vsFlags & VIDEO_FLAG_PALETTIZED)) {
    Log(LOG_ERROR, "VideoRLECompress: Only 8-bit Palettized images can be compressed\n");
    SysExit(SYSEXIT_FATAL);
  }
  if (s->vsFlags & VIDEO_FLAG_RLE) {
    Log(LOG_ERROR, "VideoRLECompress: Cannot compress already compressed surface\n");
    SysExit(SYSEXIT_FATAL);
  }
  u8 *pixels = (u8 *)s->vsPixels;
  i32 size = VideoRLECompressPrimitive(s, pixels, NULL);
  // The surface owns its buffer until the stream is made, so that a fatal stop here that
  // unwinds (the fuzz builds) leaves the buffer for the surface's free.
  u8 *stream = (u8 *)ResDataAlloc(size > 0 ? size : 1, 0);
  s->vsFlags &= ~(u32)VIDEO_FLAG_TEMPBUFFER;
  VideoRLECompressPrimitive(s, pixels, stream);
  ScratchFree(pixels, s->vsWidth * s->vsHeight);
  s->vsPixels = stream;
  s->vsDataSize = size;
  s->vsFlags = (s->vsFlags & ~(u32)VIDEO_FLAG_PALETTIZED) | VIDEO_FLAG_RLE;
  VideoReadyRelease(s);
}

// ---- blits ----

void VideoReadyRelease(VideoSurface *s) {
  if (ReadyOf(s)) ReadyDrop(s->vsReady & 0xFFFF);
  s->vsReady = 0;
}

namespace {

// VideoBlit's work with both surfaces' pixels at hand; inside when the rectangle is
// known to lie inside the source (the clipped blit's always does).
inline __attribute__((always_inline)) void BlitPixels(VideoSurface *src, u8 *sp, i32 sx, i32 sy,
                                                      i32 w, i32 h, VideoSurface *dst, u8 *dp,
                                                      i32 dx, i32 dy, bool inside) {
  i32 b = dst->vsBytesPerPixel;
  if (src->vsFlags & VIDEO_FLAG_RLE) {
    inside = inside || (sx >= 0 && sy >= 0 && w > 0 && h > 0 && (i64)sx + w <= src->vsWidth &&
                        (i64)sy + h <= src->vsHeight);
    ReadyForm *f = inside && (b == 1 || (b == 2 && src->vsPalette16)) ? ReadyFor(src, sp, b) : NULL;
    if (f && b == 1)
      BlitReady<u8>(f, f->pixels8.data(), sx, sy, w, h, dp, dst->vsPitch, dx, dy);
    else if (f)
      BlitReady<u16>(f, f->pixels16.data(), sx, sy, w, h, dp, dst->vsPitch, dx, dy);
    else if (b == 1)
      BlitRLE<u8>(src, sp, sx, sy, w, h, dp, dst->vsPitch, dx, dy);
    else if (b == 2 && src->vsPalette16)
      BlitRLE<u16>(src, sp, sx, sy, w, h, dp, dst->vsPitch, dx, dy);
    return;
  }
  const u8 *s = sp + (i64)sy * src->vsPitch + (i64)sx * b;
  u8 *d = dp + (i64)dy * dst->vsPitch + (i64)dx * b;
  u32 key = videoTransparentKey;
  int keyed = (src->vsFlags & VIDEO_FLAG_CHROMAKEY) && key < (b == 1 ? 0x100u : 0x10000u);
  if (keyed && (b == 1 || b == 2)) {
    // Rows are within [s, s + h * pitch): the rectangle's last row ends before that.
    const uintptr_t s0 = (uintptr_t)s, d0 = (uintptr_t)d;
    const bool apart = h > 0 && src->vsPitch > 0 && dst->vsPitch > 0 &&
                       (s0 + (uintptr_t)h * (uintptr_t)src->vsPitch <= d0 ||
                        d0 + (uintptr_t)h * (uintptr_t)dst->vsPitch <= s0);
    // Pixels to the right of the rectangle, within both rows.
    const auto roomOf = [b](const VideoSurface *v, i32 x) {
      return (i64)v->vsWidth * b <= v->vsPitch ? (i64)v->vsWidth - x : 0;
    };
    const i64 srcRoom = roomOf(src, sx), dstRoom = roomOf(dst, dx);
    const i64 room = srcRoom < dstRoom ? srcRoom : dstRoom;
    if (b == 1)
      BlitKeyed<u8>(s, src->vsPitch, d, dst->vsPitch, w, h, (u8)key, room, apart);
    else
      BlitKeyed<u16>(s, src->vsPitch, d, dst->vsPitch, w, h, (u16)key, room, apart);
  } else {
    size_t bytes = (size_t)w * (size_t)b;
    for (i32 y = 0; y < h; y++, s += src->vsPitch, d += dst->vsPitch) memmove(d, s, bytes);
  }
}

// Locks both surfaces around BlitPixels. The display's lock is the platform's alone:
// its count would go up and down again with nothing run between.
inline __attribute__((always_inline)) void BlitLocked(VideoSurface *src, i32 sx, i32 sy, i32 w,
                                                      i32 h, VideoSurface *dst, i32 dx, i32 dy,
                                                      bool inside) {
  u8 *sp = (u8 *)VideoLock(src);
  if (!sp) return;
  const bool display = (dst->vsFlags & 3) == VIDEO_FLAG_NATIVE;
  u8 *dp = (u8 *)(display ? VideoSDLLock() : VideoLock(dst));
  if (!dp) {
    VideoUnlock(src);
    return;
  }
  BlitPixels(src, sp, sx, sy, w, h, dst, dp, dx, dy, inside);
  if (display)
    VideoSDLUnlock();
  else
    VideoUnlock(dst);
  VideoUnlock(src);
}

}  // namespace

void VideoBlit(VideoSurface *src, i32 sx, i32 sy, i32 w, i32 h, VideoSurface *dst, i32 dx, i32 dy) {
  BlitLocked(src, sx, sy, w, h, dst, dx, dy, false);
}

// The open passes (nested ones join the outermost), its clock and whether it drew.
static int blitPassDepth = 0;
static Timer blitPassTimer = 0;
static int blitPassDrawn = 0;

// Cuts the rectangle (sx, sy, w, h) going to (dx, dy) to dst's clip rectangle and to
// src; false when nothing is left of it.
static inline __attribute__((always_inline)) bool ClipRect(const VideoSurface *src,
                                                           const VideoSurface *dst,
                                                           VideoBlitRect *r) {
  // 64-bit so that positions near the ends of the int range cannot wrap.
  i64 x = r->sx, y = r->sy, ww = r->w, hh = r->h, tx = r->dx, ty = r->dy;
  if (tx < dst->vsClipX1) {
    x += dst->vsClipX1 - tx;
    ww -= dst->vsClipX1 - tx;
    tx = dst->vsClipX1;
  }
  if (ty < dst->vsClipY1) {
    y += dst->vsClipY1 - ty;
    hh -= dst->vsClipY1 - ty;
    ty = dst->vsClipY1;
  }
  // A source offset left of or above the source moves the destination with it.
  if (x < 0) {
    tx -= x;
    ww += x;
    x = 0;
  }
  if (y < 0) {
    ty -= y;
    hh += y;
    y = 0;
  }
  if (x + ww > src->vsWidth) ww = src->vsWidth - x;
  if (y + hh > src->vsHeight) hh = src->vsHeight - y;
  if (ww > dst->vsClipX2 - tx + 1) ww = dst->vsClipX2 - tx + 1;
  if (hh > dst->vsClipY2 - ty + 1) hh = dst->vsClipY2 - ty + 1;
  if (ww < 1 || hh < 1) return false;
  *r = {(i32)x, (i32)y, (i32)ww, (i32)hh, (i32)tx, (i32)ty};
  return true;
}

// A clipped blit's place in the statistics.
static inline void CountBlit(const VideoBlitRect &r) {
  videoBlitCount++;
  videoBlitPixels += (double)r.w * (double)r.h;
}

// VideoBlitClipped without the time: counts the blit and its pixels and returns 1
// when something was drawn.
static inline __attribute__((always_inline)) int BlitClippedUntimed(VideoSurface *src, i32 sx,
                                                                    i32 sy, i32 w, i32 h,
                                                                    VideoSurface *dst, i32 dx,
                                                                    i32 dy) {
  VideoBlitRect r = {sx, sy, w, h, dx, dy};
  if (!ClipRect(src, dst, &r)) return 0;
  BlitLocked(src, r.sx, r.sy, r.w, r.h, dst, r.dx, r.dy, true);
  CountBlit(r);
  return 1;
}

void VideoBlitClipped(VideoSurface *src, i32 sx, i32 sy, i32 w, i32 h, VideoSurface *dst, i32 dx,
                      i32 dy) {
  if (blitPassDepth > 0) {
    blitPassDrawn |= BlitClippedUntimed(src, sx, sy, w, h, dst, dx, dy);
    return;
  }
  Timer timer = 0;
  TimerLap(&timer);
  if (BlitClippedUntimed(src, sx, sy, w, h, dst, dx, dy)) videoBlitTime += TimerLap(&timer);
}

void VideoBlitClippedMany(VideoSurface *src, const VideoBlitRect *rects, i32 n, VideoSurface *dst) {
  if (n <= 0) return;
  VideoBlitPass pass;
  u8 *sp = (u8 *)VideoLock(src);
  const bool display = (dst->vsFlags & 3) == VIDEO_FLAG_NATIVE;
  u8 *dp = sp ? (u8 *)(display ? VideoSDLLock() : VideoLock(dst)) : NULL;
  if (sp && !dp) {
    VideoUnlock(src);
    sp = NULL;
  }
  const i32 b = dst->vsBytesPerPixel;
  const bool readyKind = (src->vsFlags & VIDEO_FLAG_RLE) && (b == 1 || (b == 2 && src->vsPalette16));
  ReadyForm *f = NULL;
  bool looked = false;
  for (i32 i = 0; i < n; i++) {
    VideoBlitRect r = rects[i];
    if (!ClipRect(src, dst, &r)) continue;
    if (sp) {
      if (readyKind && !looked) {
        f = ReadyFor(src, sp, b);
        looked = true;
      }
      if (f && b == 1)
        BlitReady<u8>(f, f->pixels8.data(), r.sx, r.sy, r.w, r.h, dp, dst->vsPitch, r.dx, r.dy);
      else if (f)
        BlitReady<u16>(f, f->pixels16.data(), r.sx, r.sy, r.w, r.h, dp, dst->vsPitch, r.dx, r.dy);
      else
        BlitPixels(src, sp, r.sx, r.sy, r.w, r.h, dst, dp, r.dx, r.dy, true);
    }
    CountBlit(r);
    blitPassDrawn = 1;
  }
  if (!sp) return;
  if (display)
    VideoSDLUnlock();
  else
    VideoUnlock(dst);
  VideoUnlock(src);
}

VideoBlitPass::VideoBlitPass() {
  if (blitPassDepth++ > 0) return;
  blitPassTimer = 0;
  TimerLap(&blitPassTimer);
  blitPassDrawn = 0;
}

VideoBlitPass::~VideoBlitPass() {
  if (--blitPassDepth > 0) return;
  if (blitPassDrawn) videoBlitTime += TimerLap(&blitPassTimer);
}

// ---- clip rectangle ----

void VideoSetClip(VideoSurface *s, i32 x1, i32 y1, i32 x2, i32 y2, i32 *save) {
  if (save) {
    save[0] = s->vsClipX1;
    save[1] = s->vsClipY1;
    save[2] = s->vsClipX2;
    save[3] = s->vsClipY2;
  }
  s->vsClipX1 = x1 > 0 ? x1 : 0;
  s->vsClipY1 = y1 > 0 ? y1 : 0;
  s->vsClipX2 = x2 < s->vsWidth - 1 ? x2 : s->vsWidth - 1;
  s->vsClipY2 = y2 < s->vsHeight - 1 ? y2 : s->vsHeight - 1;
}

void VideoSetClipRect(VideoSurface *s, const i32 *rect, i32 *save) {
  i32 r[4] = {rect[0], rect[1], rect[2], rect[3]};  // rect may be save itself
  VideoSetClip(s, r[0], r[1], r[2], r[3], save);
}

void VideoResetClip(VideoSurface *s) {
  VideoSurface *display = VideoGetPrimary();
  i32 x2 = s->vsWidth - 1, y2 = s->vsHeight - 1;
  if (s == display) {
    // Before start-up has made the screen size variables only the surface bounds hold.
    if (cvarScreenMaxX && CVarGetInt(cvarScreenMaxX) - 1 < x2) x2 = CVarGetInt(cvarScreenMaxX) - 1;
    if (cvarScreenMaxY && CVarGetInt(cvarScreenMaxY) - 1 < y2) y2 = CVarGetInt(cvarScreenMaxY) - 1;
  }
  s->vsClipX1 = 0;
  s->vsClipY1 = 0;
  s->vsClipX2 = x2;
  s->vsClipY2 = y2;
}

void VideoClipGuardBegin(VideoClipGuard *g, VideoSurface *s, i32 x1, i32 y1, i32 x2, i32 y2,
                         int intersect) {
  g->cgSurface = s;
  if (intersect) {
    if (x1 < s->vsClipX1) x1 = s->vsClipX1;
    if (y1 < s->vsClipY1) y1 = s->vsClipY1;
    if (x2 > s->vsClipX2) x2 = s->vsClipX2;
    if (y2 > s->vsClipY2) y2 = s->vsClipY2;
  }
  VideoSetClip(s, x1, y1, x2, y2, g->cgClip);
}

// ---- lines and rectangles ----

void VideoDrawLine(VideoSurface *s, i32 x1, i32 y1, i32 x2, i32 y2, u32 color) {
  u32 v = ColorToPixel(s, color);
  if (v == videoTransparentKey) return;
  i64 ax = x1, ay = y1, bx = x2, by = y2;
  if (bx < ax) {
    i64 t = ax; ax = bx; bx = t;
    t = ay; ay = by; by = t;
  }
  i64 cx1 = s->vsClipX1, cy1 = s->vsClipY1, cx2 = s->vsClipX2, cy2 = s->vsClipY2;
  if (cx1 > cx2 || cy1 > cy2) return;
  if (bx < cx1 || ax > cx2 || (ay > by ? ay : by) < cy1 || (ay < by ? ay : by) > cy2) return;
  if (!SegmentMeetsRect((double)ax, (double)ay, (double)bx, (double)by, (double)cx1, (double)cy1,
                        (double)cx2, (double)cy2))
    return;
  int vertical = ax == bx;
  double m = vertical ? 0 : (double)(by - ay) / (double)(bx - ax);
  double b = (double)ay - m * (double)ax;
  ClipEndpoint(s, vertical, m, b, &ax, &ay);
  ClipEndpoint(s, vertical, m, b, &bx, &by);
  if (bx < ax) {
    i64 t = ax; ax = bx; bx = t;
    t = ay; ay = by; by = t;
  }
  if (s->vsBytesPerPixel != 1 && s->vsBytesPerPixel != 2) return;
  u8 *base = (u8 *)VideoLock(s);
  if (!base) return;
  if (s->vsBytesPerPixel == 1)
    PlotLine<u8>(base, s->vsPitch, ax, ay, bx, by, v);
  else
    PlotLine<u16>(base, s->vsPitch, ax, ay, bx, by, v);
  VideoUnlock(s);
}

void VideoDrawRect(VideoSurface *s, i32 x1, i32 y1, i32 x2, i32 y2, u32 border, u32 fill, i32 bw) {
  if (s->vsBytesPerPixel == 1) {
    VideoDrawRect8(s, x1, y1, x2, y2, border, fill, bw);
    return;
  }
  if (s->vsBytesPerPixel == 2) DrawRect<u16>(s, x1, y1, x2, y2, border, fill, bw);
}

void VideoDrawRect8(VideoSurface *s, i32 x1, i32 y1, i32 x2, i32 y2, u32 border, u32 fill, i32 bw) {
  DrawRect<u8>(s, x1, y1, x2, y2, border, fill, bw);
}
