// Compiling a script file of 5,000 lines: 250 labels of 20 lines each, a mix
// of declarations, arithmetic, conditions, loops, strings and built-in calls.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "script/compile.h"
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

void BM_Compile5000Lines(benchmark::State &state) {
  static bool started = [] {
    char dir[] = "/tmp/brume_compile_bench_XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) abort();
    SStrInit();
    CodeSysVarAppend("BLOCK_CMD", CODE_TYPE_INT, 0);
    CodeSysVarAppend("TIME", CODE_TYPE_INT, 0);
    CompileInit();
    return FunctionTable[0].name != nullptr;
  }();
  (void)started;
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

}  // namespace

BENCHMARK_MAIN();
