// Runs the input as a command file: line splitting, tokens, "set", "bind" and the lists.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fuzz_fatal.h"
#include "fuzz_start.h"

#include "core/bind.h"
#include "core/command.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/mem.h"
#include "core/str.h"
#include "core/strtable.h"
#include "core/xfile.h"
#include "core/xzip.h"

namespace {

CommandHandler realSet, realExec;
std::string cfg;

// The table of 255 variables and over-long names are fatal by design; stay clear of them.
void GuardedSet(Command *c, const char *args) {
  char name[256];
  StrGetToken(args, name, sizeof name);
  if (!CVarFind(name) && (strlen(name) > CVAR_NAME_BYTES || CVarCount() >= CVAR_TABLE_SIZE - 1)) return;
  realSet(c, args);
}

// Only the input itself, so that nesting is exercised without reading other files.
void GuardedExec(Command *c, const char *args) {
  if (cfg == args) realExec(c, args);
}

void Rec(Command *, const char *) {}

void Start(void) {
  const std::string dir = FuzzScratchDir("command_fuzz");
  // The logs go to the working directory.
  if (chdir(dir.c_str()) != 0) abort();
  cfg = dir + "/fuzz.cfg";
  benchstart::Start<benchstart::CONSOLE | benchstart::FILES | benchstart::CVAR | benchstart::COMMAND |
                    benchstart::BIND>();
  Command *set = CommandFind("set");
  realSet = set->handler;
  set->handler = GuardedSet;
  Command *exec = CommandFind("exec");
  realExec = exec->handler;
  exec->handler = GuardedExec;
  CommandRegister("+rec", Rec);
  CommandRegister("-rec", Rec);
  CVarCreateInt("framerate", 16, CVAR_FLAG_ARCHIVE);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = (Start(), true);
  (void)started;
  const bool stopped = FuzzFatalRun([&]() -> int {
    FILE *f = fopen(cfg.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    CommandParseFile(cfg.c_str());
    std::string line((const char *)data, strnlen((const char *)data, size < 2048 ? size : 2048));
    CommandExec(line.c_str());
    return 0;
  });
  if (stopped) {
    XFileCloseAll();
  }
  return 0;
}
