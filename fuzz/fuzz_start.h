// The start-up fuzz targets share: a scratch directory, in memory where /dev/shm is
// there, the log files runs leave in it, and the engine's modules, started as the
// benchmarks start them (bench/bench_start.h).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "bench/bench_start.h"

// Makes the directory /dev/shm/TAG_XXXXXX, or /tmp/TAG_XXXXXX where that fails, and
// returns its path; the working directory stays.
inline std::string FuzzScratchDir(const char *tag) {
  std::string path = std::string("/dev/shm/") + tag + "_XXXXXX";
  if (mkdtemp(&path[0])) return path;
  path = std::string("/tmp/") + tag + "_XXXXXX";
  if (!mkdtemp(&path[0])) abort();
  return path;
}

// Every target that includes this moves into a scratch directory of its own, but
// libFuzzer reads each input of a corpus directory when it runs it: the paths it is
// given must hold from anywhere.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  for (int i = 1; i < *argc; i++) {
    char *full = (*argv)[i][0] != '-' ? realpath((*argv)[i], nullptr) : nullptr;
    if (full) (*argv)[i] = full;
  }
  return 0;
}

// Removes the log files of the working directory; a long run's would fill it.
inline void FuzzDropLogs() {
  for (const char *log : {"boot.log", "error.log", "q7snoop.log", "debug.log", "warning.log"})
    unlink(log);
}
