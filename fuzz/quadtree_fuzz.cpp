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
    FuzzResStart("quadtree_fuzz");
    QuadTreeInit();
    started = true;
  }
  const bool stopped = FuzzFatalRun([&]() -> int {
    std::string fault = quadtreemodel::RunBytes(data, size);
    FuzzResDropLogs();
    if (!fault.empty()) {
      fprintf(stderr, "quadtree_fuzz: %s\n", fault.c_str());
      abort();
    }
    return 0;
  });
  if (stopped) {
    FuzzResDropLogs();
  }
  return 0;
}
