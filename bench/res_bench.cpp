// Finding a resource by name and reading a property by name, the two lookups
// scripts make all the time, each beside a std::unordered_map doing the same.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_lua.h"
#include "res/res.h"
#include "res/respool.h"
#include "res/resprop.h"
#include "res/restype.h"

namespace {

const int kResources = 10000;

struct Item {
  Res res;
  i32 value;
};

ResProp itemProps[] = {
    {"Value", (i32)offsetof(Item, value), 4, NULL, NULL, NULL, NULL, RESPROP_TYPE_INT, NULL, 0,
     RESPROP_FLAG_STREAM, 0},
    {"", 0, 0, NULL, NULL, NULL, NULL, RESPROP_TYPE_NULL, NULL, 0, 0, 0},
};

Res *ItemAlloc(const char *, i32, u32) {
  Item *t = (Item *)ResDataAlloc(sizeof(Item), alignof(Item));
  memset(t, 0, sizeof *t);
  return &t->res;
}

std::vector<std::string> names;
std::vector<Res *> items;

void Setup(void) {
  ResTypeInit();
  ResInit(RES_POOL_MAIN_SIZE);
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

}  // namespace

int main(int argc, char **argv) {
  Setup();
  if (benchlua::CountMode(argc, argv,
                          {{"res_by_name", [](long n) { CountLookups(true, n); }},
                           {"res_by_name_map", [](long n) { CountLookups(false, n); }}},
                          {}))
    return 0;
  benchmark::RegisterBenchmark("ResByName_10000", BM_ResByName);
  benchmark::RegisterBenchmark("unordered_map_find_10000", BM_UnorderedMapByName);
  benchmark::RegisterBenchmark("ResPropGetInt", BM_ResPropGetInt);
  benchmark::RegisterBenchmark("unordered_map_string_int_find", BM_UnorderedMapGetInt);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
