// Compiling a script file of 5,000 lines: 250 labels of 20 lines each, a mix
// of declarations, arithmetic, conditions, loops, strings and built-in calls.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

namespace {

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

void Start() {
  static bool started = [] {
    char dir[] = "/tmp/brume_compile_bench_XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) abort();
    SStrInit();
    ScratchInit();
    XFileInit();
    CodeInit();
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
      if (Compile(body, &block, 0, nullptr) != 0) abort();
      SStrFree(block);
    }
  }
  state.SetItemsProcessed(state.iterations() * 5000);  // lines
}
BENCHMARK(BM_Compile5000Lines)->Unit(benchmark::kMillisecond);

// The same labels as one script file, read and compiled as the engine loads it.
void BM_ScriptRead5000Lines(benchmark::State &state) {
  Start();
  std::string text = "{\n";
  for (int i = 0; i < 250; i++) text += "@label" + std::to_string(i) + "\n" + Label(i);
  text += "}\n";
  FILE *f = fopen("bench.q7", "wb");
  if (!f) abort();
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  static Res *table[RES_ID_SLOTS];
  static char name[] = "bench.q7";
  resIDTable = table;
  i32 type = ScriptTypeID();
  for (auto _ : state) {
    Script script{};
    script.res = Res{1, nullptr, name, type, 0, 1, 0};
    table[1] = &script.res;
    XFile *xf = nullptr;
    if (XFileOpen(&xf, name, XFILE_MODE_READ) != XFILE_STATUS_OK) abort();
    ScriptRead(&script.res, &script.res, xf);
    XFileClose(&xf);
    if (script.scEventMask != 0 || !script.scPList) abort();
    ScriptFree(&script.res);
  }
  state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_ScriptRead5000Lines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
