// Console-variable lookups by name, as scripts bound to variables and typed
// commands do them: CVarFind over a full table of 255 against a std::map with a
// case-blind compare, and a whole "set" line through CommandExec.
#include <benchmark/benchmark.h>
#include <strings.h>

#include <map>
#include <string>
#include <vector>

#include "bench_start.h"
#include "core/command.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/mem.h"

namespace {

struct NoCase {
  bool operator()(const std::string &a, const std::string &b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }
};

std::vector<std::string> Names(void) {
  std::vector<std::string> names;
  for (int i = 0; i < CVAR_TABLE_SIZE - 1; i++) names.push_back("Variable_" + std::to_string(i * 7919 % 1000));
  return names;
}

// The variables live for the whole process: the table is never reused.
void Fill(void) {
  static bool filled = false;
  if (filled) return;
  filled = true;
  benchstart::Start<benchstart::CONSOLE | benchstart::STR256 | benchstart::CVAR | benchstart::COMMAND>();
  for (const std::string &n : Names()) CVarCreateInt(n.c_str(), 1, 0);
}

void BM_CVarFind(benchmark::State &state) {
  Fill();
  std::vector<std::string> keys = Names();
  for (std::string &k : keys) k[0] = 'v';  // lookups differ in case from the names
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(CVarFind(keys[i].c_str()));
    if (++i == keys.size()) i = 0;
  }
}
BENCHMARK(BM_CVarFind);

void BM_StdMapFind(benchmark::State &state) {
  std::map<std::string, int, NoCase> map;
  for (const std::string &n : Names()) map[n] = 1;
  std::vector<std::string> keys = Names();
  for (std::string &k : keys) k[0] = 'v';
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(keys[i]));
    if (++i == keys.size()) i = 0;
  }
}
BENCHMARK(BM_StdMapFind);

void BM_CommandExecSet(benchmark::State &state) {
  Fill();
  for (auto _ : state) CommandExec("set Variable_500 42");
}
BENCHMARK(BM_CommandExecSet);

}  // namespace

BENCHMARK_MAIN();
