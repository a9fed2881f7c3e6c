// The interpreter against Lua 5.4 on the same three programs: an integer loop
// of 10^7 iterations, 10^5 string concatenations and 10^5 built-in calls.
// Q7 runs in-process (compiled once, only Interp timed); Lua runs as a child
// process ("lua5.4"), timed in total minus the run of an empty program. Each Q7
// benchmark reports the Lua time of its program (lua_ms) and the ratio (q7_per_lua).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/mem.h"
#include "core/xfile.h"
#include "res/res.h"
#include "script/code.h"
#include "script/compile.h"
#include "script/interp.h"
#include "script/sstr.h"

extern char **environ;

namespace {

struct Program {
  const char *q7;
  const char *lua;
};

// The same work in both languages, written the same way (while loops, locals).
const Program kIntLoop = {
    "{ int i, s; i = 0; s = 0; while (i < 10000000) { s += i; i++; } BLOCK_CMD = s; }",
    "local i, s = 0, 0\nwhile i < 10000000 do s = s + i; i = i + 1 end\n"};
// 1000 strings of 1000 characters, each built by 100 appends of 10.
const Program kStrCat = {
    "{ str s; int i, j; i = 0; while (i < 1000) { s = \"\"; j = 0;\n"
    "  while (j < 100) { s = StrCat(s, \"0123456789\"); j++; } i++; } }",
    "local i = 0\nwhile i < 1000 do local s = ''; local j = 0\n"
    "  while j < 100 do s = s .. '0123456789'; j = j + 1 end i = i + 1 end\n"};
const Program kCalls = {
    "{ int i, r; i = 0; while (i < 100000) { r = Max(i, 3); i++; } BLOCK_CMD = r; }",
    "local max = math.max\nlocal i, r = 0, 0\nwhile i < 100000 do r = max(i, 3); i = i + 1 end\n"};

void Start() {
  static bool started = [] {
    char dir[] = "/tmp/brume_interp_bench_XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) abort();
    FILE *f = fopen("q7.ini", "wb");
    if (!f) abort();
    fputs("codeMaxInstr=2000000000\n", f);
    fclose(f);
    SStrInit();
    ScratchInit();
    XFileInit();
    CodeInit();
    return true;
  }();
  (void)started;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Seconds that "lua5.4 FILE" takes for the program text, as the shortest of five runs.
double LuaRun(const std::string &text) {
  static std::map<std::string, std::string> files;
  std::string &file = files[text];
  if (file.empty()) {
    file = "prog" + std::to_string(files.size()) + ".lua";
    FILE *f = fopen(file.c_str(), "wb");
    if (!f) abort();
    fputs(text.c_str(), f);
    fclose(f);
  }
  double best = 1e9;
  for (int k = 0; k < 5; k++) {
    char lua[] = "lua5.4";
    char *argv[] = {lua, &file[0], nullptr};
    double t0 = Now();
    pid_t pid;
    if (posix_spawnp(&pid, "lua5.4", nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    double t = Now() - t0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    best = std::min(best, t);
  }
  return best;
}

// The program's own time in Lua: its run minus the start-up of an empty one.
double LuaSeconds(const Program &p) {
  static std::map<const Program *, double> cache;
  auto it = cache.find(&p);
  if (it != cache.end()) return it->second;
  static double empty = LuaRun("");
  double t = LuaRun(p.lua);
  double own = t < 0 || empty < 0 ? -1 : std::max(t - empty, 1e-9);
  cache[&p] = own;
  return own;
}

void RunQ7(benchmark::State &state, const Program &p) {
  Start();
  std::string source = p.q7;
  SSTR *block = nullptr;
  if (Compile(SStrNew(&source[0], (i32)source.size(), 1), &block, 0, nullptr) != 0) abort();
  static char name[] = "bench";
  Res res = {1, nullptr, name, 0, 0, -1, 0};
  for (auto _ : state) {
    i32 cmd = 0;
    if (Interp("@bench", block, &res, &cmd) != 0) abort();
    benchmark::DoNotOptimize(cmd);
  }
  double q7 = 0;
  // The mean iteration time, measured again outside the framework for the ratio.
  {
    const int runs = 3;
    double t0 = Now();
    for (int k = 0; k < runs; k++) {
      i32 cmd = 0;
      Interp("@bench", block, &res, &cmd);
    }
    q7 = (Now() - t0) / runs;
  }
  double lua = LuaSeconds(p);
  state.counters["lua_ms"] = lua * 1000;
  state.counters["q7_per_lua"] = lua > 0 ? q7 / lua : -1;
}

void RunLua(benchmark::State &state, const Program &p) {
  static double empty = -1;
  if (empty < 0) empty = LuaRun("");
  if (empty < 0) {
    state.SkipWithError("lua5.4 did not run");
    return;
  }
  for (auto _ : state) state.SetIterationTime(std::max(LuaRun(p.lua) - empty, 1e-9));
}

void BM_Q7IntLoop(benchmark::State &state) { RunQ7(state, kIntLoop); }
void BM_LuaIntLoop(benchmark::State &state) { RunLua(state, kIntLoop); }
void BM_Q7StrCat(benchmark::State &state) { RunQ7(state, kStrCat); }
void BM_LuaStrCat(benchmark::State &state) { RunLua(state, kStrCat); }
void BM_Q7BuiltinCalls(benchmark::State &state) { RunQ7(state, kCalls); }
void BM_LuaBuiltinCalls(benchmark::State &state) { RunLua(state, kCalls); }

BENCHMARK(BM_Q7IntLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaIntLoop)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Q7StrCat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaStrCat)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Q7BuiltinCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaBuiltinCalls)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
