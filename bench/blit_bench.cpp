// Blits into the same 640x480 scene, the engine's against SDL 1.2's SDL_BlitSurface:
// opaque and colour-key 16-bit surfaces, and run-length 8-bit sprites against
// SDL_RLEACCEL (onto 8- and 16-bit scenes), as sprites of 32, 64 and 128 pixels tiled over the scene (and, for
// opaque copies, the whole scene at once beside memcpy). Items per second are blits
// per second.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "media/blit.h"
#include "media/video.h"

namespace {

enum { SCENE_W = 640, SCENE_H = 480, KEY_INDEX = 0 };

// A round sprite: transparent corners, flat bands and some noise inside, as game
// sprites are.
u8 SpriteIndex(int x, int y, int size) {
  int cx = x - size / 2, cy = y - size / 2, r = size / 2 - 1;
  if (cx * cx + cy * cy > r * r) return KEY_INDEX;
  if ((y / 4) & 1) return (u8)(1 + ((x * 7 + y * 13) % 200));
  return (u8)(10 + y / 8);
}

struct Palette {
  u8 rgb[768];
  u16 pal16[256];
  Palette() {
    VideoCreateLUT(0xF800, 0x07E0, 0x001F);
    for (int i = 0; i < 256; i++) {
      rgb[3 * i] = (u8)(i * 3), rgb[3 * i + 1] = (u8)(255 - i), rgb[3 * i + 2] = (u8)(i * 7);
    }
    rgb[3 * KEY_INDEX] = 255, rgb[3 * KEY_INDEX + 1] = 0, rgb[3 * KEY_INDEX + 2] = 255;
    for (int i = 0; i < 256; i++)
      pal16[i] = (u16)VideoColorToPixel((u32)rgb[3 * i] << 16 | (u32)rgb[3 * i + 1] << 8 | rgb[3 * i + 2]);
  }
};
const Palette &Pal() {
  static Palette p;
  return p;
}

struct BrumeSurface {
  VideoSurface s = {};
  std::vector<u8> mem;
  BrumeSurface(int w, int h, int bpp, u32 flags) {
    s.vsWidth = w;
    s.vsHeight = h;
    s.vsBytesPerPixel = bpp;
    s.vsPitch = (w * bpp + 7) & ~7;
    s.vsFlags = flags;
    mem.assign((size_t)s.vsPitch * h + 8, 0);
    s.vsPixels = mem.data();
    s.vsDataSize = s.vsPitch * h;
    s.vsClipX2 = w - 1;
    s.vsClipY2 = h - 1;
  }
};

// The sprite in display format (16-bit) or as palette indices (8-bit).
BrumeSurface MakeBrumeSprite(int size, int bpp, u32 flags) {
  BrumeSurface b(size, size, bpp, flags);
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      u8 i = SpriteIndex(x, y, size);
      if (bpp == 1)
        b.mem[(size_t)y * b.s.vsPitch + x] = i;
      else
        memcpy(&b.mem[(size_t)y * b.s.vsPitch + 2 * x], &Pal().pal16[i], 2);
    }
  return b;
}

struct BrumeRle {
  VideoSurface s = {};
  std::vector<u8> stream;
  explicit BrumeRle(int size) {
    std::vector<u8> px((size_t)size * size);
    for (int y = 0; y < size; y++)
      for (int x = 0; x < size; x++) px[(size_t)y * size + x] = SpriteIndex(x, y, size);
    s.vsWidth = s.vsHeight = s.vsPitch = size;
    s.vsBytesPerPixel = 1;
    s.vsFlags = VIDEO_FLAG_PALETTIZED;
    s.vsPalette = const_cast<u8 *>(Pal().rgb);
    s.vsPalette16 = const_cast<u16 *>(Pal().pal16);
    stream.resize((size_t)VideoRLECompressPrimitive(&s, px.data(), nullptr));
    VideoRLECompressPrimitive(&s, px.data(), stream.data());
    s.vsFlags = (s.vsFlags & VIDEO_FLAG_CHROMAKEY) | VIDEO_FLAG_RLE;
    s.vsPixels = stream.data();
    s.vsDataSize = (i32)stream.size();
  }
};

SDL_Surface *MakeSdlSurface(int w, int h, int bpp) {
  SDL_Surface *s = bpp == 2 ? SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0)
                            : SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 8, 0, 0, 0, 0);
  if (bpp == 1) {
    SDL_Color colors[256];
    for (int i = 0; i < 256; i++)
      colors[i] = {Pal().rgb[3 * i], Pal().rgb[3 * i + 1], Pal().rgb[3 * i + 2], 0};
    SDL_SetColors(s, colors, 0, 256);
  }
  return s;
}

SDL_Surface *MakeSdlSprite(int size, int bpp) {
  SDL_Surface *s = MakeSdlSurface(size, size, bpp);
  SDL_LockSurface(s);
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      u8 i = SpriteIndex(x, y, size);
      u8 *row = (u8 *)s->pixels + (size_t)y * s->pitch;
      if (bpp == 1)
        row[x] = i;
      else
        memcpy(row + 2 * x, &Pal().pal16[i], 2);
    }
  SDL_UnlockSurface(s);
  return s;
}

// Sprites tiled over the scene: one iteration covers it once.
int Tiles(int size) { return size >= SCENE_W ? 1 : (SCENE_W / size) * (SCENE_H / size); }

// raw: VideoBlit alone, without the clipping rule and the two clock reads of the
// blit statistics that VideoBlitClipped adds to every blit.
void BrumeTiles(benchmark::State &state, VideoSurface *src, VideoSurface *dst, bool raw = false) {
  int size = src->vsWidth, w = src->vsWidth, h = src->vsHeight;
  for (auto _ : state) {
    for (int y = 0; y + h <= SCENE_H; y += h)
      for (int x = 0; x + w <= SCENE_W; x += w) {
        if (raw)
          VideoBlit(src, 0, 0, w, h, dst, x, y);
        else
          VideoBlitClipped(src, 0, 0, w, h, dst, x, y);
      }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * Tiles(size));
}

void SdlTiles(benchmark::State &state, SDL_Surface *src, SDL_Surface *dst) {
  int size = src->w;
  for (auto _ : state) {
    for (int y = 0; y + src->h <= SCENE_H; y += src->h)
      for (int x = 0; x + src->w <= SCENE_W; x += src->w) {
        SDL_Rect r = {(Sint16)x, (Sint16)y, 0, 0};
        SDL_BlitSurface(src, nullptr, dst, &r);
      }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * Tiles(size));
}

int SpriteSize(benchmark::State &state) { return (int)state.range(0); }

// SDL sprites of one depth, keyed with keyFlags (0: opaque), onto a scene of another.
void SdlSprites(benchmark::State &state, int spriteBpp, int sceneBpp, u32 keyFlags, u32 key) {
  SDL_Surface *src = MakeSdlSprite(SpriteSize(state), spriteBpp);
  if (keyFlags) SDL_SetColorKey(src, keyFlags, key);
  SDL_Surface *dst = MakeSdlSurface(SCENE_W, SCENE_H, sceneBpp);
  SdlTiles(state, src, dst);
  SDL_FreeSurface(src);
  SDL_FreeSurface(dst);
}

void BM_Brume_Opaque16(benchmark::State &state) {
  int size = SpriteSize(state);
  BrumeSurface src = size >= SCENE_W ? BrumeSurface(SCENE_W, SCENE_H, 2, 0) : MakeBrumeSprite(size, 2, 0);
  BrumeSurface dst(SCENE_W, SCENE_H, 2, 0);
  BrumeTiles(state, &src.s, &dst.s);
  state.SetBytesProcessed(state.iterations() * (int64_t)SCENE_W * SCENE_H * 2);
}
void BM_SDL_Opaque16(benchmark::State &state) {
  int size = SpriteSize(state);
  SDL_Surface *src = size >= SCENE_W ? MakeSdlSurface(SCENE_W, SCENE_H, 2) : MakeSdlSprite(size, 2);
  SDL_Surface *dst = MakeSdlSurface(SCENE_W, SCENE_H, 2);
  SdlTiles(state, src, dst);
  state.SetBytesProcessed(state.iterations() * (int64_t)SCENE_W * SCENE_H * 2);
  SDL_FreeSurface(src);
  SDL_FreeSurface(dst);
}
void BM_Memcpy_Scene16(benchmark::State &state) {
  std::vector<u8> a((size_t)SCENE_W * SCENE_H * 2, 1), b(a.size());
  for (auto _ : state) {
    memcpy(b.data(), a.data(), a.size());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * (int64_t)a.size());
}

void BM_Brume_ColorKey16(benchmark::State &state) {
  videoTransparentKey = Pal().pal16[KEY_INDEX];
  BrumeSurface src = MakeBrumeSprite(SpriteSize(state), 2, VIDEO_FLAG_CHROMAKEY);
  BrumeSurface dst(SCENE_W, SCENE_H, 2, 0);
  BrumeTiles(state, &src.s, &dst.s);
}
void BM_SDL_ColorKey16(benchmark::State &state) {
  SdlSprites(state, 2, 2, SDL_SRCCOLORKEY, Pal().pal16[KEY_INDEX]);
}

// Run-length 8-bit sprites onto an 8-bit scene: SDL's RLE needs the same format
// on both sides, as ours does.
void BrumeRleSprites(benchmark::State &state, int sceneBpp, u32 key, bool raw = false) {
  videoTransparentKey = key;
  BrumeRle src(SpriteSize(state));
  BrumeSurface dst(SCENE_W, SCENE_H, sceneBpp, 0);
  BrumeTiles(state, &src.s, &dst.s, raw);
}
void BM_Brume_RLE8to8(benchmark::State &state) { BrumeRleSprites(state, 1, KEY_INDEX); }
void BM_BrumeRaw_RLE8to8(benchmark::State &state) { BrumeRleSprites(state, 1, KEY_INDEX, true); }
void BM_SDL_RLE8to8(benchmark::State &state) {
  SdlSprites(state, 1, 1, SDL_SRCCOLORKEY | SDL_RLEACCEL, KEY_INDEX);
}

// Our run-length sprites stay 8-bit on a 16-bit display (colours through the
// surface's 16-bit palette); SDL's are converted to the display format first.
void BM_Brume_RLE8to16(benchmark::State &state) { BrumeRleSprites(state, 2, Pal().pal16[KEY_INDEX]); }
void BM_BrumeRaw_RLE8to16(benchmark::State &state) {
  BrumeRleSprites(state, 2, Pal().pal16[KEY_INDEX], true);
}
// The same 8-bit sprite in SDL: SDL only run-length encodes between equal formats,
// so on a 16-bit scene it takes its 8-to-16 colour-key blit despite SDL_RLEACCEL.
void BM_SDL_RLE8to16(benchmark::State &state) {
  SdlSprites(state, 1, 2, SDL_SRCCOLORKEY | SDL_RLEACCEL, KEY_INDEX);
}
// SDL's best case: the sprite converted to the display format beforehand.
void BM_SDL_RLE16to16(benchmark::State &state) {
  SdlSprites(state, 2, 2, SDL_SRCCOLORKEY | SDL_RLEACCEL, Pal().pal16[KEY_INDEX]);
}

}  // namespace

BENCHMARK(BM_Brume_Opaque16)->Arg(32)->Arg(64)->Arg(128)->Arg(640);
BENCHMARK(BM_SDL_Opaque16)->Arg(32)->Arg(64)->Arg(128)->Arg(640);
BENCHMARK(BM_Memcpy_Scene16);
BENCHMARK(BM_Brume_ColorKey16)->Arg(32)->Arg(64)->Arg(128);
BENCHMARK(BM_SDL_ColorKey16)->Arg(32)->Arg(64)->Arg(128);
BENCHMARK(BM_Brume_RLE8to8)->Arg(32)->Arg(64)->Arg(128);
BENCHMARK(BM_BrumeRaw_RLE8to8)->Arg(32)->Arg(64)->Arg(128);
BENCHMARK(BM_SDL_RLE8to8)->Arg(32)->Arg(64)->Arg(128);
BENCHMARK(BM_Brume_RLE8to16)->Arg(32)->Arg(64)->Arg(128);
BENCHMARK(BM_BrumeRaw_RLE8to16)->Arg(32)->Arg(64)->Arg(128);
BENCHMARK(BM_SDL_RLE8to16)->Arg(32)->Arg(64)->Arg(128);
BENCHMARK(BM_SDL_RLE16to16)->Arg(32)->Arg(64)->Arg(128);

BENCHMARK_MAIN();
