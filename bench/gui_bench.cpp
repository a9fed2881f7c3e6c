// The three per-frame walks of the gui tree (position, animate, draw) over 10,000
// guis eight levels deep, beside a plain walk of the same tree through direct
// pointers that does the same work: the ancestor sums and hidden tests, the frame
// gate and a visit of every node in pre-order. BM_GuiPerPlain times both in
// interleaved rounds (counter gui_per_plain); "--count gui_walks N" and
// "--count plain_walks N" run N frames of either for bench/callgrind.sh.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench_lua.h"
#include "bench_start.h"

#include "core/cvar.h"
#include "core/mem.h"
#include "core/system.h"
#include "gui/gui.h"
#include "gui/guilayer.h"
#include "res/respool.h"
#include "res/restype.h"

namespace {

const int kGuis = 10000;
const int kDepth = 8;
const int kBranching = 3;

struct Node {
  Node *parent = nullptr, *child = nullptr, *next = nullptr;
  i32 x = 0, y = 0, screenX = 0, screenY = 0;
  i32 hidden = 0, lastFrame = 0, drawn = 0;
};

std::vector<Node> nodes;
Gui *layer = nullptr;

// Node i's parent: breadth first with three children each; the nodes that would go
// below the eighth level are spread over the parents of the eighth.
int ParentOf(int i, const std::vector<int> &depth, const std::vector<int> &lastParents) {
  int p = (i - 1) / kBranching;
  return depth[p] < kDepth ? p : lastParents[(size_t)i % lastParents.size()];
}

void Setup(void) {
  benchstart::Start<benchstart::SCRATCH | benchstart::RESOURCES | benchstart::STR256 | benchstart::CVAR>();
  std::vector<int> depth(kGuis, 0);
  std::vector<Gui *> guis(kGuis, nullptr);
  nodes.assign(kGuis, Node());
  std::vector<Node *> lastChild(kGuis, nullptr);
  layer = (Gui *)ResCreateWithPropFileByTypeID(GuiLayerTypeID(), 0, NULL, NULL);
  guis[0] = layer;
  std::vector<int> lastParents;
  for (int i = 1; i < kGuis; i++) {
    int p = ParentOf(i, depth, lastParents);
    depth[i] = depth[p] + 1;
    if (depth[i] == kDepth - 1) lastParents.push_back(i);
    guis[i] = (Gui *)ResCreateWithPropFileByTypeID(GuiTypeID(), 0, NULL, NULL);
    guis[i]->gX = guis[i]->gY = i % 5;
    GuiAddChild(&guis[p]->res, &guis[i]->res);
    Node &n = nodes[i];
    n.x = n.y = i % 5;
    n.parent = &nodes[p];
    if (lastChild[p]) lastChild[p]->next = &n;
    else nodes[p].child = &n;
    lastChild[p] = &n;
  }
}

bool HiddenUp(const Node *n) {
  for (; n; n = n->parent)
    if (n->hidden) return true;
  return false;
}

// Pre-order over the subtree of root, as the tree send goes.
template <typename Visit>
void Walk(Node *root, Visit visit) {
  for (Node *n = root; n;) {
    bool skip = !visit(n);
    if (!skip && n->child) {
      n = n->child;
      continue;
    }
    while (n && n != root && !n->next) n = n->parent;
    if (!n || n == root) break;
    n = n->next;
  }
}

void GuiThreeWalks(void) {
  systemInfo.systemFrameCount++;
  GuiSendTopLevel(GUI_EVENT_ANIMATE, NULL);
  GuiSendTopLevel(GUI_EVENT_POSITION, NULL);
  GuiSendTopLevel(GUI_EVENT_DRAW, NULL);
}

void PlainThreeWalks(void) {
  static i32 frame = 0;
  frame++;
  Walk(&nodes[0], [](Node *n) {
    if (HiddenUp(n) || n->lastFrame >= frame) return false;
    n->lastFrame = frame;
    return true;
  });
  Walk(&nodes[0], [](Node *n) {
    i32 x = 0, y = 0;
    for (const Node *p = n; p; p = p->parent) x += p->x, y += p->y;
    n->screenX = x;
    n->screenY = y;
    return true;
  });
  Walk(&nodes[0], [](Node *n) {
    if (HiddenUp(n)) return false;
    n->drawn++;
    return true;
  });
  benchmark::DoNotOptimize(nodes[kGuis - 1].screenX);
}

void BM_GuiThreeWalks(benchmark::State &state) {
  for (auto _ : state) GuiThreeWalks();
  state.SetItemsProcessed(state.iterations() * kGuis * 3);
}

void BM_PlainThreeWalks(benchmark::State &state) {
  for (auto _ : state) PlainThreeWalks();
  state.SetItemsProcessed(state.iterations() * kGuis * 3);
}

double Seconds(void (*work)(void), int rounds) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; i++) work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both sides in alternating rounds, so load on the machine hits both alike.
void BM_GuiPerPlain(benchmark::State &state) {
  double gui = 0, plain = 0;
  for (auto _ : state) {
    gui += Seconds(GuiThreeWalks, 5);
    plain += Seconds(PlainThreeWalks, 5);
  }
  state.counters["gui_per_plain"] = plain > 0 ? gui / plain : -1;
}

void Frames(void (*work)(void), long n) {
  for (long i = 0; i < n; i++) work();
}

}  // namespace

BENCHMARK(BM_GuiThreeWalks);
BENCHMARK(BM_PlainThreeWalks);
BENCHMARK(BM_GuiPerPlain)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  benchstart::RegisterOnce();
  Setup();
  if (benchlua::CountMode(argc, argv,
                          {{"gui_walks", [](long n) { Frames(GuiThreeWalks, n); }},
                           {"plain_walks", [](long n) { Frames(PlainThreeWalks, n); }}},
                          {}))
    return 0;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
