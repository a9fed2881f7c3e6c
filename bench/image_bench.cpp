// Loading many new images of one directory: N small PCX files read from their
// sources in one batch (as one frame or the start-up loads them), each writing
// its cache file and bringing its directory's "dirlist.txt" up to date. Sizes
// from 500 to 8,000 images; the counters give the time per image (per_image_us),
// its ratio to the time per image at 500 (per_image_vs_500: 1 is linear), the
// CPU time per image in the engine's own code and in the kernel (user_us, sys_us:
// the kernel's part is the file system's, opening and creating files in a
// directory that grows) and the bytes the process wrote per image
// (written_per_image, caches and listings).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench_lua.h"
#include "bench_start.h"
#include "core/cvar.h"
#include "core/mem.h"
#include "core/strtable.h"
#include "core/system.h"
#include "core/xdir.h"
#include "core/xfile.h"
#include "core/xzip.h"
#include "media/image.h"
#include "media/video.h"
#include "res/respool.h"
#include "res/restype.h"
#include "tests/e2e.h"

namespace {

benchstart::Display display;

void Start() {
  static bool started = [] {
    benchstart::ScratchDirRemovedAtExit("image_bench");
    benchstart::ImageFiles();
    benchstart::Start<benchstart::RESTYPE>();
    ImageTypeID();
    benchstart::Start<benchstart::RES>(64 << 20);
    display.Open(64, 32);
    videoTransparentColor = 0xFF00FF;
    return true;
  }();
  (void)started;
}

// Bytes this process has written so far (the kernel's count of write calls).
long long WrittenBytes() {
  FILE *f = fopen("/proc/self/io", "r");
  if (!f) return 0;
  char line[128];
  long long n = 0;
  while (fgets(line, sizeof line, f))
    if (sscanf(line, "wchar: %lld", &n) == 1) break;
  fclose(f);
  return n;
}

std::string Name(int n, int i) {
  char name[64];
  snprintf(name, sizeof name, "d%d/img%05d.pcx", n, i);
  return name;
}

// The directory of n images with no cache and no listing yet.
void MakeCold(int n) {
  static std::map<int, bool> made;
  const std::string pcx = E2EPcx8(8, 4, std::vector<unsigned char>(32, 1), {0xFF00FF, 0x3A5A8C});
  if (!made[n]) {
    if (system(("mkdir -p d" + std::to_string(n)).c_str()) != 0) abort();
    for (int i = 0; i < n; i++) benchlua::WriteFile(Name(n, i), pcx);
    made[n] = true;
  }
  if (system(("rm -f d" + std::to_string(n) + "/*.im1 d" + std::to_string(n) + "/dirlist.txt").c_str()) != 0)
    abort();
}

struct Cpu {
  double user, sys;
};
Cpu CpuTimes() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return {u.ru_utime.tv_sec + u.ru_utime.tv_usec * 1e-6, u.ru_stime.tv_sec + u.ru_stime.tv_usec * 1e-6};
}

// Seconds of one cold load of the n images, as one batch.
double LoadAll(int n, long long *written, Cpu *cpu = nullptr) {
  MakeCold(n);
  std::vector<std::string> names;
  for (int i = 0; i < n; i++) names.push_back(Name(n, i));
  long long w0 = WrittenBytes();
  const Cpu c0 = CpuTimes();
  double t0 = benchlua::Now();
  XFileHoldBegin();
  for (const std::string &name : names) benchmark::DoNotOptimize(ResByName(name.c_str(), 0));
  XFileHoldEnd();
  double t = benchlua::Now() - t0;
  const Cpu c1 = CpuTimes();
  if (cpu) *cpu = {c1.user - c0.user, c1.sys - c0.sys};
  *written = WrittenBytes() - w0;
  ResReleaseAll();
  return t;
}

// The best of three loads of 500, made once.
double PerImageAt500() {
  static const double best = [] {
    double b = -1;
    for (int k = 0; k < 3; k++) {
      long long w;
      double t = LoadAll(500, &w) / 500;
      if (b < 0 || t < b) b = t;
    }
    return b;
  }();
  return best;
}

void BM_ColdLoad(benchmark::State &state) {
  Start();
  const int n = (int)state.range(0);
  double best = -1;
  long long written = 0;
  Cpu cpu = {}, bestCpu = {};
  for (auto _ : state) {
    double t = LoadAll(n, &written, &cpu);
    state.SetIterationTime(t);
    if (best < 0 || t < best) best = t, bestCpu = cpu;
  }
  const double per = best / n, at500 = PerImageAt500();
  state.counters["per_image_us"] = per * 1e6;
  state.counters["per_image_vs_500"] = at500 > 0 ? per / at500 : -1;
  state.counters["user_us"] = bestCpu.user / n * 1e6;
  state.counters["sys_us"] = bestCpu.sys / n * 1e6;
  state.counters["written_per_image"] = (double)written / n;
  state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(BM_ColdLoad)
    ->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)
    ->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

void CountLoads(int n, long reps) {
  Start();
  long long w;
  for (long k = 0; k < reps; k++) LoadAll(n, &w);
}

int main(int argc, char **argv) {
  benchstart::RegisterOnce();
  if (benchlua::CountMode(argc, argv,
                          {{"cold_load_500", [](long r) { CountLoads(500, r); }},
                           {"cold_load_2000", [](long r) { CountLoads(2000, r); }},
                           {"cold_load_8000", [](long r) { CountLoads(8000, r); }}},
                          {}))
    return 0;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
