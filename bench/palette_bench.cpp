// Remapping a 640x480 8-bit image to the display palette of an 8-bit display: the
// engine's remaps (nearest colour, and the 2 x 2 dither), which search once per
// palette entry, against a per-pixel brute-force nearest-colour search. Each
// iteration restores the image's own pixels and palette first, on both sides.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "media/image.h"
#include "media/video.h"

namespace {

enum { W = 640, H = 480 };

struct Scene {
  VideoSurface display = {}, image = {};
  std::vector<u8> displayPalette, imagePalette, sourcePixels, pixels, out;
  Scene() : displayPalette(768), imagePalette(768), sourcePixels(W * H), pixels(W * H), out(W * H) {
    // A 6 x 7 x 6 colour cube as the display palette; the image's colours fall between its entries.
    for (int i = 0; i < 256; i++) {
      const int r = i % 6, g = (i / 6) % 7, b = (i / 42) % 6;
      displayPalette[3 * i] = (u8)(r * 51), displayPalette[3 * i + 1] = (u8)(g * 42),
                         displayPalette[3 * i + 2] = (u8)(b * 51);
      imagePalette[3 * i] = (u8)(i * 7 + 13), imagePalette[3 * i + 1] = (u8)(255 - i * 3),
                       imagePalette[3 * i + 2] = (u8)(i * 11 + 5);
    }
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) sourcePixels[(size_t)y * W + x] = (u8)((x / 3 + y * 7 + (x ^ y)) & 255);
    display.vsWidth = W, display.vsHeight = H, display.vsBytesPerPixel = 1, display.vsPitch = W;
    display.vsPalette = displayPalette.data();
    videoPrimary = &display;
    videoTransparentKey = 0;
    image.vsWidth = W, image.vsHeight = H, image.vsBytesPerPixel = 1, image.vsPitch = W;
    image.vsFlags = VIDEO_FLAG_PALETTIZED;
    image.vsDataSize = W * H;
  }
  // The image as it was read, before any remap.
  void Restore(std::vector<u8> &palette) {
    memcpy(pixels.data(), sourcePixels.data(), pixels.size());
    palette = imagePalette;
    image.vsPixels = pixels.data();
    image.vsPalette = palette.data();
  }
};

void BM_ImageToPrimaryIndex(benchmark::State &state) {
  Scene scene;
  std::vector<u8> palette;
  for (auto _ : state) {
    scene.Restore(palette);
    ImageToPrimaryIndex(nullptr, &scene.image);
    benchmark::DoNotOptimize(scene.pixels[12345]);
  }
  state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(BM_ImageToPrimaryIndex)->Unit(benchmark::kMillisecond);

void BM_ImageRemapPaletteDither(benchmark::State &state) {
  Scene scene;
  std::vector<u8> palette;
  for (auto _ : state) {
    scene.Restore(palette);
    ImageRemapPalette(nullptr, &scene.image);
    benchmark::DoNotOptimize(scene.pixels[12345]);
  }
  state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(BM_ImageRemapPaletteDither)->Unit(benchmark::kMillisecond);

// The obvious way: every pixel's colour searched against all 256 display entries.
void BM_BruteForcePerPixel(benchmark::State &state) {
  Scene scene;
  std::vector<u8> palette;
  const u8 *pal = scene.displayPalette.data();
  for (auto _ : state) {
    scene.Restore(palette);
    for (size_t p = 0; p < scene.pixels.size(); p++) {
      const u8 *c = &palette[3 * scene.pixels[p]];
      int best = 0, bestDist = 0x7fffffff;
      for (int i = 0; i < 256; i++) {
        const int dr = pal[3 * i] - c[0], dg = pal[3 * i + 1] - c[1], db = pal[3 * i + 2] - c[2];
        const int d = dr * dr + dg * dg + db * db;
        if (d <= bestDist) best = i, bestDist = d;
      }
      scene.out[p] = (u8)best;
    }
    benchmark::DoNotOptimize(scene.out[12345]);
  }
  state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(BM_BruteForcePerPixel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
