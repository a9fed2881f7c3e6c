// Actors on a 10,000 x 10,000-pixel map, 10^3 to 10^5 of them, 16 to 48 pixels wide
// and high. The quadtree against a brute-force scan of the actor list doing the same
// job: the candidates of a 640 x 480 view (the draw's culling) and of a point (the
// hit test). Then the whole per-frame draw and the per-tick walk of an actor list,
// whose cost per actor should stay flat as the list grows. BM_CullScanPerTree times
// both culls in interleaved rounds (counter scan_per_tree); "--count WORKLOAD N"
// runs N culls for bench/callgrind.sh.
#include <benchmark/benchmark.h>
#include <time.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_lua.h"
#include "bench_start.h"
#include "core/index.h"
#include "core/mem.h"
#include "media/video.h"
#include "res/res.h"
#include "res/respool.h"
#include "res/restype.h"
#include "world/actor.h"
#include "world/quadtree.h"

namespace {

enum { kMap = 10000, kViewW = 640, kViewH = 480, kProbes = 256 };
constexpr unsigned kModules = benchstart::SCRATCH | benchstart::RESOURCES | benchstart::WORLD;

// n actors spread over the map in an actor list, and probe positions for views and points.
struct Field {
  ActorList list{};
  Index found{};
  std::vector<std::pair<i32, i32>> probes;
  VideoSurface display{};

  explicit Field(size_t n) {
    benchstart::Start<kModules>(64 << 20);
    ActorListCreate(&list, 0, 0, kMap, kMap, (i32)n);
    std::mt19937 random(101);
    for (size_t i = 0; i < n; i++) {
      Actor *a = (Actor *)ResCreateWithPropFileByTypeID(ActorTypeID(), 0, nullptr, nullptr);
      a->MX = (i32)(random() % (kMap - 48)) * 1000 + (i32)(random() % 1000);
      a->MY = (i32)(random() % (kMap - 48)) * 1000 + (i32)(random() % 1000);
      a->MaxWidth = 16 + (i32)(random() % 33);
      a->MaxHeight = 16 + (i32)(random() % 33);
      a->VelMX = (i32)(random() % 4001) - 2000;
      a->VelMY = (i32)(random() % 4001) - 2000;
      ActorListAdd(&list, a);
    }
    IndexInit(&found, 4096, "found", 0);
    IndexReserve(&found, (i32)n);
    for (int i = 0; i < kProbes; i++)
      probes.push_back({(i32)(random() % (kMap - kViewW)), (i32)(random() % (kMap - kViewH))});
    // The draw reads the view from the display's clip rectangle; nothing is shown.
    display.vsWidth = kViewW, display.vsHeight = kViewH, display.vsBytesPerPixel = 2;
    display.vsClipX2 = kViewW - 1, display.vsClipY2 = kViewH - 1;
    videoPrimary = &display;
  }
  ~Field() {
    videoPrimary = nullptr;
    IndexFree(&found);
    ActorListDestroy(&list);
    benchstart::Stop<kModules>();
  }
  // Culling without a tree: every actor of the list, its box against the area.
  void Scan(i32 x0, i32 y0, i32 x1, i32 y1) {
    IndexClear(&found);
    for (i32 i = 0; i < list.alIndex.count; i++) {
      Actor *a = (Actor *)list.alIndex.data[i];
      i32 left = a->MX / 1000, top = a->MY / 1000;
      if (left <= x1 && left + a->MaxWidth >= x0 && top <= y1 && top + a->MaxHeight >= y0)
        found.data[found.count++] = a;
    }
  }
};

Field &FieldOf(benchmark::State &state) {
  static std::unique_ptr<Field> field;
  if (!field || field->list.alIndex.count != (i32)state.range(0)) {
    field.reset();
    field.reset(new Field((size_t)state.range(0)));
  }
  return *field;
}

// Runs find over the probes, one a iteration, counting what it found.
template <typename Find>
void Probe(benchmark::State &state, Find find) {
  Field &f = FieldOf(state);
  size_t k = 0, found = 0;
  for (auto _ : state) {
    auto p = f.probes[k++ % kProbes];
    find(f, p.first, p.second);
    found += (size_t)f.found.count;
    benchmark::DoNotOptimize(f.found.count);
  }
  state.counters["found"] = benchmark::Counter((double)found, benchmark::Counter::kAvgIterations);
}

void CullTree(Field &f, i32 x, i32 y) {
  IndexClear(&f.found);
  QuadTreeQueryRect(f.list.alRoot, &f.found, x, y, x + kViewW - 1, y + kViewH - 1);
}
void CullScan(Field &f, i32 x, i32 y) { f.Scan(x, y, x + kViewW - 1, y + kViewH - 1); }

void BM_CullQuadTree(benchmark::State &state) { Probe(state, CullTree); }
void BM_CullScan(benchmark::State &state) { Probe(state, CullScan); }

double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + t.tv_nsec * 1e-9;
}

// Each iteration culls every probe's view with the tree, then with the scan.
void BM_CullScanPerTree(benchmark::State &state) {
  Field &f = FieldOf(state);
  double tree = 0, scan = 0;
  for (auto _ : state) {
    double t0 = ThreadSeconds();
    for (const auto &p : f.probes) CullTree(f, p.first, p.second);
    double t1 = ThreadSeconds();
    for (const auto &p : f.probes) CullScan(f, p.first, p.second);
    double t2 = ThreadSeconds();
    tree += t1 - t0;
    scan += t2 - t1;
  }
  state.counters["scan_per_tree"] = tree > 0 ? scan / tree : 0;
}
void BM_PointQuadTree(benchmark::State &state) {
  Probe(state, [](Field &f, i32 x, i32 y) {
    IndexClear(&f.found);
    QuadTreeQueryPoint(f.list.alRoot, &f.found, x, y);
  });
}
void BM_PointScan(benchmark::State &state) {
  Probe(state, [](Field &f, i32 x, i32 y) { f.Scan(x, y, x, y); });
}

// The whole draw of one view: culling, layers, screen positions and "@DRAW" dispatch.
void BM_Draw(benchmark::State &state) {
  Field &f = FieldOf(state);
  size_t k = 0;
  for (auto _ : state) {
    auto p = f.probes[k++ % kProbes];
    ActorListDraw(&f.list, -p.first, -p.second, 0, 0);
  }
}

// One tick of the walk; the velocities turn round after each, so the actors stay on the map.
void BM_Tick(benchmark::State &state) {
  Field &f = FieldOf(state);
  for (auto _ : state) {
    ActorListAnimate(&f.list);
    for (i32 i = 0; i < f.list.alIndex.count; i++) {
      Actor *a = (Actor *)f.list.alIndex.data[i];
      a->VelMX = -a->VelMX, a->VelMY = -a->VelMY;
    }
  }
  state.SetItemsProcessed((int64_t)state.iterations() * f.list.alIndex.count);
}

// n culls of one side over the probes, for bench/callgrind.sh.
void CountCulls(size_t actors, void (*cull)(Field &, i32, i32), long n) {
  Field f(actors);
  for (long i = 0; i < n; i++) {
    const auto &p = f.probes[(size_t)i % kProbes];
    cull(f, p.first, p.second);
  }
}

}  // namespace

BENCHMARK(BM_CullQuadTree)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_CullScan)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_CullScanPerTree)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointQuadTree)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_PointScan)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_Draw)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_Tick)->Arg(1000)->Arg(10000)->Arg(100000);

int main(int argc, char **argv) {
  benchstart::RegisterOnce();
  std::map<std::string, benchlua::Workload> workloads;
  for (size_t actors : {1000, 10000, 100000}) {
    const std::string n = std::to_string(actors);
    workloads["cull_tree_" + n] = [actors](long reps) { CountCulls(actors, CullTree, reps); };
    workloads["cull_scan_" + n] = [actors](long reps) { CountCulls(actors, CullScan, reps); };
  }
  if (benchlua::CountMode(argc, argv, workloads, {})) return 0;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
