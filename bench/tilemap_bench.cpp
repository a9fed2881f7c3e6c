// Loading and saving a 1,000 x 1,000 tile map with a 16-tile set, against reading and
// writing its raw cells: the same million tile numbers as one 4 MB block of ints
// through the file layer.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <cctype>
#include <ctime>
#include <cstring>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_start.h"
#include "core/mem.h"
#include "core/strtable.h"
#include "core/xfile.h"
#include "core/xzip.h"
#include "media/image.h"
#include "media/video.h"
#include "res/propfile.h"
#include "res/res.h"
#include "res/respool.h"
#include "res/restype.h"
#include "world/actor.h"
#include "world/quadtree.h"
#include "world/tilemap.h"

namespace {

enum { kSide = 1000, kTiles = 16, kCells = kSide * kSide };

VideoSurface display;
std::vector<i32> cells(kCells);

void WriteFile(const char *name, const std::string &s) {
  FILE *out = fopen(name, "wb");
  if (!out) abort();
  fwrite(s.data(), 1, s.size(), out);
  fclose(out);
}

// An 8-bit PCX of 4 x 2 pixels.
std::string Pcx() {
  std::string s(128, 0);
  s[0] = 10, s[1] = 5, s[2] = 1, s[3] = 8, s[8] = 3, s[10] = 1, s[65] = 1, s[66] = 4, s[68] = 1;
  s.append(8, 1);
  s += (char)12;
  s.append(768, 0);
  return s;
}

void Start() {
  static bool started = false;
  if (started) return;
  started = true;
  // The maps are large: the scratch directory goes when the run ends.
  benchstart::ScratchDirRemovedAtExit("tilemap_bench");
  benchstart::Start<benchstart::FILES | benchstart::RESOURCES | benchstart::WORLD>(64 << 20);
  ImageTypeID();
  TileMapTypeID();
  VideoCreateLUT(0xF800, 0x07E0, 0x001F);
  display.vsWidth = 64;
  display.vsHeight = 32;
  display.vsBytesPerPixel = 2;
  videoPrimary = &display;
  std::string map = "{\n  TileCountX = 1000;\n  TileCountY = 1000;\n  TileSet = {\n";
  for (i32 t = 0; t < kTiles; t++) {
    std::string name = "tile" + std::to_string(t) + ".pcx";
    WriteFile(name.c_str(), Pcx());
    map += "    \"" + name + (t + 1 < kTiles ? "\",\n" : "\"\n");
  }
  map += "  };\n  TileArray = {\n";
  srand(26);
  char cell[16];
  for (i32 i = 0; i < kCells; i++) {
    cells[i] = rand() % (kTiles + 1) - 1;
    snprintf(cell, sizeof cell, "%4d%s", cells[i], i + 1 == kCells ? "\n" : (i + 1) % kSide ? "," : ",\n");
    map += (i % kSide ? "" : "    ") + std::string(cell);
  }
  map += "  };\n}\n";
  WriteFile("big.tm.p", map);
  WriteFile("raw.bin", std::string((const char *)cells.data(), cells.size() * sizeof(i32)));
  // The tiles stay loaded; each map goes back to this mark.
  for (i32 t = 0; t < kTiles; t++) ResByName(("tile" + std::to_string(t) + ".pcx").c_str(), 0);
  ResMark("tiles");
}

// A release takes its mark with it.
void BackToTheTiles() {
  ResRelease("tiles");
  ResMark("tiles");
}

void BM_TileMapLoad1000x1000(benchmark::State &state) {
  Start();
  for (auto _ : state) {
    benchmark::DoNotOptimize(ResByName("big.tm", 0));
    BackToTheTiles();
  }
}
BENCHMARK(BM_TileMapLoad1000x1000)->Unit(benchmark::kMillisecond);

// The peer of the load: the same file read whole and its cells parsed with strtol into an
// array, without tiles, checks or a map; counter load_per_strtol from interleaved rounds
// in CPU time.
void ParseWithStrtol(std::vector<i32> &out) {
  XFile *file = NULL;
  if (XFileOpen(&file, "big.tm.p", XFILE_MODE_READ) != XFILE_STATUS_OK) abort();
  std::string text((size_t)file->size, 0);
  XFileRead(file, &text[0], file->size, NULL);
  XFileClose(&file);
  const char *p = strstr(text.c_str(), "TileArray");
  p = p ? strchr(p, '{') : NULL;
  if (!p) abort();
  p++;
  for (i32 i = 0; i < kCells; i++) {
    char *end;
    out[i] = (i32)strtol(p, &end, 10);
    p = end;
    while (*p == ',' || isspace((unsigned char)*p)) p++;
  }
}

void BM_StrtolParse1000x1000(benchmark::State &state) {
  Start();
  std::vector<i32> out(kCells);
  for (auto _ : state) {
    ParseWithStrtol(out);
    benchmark::DoNotOptimize(out.data());
  }
  if (out != cells) abort();
}
BENCHMARK(BM_StrtolParse1000x1000)->Unit(benchmark::kMillisecond);

// CPU time of this thread: a loaded machine's waits drop out of the ratio.
double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + t.tv_nsec * 1e-9;
}

void BM_TileMapLoadPerStrtol(benchmark::State &state) {
  Start();
  std::vector<i32> out(kCells);
  double load = 0, peer = 0;
  for (auto _ : state) {
    double t0 = ThreadSeconds();
    benchmark::DoNotOptimize(ResByName("big.tm", 0));
    double t1 = ThreadSeconds();
    BackToTheTiles();
    double t2 = ThreadSeconds();
    ParseWithStrtol(out);
    double t3 = ThreadSeconds();
    load += t1 - t0;
    peer += t3 - t2;
  }
  state.counters["load_per_strtol"] = peer > 0 ? load / peer : 0;
}
BENCHMARK(BM_TileMapLoadPerStrtol)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_TileMapSave1000x1000(benchmark::State &state) {
  Start();
  Res *map = ResByName("big.tm", 0);
  for (auto _ : state) benchmark::DoNotOptimize(ResSaveAs(map, "out.tm.p", 0));
  BackToTheTiles();
}
BENCHMARK(BM_TileMapSave1000x1000)->Unit(benchmark::kMillisecond);

void BM_RawCellsRead1000x1000(benchmark::State &state) {
  Start();
  std::vector<i32> in(kCells);
  for (auto _ : state) {
    XFile *file = NULL;
    if (XFileOpen(&file, "raw.bin", XFILE_MODE_READ) != XFILE_STATUS_OK) abort();
    benchmark::DoNotOptimize(XFileRead(file, in.data(), kCells * (i32)sizeof(i32), NULL));
    XFileClose(&file);
  }
}
BENCHMARK(BM_RawCellsRead1000x1000)->Unit(benchmark::kMillisecond);

void BM_RawCellsWrite1000x1000(benchmark::State &state) {
  Start();
  for (auto _ : state) {
    XFile *file = NULL;
    if (XFileOpen(&file, "raw.out", XFILE_MODE_WRITE) != XFILE_STATUS_OK) abort();
    benchmark::DoNotOptimize(XFileWrite(file, cells.data(), kCells * (i32)sizeof(i32), NULL));
    XFileClose(&file);
  }
}
BENCHMARK(BM_RawCellsWrite1000x1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
