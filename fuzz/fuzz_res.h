// A resource manager in a scratch directory for fuzz targets, with fatal stops
// turned into a return to the target (fuzz_fatal.h) so one input's broken file does
// not end the run.
#pragma once

#include <dirent.h>

#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>

#include "fuzz_fatal.h"
#include "fuzz_start.h"

#include "core/mem.h"
#include "core/strtable.h"
#include "core/system.h"
#include "core/xfile.h"
#include "core/xzip.h"
#include "res/propfile.h"
#include "res/res.h"
#include "res/respool.h"
#include "res/restype.h"

// Empties and removes the scratch directory when the run ends.
inline void FuzzResCleanup() {
  if (DIR *d = opendir(".")) {
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.') unlink(e->d_name);
    closedir(d);
  }
  char here[4096];
  if (getcwd(here, sizeof here) && chdir("/") == 0) rmdir(here);
}

// Works in a fresh scratch directory with the file layer, the resource manager and
// the modules of Extra started.
template <unsigned Extra = 0>
void FuzzResStart(const char *tag) {
  if (chdir(FuzzScratchDir(tag).c_str()) != 0) abort();
  atexit(FuzzResCleanup);
  benchstart::Start<benchstart::FILES | benchstart::RESOURCES | Extra>(8 << 20);
  FuzzFatalInstall();
}

// Writes the input as a file of the working directory.
inline void FuzzResPut(const char *name, const uint8_t *data, size_t size) {
  FILE *f = fopen(name, "wb");
  if (!f) abort();
  fwrite(data, 1, size, f);
  fclose(f);
}

// Frees everything the last input made, also after a fatal stop, and removes the
// files it left (image caches, listings) so that the next input finds the directory
// as the first one did: what is there at the first call stays.
inline void FuzzResReset() {
  static std::set<std::string> kept;
  static bool first = true;
  FuzzDropLogs();
  if (DIR *d = opendir(".")) {
    while (dirent *e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      if (first) kept.insert(e->d_name);
      else if (!kept.count(e->d_name)) unlink(e->d_name);
    }
    closedir(d);
  }
  first = false;
  XFileCloseAll();
  ResPropReadReset();
  ResReleaseAll();
}
