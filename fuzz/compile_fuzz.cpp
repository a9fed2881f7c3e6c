// Compiles arbitrary label bodies; every error path must end in a result, never a crash.
// A body that compiles is decompiled and the text compiled again: it must give the same
// code, with the comments kept as text or dropped as the first byte chooses.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_fatal.h"
#include "fuzz_start.h"
#include "script/code.h"
#include "script/compile.h"
#include "script/decomp.h"
#include "script/sstr.h"
#include "script/sysvar.h"
#include "scriptlib/function.h"

namespace {

// The corpus paths libFuzzer is given may be relative, so the working
// directory stays and the trace log is removed now and then and at the end.
void Cleanup() { unlink("q7snoop.log"); }

void Start() {
  atexit(Cleanup);
  benchstart::Start<benchstart::SSTR>();
  CodeSysVarAppend("BLOCK_CMD", CODE_TYPE_INT, 0);
  CodeSysVarAppend("TIME", CODE_TYPE_INT, 0);
  CompileInit();
  DecompInit();
  // Pull the library's table (and its lookup hook) into the link.
  if (!FunctionTable[0].name) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzFatalRun([&]() -> int {
    static bool started = (Start(), true);
    static unsigned runs = 0;
    (void)started;
    if (size == 0) return 0;
    // The first byte chooses whether errors are reported, so the report's
    // excerpt code runs too; its log is cleared now and then.
    int enable = data[0] & 1;
    if (data[0] & 2) codeFlags |= CODE_FLAG_SAVE_COMMENT;
    else codeFlags &= ~(u32)CODE_FLAG_SAVE_COMMENT;
    std::string text((const char *)data + 1, size - 1);
    SSTR *source = SStrNew(&text[0], (int32_t)text.size(), 1);
    SSTR *block = nullptr;
    int rc = Compile(source, &block, enable, nullptr);
    if ((rc == 0) != (block != nullptr)) abort();
    if (block) {
      SSTR *back = nullptr, *again = nullptr;
      if (Decompile(block, &back, 0, nullptr) != 0) abort();
      if (Compile(back, &again, 0, nullptr) != 0 || again != block) {
        fprintf(stderr, "decompiled text reads back as other code:\n%s\n", back->sText);
        abort();
      }
      SStrFree(again);
      SStrFree(back);
      SStrFree(block);
    }
    SStrFree(source);
    if (++runs % 2000 == 0) Cleanup();
    return 0;
  });
  return 0;
}
