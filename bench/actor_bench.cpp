// An actor's tick at scale, the engine's against Lua 5.4's. The scene, made by this
// program from a fixed seed: a 200 x 150 map of 32 x 32 tiles (6,400 x 4,800 pixels) in
// a GuiTileMap, and N actors (1,000 or 10,000) playing a 4-frame 24 x 24 animation, each
// with the "@animate" of the frame benchmark's actors: four ResPropGetInt, a bounce off
// each edge of the map with up to two ResPropSetInt; then the engine moves it by its
// velocity. A tick is the frame loop's animate pass (no drawing). The Lua program keeps a
// table per actor whose update method does the script's work and the move: the four
// field reads, the bounce tests, up to two writes and the move (without the animation's
// frame step, which the engine's tick makes besides).
//
// BM_EngineTick and BM_LuaTick/N time a tick each (Lua as a child process timing
// itself); BM_EnginePerLua times both on the CPU clock in interleaved rounds, counter
// engine_per_lua. The engine's side runs 1,000 actors, or BRUME_ACTORS (one engine a
// process).
// "--count actors_N REPS" runs REPS ticks after a warm-up, and "--lua DIR" writes
// actors_N.lua, for bench/callgrind.sh, which gives the instructions an actor.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_actor.h"
#include "bench_lua.h"
#include "bench_start.h"
#include "core/common.h"
#include "tests/e2e.h"

namespace {

enum { kTile = 32, kCols = 200, kRows = 150, kFrames = 4, kSprite = 24, kWarmup = 3 };
const i32 kMaxMX = (kCols * kTile - kSprite) * 1000, kMaxMY = (kRows * kTile - kSprite) * 1000;

std::vector<benchactor::Spec> Actors(int n) {
  std::mt19937 random(57);
  auto below = [&random](u32 k) { return (i32)(random() % k); };
  std::vector<benchactor::Spec> actors;
  for (int i = 0; i < n; i++) {
    i32 vx = 500 + below(2500), vy = 500 + below(2500);
    actors.push_back({below((u32)kMaxMX), below((u32)kMaxMY), below(2) ? vx : -vx, below(2) ? vy : -vy, 0});
  }
  return actors;
}

// The game's files, in the working directory.
void WriteGame(int n) {
  if (system("mkdir -p tiles sprites") != 0) abort();
  for (int f = 0; f < kFrames; f++)
    benchlua::WriteFile("sprites/s0f" + std::to_string(f) + ".pcx",
                        E2EPcx8(kSprite, kSprite, benchactor::Disc(0, f, kSprite), benchactor::SpritePalette()));
  benchlua::WriteFile("tiles/t0.pcx", E2EPcx8(kTile, kTile, std::vector<u8>(kTile * kTile, 7),
                                              benchactor::SpritePalette()));
  benchlua::WriteFile("default_cursor.pcx", E2EPcx8(8, 8, std::vector<u8>(64, 1), benchactor::SpritePalette()));
  benchlua::WriteFile("q7.ini", "");
  benchlua::WriteFile("actor.q7", benchactor::Script(kMaxMX, kMaxMY));
  benchlua::WriteFile("autoexec.q7", "{\n  @BOOT\n  {\n    ResByName(\"scene.gl\");\n  }\n}\n");
  std::string map = "{\n  TileCountX = " + std::to_string(kCols) + ";\n  TileCountY = " + std::to_string(kRows) +
                    ";\n  TileSet = { \"tiles/t0.pcx\" };\n  TileArray = {";
  for (int i = 0; i < kCols * kRows; i++) map += i ? ",0" : "0";
  map += "};\n  ActorList = {\n";
  const std::vector<benchactor::Spec> actors = Actors(n);
  for (size_t i = 0; i < actors.size(); i++)
    map += "    " + benchactor::Entry(actors[i], "actor.q7") + (i + 1 < actors.size() ? ",\n" : "\n");
  benchlua::WriteFile("map.tm.p", map + "  };\n}\n");
  benchlua::WriteFile("scene.gl.p",
                      "{\n  ChildID = {\n    GuiTileMap(\"map\") { X = 0; Y = 0; Width = 640; Height = 480; "
                      "TileMapID = \"map.tm\"; }\n  };\n}\n");
}

// The engine in a game of n actors; one engine a process, so the first call's n holds.
void EngineStart(int n) {
  benchactor::EngineStart("actor_bench", [n] { WriteGame(n); });
}

// The frame loop's animate pass with one tick due.
void EngineTick() { benchactor::EngineStep(false); }

void Ticks(long reps) {
  for (long i = 0; i < reps; i++) EngineTick();
}

benchlua::Program LuaProgram(int n) {
  return {benchactor::LuaSetup(Actors(n), kMaxMX, kMaxMY), benchactor::kLuaTick, {}};
}

// Google Benchmark runs every size in this one process: the engine holds the first
// size it is started with, so the engine benchmarks take only the size given by
// BRUME_ACTORS (1,000 when unset).
int EngineSize() {
  const char *n = getenv("BRUME_ACTORS");
  return n ? atoi(n) : 1000;
}

void BM_EngineTick(benchmark::State &state) {
  const int n = EngineSize();
  EngineStart(n);
  Ticks(kWarmup);
  for (auto _ : state) EngineTick();
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_LuaTick(benchmark::State &state) {
  const int n = (int)state.range(0);
  EngineStart(EngineSize());  // the Lua files go in its scratch directory
  const double t = benchlua::SecondsPerRep({"lua5.4"}, LuaProgram(n), 20);
  if (t < 0) {
    state.SkipWithError("lua5.4 did not run");
    return;
  }
  for (auto _ : state) state.SetIterationTime(t);
  state.SetItemsProcessed(state.iterations() * n);
}

// The engine's CPU time a tick over Lua's for the same actors, in interleaved rounds:
// each round the best of three runs of 10 ticks of each.
void BM_EnginePerLua(benchmark::State &state) {
  const int n = EngineSize();
  EngineStart(n);
  Ticks(kWarmup);
  double engine = 0, lua = 0;
  for (auto _ : state) {
    double best = -1;
    for (int k = 0; k < 3; k++) {
      const double t0 = benchlua::CpuNow();
      Ticks(10);
      const double t = (benchlua::CpuNow() - t0) / 10;
      if (best < 0 || t < best) best = t;
    }
    engine += best;
    const double t = benchlua::SecondsPerRep({"lua5.4"}, LuaProgram(n), 10);
    if (t < 0) {
      state.SkipWithError("lua5.4 did not run");
      return;
    }
    lua += t;
  }
  state.counters["engine_per_lua"] = lua > 0 ? engine / lua : -1;
}

}  // namespace

BENCHMARK(BM_EngineTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LuaTick)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_EnginePerLua)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv) {
  benchstart::RegisterOnce();
  std::map<std::string, benchlua::Workload> workloads;
  std::map<std::string, benchlua::Program> programs;
  for (int n : {1000, 10000}) {
    const std::string name = "actors_" + std::to_string(n);
    workloads[name] = [n](long reps) {
      EngineStart(n);
      Ticks(kWarmup + reps);
    };
    programs[name] = LuaProgram(n);
  }
  if (benchlua::CountMode(argc, argv, workloads, programs)) return 0;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
