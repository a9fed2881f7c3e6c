// Event calls against Lua 5.4 function calls of the same depth and body: a
// Script of 51 labels "@e0" to "@e50", each firing the next with
// ResParseEvent(SELF, ...), is fired at "@e0" from C; Lua calls 51 functions
// of a table, each calling the next by name. The loop variant gives every
// label a short counting loop first. Each Q7 benchmark reports the Lua time of
// the same chain (lua_ms) and the ratio (q7_per_lua); a chain is 51 calls.
// The argument variant is one label "@chain" that fires itself with its
// argument less one (ParamInt), started at 50 by "@start": 51 calls of it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "bench_lua.h"
#include "bench_start.h"
#include "core/mem.h"
#include "core/str.h"
#include "core/strtable.h"
#include "core/xfile.h"
#include "res/res.h"
#include "res/respool.h"
#include "res/restype.h"
#include "script/code.h"
#include "script/script.h"
#include "script/sstr.h"

namespace {

const int kDepth = 51;

// The Q7 label bodies and the Lua function bodies; "%NEXT%" names the next label.
struct Chain {
  const char *file;
  const char *q7Body;  // before the call of the next label
  const char *luaBody;
};
const Chain kShort = {"chain.q7", "", ""};
const Chain kLoop = {"loop.q7", "int i; i = 0; while (i < 4) i++; ", "local i = 0 while i < 4 do i = i + 1 end "};

// One label calling itself by name with a counter, as an event with an argument.
const char *const kArgFile = "arg.q7";
const char *const kArgQ7 =
    "{\n@start\n{ ResParseEvent(SELF, \"@chain\", 50); }\n"
    "@chain\n{ int n; n = ParamInt(0); if (n > 0) ResParseEvent(SELF, \"@chain\", n - 1); }\n}\n";
benchlua::Program LuaArgChain() {
  return {"local t = {}\n"
          "t['@chain'] = function(n) if n > 0 then t['@chain'](n - 1) end end\n"
          "t['@start'] = function() t['@chain'](50) end\n",
          "t['@start']()", {}};
}

std::string Q7Script(const Chain &c) {
  std::string s = "{\n";
  for (int i = 0; i < kDepth; i++) {
    s += "@e" + std::to_string(i) + "\n{ " + c.q7Body;
    if (i + 1 < kDepth) s += "ResParseEvent(SELF, \"@e" + std::to_string(i + 1) + "\"); ";
    s += "}\n";
  }
  return s + "}\n";
}

benchlua::Program LuaChain(const Chain &c) {
  std::string setup = "local t = {}\n";
  for (int i = 0; i < kDepth; i++) {
    setup += "t['@e" + std::to_string(i) + "'] = function() " + c.luaBody;
    if (i + 1 < kDepth) setup += "t['@e" + std::to_string(i + 1) + "']() ";
    setup += "end\n";
  }
  return {setup, "t['@e0']()", {}};
}

void Start() {
  static bool started = [] {
    benchstart::ScratchDir("event_bench");
    benchlua::WriteFile("q7.ini", "");
    for (const Chain *c : {&kShort, &kLoop}) benchlua::WriteFile(c->file, Q7Script(*c));
    benchlua::WriteFile(kArgFile, kArgQ7);
    benchstart::Start<benchstart::SSTR | benchstart::SCRATCH | benchstart::RESOURCES | benchstart::STR256 |
                      benchstart::STRTABLE | benchstart::XFILE | benchstart::CODE>();
    return true;
  }();
  (void)started;
}

Res *Load(const char *file) {
  Start();
  Res *r = ResByName(file, 0);
  if (!r || !CodeScriptOf(r)) abort();
  return r;
}

Res *Load(const Chain &c) { return Load(c.file); }

void Fire(Res *r, long reps, const char *label = "@e0") {
  for (long k = 0; k < reps; k++) benchmark::DoNotOptimize(ResParseEvent(r, label, CODE_EVENT_ALWAYS));
}

void RunQ7(benchmark::State &state, Res *r, const char *label, const benchlua::Program &luaChain) {
  for (auto _ : state) Fire(r, 1, label);
  const long reps = 2000;
  double t0 = benchlua::Now();
  Fire(r, reps, label);
  double q7 = (benchlua::Now() - t0) / reps;
  double lua = benchlua::SecondsPerRep({"lua5.4"}, luaChain, 20000);
  state.counters["lua_ms"] = lua * 1000;
  state.counters["q7_per_lua"] = lua > 0 ? q7 / lua : -1;
  state.SetItemsProcessed(state.iterations() * kDepth);
}

void RunQ7(benchmark::State &state, const Chain &c) { RunQ7(state, Load(c), "@e0", LuaChain(c)); }

void RunLua(benchmark::State &state, const benchlua::Program &luaChain) {
  double t = benchlua::SecondsPerRep({"lua5.4"}, luaChain, 20000);
  if (t < 0) {
    state.SkipWithError("lua5.4 did not run");
    return;
  }
  for (auto _ : state) state.SetIterationTime(t);
  state.SetItemsProcessed(state.iterations() * kDepth);
}

void BM_Q7EventChain(benchmark::State &state) { RunQ7(state, kShort); }
void BM_LuaCallChain(benchmark::State &state) { RunLua(state, LuaChain(kShort)); }
void BM_Q7EventChainWithLoops(benchmark::State &state) { RunQ7(state, kLoop); }
void BM_LuaCallChainWithLoops(benchmark::State &state) { RunLua(state, LuaChain(kLoop)); }
void BM_Q7EventChainWithArgument(benchmark::State &state) {
  RunQ7(state, Load(kArgFile), "@start", LuaArgChain());
}
void BM_LuaCallChainWithArgument(benchmark::State &state) { RunLua(state, LuaArgChain()); }

BENCHMARK(BM_Q7EventChain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LuaCallChain)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Q7EventChainWithLoops)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LuaCallChainWithLoops)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Q7EventChainWithArgument)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LuaCallChainWithArgument)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char **argv) {
  benchstart::RegisterOnce();
  if (benchlua::CountMode(argc, argv,
                          {{"chain", [](long n) { Fire(Load(kShort), n); }},
                           {"chain_loops", [](long n) { Fire(Load(kLoop), n); }},
                           {"chain_arg", [](long n) { Fire(Load(kArgFile), n, "@start"); }}},
                          {{"chain", LuaChain(kShort)}, {"chain_loops", LuaChain(kLoop)},
                           {"chain_arg", LuaArgChain()}}))
    return 0;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
