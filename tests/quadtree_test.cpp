// The actor quadtree: node shapes, filing and pushing down, removal with pruning,
// the fit test, queries, boxes beyond the root and the debug outline, then random
// runs checked against a brute-force model.
#include <algorithm>
#include <climits>
#include <memory>
#include <random>
#include <vector>

#include "core/mem.h"
#include "core_fixture.h"
#include "fuzz/quadtree_model.h"
#include "image_fixture.h"
#include "media/video.h"
#include "world/actor.h"
#include "world/quadtree.h"

namespace {

class QuadTreeTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    QuadTreeInit();
    IndexInit(&found, 4096, "found", 0);
    IndexReserve(&found, 64);
  }
  void TearDown() override {
    IndexFree(&found);
    QuadTreeUnInit();
    TempDirTest::TearDown();
  }
  // An actor at pixel (x, y) with a w x h box, not filed.
  Actor &Make(i32 x, i32 y, i32 w, i32 h) {
    actors.emplace_back(new Actor());
    Actor &a = *actors.back();
    a.MX = x * 1000, a.MY = y * 1000, a.MaxWidth = w, a.MaxHeight = h;
    return a;
  }
  std::vector<Actor *> Point(QuadTreeNode *root, i32 x, i32 y) {
    IndexClear(&found);
    QuadTreeQueryPoint(root, &found, x, y);
    return std::vector<Actor *>((Actor **)found.data, (Actor **)found.data + found.count);
  }
  std::vector<Actor *> Rect(QuadTreeNode *root, i32 x0, i32 y0, i32 x1, i32 y1) {
    IndexClear(&found);
    QuadTreeQueryRect(root, &found, x0, y0, x1, y1);
    return std::vector<Actor *>((Actor **)found.data, (Actor **)found.data + found.count);
  }
  std::vector<std::unique_ptr<Actor>> actors;
  Index found{};
};

TEST_F(QuadTreeTest, RootsTakeTheirMidpointsTruncatedTowardZero) {
  struct Case {
    i32 x0, y0, x1, y1, xMid, yMid;
  } cases[] = {
      {0, 0, 640, 480, 320, 240},
      {-5, -3, 0, 0, -2, -1},
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0},
      {INT_MAX - 1, 0, INT_MAX, 1, INT_MAX - 1, 0},
  };
  for (const Case &c : cases) {
    QuadTreeNode *root = QuadTreeCreate(c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(root->qtXMid, c.xMid) << c.x0 << ".." << c.x1;
    EXPECT_EQ(root->qtYMid, c.yMid) << c.y0 << ".." << c.y1;
    EXPECT_EQ(root->qtParent, nullptr);
    EXPECT_EQ(root->qtChildCount, 0);
    QuadTreeFree(root);
  }
  EXPECT_NE(ReadFile("debug.log").find("dbg: QuadTreeCreate: Quadtree created top node is (-5..0, -3..0)\n"),
            std::string::npos)
      << ReadFile("debug.log");
  EXPECT_EQ(quadTreeBAlloc.liveCount, 0);
}

TEST_F(QuadTreeTest, ALoneResidentIsPushedDownWhenASecondActorArrives) {
  QuadTreeNode *root = QuadTreeCreate(0, 0, 640, 480);
  Actor &first = Make(10, 10, 20, 20);
  EXPECT_EQ(QuadTreeInsert(root, &first), root);
  EXPECT_EQ(root->qtChildCount, 0);

  Actor &second = Make(400, 300, 20, 20);
  QuadTreeNode *at = QuadTreeInsert(root, &second);
  ASSERT_NE(root->qtChild[QUADTREE_TOP_LEFT], nullptr);
  EXPECT_EQ(first.acNode, root->qtChild[QUADTREE_TOP_LEFT]);
  EXPECT_EQ(at, root->qtChild[QUADTREE_BOTTOM_RIGHT]);
  EXPECT_EQ(second.acNode, at);
  EXPECT_EQ(root->qtFirstActor, nullptr);
  EXPECT_EQ(root->qtChildCount, 2);
  EXPECT_EQ(at->qtX0, 320);
  EXPECT_EQ(at->qtY0, 240);
  EXPECT_EQ(at->qtXMid, 480);
  EXPECT_EQ(at->qtYMid, 360);

  // Crossing the vertical midline (right end counted) keeps an actor in the root,
  // and a lone resident that crosses is not pushed down.
  Actor &across = Make(300, 10, 20, 5);
  EXPECT_EQ(QuadTreeInsert(root, &across), root);
  Actor &edge = Make(319, 400, 1, 1);
  EXPECT_EQ(QuadTreeInsert(root, &edge), root);
  EXPECT_EQ(root->qtFirstActor, &edge);
  EXPECT_EQ(edge.acNodeNext, &across);

  QuadTreeNode *lone = QuadTreeCreate(0, 0, 640, 480);
  Actor &wide = Make(0, 0, 640, 1);
  QuadTreeInsert(lone, &wide);
  Actor &small = Make(10, 10, 2, 2);
  EXPECT_EQ(QuadTreeInsert(lone, &small), lone->qtChild[QUADTREE_TOP_LEFT]);
  EXPECT_EQ(wide.acNode, lone);
  QuadTreeFree(lone);
  QuadTreeFree(root);
}

TEST_F(QuadTreeTest, RemovalUnlinksFromTheChainAndPrunesEmptyAncestorsButNotTheRoot) {
  QuadTreeNode *root = QuadTreeCreate(0, 0, 640, 480);
  Actor &a = Make(300, 10, 40, 5), &b = Make(310, 20, 40, 5), &c = Make(315, 30, 40, 5);
  for (Actor *x : {&a, &b, &c}) QuadTreeInsert(root, x);
  ASSERT_EQ(root->qtFirstActor, &c);
  QuadTreeRemove(&b);
  EXPECT_EQ(root->qtFirstActor, &c);
  EXPECT_EQ(c.acNodeNext, &a);
  EXPECT_EQ(b.acNode, nullptr);
  EXPECT_EQ(b.acNodeNext, nullptr);
  QuadTreeRemove(&b);  // not filed: nothing

  // Two actors deep in one corner make a chain of nodes; each leaving prunes what only it needed.
  Actor &d = Make(1, 1, 1, 1), &e = Make(3, 3, 1, 1);
  QuadTreeInsert(root, &d);
  QuadTreeInsert(root, &e);
  auto depth = [&](const Actor &x) {
    int n = 0;
    for (const QuadTreeNode *at = x.acNode; at != root; at = at->qtParent) n++;
    return n;
  };
  EXPECT_GT(depth(d), 5);
  EXPECT_GT(quadTreeBAlloc.liveCount, 1 + depth(d));
  QuadTreeRemove(&e);
  EXPECT_EQ(quadTreeBAlloc.liveCount, 1 + depth(d));
  QuadTreeRemove(&d);
  EXPECT_EQ(quadTreeBAlloc.liveCount, 1);
  EXPECT_EQ(root->qtChildCount, 0);
  QuadTreeRemove(&a);
  QuadTreeRemove(&c);
  EXPECT_EQ(quadTreeBAlloc.liveCount, 1);
  EXPECT_EQ(root->qtFirstActor, nullptr);
  QuadTreeFree(root);
}

TEST_F(QuadTreeTest, PointQueryAppendsThePathRootFirstAndRectQueryVisitsByQuadrant) {
  QuadTreeNode *root = QuadTreeCreate(0, 0, 640, 480);
  Actor &top = Make(300, 10, 40, 5);      // crosses the root's vertical midline
  Actor &mid = Make(150, 10, 20, 5);      // crosses child 0's vertical midline at 160
  Actor &deep = Make(10, 10, 5, 5);       // deep in the top-left corner
  Actor &deeper = Make(12, 12, 1, 1);
  for (Actor *x : {&top, &mid, &deep, &deeper}) QuadTreeInsert(root, x);
  EXPECT_EQ(Point(root, 12, 12), (std::vector<Actor *>{&top, &mid, &deep, &deeper}));
  EXPECT_NE(deep.acNode, deeper.acNode);
  // Every actor on the path is returned, whether or not its box holds the point.
  EXPECT_EQ(Point(root, 600, 400), (std::vector<Actor *>{&top}));

  Actor &right = Make(500, 100, 5, 5), &below = Make(100, 400, 5, 5);
  QuadTreeInsert(root, &right);
  QuadTreeInsert(root, &below);
  // Crossing the vertical midline above the horizontal one: child 1 before child 0.
  EXPECT_EQ(Rect(root, 0, 0, 639, 200), (std::vector<Actor *>{&top, &right, &mid, &deep, &deeper}));
  EXPECT_EQ(Rect(root, 0, 0, 639, 479),
            (std::vector<Actor *>{&top, &mid, &deep, &deeper, &right, &below}));
  EXPECT_EQ(Rect(root, 330, 250, 639, 479), (std::vector<Actor *>{&top}));
  QuadTreeFree(root);
}

TEST_F(QuadTreeTest, FitsAnswersWhetherAMovedActorMayStay) {
  QuadTreeNode *root = QuadTreeCreate(0, 0, 640, 480);
  Actor &a = Make(10, 10, 10, 10), &b = Make(400, 300, 10, 10);
  QuadTreeInsert(root, &a);
  QuadTreeInsert(root, &b);
  ASSERT_NE(a.acNode, root);
  struct Case {
    i32 x, y, fits;
  } cases[] = {
      {20, 20, 1},    // within its leaf, its only resident
      {315, 10, 0},   // its box leaves the node (right end at 325 >= 320)
      {-1, 10, 0},    // left of the node
      {100, 229, 1},  // bottom end 239 is still inside
      {100, 230, 0},  // bottom end 240 is on the node's edge
  };
  for (const Case &c : cases) {
    a.MX = c.x * 1000, a.MY = c.y * 1000;
    EXPECT_EQ(QuadTreeFits(&a), c.fits) << c.x << "," << c.y;
  }
  // In the root the outer edges do not count: it fits by the midlines alone.
  Actor &r = Make(300, 10, 40, 5);
  QuadTreeInsert(root, &r);
  ASSERT_EQ(r.acNode, root);
  r.MX = -100000;
  r.MaxWidth = 1000;
  EXPECT_EQ(QuadTreeFits(&r), 1);
  r.MaxWidth = 5;
  EXPECT_EQ(QuadTreeFits(&r), 0);  // it could go down into child 0 now
  QuadTreeFree(root);
}

TEST_F(QuadTreeTest, BoxesBeyondTheRootEndTheDescentAndAreStillFound) {
  struct Case {
    const char *what;
    i32 x0, y0, x1, y1;  // root
    i32 x, y, w, h;      // actor box
  } cases[] = {
      {"last column and row", 0, 0, 640, 480, 639, 479, 0, 0},
      {"right of and below", 0, 0, 640, 480, 5000, 9000, 3, 3},
      {"left of and above a negative root", -5, -3, 0, 0, -40, -30, 2, 2},
      {"a one-pixel root", 0, 0, 1, 1, 7, 7, 1, 1},
      {"a root of no size", 4, 4, 4, 4, -9, 12, 1, 1},
      {"at the end of the range", 0, 0, 640, 480, 2147483, 2147483, 5, 5},
  };
  for (const Case &c : cases) {
    QuadTreeNode *root = QuadTreeCreate(c.x0, c.y0, c.x1, c.y1);
    // Two actors, so the first is pushed down as far as it goes too.
    Actor &a = Make(c.x, c.y, c.w, c.h), &b = Make(c.x, c.y, c.w, c.h);
    QuadTreeInsert(root, &a);
    QuadTreeNode *at = QuadTreeInsert(root, &b);
    int depth = 0;
    for (QuadTreeNode *n = at; n != root; n = n->qtParent) depth++;
    EXPECT_LE(depth, 40) << c.what;
    EXPECT_EQ(Point(root, c.x, c.y).size(), 2u) << c.what;
    EXPECT_EQ(Rect(root, c.x - 1, c.y - 1, c.x, c.y).size(), 2u) << c.what;
    // Outside a node below the root, every move asks for a new insertion.
    if (at != root) {
      b.MX = WrapAdd(b.MX, 1000);
      EXPECT_EQ(QuadTreeFits(&b), 0) << c.what;
    }
    QuadTreeFree(root);
    EXPECT_EQ(a.acNode, nullptr);
    EXPECT_EQ(b.acNode, nullptr);
    EXPECT_EQ(quadTreeBAlloc.liveCount, 0) << c.what;
  }
}

TEST_F(QuadTreeTest, DebugOutlineColoursEachDepthAlongTheBottomRightChain) {
  imagetest::OwnedSurface display(24, 16, 0, 2);
  display.mem.assign(display.mem.size(), 0);
  VideoCreateLUT(0xF800, 0x07E0, 0x001F);
  videoPrimary = &display.s;
  QuadTreeNode *root = QuadTreeCreate(0, 0, 16, 8);
  Actor &a = Make(9, 5, 1, 1), &b = Make(1, 1, 1, 1);
  QuadTreeInsert(root, &a);
  QuadTreeInsert(root, &b);
  QuadTreeDraw(root, 2, 1);
  u16 blue = imagetest::Pixel565(0x0000FF), green = imagetest::Pixel565(0x00FF00);
  // The root spans (2, 1) to (17, 8): its right and bottom ends are x1 - 1 and y1 - 1.
  EXPECT_EQ(display.Px16(12, 1), blue);
  EXPECT_EQ(display.Px16(2, 8), blue);
  EXPECT_EQ(display.Px16(17, 3), blue);
  EXPECT_EQ(display.Px16(18, 9), 0);
  EXPECT_EQ(display.Px16(10, 5), green);  // child 3 from (8, 4), one depth down
  EXPECT_EQ(display.Px16(9, 4), green);   // child 0 takes the same depth's colour
  EXPECT_EQ(display.Px16(12, 6), 0);      // outlines only, nothing filled
  videoPrimary = nullptr;
  QuadTreeFree(root);
}

// Many actors in one node: crossing the root's vertical midline keeps them all in the
// root, so the queries hand them out newest first, and removes from the head, the
// tail and the middle (down to none, and back up) keep the others in their order.
TEST_F(QuadTreeTest, ANodeOfManyActorsStaysNewestFirstThroughRemovesFromTheMiddle) {
  IndexReserve(&found, 512);
  QuadTreeNode *root = QuadTreeCreate(0, 0, 640, 480);
  std::vector<Actor *> want;  // newest first
  auto insert = [&](Actor *a) {
    ASSERT_EQ(QuadTreeInsert(root, a), root);
    want.insert(want.begin(), a);
  };
  auto remove = [&](Actor *a) {
    QuadTreeRemove(a);
    want.erase(std::find(want.begin(), want.end(), a));
  };
  auto check = [&](const char *what) {
    EXPECT_EQ(Rect(root, 0, 0, 639, 479), want) << what;
    EXPECT_EQ(Point(root, 600, 10), want) << what;
    std::vector<Actor *> chain;
    for (Actor *a = root->qtFirstActor; a; a = a->acNodeNext) chain.push_back(a);
    EXPECT_EQ(chain, want) << what;
  };
  std::vector<Actor *> all;
  for (int i = 0; i < 300; i++) all.push_back(&Make(300 + i % 15, i % 470, 30, 2));
  for (Actor *a : all) insert(a);
  check("filed");
  for (int i = 1; i < 300; i += 3) remove(all[(size_t)i]);
  remove(all[0]);
  remove(all[299]);
  check("every third, the oldest and the newest gone");
  for (int i = 1; i < 300; i += 3) insert(all[(size_t)i]);
  check("filed again, at the head");
  while (want.size() > 2) remove(want[want.size() / 2]);
  check("two left");
  remove(want[0]);
  remove(want[0]);
  check("none left");
  for (int i = 0; i < 40; i++) insert(all[(size_t)i]);
  check("filled again");
  QuadTreeFree(root);
}

// Two nodes below the root hold a crowd each; actors moved from one to the other
// leave the first in order and head the second; the node left empty goes, the root stays.
TEST_F(QuadTreeTest, ActorsMovedBetweenCrowdedNodesKeepBothInOrderAndEmptiedNodesArePruned) {
  IndexReserve(&found, 512);
  QuadTreeNode *root = QuadTreeCreate(0, 0, 640, 480);
  // Across child 0's midline at x 160, or child 3's at x 480.
  std::vector<Actor *> west, east;  // newest first
  for (int i = 0; i < 60; i++) {
    Actor &a = Make(150 + i % 5, 5 + 3 * i, 20, 1);
    QuadTreeInsert(root, &a);
    west.insert(west.begin(), &a);
  }
  for (int i = 0; i < 60; i++) {
    Actor &a = Make(470 + i % 5, 245 + 3 * i, 20, 1);
    QuadTreeInsert(root, &a);
    east.insert(east.begin(), &a);
  }
  QuadTreeNode *westNode = root->qtChild[QUADTREE_TOP_LEFT], *eastNode = root->qtChild[QUADTREE_BOTTOM_RIGHT];
  ASSERT_NE(westNode, nullptr);
  ASSERT_NE(eastNode, nullptr);
  ASSERT_EQ(west.front()->acNode, westNode);
  ASSERT_EQ(east.back()->acNode, eastNode);
  auto check = [&](const char *what) {
    EXPECT_EQ(Rect(root, 0, 0, 300, 200), west) << what;
    EXPECT_EQ(Rect(root, 330, 250, 639, 479), east) << what;
    std::vector<Actor *> both = west;
    both.insert(both.end(), east.begin(), east.end());
    EXPECT_EQ(Rect(root, 0, 0, 639, 479), both) << what;
  };
  check("filed");
  // As a move does: the box leaves its node, so out of the tree and in again from the root.
  auto move = [&](Actor *a, std::vector<Actor *> &from, std::vector<Actor *> &to, i32 x, i32 y) {
    a->MX = x * 1000, a->MY = y * 1000;
    ASSERT_EQ(QuadTreeFits(a), 0);
    QuadTreeRemove(a);
    QuadTreeInsert(root, a);
    from.erase(std::find(from.begin(), from.end(), a));
    to.insert(to.begin(), a);
  };
  for (int i : {30, 0, 57, 29, 1})  // the middle, the newest, the oldest, ...
    move(west.at((size_t)i), west, east, 471, 300 + i);
  check("five moved east");
  EXPECT_EQ(east.front()->acNode, eastNode);
  for (size_t i = 0; i < 20; i++) move(east.back(), east, west, 152, 100 + (i32)i);
  check("the twenty oldest moved west");
  i32 nodes = quadTreeBAlloc.liveCount;
  while (east.size() > 1) {
    QuadTreeRemove(east[east.size() / 2]);
    east.erase(east.begin() + (long)(east.size() / 2));
  }
  check("one left in the east");
  EXPECT_EQ(root->qtChild[QUADTREE_BOTTOM_RIGHT], eastNode);
  EXPECT_EQ(quadTreeBAlloc.liveCount, nodes);
  QuadTreeRemove(east[0]);
  east.clear();
  check("the east emptied");
  EXPECT_EQ(root->qtChild[QUADTREE_BOTTOM_RIGHT], nullptr);
  EXPECT_EQ(root->qtChildCount, 1);
  EXPECT_EQ(quadTreeBAlloc.liveCount, nodes - 1);
  for (Actor *a : std::vector<Actor *>(west)) QuadTreeRemove(a);
  west.clear();
  EXPECT_EQ(root->qtChildCount, 0);
  EXPECT_EQ(quadTreeBAlloc.liveCount, 1);
  QuadTreeFree(root);
}

// Freeing a tree with crowded nodes leaves every actor unfiled and keeps no memory:
// building and freeing the same tree again ends where the first round ended, and
// the allocator's end gives back every byte, also of a tree still standing.
TEST_F(QuadTreeTest, FreeingCrowdedTreesLeavesActorsUnfiledAndKeepsNoMemory) {
  QuadTreeUnInit();
  const i32 before = memAllocatedBytes;
  QuadTreeInit();
  auto build = [&]() {
    QuadTreeNode *root = QuadTreeCreate(0, 0, 640, 480);
    for (size_t i = 0; i < actors.size(); i++) QuadTreeInsert(root, actors[i].get());
    return root;
  };
  for (int i = 0; i < 200; i++) Make(300 + i % 15, i % 470, 30, 2);            // the root
  for (int i = 0; i < 100; i++) Make(150 + i % 5, 5 + 2 * i, 20, 1);           // child 0
  for (int i = 0; i < 100; i++) Make((i * 37) % 620, (i * 53) % 460, 3, 3);    // scattered
  QuadTreeFree(build());
  for (const auto &a : actors) {
    EXPECT_EQ(a->acNode, nullptr);
    EXPECT_EQ(a->acNodeNext, nullptr);
  }
  EXPECT_EQ(quadTreeBAlloc.liveCount, 0);
  const i32 afterOne = memAllocatedBytes;
  QuadTreeFree(build());
  EXPECT_EQ(memAllocatedBytes, afterOne);
  build();
  QuadTreeUnInit();
  EXPECT_EQ(memAllocatedBytes, before);
  QuadTreeInit();
}

TEST_F(QuadTreeTest, RandomRunsAgreeWithTheBruteForceModel) {
  std::mt19937 random(25);
  for (int run = 0; run < 400; run++) {
    std::vector<uint8_t> bytes(64 + random() % 4000);
    for (uint8_t &b : bytes) b = (uint8_t)random();
    std::string fault = quadtreemodel::RunBytes(bytes.data(), bytes.size());
    ASSERT_EQ(fault, "") << "run " << run;
  }
}

}  // namespace
