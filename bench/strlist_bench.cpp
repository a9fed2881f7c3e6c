// Filling an indexed StrList without duplicates with 10^5 strings in shuffled order,
// then looking each up again (the duplicate test a second append makes), beside a
// std::vector<std::string> with a std::unordered_set doing the same. The names fit
// std::string's inline buffer, so the standard side makes no allocation per string.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench_start.h"
#include "gui/strlist.h"
#include "res/res.h"
#include "res/respool.h"
#include "res/resprop.h"
#include "res/restype.h"

namespace {

const int kStrings = 100000;

std::vector<std::string> names;

void Setup(void) {
  benchstart::Start<benchstart::RESOURCES>();
  for (int i = 0; i < kStrings; i++) {
    char name[32];
    snprintf(name, sizeof name, "item_%05d.pcx", i);
    names.push_back(name);
  }
  std::shuffle(names.begin(), names.end(), std::mt19937(23));
}

void BM_StrListAppendAndLookUp(benchmark::State &state) {
  size_t bytes = 0;
  for (const std::string &s : names) bytes += s.size() + STRLIST_ENTRY_OVERHEAD;
  for (auto _ : state) {
    ResMark("bench");
    Res *r = ResCreateWithPropFileByTypeID(StrListTypeID(), 0, NULL, NULL);
    ResPropSetInt(r, "Size", (i32)bytes);
    ResPropSetInt(r, "Indexed", 1);
    ResPropSetInt(r, "Duplicate", 0);
    ResTypeLoaded(r, 0);
    StrList *list = (StrList *)r;
    for (const std::string &s : names) StrListAppend(list, s.c_str());
    i32 refused = 0;
    for (const std::string &s : names) refused += StrListAppend(list, s.c_str()) == NULL;
    if (list->Count != kStrings || refused != kStrings) state.SkipWithError("list incomplete");
    benchmark::DoNotOptimize(refused);
    ResRelease("bench");
  }
}

void BM_VectorWithUnorderedSet(benchmark::State &state) {
  for (auto _ : state) {
    std::vector<std::string> list;
    std::unordered_set<std::string> seen;
    list.reserve(names.size());  // as the list's buffer is made to size beforehand
    for (const std::string &s : names)
      if (seen.insert(s).second) list.push_back(s);
    size_t found = 0;
    for (const std::string &s : names) found += seen.count(s);
    if (list.size() != names.size() || found != names.size()) state.SkipWithError("set incomplete");
    benchmark::DoNotOptimize(found);
  }
}

}  // namespace

BENCHMARK(BM_StrListAppendAndLookUp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorWithUnorderedSet)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  benchstart::RegisterOnce();
  Setup();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
