// Reads arbitrary script files. A text that ends early or holds a body that is
// too long stops the engine by design, so those are left out before reading.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_fatal.h"
#include "fuzz_start.h"

#include "core/mem.h"
#include "core/xfile.h"
#include "res/res.h"
#include "script/code.h"
#include "script/script.h"
#include "script/sstr.h"
#include "scriptlib/function.h"

namespace {

Res *table[RES_ID_SLOTS];
Script script;
char name[] = "script_fuzz_input.q7";
i32 type = -1;

// The corpus paths libFuzzer is given may be relative, so the working
// directory stays; the input file and the logs are removed after each run.
void Cleanup() {
  unlink(name);
  unlink("error.log");
  unlink("q7snoop.log");
}

void Start() {
  atexit(Cleanup);
  benchstart::Start<benchstart::SSTR | benchstart::SCRATCH | benchstart::XFILE | benchstart::CODE>();
  resIDTable = table;
  type = ScriptTypeID();
  if (!FunctionTable[0].name) abort();
}

// True when the reader reaches the script's closing brace without a fatal stop.
bool Complete(const uint8_t *d, size_t n) {
  size_t i = 0;
  while (i < n && d[i] != '{') i++;
  if (i++ >= n) return false;
  for (;;) {
    while (i < n && (d[i] == ' ' || (d[i] >= '\t' && d[i] <= '\r'))) i++;
    if (i >= n) return false;
    if (d[i] == '}') return true;
    while (i < n && d[i] != '{') i++;
    if (i++ >= n) return false;
    int depth = 1;
    bool str = false, esc = false;
    size_t len = 1;
    while (depth > 0) {
      if (i >= n || ++len >= SCRIPT_BODY_BYTES - 1) return false;
      uint8_t c = d[i++];
      if (str) {
        if (esc) esc = false;
        else if (c == '\\') esc = true;
        else if (c == '"') str = false;
      } else if (c == '"') str = true;
      else if (c == '{') depth++;
      else if (c == '}') depth--;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = (Start(), true);
  (void)started;
  const bool stopped = FuzzFatalRun([&]() -> int {
    // Line-end folding only shortens bodies, so the raw scan is a safe bound.
    if (!Complete(data, size)) return 0;
    FILE *f = fopen(name, "wb");
    if (!f) abort();
    fwrite(data, 1, size, f);
    fclose(f);
    script = Script{};
    script.res = Res{1, nullptr, name, type, 0, 1, 0};
    script.scOwnerID = -1;
    table[1] = &script.res;
    XFile *xf = nullptr;
    if (XFileOpen(&xf, name, XFILE_MODE_READ) != XFILE_STATUS_OK) abort();
    ScriptRead(&script.res, &script.res, xf);
    XFileClose(&xf);
    ScriptFree(&script.res);
    table[1] = nullptr;
    Cleanup();
    return 0;
  });
  if (stopped) {
    XFileCloseAll();
    ScriptFree(&script.res);
    table[1] = nullptr;
    Cleanup();
  }
  return 0;
}
