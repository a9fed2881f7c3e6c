// Drawing a 640 x 480 map view over a 1,000 x 1,000 map of 32-pixel tiles against
// drawing the same view over a 20 x 15 map, which it shows whole: the cost of a frame
// should follow the view, not the map. Both maps carry 16 tiles in a random pattern
// and no actors; the display is 640 x 480 at 16 bits.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_start.h"
#include "core/cvar.h"
#include "core/system.h"
#include "core/mem.h"
#include "core/strtable.h"
#include "core/xfile.h"
#include "core/xzip.h"
#include "gui/gui.h"
#include "media/image.h"
#include "media/video.h"
#include "res/res.h"
#include "res/respool.h"
#include "res/restype.h"
#include "world/actor.h"
#include "world/guitilemap.h"
#include "world/quadtree.h"
#include "world/tilemap.h"

namespace {

enum { kTiles = 16, kTile = 32, kViewW = 640, kViewH = 480 };

VideoSurface display;
std::vector<u8> displayPixels((size_t)kViewW * kViewH * 2);

void WriteFile(const char *name, const std::string &s) {
  FILE *out = fopen(name, "wb");
  if (!out) abort();
  fwrite(s.data(), 1, s.size(), out);
  fclose(out);
}

// An 8-bit PCX of kTile x kTile pixels of one palette index (run-length coded rows).
std::string Pcx(u8 index) {
  std::string s(128, 0);
  s[0] = 10, s[1] = 5, s[2] = 1, s[3] = 8;
  s[8] = kTile - 1, s[10] = kTile - 1, s[65] = 1, s[66] = kTile, s[68] = 1;
  for (int y = 0; y < kTile; y++) {
    s += (char)(0xC0 | kTile);
    s += (char)index;
  }
  s += (char)12;
  for (int i = 0; i < 256; i++) s += std::string{(char)i, (char)(255 - i), (char)(i * 7)};
  return s;
}

void Start() {
  static bool started = false;
  if (started) return;
  started = true;
  // The maps are large: the scratch directory goes when the run ends.
  benchstart::ScratchDirRemovedAtExit("guitilemap_bench");
  benchstart::Start<benchstart::FILES | benchstart::CVAR | benchstart::RESOURCES | benchstart::WORLD>(
      128 << 20);
  cvarDebugActorQuadTree = CVarCreateInt("DebugActorQuadTree", 0, 0);
  ImageTypeID();
  TileMapTypeID();
  VideoCreateLUT(0xF800, 0x07E0, 0x001F);
  display.vsWidth = kViewW;
  display.vsHeight = kViewH;
  display.vsBytesPerPixel = 2;
  display.vsPitch = kViewW * 2;
  display.vsPixels = displayPixels.data();
  display.vsDataSize = (i32)displayPixels.size();
  display.vsClipX2 = kViewW - 1;
  display.vsClipY2 = kViewH - 1;
  videoPrimary = &display;
  for (i32 t = 0; t < kTiles; t++) WriteFile(("tile" + std::to_string(t) + ".pcx").c_str(), Pcx((u8)(t + 1)));
}

// A map of cols x rows cells, every cell one of the tiles, shown by a view of the
// display's size at its top-left corner.
GuiTileMap *MakeView(const char *name, i32 cols, i32 rows) {
  std::string set;
  for (i32 t = 0; t < kTiles; t++) set += (t ? ", \"tile" : "\"tile") + std::to_string(t) + ".pcx\"";
  const std::string file = std::string(name) + ".p";
  WriteFile(file.c_str(), "{ TileCountX = " + std::to_string(cols) + "; TileCountY = " +
                              std::to_string(rows) + "; TileSet = { " + set + " }; }\n");
  TileMap *map = (TileMap *)ResByName(name, 0);
  if (!map || map->TileWidth != kTile) abort();
  srand(27);
  for (i32 r = 0; r < rows; r++)
    for (i32 c = 0; c < cols; c++) TileMapSetTile(map, r, c, rand() % kTiles);
  GuiTileMap *view = (GuiTileMap *)ResCreateWithPropFileByTypeID(GuiTileMapTypeID(), 0, NULL, NULL);
  view->gTileMapID = map->res.rID;
  view->gui.gWidth = kViewW;
  view->gui.gHeight = kViewH;
  // Somewhere in the middle of the large map; the small one is shown from its corner.
  view->gScrollX = cols > 20 ? -kTile * 400 : 0;
  view->gScrollY = rows > 15 ? -kTile * 300 : 0;
  return view;
}

void Draw(benchmark::State &state, i32 cols, i32 rows) {
  Start();
  static GuiTileMap *views[2] = {};
  GuiTileMap *&view = views[cols > 20];
  if (!view) view = MakeView(cols > 20 ? "big.tm" : "small.tm", cols, rows);
  const u32 blits = videoBlitCount;
  for (auto _ : state) benchmark::DoNotOptimize(GuiTileMapDraw(view));
  // Both views blit the 20 x 15 cells they show.
  state.counters["blits"] = benchmark::Counter((double)(videoBlitCount - blits) / (double)state.iterations());
}

void BM_ViewOver1000x1000(benchmark::State &state) { Draw(state, 1000, 1000); }
void BM_ViewOver20x15(benchmark::State &state) { Draw(state, 20, 15); }
BENCHMARK(BM_ViewOver1000x1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ViewOver20x15)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
