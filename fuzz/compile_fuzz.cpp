// Compiles arbitrary label bodies; every error path must end in a result, never a crash.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_fatal.h"
#include "script/compile.h"
#include "script/sstr.h"
#include "script/sysvar.h"
#include "scriptlib/function.h"

namespace {

// The corpus paths libFuzzer is given may be relative, so the working
// directory stays and the trace log is removed now and then and at the end.
void Cleanup() { unlink("q7snoop.log"); }

void Start() {
  atexit(Cleanup);
  SStrInit();
  CodeSysVarAppend("BLOCK_CMD", CODE_TYPE_INT, 0);
  CodeSysVarAppend("TIME", CODE_TYPE_INT, 0);
  CompileInit();
  // Pull the library's table (and its lookup hook) into the link.
  if (!FunctionTable[0].name) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool installed = FuzzFatalInstall();
  (void)installed;
  FuzzFatalRun([&]() -> int {
    static bool started = (Start(), true);
    static unsigned runs = 0;
    (void)started;
    if (size == 0) return 0;
    // The first byte chooses whether errors are reported, so the report's
    // excerpt code runs too; its log is cleared now and then.
    int enable = data[0] & 1;
    std::string text((const char *)data + 1, size - 1);
    SSTR *source = SStrNew(&text[0], (int32_t)text.size(), 1);
    SSTR *block = nullptr;
    int rc = Compile(source, &block, enable, nullptr);
    if ((rc == 0) != (block != nullptr)) abort();
    if (block) SStrFree(block);
    SStrFree(source);
    if (++runs % 2000 == 0) Cleanup();
    return 0;
  });
  return 0;
}
