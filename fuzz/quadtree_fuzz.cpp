// Runs a byte-coded sequence of actor inserts, moves, removes and queries on one
// quadtree and stops at the first step where the tree and the brute-force model
// disagree.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_res.h"
#include "fuzz/quadtree_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = false;
  if (!started) {
    // QuadTreeCreate logs each root: keep those lines in a scratch directory.
    FuzzResStart<benchstart::QUADTREE>("quadtree_fuzz");
    started = true;
  }
  const bool stopped = FuzzFatalRun([&]() -> int {
    std::string fault = quadtreemodel::RunBytes(data, size);
    FuzzDropLogs();
    if (!fault.empty()) {
      fprintf(stderr, "quadtree_fuzz: %s\n", fault.c_str());
      abort();
    }
    return 0;
  });
  if (stopped) {
    FuzzDropLogs();
  }
  return 0;
}
