// Drives one actor quadtree with a byte-coded run of inserts, moves, removes and
// queries, and checks it after every step against a brute-force model: the tree's
// shape (counts, parents, quadrants, no empty leaves but the root, a bounded depth),
// every filed actor in exactly one chain, each chain newest first, and each query
// returning at least every actor whose box meets the point or rectangle, with no
// actor twice, in the order of a plain walk over the nodes' chains. Shared by the
// fuzz target and the unit test, which feeds it random runs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/index.h"
#include "world/actor.h"
#include "world/quadtree.h"

namespace quadtreemodel {

enum {
  kActors = 48,
  // Each step halves a side or ends at a one-pixel node: 32 halvings a side and
  // the last steps to one pixel bound any descent.
  kMaxDepth = 2 * 33 + 2,
};

// Roots worth covering: a screen, one left of and above the origin with negative
// midpoints, one and zero pixels, a wide map, and corners near the ends of the range.
struct Root {
  i32 x0, y0, x1, y1;
};
const Root kRoots[] = {
    {0, 0, 640, 480},   {-5, -3, 0, 0},         {0, 0, 1, 1},
    {0, 0, 0, 0},       {-100, -50, 100, 50},   {0, 0, 10000, 10000},
    {3, 7, 4, 9},       {-2000000, -2000000, 2000000, 2000000},
};

struct Reader {
  const uint8_t *p, *end;
  u32 Byte() { return p < end ? *p++ : 0; }
  u32 Word() { return Byte() | Byte() << 8 | Byte() << 16 | Byte() << 24; }
  bool More() const { return p < end; }
};

struct Run {
  QuadTreeNode *root = nullptr;
  Root rect{};
  std::vector<Actor> actors = std::vector<Actor>(kActors);
  std::vector<bool> filed = std::vector<bool>(kActors);
  // When each actor was last inserted: a chain runs from the highest down.
  std::vector<uint64_t> stamp = std::vector<uint64_t>(kActors);
  uint64_t inserts = 0;
  Index found{};
  std::string error;

  struct Box {
    int64_t left, top, right, bottom;
  };
  static Box BoxOf(const Actor &a) {
    i32 l = a.MX / 1000, t = a.MY / 1000;
    return {l, t, WrapAdd(l, a.MaxWidth), WrapAdd(t, a.MaxHeight)};
  }
  bool Fail(const std::string &what) {
    if (error.empty()) error = what;
    return false;
  }

  // A coordinate around the root, reaching half a root beyond each side, as milli-pixels.
  i32 Coordinate(Reader &in, i32 lo, i32 hi) {
    int64_t a = lo < hi ? lo : hi, b = lo < hi ? hi : lo;
    int64_t span = b - a + 1, from = a - span / 2 - 2, range = 2 * span + 4;
    int64_t pixel = from + (int64_t)(in.Word() % (u32)(range > 0xFFFFFFF ? 0xFFFFFFF : range));
    if (pixel > 2147483) pixel = 2147483;
    if (pixel < -2147483) pixel = -2147483;
    return (i32)(pixel * 1000 + (int64_t)(in.Byte() % 1000) * (pixel < 0 ? -1 : 1));
  }
  i32 Size(Reader &in) {
    u32 kind = in.Byte();
    if (kind < 200) return (i32)(kind % 41);
    if (kind < 250) return (i32)(in.Word() % 20001);
    return (i32)in.Word();  // anything at all, negative sizes too: the sums wrap
  }
  void Place(Reader &in, Actor &a) {
    if (in.Byte() < 16) {
      a.MX = (i32)in.Word(), a.MY = (i32)in.Word();
    } else {
      a.MX = Coordinate(in, rect.x0, rect.x1);
      a.MY = Coordinate(in, rect.y0, rect.y1);
    }
  }

  bool CheckNode(const QuadTreeNode *n, const QuadTreeNode *parent, int depth, i32 *nodes,
                 std::vector<int> &seen) {
    if (depth > kMaxDepth) return Fail("deeper than " + std::to_string(kMaxDepth));
    ++*nodes;
    if (n->qtParent != parent) return Fail("wrong parent");
    if (n->qtXMid != (i32)(((int64_t)n->qtX0 + n->qtX1) / 2) ||
        n->qtYMid != (i32)(((int64_t)n->qtY0 + n->qtY1) / 2))
      return Fail("wrong midpoint");
    int children = 0;
    for (int k = 0; k < QUADTREE_CHILDREN; k++) {
      const QuadTreeNode *c = n->qtChild[k];
      if (!c) continue;
      children++;
      i32 x0 = (k & 1) ? n->qtXMid : n->qtX0, x1 = (k & 1) ? n->qtX1 : n->qtXMid;
      i32 y0 = (k & 2) ? n->qtYMid : n->qtY0, y1 = (k & 2) ? n->qtY1 : n->qtYMid;
      if (c->qtX0 != x0 || c->qtX1 != x1 || c->qtY0 != y0 || c->qtY1 != y1)
        return Fail("child off its quadrant");
      if (x0 == n->qtX0 && x1 == n->qtX1 && y0 == n->qtY0 && y1 == n->qtY1)
        return Fail("child as large as its parent");
      if (!CheckNode(c, n, depth + 1, nodes, seen)) return false;
    }
    if (children != n->qtChildCount) return Fail("child count");
    if (parent && !children && !n->qtFirstActor) return Fail("empty leaf left behind");
    int chain = 0;
    uint64_t newer = UINT64_MAX;
    for (const Actor *a = n->qtFirstActor; a; a = a->acNodeNext) {
      if (++chain > kActors) return Fail("chain loops");
      if (a < &actors[0] || a > &actors.back()) return Fail("foreign actor in a chain");
      if (a->acNode != n) return Fail("acNode is not its node");
      size_t k = (size_t)(a - &actors[0]);
      seen[k]++;
      if (stamp[k] >= newer) return Fail("chain not newest first");
      newer = stamp[k];
    }
    return true;
  }

  bool CheckTree() {
    std::vector<int> seen(kActors);
    i32 nodes = 0;
    if (!CheckNode(root, nullptr, 0, &nodes, seen)) return false;
    if (nodes != quadTreeBAlloc.liveCount) return Fail("nodes leaked or freed twice");
    for (int i = 0; i < kActors; i++) {
      if (seen[i] != (filed[i] ? 1 : 0))
        return Fail("actor " + std::to_string(i) + " filed " + std::to_string(seen[i]) + " times");
      if (!filed[i] && (actors[i].acNode || actors[i].acNodeNext)) return Fail("unfiled actor keeps links");
    }
    return true;
  }

  // The query result holds no actor twice and every filed actor that meets the area.
  bool CheckFound(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const char *what) {
    std::vector<int> count(kActors);
    for (i32 i = 0; i < found.count; i++) {
      const Actor *a = (const Actor *)found.data[i];
      int k = (int)(a - &actors[0]);
      if (k < 0 || k >= kActors || !filed[k]) return Fail(std::string(what) + " found an unfiled actor");
      if (++count[k] > 1) return Fail(std::string(what) + " found an actor twice");
    }
    for (int k = 0; k < kActors; k++) {
      if (!filed[k] || count[k]) continue;
      Box b = BoxOf(actors[k]);
      if (b.left <= x1 && x0 <= b.right && b.top <= y1 && y0 <= b.bottom) {
        char text[160];
        snprintf(text, sizeof text, "%s (%lld,%lld)..(%lld,%lld) missed actor %d at (%lld,%lld)..(%lld,%lld)",
                 what, (long long)x0, (long long)y0, (long long)x1, (long long)y1, k,
                 (long long)b.left, (long long)b.top, (long long)b.right, (long long)b.bottom);
        return Fail(text);
      }
    }
    return true;
  }

  // The queries as a walk over the chains: each node's actors newest first, then the
  // path's next node, or the children by where the rectangle lies, each completely.
  static void ChainOf(const QuadTreeNode *n, std::vector<const Actor *> &out) {
    for (const Actor *a = n->qtFirstActor; a; a = a->acNodeNext) out.push_back(a);
  }
  static void WalkPoint(const QuadTreeNode *n, i32 x, i32 y, std::vector<const Actor *> &out) {
    for (; n; n = n->qtChild[(x < n->qtXMid ? 0 : 1) + (y < n->qtYMid ? 0 : 2)]) ChainOf(n, out);
  }
  static void WalkRect(const QuadTreeNode *n, i32 x0, i32 y0, i32 x1, i32 y1,
                       std::vector<const Actor *> &out) {
    if (!n) return;
    ChainOf(n, out);
    using Order = std::vector<int>;
    Order order;
    bool top = y1 < n->qtYMid, bottom = !top && y0 >= n->qtYMid;
    if (x0 >= n->qtXMid) order = top ? Order{1} : bottom ? Order{3} : Order{1, 3};
    else if (x1 < n->qtXMid) order = top ? Order{0} : bottom ? Order{2} : Order{0, 2};
    else order = top ? Order{1, 0} : bottom ? Order{2, 3} : Order{0, 1, 2, 3};
    for (int k : order) WalkRect(n->qtChild[k], x0, y0, x1, y1, out);
  }
  bool CheckOrder(const std::vector<const Actor *> &want, const char *what) {
    if (found.count != (i32)want.size()) return Fail(std::string(what) + " found another number of actors");
    for (i32 i = 0; i < found.count; i++)
      if (found.data[i] != want[(size_t)i])
        return Fail(std::string(what) + " out of order at " + std::to_string(i));
    return true;
  }

  QuadTreeNode *Insert(Actor &a) {
    stamp[(size_t)(&a - &actors[0])] = ++inserts;
    return QuadTreeInsert(root, &a);
  }

  // Moves as ActorSetPosition does: a new whole pixel that leaves the node re-files from the root.
  void Move(Actor &a, i32 mx, i32 my) {
    bool samePixel = mx / 1000 == a.MX / 1000 && my / 1000 == a.MY / 1000;
    a.MX = mx, a.MY = my;
    if (samePixel || !a.acNode) return;
    if (!QuadTreeFits(&a)) {
      QuadTreeRemove(&a);
      Insert(a);
    }
  }

  void Step(Reader &in) {
    u32 op = in.Byte();
    int k = (int)(in.Byte() % kActors);
    Actor &a = actors[(size_t)k];
    switch (op % 6) {
      case 0:
      case 1:
        if (filed[k]) break;
        Place(in, a);
        a.MaxWidth = Size(in), a.MaxHeight = Size(in);
        if (Insert(a) != a.acNode) Fail("insert returned another node");
        filed[k] = true;
        break;
      case 2:
        QuadTreeRemove(&a);
        filed[k] = false;
        break;
      case 3: {
        Actor moved = a;
        Place(in, moved);
        Move(a, moved.MX, moved.MY);
        break;
      }
      case 4: {
        i32 x = Coordinate(in, rect.x0, rect.x1) / 1000, y = Coordinate(in, rect.y0, rect.y1) / 1000;
        IndexClear(&found);
        QuadTreeQueryPoint(root, &found, x, y);
        CheckFound(x, y, x, y, "point query");
        std::vector<const Actor *> want;
        WalkPoint(root, x, y, want);
        CheckOrder(want, "point query");
        break;
      }
      case 5: {
        i32 x0 = Coordinate(in, rect.x0, rect.x1) / 1000, y0 = Coordinate(in, rect.y0, rect.y1) / 1000;
        i32 x1 = WrapAdd(x0, (i32)(in.Word() % 2000)), y1 = WrapAdd(y0, (i32)(in.Word() % 2000));
        IndexClear(&found);
        QuadTreeQueryRect(root, &found, x0, y0, x1, y1);
        if (x1 >= x0 && y1 >= y0) CheckFound(x0, y0, x1, y1, "rectangle query");
        std::vector<const Actor *> want;
        WalkRect(root, x0, y0, x1, y1, want);
        CheckOrder(want, "rectangle query");
        break;
      }
    }
  }
};

// Runs the byte-coded steps; returns "" when every check held, else the first fault.
inline std::string RunBytes(const uint8_t *data, size_t size) {
  Reader in{data, data + size};
  Run run;
  run.rect = kRoots[in.Byte() % (sizeof kRoots / sizeof kRoots[0])];
  IndexInit(&run.found, 4 * kActors, "quadtree model found", 0);
  IndexReserve(&run.found, kActors);
  run.root = QuadTreeCreate(run.rect.x0, run.rect.y0, run.rect.x1, run.rect.y1);
  while (in.More() && run.error.empty()) {
    run.Step(in);
    run.CheckTree();
  }
  run.root = QuadTreeFree(run.root);
  for (int k = 0; k < kActors && run.error.empty(); k++)
    if (run.actors[(size_t)k].acNode || run.actors[(size_t)k].acNodeNext) run.Fail("free left an actor filed");
  if (run.error.empty() && quadTreeBAlloc.liveCount != 0) run.Fail("free left nodes behind");
  IndexFree(&run.found);
  return run.error;
}

}  // namespace quadtreemodel
