// Reads the input as a string-table file, looks every id up, writes the table
// back (with its generated source) and reads the written file again.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_fatal.h"
#include "fuzz_start.h"

#include "core/mem.h"
#include "core/strtable.h"
#include "core/system.h"
#include "core/xfile.h"
#include "core/xzip.h"

namespace {

constexpr unsigned kModules =
    benchstart::SCRATCH | benchstart::STR256 | benchstart::STRTABLE | benchstart::XFILE;

// Stops the modules, removes what the run left and goes back home.
void Finish(int home) {
  benchstart::Stop<kModules>();
  for (const char *name : {"table.txt", "written.txt", "strtable_auto.cpp"}) unlink(name);
  FuzzDropLogs();
  if (fchdir(home) != 0) abort();
  close(home);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;  // an empty file is no file to the reader: that stop is by design
  // The engine works in its working directory; libFuzzer's own paths are relative to the
  // one it started in, so the run goes there and comes back.
  static std::string dir;
  if (dir.empty()) dir = FuzzScratchDir("brume_strtable_fuzz");
  int home = open(".", O_RDONLY);
  if (home < 0 || chdir(dir.c_str()) != 0) abort();
  const bool stopped = FuzzFatalRun([&]() -> int {
    FILE *f = fopen("table.txt", "wb");
    if (!f) abort();
    fwrite(data, 1, size, f);
    fclose(f);
    {
      benchstart::Start<kModules>();
      StrTableCreateSelect("written.txt");
      StrTableRead("table.txt");
      i32 slots = StrTableGetSlotCount();
      for (i32 p = 0; p < 256; p++) StrTableGet((p << 16) + (i32)(size % 7));
      for (i32 s = 0; s < slots && s < 64; s++) StrTableFind(StrTableGet(s));
      StrTableAdd("extra");
      StrTableWrite();
      StrTableCreateSelect("again");
      StrTableRead("written.txt");
    }
    Finish(home);
    return 0;
  });
  if (stopped) {
    Finish(home);
  }
  return 0;
}
