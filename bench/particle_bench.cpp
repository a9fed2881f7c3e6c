// A particle system holding 10^4 particles, updated and drawn once per tick onto a
// 640x480 16-bit display, against the same births, motion, deaths and blits kept
// in a std::vector with swap-remove (the plainest fast container for the job).
// Both draw the same 4x4 colour-keyed Image; the vector side through
// VideoBlitClipped, which reads the clock twice a blit for the statistics, the
// engine with one clock lap around the whole system. The update-only pair shows
// what the list itself costs. Items per second are particles per second;
// "--count WORKLOAD N" runs N ticks for bench/callgrind.sh.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_start.h"
#include "bench_lua.h"
#include "core/cvar.h"
#include "core/mem.h"
#include "core/strtable.h"
#include "core/system.h"
#include "core/xdir.h"
#include "core/xfile.h"
#include "core/xzip.h"
#include "media/blit.h"
#include "media/image.h"
#include "media/video.h"
#include "res/respool.h"
#include "res/resprop.h"
#include "res/restype.h"
#include "world/particle.h"

namespace {

enum { SCREEN_W = 640, SCREEN_H = 480, SPRITE = 4 };

// 100 births a tick living 100 ticks keep exactly 10^4 particles alive.
const i32 kBirthRate = 100, kLife = 99, kParticles = kBirthRate * (kLife + 1);

void Put16(std::string &s, u32 v) { s += (char)(v & 255), s += (char)((v >> 8) & 255); }
void Put32(std::string &s, u32 v) { Put16(s, v & 0xFFFF), Put16(s, v >> 16); }

// A 24-bit BMP of a small spark: magenta (transparent) corners, coloured inside.
std::string SparkBmp(void) {
  const u32 rowBytes = (SPRITE * 3 + 3) & ~3u;
  std::string s = "BM";
  Put32(s, 54 + rowBytes * SPRITE), Put32(s, 0), Put32(s, 54);
  Put32(s, 40), Put32(s, SPRITE), Put32(s, SPRITE), Put16(s, 1), Put16(s, 24);
  Put32(s, 0), Put32(s, rowBytes * SPRITE), Put32(s, 2835), Put32(s, 2835), Put32(s, 0), Put32(s, 0);
  for (int y = 0; y < SPRITE; y++) {
    std::string row;
    for (int x = 0; x < SPRITE; x++) {
      const bool corner = (x == 0 || x == SPRITE - 1) && (y == 0 || y == SPRITE - 1);
      const u32 c = corner ? 0xFF00FF : 0xFFC040 + (u32)(x * 16 + y);
      row += (char)(c & 255), row += (char)((c >> 8) & 255), row += (char)(c >> 16);
    }
    row.resize(rowBytes, 0);
    s += row;
  }
  return s;
}

// The engine pieces an Image needs, in a temporary game directory, and the spark.
Image *Spark(void) {
  static Image *image = nullptr;
  static benchstart::Display display;
  if (image) return image;
  benchstart::ScratchDirRemovedAtExit("particle_bench");
  FILE *f = fopen("spark.bmp", "wb");
  const std::string bmp = SparkBmp();
  fwrite(bmp.data(), 1, bmp.size(), f);
  fclose(f);
  benchstart::ImageFiles();
  benchstart::Start<benchstart::RESOURCES>();
  display.Open(SCREEN_W, SCREEN_H);
  display.s.vsFlags = VIDEO_FLAG_16BIT;
  image = (Image *)ResByName("spark.bmp", 0);
  return image;
}

ParticleSystem *NewSystem(void) {
  const i32 spark = Spark()->res.rID;
  ParticleSystem *ps = (ParticleSystem *)ResCreateWithPropFileByTypeID(ParticleSystemTypeID(), 0,
                                                                       nullptr, nullptr);
  const struct {
    const char *name;
    i32 value;
  } settings[] = {
      {"EmitterType", PARTICLE_EMITTER_PLANE}, {"EmitterWidth", SCREEN_W - 1},
      {"EmitterHeight", SCREEN_H - 1},         {"AnimationID", spark},
      {"BirthRate", kBirthRate},               {"Life", kLife},
      {"VelMXVariation", 1500},                {"VelMYVariation", 1500},
  };
  for (const auto &s : settings) ResPropSetInt(&ps->res, s.name, s.value);
  return ps;
}

// The same system over a std::vector: the same rand draws, steps, deaths and blits.
struct VectorSystem {
  std::vector<Particle> list;
  i32 tick = 0;
  i32 deathMinX = 0, deathMinY = 0, deathMaxX = 0, deathMaxY = 0;

  static i32 Spread(i32 base, i32 v) {
    return WrapAdd(WrapSub(base, v), rand() % (i32)(2u * (u32)v + 1u));
  }
  void Update(void) {
    for (i32 n = Spread(kBirthRate, 0); n > 0; n--) {
      Particle p;
      p.pMX = (rand() % SCREEN_W) * 1000;
      p.pMY = (rand() % SCREEN_H) * 1000;
      p.pDeathTick = tick + Spread(kLife, 0);
      p.pVelMX = Spread(0, 1500);
      p.pVelMY = Spread(0, 1500);
      list.push_back(p);
    }
    for (size_t i = 0; i < list.size();) {
      Particle &p = list[i];
      p.pMX += p.pVelMX;
      p.pMY += p.pVelMY;
      if (p.pDeathTick >= tick) {
        i++;
        continue;
      }
      const i32 x = p.pMX / 1000, y = p.pMY / 1000;
      if (x > deathMaxX) deathMaxX = x;
      if (y > deathMaxY) deathMaxY = y;
      if (x < deathMinX) deathMinX = x;
      if (y < deathMinY) deathMinY = y;
      p = list.back();
      list.pop_back();
    }
    tick++;
  }
  void Draw(const Image *image) {
    VideoSurface *s = image->Surface, *display = VideoGetPrimary();
    for (const Particle &p : list)
      VideoBlitClipped(s, 0, 0, s->vsWidth, s->vsHeight, display, p.pMX / 1000 + image->OffsetX,
                       p.pMY / 1000 + image->OffsetY);
  }
};

i32 Count(ParticleSystem *ps) {
  i32 n = 0;
  ResPropGetInt(&ps->res, "SystemNum", &n);
  return n;
}

void BM_ParticleSystem(benchmark::State &state, bool draw) {
  srand(1);
  ParticleSystem *ps = NewSystem();
  for (i32 i = 0; i <= kLife; i++) ParticleSystemUpdate(ps);
  if (Count(ps) != kParticles) state.SkipWithError("not at the working size");
  for (auto _ : state) {
    ParticleSystemUpdate(ps);
    if (draw) ParticleSystemDraw(ps, 0, 0);
  }
  if (Count(ps) != kParticles) state.SkipWithError("left the working size");
  state.SetItemsProcessed(state.iterations() * kParticles);
}

void BM_VectorSwapRemove(benchmark::State &state, bool draw) {
  srand(1);
  VectorSystem vs;
  Image *image = Spark();
  for (i32 i = 0; i <= kLife; i++) vs.Update();
  if ((i32)vs.list.size() != kParticles) state.SkipWithError("not at the working size");
  for (auto _ : state) {
    vs.Update();
    if (draw) vs.Draw(image);
  }
  if ((i32)vs.list.size() != kParticles) state.SkipWithError("left the working size");
  state.SetItemsProcessed(state.iterations() * kParticles);
}

// n ticks of either side at the working size, for bench/callgrind.sh.
void CountTicks(bool engine, bool draw, long n) {
  srand(1);
  if (engine) {
    ParticleSystem *ps = NewSystem();
    for (i32 i = 0; i <= kLife; i++) ParticleSystemUpdate(ps);
    for (long i = 0; i < n; i++) {
      ParticleSystemUpdate(ps);
      if (draw) ParticleSystemDraw(ps, 0, 0);
    }
    return;
  }
  VectorSystem vs;
  Image *image = Spark();
  for (i32 i = 0; i <= kLife; i++) vs.Update();
  for (long i = 0; i < n; i++) {
    vs.Update();
    if (draw) vs.Draw(image);
  }
}

}  // namespace

int main(int argc, char **argv) {
  benchstart::RegisterOnce();
  if (benchlua::CountMode(argc, argv,
                          {{"particle_update", [](long n) { CountTicks(true, false, n); }},
                           {"vector_update", [](long n) { CountTicks(false, false, n); }},
                           {"particle_draw", [](long n) { CountTicks(true, true, n); }},
                           {"vector_draw", [](long n) { CountTicks(false, true, n); }}},
                          {}))
    return 0;
  benchmark::RegisterBenchmark("BM_ParticleSystem/UpdateAndDraw", BM_ParticleSystem, true);
  benchmark::RegisterBenchmark("BM_VectorSwapRemove/UpdateAndDraw", BM_VectorSwapRemove, true);
  benchmark::RegisterBenchmark("BM_ParticleSystem/UpdateOnly", BM_ParticleSystem, false);
  benchmark::RegisterBenchmark("BM_VectorSwapRemove/UpdateOnly", BM_VectorSwapRemove, false);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
