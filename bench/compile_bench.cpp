// Compiling a script file of 5,000 lines: 250 labels of 20 lines each, a mix
// of declarations, arithmetic, conditions, loops, strings and built-in calls.
// Loading such files of 10^4, 10^5 and 3*10^5 lines (500, 5,000 and 15,000
// labels) as the engine reads a script, against Lua 5.4's loadfile of the same
// code as Lua functions (lua_ms, q7_per_lua): loading should grow linearly.
#include <benchmark/benchmark.h>
#include <unistd.h>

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
#include "script/script.h"
#include "script/sstr.h"
#include "script/sysvar.h"
#include "scriptlib/function.h"
#include "bench_lua.h"
#include "bench_start.h"

namespace {

// Builds one label's block of exactly 20 lines. The benchmarks below count 20 lines a label (250
// labels give 5000), so a line added or dropped here means changing those factors and LuaLabel as
// well. n goes into a variable name, a constant and a string, so no two labels have the same text.
std::string Label(int n) {
  std::string s = "{\n";
  s += "  int a, b, c" + std::to_string(n) + ";\n";
  s += "  str name, text;\n";
  s += "  resid r;\n";
  s += "  a = " + std::to_string(n) + " * 3 + 1;\n";
  s += "  b = (a - 4) / 2 + a % 7;\n";
  s += "  if (a == b && b != 0)\n";
  s += "    c" + std::to_string(n) + " = a << 2;\n";
  s += "  else\n";
  s += "    c" + std::to_string(n) + " = -a;\n";
  s += "  while (a > 0) {\n";
  s += "    a -= 1;\n";
  s += "    b++;\n";
  s += "  }\n";
  s += "  name = \"label " + std::to_string(n) + "\";\n";
  s += "  text = StrCat(name, IntToStr(b));\n";
  s += "  r = ResByName(\"gui/layer.gl\");\n";
  s += "  Log(LOG_DEBUG, text); // trace\n";
  s += "  BLOCK_CMD = StrLen(text) + Random(1, 6);\n";
  s += "}\n";
  return s;
}

// Label(n) as a Lua function, line for line.
std::string LuaLabel(int n) {
  std::string c = "c" + std::to_string(n);
  std::string s = "function label" + std::to_string(n) + "()\n";
  s += "  local a, b, " + c + "\n";
  s += "  local name, text\n";
  s += "  local r\n";
  s += "  a = " + std::to_string(n) + " * 3 + 1\n";
  // In Lua / yields a float even for whole operands, so // keeps this an integer division.
  s += "  b = (a - 4) // 2 + a % 7\n";
  s += "  if a == b and b ~= 0 then\n";
  s += "    " + c + " = a << 2\n";
  s += "  else\n";
  s += "    " + c + " = -a\n";
  // Lua closes the if with an end of its own; putting it on the line of the while keeps the
  // function at 20 lines.
  s += "  end while a > 0 do\n";
  s += "    a = a - 1\n";
  s += "    b = b + 1\n";
  s += "  end\n";
  s += "  name = \"label " + std::to_string(n) + "\"\n";
  s += "  text = name .. tostring(b)\n";
  s += "  r = ResByName(\"gui/layer.gl\")\n";
  s += "  Log(LOG_DEBUG, text) -- trace\n";
  s += "  BLOCK_CMD = #text + math.random(1, 6)\n";
  s += "end\n";
  return s;
}

// Each block follows its "@label" line, and one outer pair of braces holds them all. The reported
// line counts leave these extra lines out: 500 labels make 10,502 lines here and count as 10,000.
std::string Q7File(int labels) {
  std::string text = "{\n";
  for (int i = 0; i < labels; i++) text += "@label" + std::to_string(i) + "\n" + Label(i);
  return text + "}\n";
}

std::string LuaFileName(int labels) { return "load" + std::to_string(labels) + ".lua"; }

// loadfile compiles the chunk without running it, so names such as ResByName need no definition on
// the Lua side. assert turns the nil of a failed load into an error.
benchlua::Program LuaLoad(int labels) {
  std::string text;
  for (int i = 0; i < labels; i++) text += LuaLabel(i);
  return {"", "assert(loadfile('" + LuaFileName(labels) + "'))", {{LuaFileName(labels), text}}};
}

void Start() {
  // The initialiser of a local static runs once, so every benchmark can call Start and only the
  // first call does the work.
  static bool started = [] {
    benchstart::ScratchDir("compile_bench");
    benchstart::Start<benchstart::SSTR | benchstart::SCRATCH | benchstart::XFILE | benchstart::CODE>();
    return FunctionTable[0].name != nullptr;
  }();
  (void)started;
}

void BM_Compile5000Lines(benchmark::State &state) {
  Start();
  std::vector<SSTR *> bodies;
  for (int i = 0; i < 250; i++) {
    std::string text = Label(i);
    bodies.push_back(SStrNew(&text[0], (int32_t)text.size(), 1));
  }
  for (auto _ : state) {
    for (SSTR *body : bodies) {
      SSTR *block = nullptr;
      // A failed compile could end early and pass for a fast one, so it stops the program.
      if (Compile(body, &block, 0, nullptr) != 0) abort();
      // Freed in each round so that blocks do not pile up; the measured time includes this.
      SStrFree(block);
    }
  }
  state.SetItemsProcessed(state.iterations() * 5000);  // lines
}
BENCHMARK(BM_Compile5000Lines)->Unit(benchmark::kMillisecond);

// Reads and compiles name (a file of labels labels) as the engine loads a script, reps times.
void LoadScript(int labels, long reps) {
  Start();
  // The file of each size is written on the first call and reused. A std::map leaves its entries
  // in place when others are added, so the reference stays good.
  static std::map<int, std::string> written;
  std::string &name = written[labels];
  if (name.empty()) {
    name = "bench" + std::to_string(labels) + ".q7";
    benchlua::WriteFile(name, Q7File(labels));
  }
  static Res *table[RES_ID_SLOTS];
  resIDTable = table;
  i32 type = ScriptTypeID();
  for (long k = 0; k < reps; k++) {
    Script script{};
    script.res = Res{1, nullptr, &name[0], type, 0, 1, 0};
    // Each round has a fresh Script on the stack, so slot 1 must be set to it before the read.
    table[1] = &script.res;
    XFile *xf = nullptr;
    if (XFileOpen(&xf, name.c_str(), XFILE_MODE_READ) != XFILE_STATUS_OK) abort();
    ScriptRead(&script.res, &script.res, xf);
    XFileClose(&xf);
    if (script.scEventMask != 0 || !script.scPList) abort();
    ScriptFree(&script.res);
  }
}

// The same labels as one script file, read and compiled as the engine loads it.
void BM_ScriptRead5000Lines(benchmark::State &state) {
  for (auto _ : state) LoadScript(250, 1);
  state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_ScriptRead5000Lines)->Unit(benchmark::kMillisecond);

void BM_LoadScript(benchmark::State &state) {
  const int labels = (int)state.range(0);
  for (auto _ : state) LoadScript(labels, 1);
  // This extra load follows the loop, so the file already exists and q7 does not include writing
  // it.
  double t0 = benchlua::Now();
  LoadScript(labels, 1);
  double q7 = benchlua::Now() - t0;
  // The larger files get 3 repetitions instead of 10 to keep the Lua run short.
  double lua = benchlua::SecondsPerRep({"lua5.4"}, LuaLoad(labels), labels >= 5000 ? 3 : 10);
  state.counters["lines"] = labels * 20;
  state.counters["lua_ms"] = lua * 1000;
  // Without a positive Lua time there is no ratio, and -1 marks that.
  state.counters["q7_per_lua"] = lua > 0 ? q7 / lua : -1;
  state.SetItemsProcessed(state.iterations() * labels * 20);
}
BENCHMARK(BM_LoadScript)->Arg(500)->Arg(5000)->Arg(15000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  benchstart::RegisterOnce();
  // Count mode is tried before the benchmark library sees the arguments; when it has handled them,
  // no benchmark runs.
  if (benchlua::CountMode(argc, argv,
                          {{"load_10k", [](long n) { LoadScript(500, n); }},
                           {"load_300k", [](long n) { LoadScript(15000, n); }},
                           {"load_100k", [](long n) { LoadScript(5000, n); }}},
                          {{"load_10k", LuaLoad(500)}, {"load_100k", LuaLoad(5000)}}))
    return 0;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
