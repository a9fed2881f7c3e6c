// The interpreter against Lua 5.4 on the same programs: an integer loop of 10^7
// iterations, 10^5 and 10^6 string concatenations and 10^5 built-in calls; the
// integer loop also against LuaJIT's interpreter ("luajit -joff"). Q7 runs
// in-process (compiled once, only Interp timed); Lua runs as a child process
// that times the program itself. Each Q7 benchmark reports the Lua time of its
// program (lua_ms, luajit_ms) and the ratios (q7_per_lua, q7_per_luajit).
// "--game DIR strcat_process N" writes a game whose "@BOOT" makes the 10^6
// appends N times over, for bench/callgrind.sh to count the whole engine
// against the whole lua5.4 process running strcat_process.lua.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_lua.h"
#include "bench_start.h"
#include "core/mem.h"
#include "core/xfile.h"
#include "res/res.h"
#include "script/code.h"
#include "script/compile.h"
#include "script/interp.h"
#include "script/sstr.h"
#include "tests/e2e.h"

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
// The same at ten times the count: 10^6 appends.
const Program kStrCatMillion = {
    "{ str s; int i, j; i = 0; while (i < 10000) { s = \"\"; j = 0;\n"
    "  while (j < 100) { s = StrCat(s, \"0123456789\"); j++; } i++; } }",
    "local i = 0\nwhile i < 10000 do local s = ''; local j = 0\n"
    "  while j < 100 do s = s .. '0123456789'; j = j + 1 end i = i + 1 end\n"};
const Program kCalls = {
    "{ int i, r; i = 0; while (i < 100000) { r = Max(i, 3); i++; } BLOCK_CMD = r; }",
    "local max = math.max\nlocal i, r = 0, 0\nwhile i < 100000 do r = max(i, 3); i = i + 1 end\n"};

// The game of the whole-process count: the appends of kStrCatMillion in "@BOOT", reps times.
void WriteGame(const std::string &dir, long reps) {
  benchlua::WriteFile(dir + "/q7.ini", "codeMaxInstr=2000000000\n");
  benchlua::WriteFile(dir + "/default_cursor.pcx", E2EPcx8(8, 8, std::vector<unsigned char>(64, 1), {0, 0xFFFFFF}));
  benchlua::WriteFile(dir + "/autoexec.q7",
                      "{\n@BOOT\n{ str s; int i, j, k; k = 0; while (k < " + std::to_string(reps) +
                          ") { i = 0; while (i < 10000) { s = \"\"; j = 0;\n"
                          "  while (j < 100) { s = StrCat(s, \"0123456789\"); j++; } i++; } k++; } }\n}\n");
}

void Start() {
  static bool started = [] {
    benchstart::ScratchDir("interp_bench");
    benchlua::WriteFile("q7.ini", "codeMaxInstr=2000000000\n");
    benchstart::Start<benchstart::SSTR | benchstart::SCRATCH | benchstart::XFILE | benchstart::CODE>();
    return true;
  }();
  (void)started;
}

benchlua::Program LuaOf(const Program &p) { return {"", p.lua, {}}; }

// Seconds of one run of the program's Lua text under interpreter, kept per program.
double LuaSeconds(const std::vector<std::string> &interpreter, const Program &p) {
  static std::map<std::pair<std::string, const Program *>, double> cache;
  auto key = std::make_pair(interpreter[0], &p);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  return cache[key] = benchlua::SecondsPerRep(interpreter, LuaOf(p), 3);
}

SSTR *Compiled(const Program &p) {
  Start();
  std::string source = p.q7;
  SSTR *block = nullptr;
  if (Compile(SStrNew(&source[0], (i32)source.size(), 1), &block, 0, nullptr) != 0) abort();
  return block;
}

void RunBlock(SSTR *block, long reps) {
  static char name[] = "bench";
  static Res res = {1, nullptr, name, 0, 0, -1, 0};
  for (long k = 0; k < reps; k++) {
    i32 cmd = 0;
    if (Interp("@bench", block, &res, &cmd) != 0) abort();
    benchmark::DoNotOptimize(cmd);
  }
}

void RunQ7(benchmark::State &state, const Program &p, bool luajit = false) {
  SSTR *block = Compiled(p);
  for (auto _ : state) RunBlock(block, 1);
  // The mean iteration's CPU time (as Lua's side is timed), measured again outside
  // the framework for the ratio.
  const int runs = 3;
  double t0 = benchlua::CpuNow();
  RunBlock(block, runs);
  double q7 = (benchlua::CpuNow() - t0) / runs;
  double lua = LuaSeconds({"lua5.4"}, p);
  state.counters["lua_ms"] = lua * 1000;
  state.counters["q7_per_lua"] = lua > 0 ? q7 / lua : -1;
  if (luajit) {
    double jit = LuaSeconds({"luajit", "-joff"}, p);
    state.counters["luajit_ms"] = jit * 1000;
    state.counters["q7_per_luajit"] = jit > 0 ? q7 / jit : -1;
  }
}

void RunLua(benchmark::State &state, const Program &p, const std::vector<std::string> &interpreter) {
  double t = LuaSeconds(interpreter, p);
  if (t < 0) {
    state.SkipWithError((interpreter[0] + " did not run").c_str());
    return;
  }
  for (auto _ : state) state.SetIterationTime(t);
}

void BM_Q7IntLoop(benchmark::State &state) { RunQ7(state, kIntLoop, true); }
void BM_LuaIntLoop(benchmark::State &state) { RunLua(state, kIntLoop, {"lua5.4"}); }
void BM_LuaJitInterpreterIntLoop(benchmark::State &state) { RunLua(state, kIntLoop, {"luajit", "-joff"}); }
void BM_Q7StrCat(benchmark::State &state) { RunQ7(state, kStrCat); }
void BM_LuaStrCat(benchmark::State &state) { RunLua(state, kStrCat, {"lua5.4"}); }
void BM_Q7StrCatMillion(benchmark::State &state) { RunQ7(state, kStrCatMillion); }
void BM_LuaStrCatMillion(benchmark::State &state) { RunLua(state, kStrCatMillion, {"lua5.4"}); }
void BM_Q7BuiltinCalls(benchmark::State &state) { RunQ7(state, kCalls); }
void BM_LuaBuiltinCalls(benchmark::State &state) { RunLua(state, kCalls, {"lua5.4"}); }

BENCHMARK(BM_Q7IntLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaIntLoop)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_LuaJitInterpreterIntLoop)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Q7StrCat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaStrCat)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Q7StrCatMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaStrCatMillion)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Q7BuiltinCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaBuiltinCalls)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char **argv) {
  benchstart::RegisterOnce();
  if (argc == 5 && strcmp(argv[1], "--game") == 0 && strcmp(argv[3], "strcat_process") == 0) {
    WriteGame(argv[2], atol(argv[4]));
    return 0;
  }
  if (benchlua::CountMode(argc, argv,
                          {{"int_loop", [](long n) { RunBlock(Compiled(kIntLoop), n); }},
                           {"builtin_calls", [](long n) { RunBlock(Compiled(kCalls), n); }},
                           {"strcat", [](long n) { RunBlock(Compiled(kStrCat), n); }}},
                          {{"int_loop", LuaOf(kIntLoop)}, {"builtin_calls", LuaOf(kCalls)},
                           {"strcat", LuaOf(kStrCat)}, {"strcat_process", LuaOf(kStrCatMillion)}}))
    return 0;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
