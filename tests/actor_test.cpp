// Actors and actor lists without scripts: properties, sizing from what an actor
// shows, filing and moving in the quadtree, the hit test, the draw by layer, the
// walk's milli-pixel arithmetic, and lists that go before their actors.
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "core/mem.h"
#include "core/system.h"
#include "media/animation.h"
#include "res/propfile.h"
#include "res/respool.h"
#include "res/resprop.h"
#include "world/actor.h"
#include "world/line.h"
#include "world/quadtree.h"
#include "world_fixture.h"

namespace {

using imagetest::kPal;
using imagetest::MakePcx8;
using imagetest::Pixel565;

// A w x h image of one palette colour (0 transparent, 1 red, 2 green, 3 blue).
std::string Solid(u8 colour, int w, int h) {
  return MakePcx8(w, h, std::vector<u8>((size_t)w * h, colour), kPal);
}

class ActorTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    QuadTreeInit();
    ActorListInit();
  }
  void TearDown() override {
    for (ActorList *l : lists) ActorListDestroy(l);
    ActorListUnInit();
    QuadTreeUnInit();
    cvarDebugActorQuadTree = nullptr;
    WorldTest::TearDown();
  }
  ActorList *NewList(i32 x0, i32 y0, i32 x1, i32 y1) {
    lists.push_back(new ActorList());
    owned.emplace_back(lists.back());
    ActorListCreate(lists.back(), x0, y0, x1, y1, 16);
    return lists.back();
  }
  static Actor *NewActor(const char *name = nullptr) {
    return (Actor *)ResCreateWithPropFileByTypeID(ActorTypeID(), 0, name, nullptr);
  }
  // An actor at pixel (x, y) showing resource id, added to list.
  static Actor *Place(ActorList *list, i32 x, i32 y, i32 id, i32 z = 0) {
    Actor *a = NewActor();
    a->MX = x * 1000, a->MY = y * 1000;
    a->player.AnimationID = id;
    ResPropSetInt(&a->player.res, "ZOrder", z);
    ActorListAdd(list, a);
    return a;
  }
  static i32 ImageID(const std::string &name, u8 colour, int w, int h) {
    Put(name, Solid(colour, w, h));
    return ResByName(name.c_str(), 0)->rID;
  }
  static std::vector<Actor *> Listed(const ActorList *list) {
    return std::vector<Actor *>((Actor **)list->alIndex.data,
                                (Actor **)list->alIndex.data + list->alIndex.count);
  }
  std::vector<ActorList *> lists;
  std::vector<std::unique_ptr<ActorList>> owned;
};

TEST_F(ActorTest, PropertiesStartAsAPlayerWithNoSizeSourceAndClampTheLayer) {
  EXPECT_TRUE(ResTypeIsA(ActorTypeID(), AnimationPlayerTypeID()));
  Actor *a = NewActor();
  EXPECT_EQ(a->acSizeSourceID, -1);
  EXPECT_EQ(a->player.AnimationID, -1);
  EXPECT_EQ(a->player.Direction, 1);
  EXPECT_EQ(a->acList, nullptr);
  struct Case {
    i32 set, stored;
  } cases[] = {{7, 2}, {2, 2}, {1, 1}, {0, 0}, {-3, 0}, {INT_MIN, 0}};
  for (const Case &c : cases) {
    EXPECT_TRUE(ResPropSetInt(&a->player.res, "ZOrder", c.set));
    EXPECT_EQ(a->ZOrder, c.stored) << c.set;
  }
  // Text is no layer: refused rather than read as a number.
  EXPECT_FALSE(ResPropCopyStr(&a->player.res, "ZOrder", "1"));

  // A file read through the hooks; "AnimationID" is the player's plain field.
  Put("hero.pcx", Solid(1, 3, 2));
  Put("hero.ac.p", "{\n  MX = -1500;\n  VelMY = 250;\n  ZOrder = 9;\n  DontAnimate = 1;\n"
                   "  AnimationID = \"hero.pcx\";\n}\n");
  Actor *hero = (Actor *)ResByName("hero.ac", 0);
  ASSERT_EQ(hero->player.res.rTypeID, ActorTypeID());
  EXPECT_EQ(hero->MX, -1500);
  EXPECT_EQ(hero->VelMY, 250);
  EXPECT_EQ(hero->ZOrder, 2);
  EXPECT_EQ(hero->DontAnimate, 1);
  EXPECT_EQ(hero->player.AnimationID, ResByName("hero.pcx", 0)->rID);
  EXPECT_EQ(hero->acSizeSourceID, -1);
}

TEST_F(ActorTest, TheBoxIsMeasuredFromTheImageLineOrAnimationShown) {
  // The first resource made has id 0, a real id: an actor showing it is measured.
  i32 image = ImageID("tall.pcx", 1, 3, 7);
  ASSERT_EQ(image, 0);
  Line *line = (Line *)ResCreateWithPropFileByTypeID(LineTypeID(), 0, nullptr, nullptr);
  line->X1 = 10, line->Y1 = 0, line->X2 = 0, line->Y2 = 4;
  Put("walk/w1.pcx", Solid(1, 2, 9));
  Put("walk/w2.pcx", Solid(2, 6, 1));
  i32 animation = ResByName("walk/w.anm", 0)->rID;
  i32 other = ResCreateWithPropFileByTypeID(AnimationPlayerTypeID(), 0, nullptr, nullptr)->rID;
  struct Case {
    const char *what;
    i32 id, width, height, source;
  } cases[] = {
      {"image", image, 3, 7, image},
      {"line", line->res.rID, 11, 5, line->res.rID},
      {"animation: widest and tallest frame", animation, 6, 9, animation},
      {"another type keeps the size", other, 0, 0, other},
      {"nothing shown", -1, 0, 0, -1},
      {"a stale id", RES_ID_SLOTS + 5, 0, 0, -1},
  };
  ActorList *list = NewList(0, 0, 640, 480);
  for (const Case &c : cases) {
    Actor *a = Place(list, 10, 10, c.id);
    EXPECT_EQ(a->MaxWidth, c.width) << c.what;
    EXPECT_EQ(a->MaxHeight, c.height) << c.what;
    EXPECT_EQ(a->acSizeSourceID, c.source) << c.what;
    EXPECT_EQ(a->acNode != nullptr, c.width != 0 || c.height != 0) << c.what;
    EXPECT_EQ(a->acFlags, (u32)ACTOR_FLAG_LISTED);
    EXPECT_EQ(a->acList, list);
  }
  EXPECT_EQ(list->alIndex.count, 6);
}

TEST_F(ActorTest, OnlyTheHookedAnimationIDReMeasuresAndMovesTheActorToTheEnd) {
  i32 small = ImageID("small.pcx", 1, 2, 2), big = ImageID("big.pcx", 1, 8, 6);
  ActorList *list = NewList(0, 0, 640, 480);
  Actor *a = Place(list, 10, 10, small), *b = Place(list, 100, 10, small);
  ASSERT_TRUE(ResPropSetResID(&a->player.res, "AnimationID", big));
  EXPECT_EQ(a->player.AnimationID, big);
  EXPECT_EQ(a->MaxWidth, 2);
  EXPECT_EQ(Listed(list), (std::vector<Actor *>{a, b}));
  ASSERT_TRUE(ResPropSetResID(&a->player.res, "AnimationID      ", big));
  EXPECT_EQ(a->MaxWidth, 8);
  EXPECT_EQ(a->MaxHeight, 6);
  EXPECT_EQ(Listed(list), (std::vector<Actor *>{b, a}));
  EXPECT_EQ(a->acList, list);
  EXPECT_NE(a->acNode, nullptr);

  // Added while showing nothing, then given an image by the plain name: never filed,
  // so never hit, and drawn only while the view holds the whole root.
  ActorList *screen = NewList(0, 0, kDisplayW - 1, kDisplayH - 1);
  Actor *late = Place(screen, 0, 0, -1);
  ResPropSetResID(&late->player.res, "AnimationID", small);
  EXPECT_EQ(late->acNode, nullptr);
  EXPECT_EQ(ActorListHitTest(screen, 0, 0, 0, 0), nullptr);
  display.vsClipX1 = 1;  // the view starts one pixel in
  ActorListDraw(screen, 0, 0, 0, 0);
  EXPECT_EQ(Px16(1, 0), 0);
  display.vsClipX1 = 0;
  ActorListDraw(screen, -1, 0, 1, 0);  // the same origin from another widget place
  EXPECT_EQ(Px16(0, 0), Pixel565(0xFF0000));
}

TEST_F(ActorTest, MovesWithinAWholePixelKeepTheNodeAndMovesOutOfItReFile) {
  i32 image = ImageID("dot.pcx", 1, 4, 4);
  ActorList *list = NewList(0, 0, 640, 480);
  Actor *a = Place(list, 0, 0, image), *b = Place(list, 400, 300, image);
  a->MX = 500;
  QuadTreeNode *node = a->acNode;
  ASSERT_NE(node, list->alRoot);
  // The box no longer fits the node, but only a new whole pixel makes the move look.
  a->MaxWidth = 1000;
  ActorSetPosition(a, -500, 999);
  EXPECT_EQ(a->MX, -500);
  EXPECT_EQ(a->acNode, node);
  ActorSetPosition(a, 1000, 999);
  EXPECT_EQ(a->acNode, list->alRoot);
  a->MaxWidth = 4;
  ActorSetPosition(a, 20 * 1000, 20 * 1000);
  node = a->acNode;
  EXPECT_NE(node, list->alRoot);
  ActorSetPosition(a, 30 * 1000, 30 * 1000);  // still inside its node
  EXPECT_EQ(a->acNode, node);
  ActorSetPosition(a, 500 * 1000, 20 * 1000);
  EXPECT_NE(a->acNode, node);
  EXPECT_EQ(ActorListHitTest(list, 0, 0, 501, 21), a);
  EXPECT_EQ(ActorListHitTest(list, 0, 0, 31, 31), nullptr);
  EXPECT_EQ(ActorListHitTest(list, 0, 0, 401, 301), b);

  Actor *loose = NewActor();
  ActorSetPosition(loose, 7, 8);
  EXPECT_EQ(loose->MX, 7);
  EXPECT_EQ(loose->MY, 8);
  EXPECT_EQ(loose->acNode, nullptr);
}

TEST_F(ActorTest, HitTestTakesTheLastCandidateWithAnOpaquePixel) {
  // "ring": an opaque border around a transparent middle.
  std::vector<u8> pixels(16, 1);
  pixels[5] = pixels[6] = pixels[9] = pixels[10] = 0;
  Put("ring.pcx", MakePcx8(4, 4, pixels, kPal));
  i32 ringID = ResByName("ring.pcx", 0)->rID, solid = ImageID("solid.pcx", 2, 4, 4);
  ActorList *list = NewList(0, 0, 640, 480);
  // Chains run newest first, so the point query finds the ring after the solid one.
  Actor *ring = Place(list, 10, 10, ringID);
  Actor *second = Place(list, 10, 10, solid);
  second->Hidden = 1, second->DontAnimate = 1, second->ZOrder = 2;  // none of these count
  ASSERT_EQ(ring->acNode, second->acNode);
  struct Case {
    i32 scrollX, scrollY, x, y;
    Actor *want;
  } cases[] = {
      {0, 0, 10, 10, ring},     // both opaque: the one found later wins
      {0, 0, 11, 11, second},   // the ring is transparent in its middle
      {-5, -3, 6, 8, second},   // scrolled: the same map point (11, 11)
      {-5, -3, 5, 7, ring},
      {0, 0, 14, 10, nullptr},  // inside the box, which counts both ends, but off the images
      {0, 0, 9, 10, nullptr},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ActorListHitTest(list, c.scrollX, c.scrollY, c.x, c.y), c.want)
        << c.scrollX << "," << c.scrollY << " " << c.x << "," << c.y;
  EXPECT_EQ(ActorListHitTest(nullptr, 0, 0, 10, 10), nullptr);
}

TEST_F(ActorTest, DrawGoesLayerByLayerInsideTheViewOverTheDebugOutline) {
  i32 red = ImageID("red.pcx", 1, 4, 4), green = ImageID("green.pcx", 2, 4, 4);
  ActorList *list = NewList(0, 0, 100, 100);
  Actor *top = Place(list, 2, 2, red, 2);
  Actor *bottom = Place(list, 4, 3, green, 0);
  Actor *hidden = Place(list, 9, 0, green, 1);
  hidden->Hidden = 1;
  Actor *away = Place(list, 60, 60, red, 0);
  cvarDebugActorQuadTree = CVarCreateInt("DebugActorQuadTree", 0, 0);
  ActorListDraw(list, -1, 0, 3, 1);  // map origin on the display at (2, 1)
  EXPECT_EQ(top->ScreenX, 4);
  EXPECT_EQ(top->ScreenY, 3);
  EXPECT_EQ(bottom->ScreenX, 6);
  EXPECT_EQ(Px16(7, 5), Pixel565(0xFF0000));  // layer 2 over layer 0
  EXPECT_EQ(Px16(9, 6), Pixel565(0x00FF00));
  EXPECT_EQ(Px16(12, 2), 0);                  // hidden
  EXPECT_EQ(hidden->ScreenX, 0);
  EXPECT_EQ(away->ScreenX, 0);                // outside the view: not even a candidate
  EXPECT_EQ(Px16(2, 1), 0);
  // The tree's outline goes first, under the actors.
  CVarSetInt(cvarDebugActorQuadTree, 1);
  ActorListDraw(list, -1, 0, 3, 1);
  EXPECT_NE(Px16(2, 1), 0);
  EXPECT_EQ(Px16(7, 5), Pixel565(0xFF0000));
  ActorListDraw(nullptr, 0, 0, 0, 0);
}

TEST_F(ActorTest, TheWalkStepsAnimationsAndMovesByVelocityWrappingAs32Bit) {
  Put("spin/s1.pcx", Solid(1, 2, 2));
  Put("spin/s2.pcx", Solid(2, 2, 2));
  Put("spin/s3.pcx", Solid(3, 2, 2));
  i32 spin = ResByName("spin/s.anm", 0)->rID;
  ActorList *list = NewList(0, 0, 640, 480);
  struct Case {
    i32 mx, my, velX, velY, dontAnimate;
    i32 wantX, wantY, wantFrame;
  } cases[] = {
      {0, 0, 1500, -700, 0, 3000, -1400, 2},
      {5000, 5000, 1500, 1500, 1, 5000, 5000, 0},
      {INT_MAX - 10, INT_MIN + 5, 100, -10, 0, INT_MIN + 189, INT_MAX - 14, 2},
  };
  std::vector<Actor *> actors;
  for (const Case &c : cases) {
    Actor *a = Place(list, 0, 0, spin);
    a->MX = c.mx, a->MY = c.my, a->VelMX = c.velX, a->VelMY = c.velY, a->DontAnimate = c.dontAnimate;
    a->player.State = ANIMATION_PLAYING;
    actors.push_back(a);
  }
  ActorListAnimate(list);
  ActorListAnimate(list);
  for (size_t i = 0; i < actors.size(); i++) {
    EXPECT_EQ(actors[i]->MX, cases[i].wantX) << i;
    EXPECT_EQ(actors[i]->MY, cases[i].wantY) << i;
    EXPECT_EQ(actors[i]->player.CurrentFrame, cases[i].wantFrame) << i;
  }
  // Still found where it went, 1 pixel left of the origin after -1400 milli-pixels.
  EXPECT_EQ(actors[0]->MY / 1000, -1);
  EXPECT_EQ(ActorListHitTest(list, 0, 0, 3, -1), actors[0]);
}

TEST_F(ActorTest, ActorsOutliveTheirListAndReleasedActorsLeaveIt) {
  i32 image = ImageID("dot.pcx", 1, 2, 2);
  ResMark("actors");
  ActorList *list = NewList(0, 0, 640, 480);
  std::vector<Actor *> actors;
  for (int i = 0; i < 5; i++) actors.push_back(Place(list, 10 + 100 * i, 10, image));
  ResMark("two");
  Actor *late1 = Place(list, 300, 400, image), *late2 = Place(list, 20, 400, image);
  i32 nodes = quadTreeBAlloc.liveCount;
  ResRelease("two");
  EXPECT_EQ(list->alIndex.count, 5);
  EXPECT_EQ(Listed(list), actors);
  EXPECT_LT(quadTreeBAlloc.liveCount, nodes);
  (void)late1, (void)late2;

  ActorListDestroy(list);
  EXPECT_EQ(list->alRoot, nullptr);
  for (Actor *a : actors) {
    EXPECT_EQ(a->acList, nullptr);
    EXPECT_EQ(a->acFlags, 0u);
    EXPECT_EQ(a->acNode, nullptr);
  }
  ActorListDestroy(list);  // twice, or never created: nothing
  ActorList never{};
  ActorListDestroy(&never);
  ActorListAdd(&never, actors[0]);
  EXPECT_EQ(actors[0]->acList, nullptr);
  EXPECT_TRUE(Logged("error.log", "err: ActorListAdd: the list has not been created\n"))
      << ReadFile("error.log");
  // The survivors join another list, and their release touches only it.
  ActorList *next = NewList(0, 0, 640, 480);
  for (Actor *a : actors) ActorListAdd(next, a);
  EXPECT_EQ(next->alIndex.count, 5);
  ResRelease("actors");
  EXPECT_EQ(next->alIndex.count, 0);
  EXPECT_EQ(next->alRoot->qtFirstActor, nullptr);
}

// A crowd in one node (all across the root's midline): every one is a candidate of
// the draw and gets its screen position, seen or not; they are drawn oldest last, so
// the oldest is on top, also after removes from the middle; destroying such a list
// keeps no memory.
TEST_F(ActorTest, ACrowdedNodeDrawsEveryCandidateOldestOnTopAndItsListKeepsNoMemory) {
  const i32 colours[] = {ImageID("red.pcx", 1, 4, 4), ImageID("green.pcx", 2, 4, 4),
                         ImageID("blue.pcx", 3, 4, 4)};
  const u16 shown[] = {Pixel565(0xFF0000), Pixel565(0x00FF00), Pixel565(0x0000FF)};
  i32 wide = ImageID("wide.pcx", 1, 9, 1);
  ActorList *list = NewList(0, 0, kDisplayW, kDisplayH);
  std::vector<Actor *> crowd;
  for (int i = 0; i < 30; i++) crowd.push_back(Place(list, 6, 0, colours[i % 3]));
  Actor *away = Place(list, 0, 7, wide);
  for (Actor *a : crowd) ASSERT_EQ(a->acNode, list->alRoot);
  ASSERT_EQ(away->acNode, list->alRoot);
  ActorListDraw(list, -12, -1, 0, 0);  // map (12, 1) onward: the crowd and away are out of sight
  for (Actor *a : crowd) {
    EXPECT_EQ(a->ScreenX, -6);
    EXPECT_EQ(a->ScreenY, -1);
  }
  EXPECT_EQ(away->ScreenX, -12);
  EXPECT_EQ(away->ScreenY, 6);
  EXPECT_EQ(Drawn(), (std::vector<std::pair<int, int>>{}));
  struct Step {
    std::vector<int> removed;
    int onTop;
  } steps[] = {{{}, 0}, {{0}, 1}, {{10, 11, 12, 13, 20, 29}, 1}, {{1}, 2}, {{2, 3}, 4}};
  for (const Step &step : steps) {
    for (int i : step.removed) ActorListRemove(list, crowd[(size_t)i]);
    ActorListDraw(list, 0, 0, 0, 0);
    EXPECT_EQ(Px16(7, 1), shown[step.onTop % 3]) << step.onTop;
  }

  // Two rounds of the same crowd in a new list each: the second ends where the first did.
  ActorListDestroy(list);
  i32 after[2];
  for (i32 &bytes : after) {
    ActorList *next = NewList(0, 0, 640, 480);
    for (Actor *a : crowd) ActorListAdd(next, a);
    ActorListDestroy(next);
    bytes = memAllocatedBytes;
  }
  EXPECT_EQ(after[1], after[0]);
}

TEST_F(ActorTest, CreateSizesTheIndexForTheExpectedActorsAndLogs) {
  struct Case {
    i32 expected, bytes;
  } cases[] = {{16, 4096}, {512, 4096}, {1024, 4096}, {1025, 8192}, {-1, 4096}, {1 << 28, 1 << 30}};
  for (const Case &c : cases) {
    ActorList list{};
    ActorListCreate(&list, -5, -3, 0, 0, c.expected);
    EXPECT_EQ(list.alIndex.capacityBytes, c.bytes) << c.expected;
    EXPECT_STREQ(list.alIndex.name, "actorlist->alIndex");
    ActorListDestroy(&list);
  }
  EXPECT_TRUE(Logged("debug.log", "dbg: ActorListCreate: Creating list for (-5,-3) to (0,0) TileMap, "
                                  "(incidentally max actor size is " +
                                      std::to_string(sizeof(Actor)) + " bytes)\n"))
      << ReadFile("debug.log");
  ActorList huge{};
  EXPECT_EXIT(ActorListCreate(&huge, 0, 0, 1, 1, (1 << 29) + 1), ExitedWith(314), "");
  EXPECT_TRUE(Logged("error.log", "err: ActorListCreate: size wrapped for actor index, out of mem\n"));
}

}  // namespace
