// Drawing 2,000 short captions a frame onto a 640x480 16-bit display with a font
// loaded from a glyph sheet: TextfontDraw, which blits glyph by glyph straight
// from the sheet, against one SDL_BlitSurface per glyph from the same sheet held as
// a colour-keyed SDL surface. Items per second are captions per second.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "core/mem.h"
#include "core/strtable.h"
#include "core/system.h"
#include "core/xdir.h"
#include "core/xfile.h"
#include "core/xzip.h"
#include "media/image.h"
#include "media/textfont.h"
#include "media/video.h"
#include "res/respool.h"
#include "res/restype.h"
#include "bench_start.h"
#include "tests/glyph_sheet.h"

namespace {

// Compares two ways of drawing the same captions from one glyph sheet. The first benchmark to run
// builds the shared scene: it writes a generated sheet to disk, loads the font from the resource
// layer and lays out the captions. One benchmark then hands whole captions to TextfontDraw, while
// the other copies the sheet into an SDL surface and walks the font's own character map and glyph
// rectangles, blitting each glyph itself.
enum { SCREEN_W = 640, SCREEN_H = 480, CAPTIONS = 2000 };

const char *const kCaptions[] = {"Start", "Options", "Score 1234", "Quit",
                                 "Level 7", "High scores", "Back", "Lives 3"};

struct Caption {
  const char *text;
  int x, y;
};

// The font, the display and the captions, made once in a scratch directory.
struct Scene {
  benchstart::Display display;
  Textfont *font = nullptr;
  std::vector<Caption> captions;
  Scene() {
    const std::string dir = benchstart::ScratchDir("textfont_bench");
    benchstart::ImageFiles();
    benchstart::Start<benchstart::RESTYPE>();
    benchstart::Start<benchstart::RES>();
    display.Open(SCREEN_W, SCREEN_H);
    // The default glyphs, 12 pixels high and 4 to 8 wide.
    const std::string glyphs = textfontDefaultGlyphs;
    std::vector<int> widths;
    // Widths cycle through 4, 5, 6, 7 and 8 by glyph index, so glyph 5 is 4 pixels wide again.
    for (size_t i = 0; i < glyphs.size(); i++) widths.push_back(4 + (int)(i % 5));
    const GlyphSheet sheet = MakeGlyphSheet({glyphs.substr(0, 52), glyphs.substr(52)}, 12, widths);
    Write("font/bench.pcx", sheet.Pcx());
    // The sheet has to be written before this, because loading the font needs its image.
    font = (Textfont *)ResByName("font/bench.tf", 0);
    // Spreads the captions without a random generator: caption 20 starts at x 740 % 600 = 140 and
    // y 260. Since y stays below 460, the 12-pixel glyphs fit above the bottom edge, but a long
    // caption starting near x 599 may cross the right one.
    for (int i = 0; i < CAPTIONS; i++)
      captions.push_back({kCaptions[i % 8], (i * 37) % 600, (i * 13) % 460});
    benchstart::RemoveDir(dir);
  }
  static void Write(const std::string &name, const std::string &data) {
    if (system(("mkdir -p \"$(dirname '" + name + "')\"").c_str()) != 0) abort();
    FILE *f = fopen(name.c_str(), "wb");
    if (!f) abort();
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
  }
};

// The static local is built on the first call, which both benchmarks make before their timed loop,
// so loading is never measured.
Scene &TheScene() {
  static Scene scene;
  return scene;
}

void BM_TextfontDraw(benchmark::State &state) {
  Scene &s = TheScene();
  for (auto _ : state) {
    for (const Caption &c : s.captions) TextfontDraw(&s.display.s, s.font, c.text, c.x, c.y, 0);
    benchmark::DoNotOptimize(s.display.pixels[1000]);
  }
  state.SetItemsProcessed(state.iterations() * CAPTIONS);
}
BENCHMARK(BM_TextfontDraw)->Unit(benchmark::kMicrosecond);

void BM_SDLBlitSurfacePerGlyph(benchmark::State &state) {
  Scene &s = TheScene();
  const VideoSurface *sheet = ((Image *)ResByID(s.font->ImageID))->Surface;
  SDL_Surface *screen =
      SDL_CreateRGBSurface(SDL_SWSURFACE, SCREEN_W, SCREEN_H, 16, 0xF800, 0x07E0, 0x001F, 0);
  SDL_Surface *glyphs = SDL_CreateRGBSurface(SDL_SWSURFACE, sheet->vsWidth, sheet->vsHeight, 16,
                                             0xF800, 0x07E0, 0x001F, 0);
  // Copies row by row because the two surfaces may have different pitches; only the two bytes of
  // each visible pixel are taken, not the padding.
  for (int y = 0; y < sheet->vsHeight; y++)
    memcpy((u8 *)glyphs->pixels + y * glyphs->pitch, (const u8 *)sheet->vsPixels + y * sheet->vsPitch,
           (size_t)sheet->vsWidth * 2);
  // Blits from this surface now skip pixels equal to the key, so a glyph's background leaves the
  // screen untouched.
  SDL_SetColorKey(glyphs, SDL_SRCCOLORKEY, videoTransparentKey);
  for (auto _ : state) {
    for (const Caption &c : s.captions) {
      Sint16 x = (Sint16)c.x;
      // Reading the text as unsigned bytes keeps characters above 127 from becoming negative
      // indexes into CharMap.
      for (const u8 *p = (const u8 *)c.text; *p; p++) {
        const i32 k = s.font->CharMap[*p];
        // A character without a glyph draws nothing and does not move x.
        if (k < 0) continue;
        const TextfontGlyph &g = s.font->Glyphs[k];
        SDL_Rect src = {(Sint16)g.x, (Sint16)g.y, (Uint16)g.width, (Uint16)g.height};
        // SDL takes only the position from this rectangle and writes the clipped result back into
        // it, so the pen position is kept apart in x. Widths of 4 and 5 from x 100 put the
        // following glyphs at 104 and 109.
        SDL_Rect dst = {x, (Sint16)c.y, 0, 0};
        SDL_BlitSurface(glyphs, &src, screen, &dst);
        x = (Sint16)(x + g.width);
      }
    }
    benchmark::DoNotOptimize(((u8 *)screen->pixels)[1000]);
  }
  state.SetItemsProcessed(state.iterations() * CAPTIONS);
  SDL_FreeSurface(glyphs);
  SDL_FreeSurface(screen);
}
BENCHMARK(BM_SDLBlitSurfacePerGlyph)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
