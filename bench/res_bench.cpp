// Finding a resource by name and reading a property by name, the two lookups
// scripts make all the time, each beside a std::unordered_map doing the same.
// And the scaling of many resources: n guis made, found by name and released to a
// mark, their names interned strings as a script's are, at n from 10^3 to 2 * 10^5;
// the counters give the time per gui of each phase (create_ns, find_ns,
// release_ns), each over its figure at 10^3 (*_vs_1000: 1 is linear), and the same
// phases of a std::unordered_map<std::string, int> (map_*_ns).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_lua.h"
#include "bench_start.h"
#include "core/cvar.h"
#include "gui/gui.h"
#include "res/res.h"
#include "res/respool.h"
#include "res/resprop.h"
#include "res/restype.h"
#include "script/sstr.h"

namespace {

const int kResources = 10000;

struct Item {
  Res res;
  i32 value;
};

ResProp itemProps[] = {
    ResPropInt("Value", RESPROP_AT(Item, value), 0, RESPROP_FLAG_STREAM),
    ResPropEnd(),
};

Res *ItemAlloc(const char *, i32, u32) {
  Item *t = (Item *)ResDataAlloc(sizeof(Item), alignof(Item));
  memset(t, 0, sizeof *t);
  return &t->res;
}

std::vector<std::string> names;
std::vector<Res *> items;

void Setup(void) {
  benchstart::Start<benchstart::SSTR | benchstart::RESTYPE | benchstart::CVAR>();
  GuiTypeID();
  // Room for the 2 * 10^5 guis of the scaling rounds beside the 10^4 items.
  benchstart::Start<benchstart::RES>(256 << 20);
  i32 type = ResTypeCreate("Item", RESTYPE_FLAG_VIRTUAL, itemProps, ItemAlloc, NULL, ResInitProc,
                           NULL, NULL, NULL, -1);
  for (int i = 0; i < kResources; i++) {
    char name[64];
    snprintf(name, sizeof name, "gui/layer%d/button%d.gb", i / 100, i);
    names.push_back(name);
    items.push_back(ResCreateWithPropFileByTypeID(type, 0, name, NULL));
  }
}

void BM_ResByName(benchmark::State &state) {
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ResByName(names[i].c_str(), RES_LOAD_FIND_ONLY));
    i = (i + 7919) % names.size();
  }
}

void BM_UnorderedMapByName(benchmark::State &state) {
  std::unordered_map<std::string, Res *> map;
  for (size_t k = 0; k < names.size(); k++) map[names[k]] = items[k];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(names[i].c_str()));
    i = (i + 7919) % names.size();
  }
}

void BM_ResPropGetInt(benchmark::State &state) {
  Res *r = items[0];
  i32 v = 0;
  for (auto _ : state) {
    ResPropGetInt(r, "Value", &v);
    benchmark::DoNotOptimize(v);
  }
}

void BM_UnorderedMapGetInt(benchmark::State &state) {
  std::unordered_map<std::string, int> map{{"Value", 1}, {"ID", 2}, {"ScriptID", 3}};
  int v = 0;
  for (auto _ : state) {
    // A name arrives as text, as it does from a script or the console.
    v = map.find("Value")->second;
    benchmark::DoNotOptimize(v);
  }
}

void CountLookups(bool engine, long reps) {
  std::unordered_map<std::string, Res *> map;
  for (size_t k = 0; k < names.size(); k++) map[names[k]] = items[k];
  size_t i = 0;
  for (long k = 0; k < reps; k++) {
    if (engine) benchmark::DoNotOptimize(ResByName(names[i].c_str(), RES_LOAD_FIND_ONLY));
    else benchmark::DoNotOptimize(map.find(names[i].c_str()));
    i = (i + 7919) % names.size();
  }
}

struct Phases {
  double create, find, release;  // seconds per item
};

std::vector<std::string> ScaleNames(int n) {
  std::vector<std::string> v;
  for (int i = 0; i < n; i++) {
    char name[64];
    snprintf(name, sizeof name, "menu/page%d/button%d.gb", i / 64, i);
    v.push_back(name);
  }
  return v;
}

// Finds visit the names in a stride order, so neighbours in memory are not
// neighbours in time.
int FindOrder(int i, int n) { return (int)(((int64_t)i * 7919) % n); }

Phases EngineRound(int n) {
  const std::vector<std::string> names = ScaleNames(n);
  std::vector<SSTR *> made(n);
  const i32 type = GuiTypeID();
  ResMark("scale");
  double t0 = benchlua::Now();
  for (int i = 0; i < n; i++) {
    made[i] = SStrNew(const_cast<char *>(names[i].c_str()), (i32)names[i].size(), 1);
    Res *r = ResCreateWithPropFileByTypeID(type, 0, made[i]->sText, NULL);
    ResTypeLoaded(r, 0);
  }
  double t1 = benchlua::Now();
  for (int i = 0; i < n; i++) {
    const std::string &name = names[FindOrder(i, n)];
    SSTR *key = SStrNew(const_cast<char *>(name.c_str()), (i32)name.size(), 1);
    if (!ResByName(key->sText, RES_LOAD_FIND_ONLY)) abort();
    SStrFree(key);
  }
  double t2 = benchlua::Now();
  ResRelease("scale");
  for (SSTR *s : made) SStrFree(s);
  double t3 = benchlua::Now();
  return {(t1 - t0) / n, (t2 - t1) / n, (t3 - t2) / n};
}

Phases MapRound(int n) {
  const std::vector<std::string> names = ScaleNames(n);
  std::unordered_map<std::string, int> map;
  double t0 = benchlua::Now();
  for (int i = 0; i < n; i++) map.emplace(names[i], i);
  double t1 = benchlua::Now();
  for (int i = 0; i < n; i++) benchmark::DoNotOptimize(map.find(names[FindOrder(i, n)]));
  double t2 = benchlua::Now();
  for (int i = n - 1; i >= 0; i--) map.erase(names[i]);
  double t3 = benchlua::Now();
  return {(t1 - t0) / n, (t2 - t1) / n, (t3 - t2) / n};
}

// The best of three rounds, phase by phase.
Phases Best(Phases (*round)(int), int n) {
  Phases best = round(n);
  for (int k = 0; k < 2; k++) {
    Phases p = round(n);
    best = {std::min(best.create, p.create), std::min(best.find, p.find),
            std::min(best.release, p.release)};
  }
  return best;
}

void BM_ResScale(benchmark::State &state) {
  const int n = (int)state.range(0);
  static const Phases at1000 = Best(EngineRound, 1000);
  Phases p{};
  for (auto _ : state) {
    p = Best(EngineRound, n);
    state.SetIterationTime((p.create + p.find + p.release) * n);
  }
  const Phases m = Best(MapRound, n);
  state.counters["create_ns"] = p.create * 1e9;
  state.counters["find_ns"] = p.find * 1e9;
  state.counters["release_ns"] = p.release * 1e9;
  state.counters["create_vs_1000"] = p.create / at1000.create;
  state.counters["find_vs_1000"] = p.find / at1000.find;
  state.counters["release_vs_1000"] = p.release / at1000.release;
  state.counters["map_create_ns"] = m.create * 1e9;
  state.counters["map_find_ns"] = m.find * 1e9;
  state.counters["map_release_ns"] = m.release * 1e9;
}

void CountScale(int n, long reps) {
  for (long k = 0; k < reps; k++) EngineRound(n);
}

}  // namespace

int main(int argc, char **argv) {
  benchstart::RegisterOnce();
  Setup();
  if (benchlua::CountMode(argc, argv,
                          {{"res_by_name", [](long n) { CountLookups(true, n); }},
                           {"res_by_name_map", [](long n) { CountLookups(false, n); }},
                           {"res_scale_1000", [](long n) { CountScale(1000, n); }},
                           {"res_scale_200000", [](long n) { CountScale(200000, n); }}},
                          {}))
    return 0;
  benchmark::RegisterBenchmark("ResByName_10000", BM_ResByName);
  benchmark::RegisterBenchmark("unordered_map_find_10000", BM_UnorderedMapByName);
  benchmark::RegisterBenchmark("ResPropGetInt", BM_ResPropGetInt);
  benchmark::RegisterBenchmark("unordered_map_string_int_find", BM_UnorderedMapGetInt);
  for (int n : {1000, 10000, 50000, 100000, 200000})
    benchmark::RegisterBenchmark("ResCreateFindRelease", BM_ResScale)
        ->Arg(n)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
