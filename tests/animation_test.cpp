// Animations loaded by name over the real file layer, and players stepping, freezing,
// drawing and announcing the end of their runs to a gui hook or a script label.
#include <cstring>
#include <string>
#include <vector>

#include "image_res_fixture.h"
#include "media/animation.h"
#include "res/resprop.h"
#include "script/code.h"
#include "script/sstr.h"

namespace {

using imagetest::kPal;
using imagetest::MakePcx8;

// A w x h frame of one palette colour (1 red, 2 green, 3 blue).
std::string Frame(u8 colour, int w = 2, int h = 1) {
  return MakePcx8(w, h, std::vector<u8>((size_t)w * h, colour), kPal);
}

std::vector<Res *> ownersTold;
int TellGui(Res *owner) {
  ownersTold.push_back(owner);
  return 1;
}

class AnimationTest : public ImageResTest {
 protected:
  void SetUp() override {
    ImageResTest::SetUp();
    ownersTold.clear();
    installedHook = animationOwnerEventHook;
    animationOwnerEventHook = TellGui;
  }
  void TearDown() override {
    // Later tests in this process may need the gui module's own hook.
    animationOwnerEventHook = installedHook;
    ImageResTest::TearDown();
  }
  static Animation *LoadAnimation(const char *name) {
    Res *r = ResByName(name, 0);
    EXPECT_EQ(r ? r->rTypeID : -1, AnimationTypeID()) << name;
    return (Animation *)r;
  }
  AnimationOwnerEventProc installedHook = nullptr;
  static AnimationPlayer *NewPlayer() {
    return (AnimationPlayer *)ResCreateWithPropFileByTypeID(AnimationPlayerTypeID(), 0, nullptr,
                                                            nullptr);
  }
  // An animation of n one-colour frames "anim/f1.pcx" ... and a player on it.
  static AnimationPlayer *PlayerOf(int n) {
    for (int i = 1; i <= n; i++) Put("anim/f" + std::to_string(i) + ".pcx", Frame((u8)i));
    AnimationPlayer *p = NewPlayer();
    AnimationPlayerSetAnimation(p, LoadAnimation("anim/f.anm")->res.rID, -1);
    return p;
  }
  static std::string FrameName(const Animation *a, int i) {
    Res *r = ResByID(a->Frames[i]);
    return r && r->rName ? r->rName : "?";
  }
};

TEST_F(AnimationTest, FramesAreTheImagesOfThePrefixInListingOrder) {
  const struct {
    const char *anm;
    std::vector<const char *> files;
    std::vector<const char *> frames;
  } cases[] = {
      {"anim/walk.anm",
       {"anim/walk1.pcx", "anim/Walk2.PCX", "anim/walk.anm", "anim/walkman.txt", "anim/run1.pcx"},
       {"anim/walk1.pcx", "anim/Walk2.PCX"}},
      // Any name that begins with the prefix counts; the listing orders without case.
      {"anim/walk.anm", {"anim/walking.pcx", "anim/WALK0.pcx"}, {"anim/WALK0.pcx", "anim/walking.pcx"}},
      // In the game's root the frames are named as the listing gives them.
      {"walk.anm", {"walk1.pcx", "walk.anm"}, {"walk1.pcx"}},
  };
  for (const auto &c : cases) {
    Sh("rm -rf anim *.pcx *.anm *.im1 dirlist.txt");
    for (const char *f : c.files) Put(f, strstr(f, ".anm") ? std::string() : Frame(1));
    ResUnInit();
    ResInit(RES_POOL_MAIN_SIZE);
    Animation *a = LoadAnimation(c.anm);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->FrameCount, (i32)c.frames.size()) << c.anm;
    for (size_t i = 0; i < c.frames.size(); i++) EXPECT_EQ(FrameName(a, (int)i), c.frames[i]);
    EXPECT_EQ(a->DefaultAnimationStrID, -1);
  }
}

TEST_F(AnimationTest, PropertyFileSetsTheOffsetsAddedToTheFrames) {
  Put("anim/f1.pcx", Frame(1));
  Put("anim/f1.pcx.p", "{\nOffsetX = 2;\nOffsetY = -1;\n}\n");
  Put("anim/f.anm.p", "{\nOffsetX = 10;\nOffsetY = 20;\n}\n");
  AnimationPlayer *p = NewPlayer();
  Animation *a = LoadAnimation("anim/f.anm");
  AnimationPlayerSetAnimation(p, a->res.rID, -1);
  i32 x = 0, y = 0;
  EXPECT_TRUE(ResPropGetInt(&p->res, "OffsetX", &x));
  EXPECT_TRUE(ResPropGetInt(&p->res, "OffsetY", &y));
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 19);
  // A single Image reports only its own offsets.
  AnimationPlayerSetAnimation(p, a->Frames[0], -1);
  EXPECT_TRUE(ResPropGetInt(&p->res, "OffsetX", &x));
  EXPECT_EQ(x, 2);
}

TEST_F(AnimationTest, AnimationWithoutFramesIsFatal) {
  const struct {
    const char *anm;
    std::string error;
  } cases[] = {
      {"anim/walk.anm",
       "err: AnimationAllocProc: No matching image files for animation anim/walk.anm (prefix is "
       "walk)\n"},
      {"anim/.anm", "err: AnimationAllocProc: No matching image files for animation anim/.anm "
                    "(prefix is )\n"},
      {"none/walk.anm", "err: AnimationAllocProc: No matching image files for animation "
                        "none/walk.anm (prefix is walk)\n"},
  };
  Put("anim/walk.anm", "");
  Put("anim/walkman.txt", "not an image");
  Put("anim/run1.pcx", Frame(1));
  Put("anim/.pcx", Frame(1));
  for (const auto &c : cases) {
    EXPECT_EXIT(ResByName(c.anm, 0), ExitedWith(314), "") << c.anm;
    EXPECT_TRUE(Logged("error.log", c.error)) << ReadFile("error.log");
  }
  // A listing that grew between counting and loading the frames.
  Put("anim/walk1.pcx", Frame(1));
  Res *counted = AnimationAllocProc("anim/walk.anm", 0, 0);
  counted->rName = (char *)"anim/walk.anm";
  Put("anim/walk2.pcx", Frame(2));
  EXPECT_EXIT(AnimationInitProc(counted, 0), ExitedWith(314), "");
  EXPECT_TRUE(Logged("error.log", "err: AnimationInitProc: Frame count exceeded. Totally Bogus! "
                                  "Committing sepukku...\n"));
}

// Each row: frames, loop, direction, the frame it starts on, the frames after each
// step, and the step (1-based) that announces the end, 0 for none.
TEST_F(AnimationTest, PlayersStepLoopAndStopAnnouncingTheEndOnce) {
  const struct {
    int frames, loop, direction, start;
    std::vector<i32> steps;
    int endAt;
  } cases[] = {
      {3, 1, 1, 0, {1, 2, 0, 1, 2, 0}, 0},
      {3, 0, 1, 0, {1, 2, 2, 2}, 2},
      {3, 1, -1, 2, {1, 0, 2, 1, 0}, 0},
      {3, 0, -1, 2, {1, 0, 0, 0}, 2},
      {1, 0, 1, 0, {0, 0}, 1},
      {1, 0, -1, 0, {0, 0}, 1},
      {1, 1, 1, 0, {0, 0, 0}, 0},
      // Any direction other than 1 plays backwards.
      {3, 1, 7, 0, {2, 1, 0}, 0},
      // A frame beyond the last stays put when the run ends.
      {3, 0, 1, 5, {5, 5}, 1},
  };
  AnimationPlayer *owner = NewPlayer();
  AnimationPlayer *p = PlayerOf(3);
  AnimationPlayer *single = NewPlayer();
  Put("one/a1.pcx", Frame(1));
  AnimationPlayerSetAnimation(single, LoadAnimation("one/a.anm")->res.rID, -1);
  for (const auto &c : cases) {
    AnimationPlayer *player = c.frames == 3 ? p : single;
    player->Loop = c.loop;
    player->Direction = c.direction;
    player->State = ANIMATION_PLAYING;
    player->CurrentFrame = c.start;
    player->OwnerID = owner->res.rID;
    ownersTold.clear();
    std::vector<i32> seen;
    int endAt = 0;
    for (size_t i = 0; i < c.steps.size(); i++) {
      AnimationPlayerAnimate(player);
      seen.push_back(player->CurrentFrame);
      if (!ownersTold.empty() && !endAt) endAt = (int)i + 1;
    }
    const std::string row = std::to_string(c.frames) + " frames loop " + std::to_string(c.loop) +
                            " direction " + std::to_string(c.direction);
    EXPECT_EQ(seen, c.steps) << row;
    EXPECT_EQ(endAt, c.endAt) << row;
    EXPECT_EQ(ownersTold.size(), c.endAt ? 1u : 0u) << row;
    if (c.endAt) {
      EXPECT_EQ(ownersTold[0], &owner->res);
    }
    EXPECT_EQ(player->State, c.endAt ? ANIMATION_STOPPED : ANIMATION_PLAYING) << row;
  }
  // Without an owner the end passes unannounced.
  p->OwnerID = -1;
  p->Loop = 0;
  p->Direction = 1;
  p->State = ANIMATION_PLAYING;
  p->CurrentFrame = 1;
  ownersTold.clear();
  AnimationPlayerAnimate(p);
  EXPECT_EQ(p->State, ANIMATION_STOPPED);
  EXPECT_TRUE(ownersTold.empty());
}

TEST_F(AnimationTest, StrIDFreezesTheFrameAndPlayRewinds) {
  AnimationPlayer *p = PlayerOf(3);
  AnimationPlayerAnimate(p);
  EXPECT_EQ(p->CurrentFrame, 1);
  ASSERT_TRUE(ResPropSetResID(&p->res, "AnimationStrID", 0));
  AnimationPlayerAnimate(p);
  AnimationPlayerPlay(p);
  EXPECT_EQ(p->CurrentFrame, 1);
  ASSERT_TRUE(ResPropSetResID(&p->res, "AnimationStrID", -1));
  AnimationPlayerAnimate(p);
  EXPECT_EQ(p->CurrentFrame, 2);
  p->State = ANIMATION_STOPPED;
  AnimationPlayerPlay(p);
  EXPECT_EQ(p->State, ANIMATION_PLAYING);
  EXPECT_EQ(p->CurrentFrame, 0);
  p->Direction = ANIMATION_REVERSE;
  AnimationPlayerPlay(p);
  EXPECT_EQ(p->CurrentFrame, 2);
  // A stopped player stays on its frame.
  p->State = ANIMATION_STOPPED;
  AnimationPlayerAnimate(p);
  EXPECT_EQ(p->CurrentFrame, 2);
}

TEST_F(AnimationTest, SetAnimationTakesTheDefaultStrIDAndRewindsUnlessFrozen) {
  AnimationPlayer *p = PlayerOf(3);
  Animation *a = (Animation *)ResByID(p->AnimationID);
  const i32 image = a->Frames[1];
  a->DefaultAnimationStrID = 4;
  const i32 stale = image + RES_ID_SLOTS;  // same slot, another generation
  const struct {
    i32 strBefore, id, strID, strAfter, frameAfter;
  } cases[] = {
      {-1, a->res.rID, -1, 4, 2},  // the Animation's default freezes the frame
      {-1, a->res.rID, 7, 7, 2},
      {5, image, -1, -1, 0},
      {5, stale, -1, 5, 2},        // an id that does not resolve leaves it
      {5, -1, -1, -1, 0},
      {-1, -1, 3, 3, 2},
  };
  for (const auto &c : cases) {
    p->AnimationStrID = c.strBefore;
    p->CurrentFrame = 2;
    AnimationPlayerSetAnimation(p, c.id, c.strID);
    EXPECT_EQ(p->AnimationID, c.id);
    EXPECT_EQ(p->AnimationStrID, c.strAfter) << c.id << " " << c.strID;
    EXPECT_EQ(p->CurrentFrame, c.frameAfter) << c.id << " " << c.strID;
  }
}

TEST_F(AnimationTest, ComputedPropertiesAndDrawFollowTheCurrentFrame) {
  Put("anim/f1.pcx", Frame(1, 2, 1));
  Put("anim/f2.pcx", Frame(2, 3, 2));
  Animation *a = LoadAnimation("anim/f.anm");
  AnimationPlayer *p = NewPlayer();
  EXPECT_EQ(p->State, ANIMATION_PLAYING);
  EXPECT_EQ(p->Loop, 1);
  EXPECT_EQ(p->OwnerID, -1);
  auto prop = [&](const char *name) {
    i32 v = -99;
    return ResPropGetInt(&p->res, name, &v) ? v : -99;
  };
  auto pixel = [&](int x, int y) { return ((u16 *)displayPixels.data())[y * 16 + x]; };
  // Nothing to play.
  EXPECT_EQ(prop("FrameCount"), 0);
  EXPECT_EQ(prop("Width"), 0);
  EXPECT_EQ(AnimationPlayerGetFrame(p), -1);
  ResDraw(&p->res, 0, 0, -1, -1);
  EXPECT_EQ(pixel(0, 0), 0);

  AnimationPlayerSetAnimation(p, a->res.rID, -1);
  p->CurrentFrame = 1;
  EXPECT_EQ(prop("FrameCount"), 2);
  EXPECT_EQ(prop("Width"), 3);
  EXPECT_EQ(prop("Height"), 2);
  ResDraw(&p->res, 4, 3, -1, -1);
  EXPECT_EQ(pixel(4, 3), imagetest::Pixel565(0x00FF00));
  EXPECT_EQ(pixel(6, 4), imagetest::Pixel565(0x00FF00));
  // Out of range frames, also past a FrameCount set beyond the frames loaded, show nothing.
  ASSERT_TRUE(ResPropSetInt(&a->res, "FrameCount", 9));
  for (i32 frame : {-1, 2, 8}) {
    p->CurrentFrame = frame;
    EXPECT_EQ(AnimationPlayerGetFrame(p), -1) << frame;
    EXPECT_EQ(prop("Height"), 0);
  }
  // A single Image: one frame, drawn whatever CurrentFrame holds.
  AnimationPlayerSetAnimation(p, a->Frames[0], -1);
  EXPECT_EQ(p->CurrentFrame, 0);
  p->CurrentFrame = 5;
  EXPECT_EQ(prop("FrameCount"), 1);
  EXPECT_EQ(prop("Width"), 2);
  EXPECT_EQ(AnimationPlayerGetFrame(p), a->Frames[0]);
  ResDraw(&p->res, 10, 6, -1, -1);
  EXPECT_EQ(pixel(11, 6), imagetest::Pixel565(0xFF0000));
  AnimationPlayerAnimate(p);
  EXPECT_EQ(p->CurrentFrame, 5);
  // A stale id: no frame, and "FrameCount" has no value.
  p->AnimationID = a->Frames[0] + RES_ID_SLOTS;
  EXPECT_EQ(AnimationPlayerGetFrame(p), -1);
  EXPECT_EQ(prop("FrameCount"), -99);
  EXPECT_EQ(prop("Width"), 0);
}

// A player may show another player; a chain that leads back to itself shows no frame
// instead of recursing without end, and is reported once.
TEST_F(AnimationTest, PlayersShowingPlayersStopAtACycle) {
  Put("anim/f1.pcx", Frame(1, 2, 1));
  Animation *a = LoadAnimation("anim/f.anm");
  AnimationPlayer *inner = NewPlayer(), *outer = NewPlayer(), *self = NewPlayer();
  AnimationPlayerSetAnimation(inner, a->res.rID, -1);
  AnimationPlayerSetAnimation(outer, inner->res.rID, -1);
  auto width = [](AnimationPlayer *p) {
    i32 v = -99;
    return ResPropGetInt(&p->res, "Width", &v) ? v : -99;
  };
  auto pixel = [&](int x, int y) { return ((u16 *)displayPixels.data())[y * 16 + x]; };
  EXPECT_EQ(width(outer), 2);
  ResDraw(&outer->res, 1, 1, -1, -1);
  EXPECT_EQ(pixel(1, 1), imagetest::Pixel565(0xFF0000));
  // A loop of two, and a player showing itself.
  AnimationPlayerSetAnimation(inner, outer->res.rID, -1);
  AnimationPlayerSetAnimation(self, self->res.rID, -1);
  for (AnimationPlayer *p : {outer, inner, self}) {
    EXPECT_EQ(width(p), 0);
    ResDraw(&p->res, 5, 5, -1, -1);
  }
  EXPECT_EQ(pixel(5, 5), 0);
  EXPECT_EQ(width(self), 0);
  const std::string log = ReadFile("error.log");
  const std::string line = " - players nested more than 16 deep, showing no frame\n";
  size_t reports = 0;
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) reports++;
  EXPECT_GT(reports, 0u) << log;
  EXPECT_LE(reports, 6u) << log;
}

// The end notice without a gui: the owner's own "@ANIMATEEND" label, exactly once.
class AnimationEndLabelTest : public AnimationTest {
 protected:
  void SetUp() override {
    AnimationTest::SetUp();
    animationOwnerEventHook = nullptr;
    SStrInit();
    Put("q7.ini", "");
    CodeInit();
    resParseEventHook = ResParseEvent;
  }
  void TearDown() override {
    resParseEventHook = nullptr;
    CodeUnInit();
    AnimationTest::TearDown();
  }
};

TEST_F(AnimationEndLabelTest, NonGuiOwnerRunsItsLabelAndAStaleOwnerIsFatal) {
  // A script file serves itself, so it can own the player.
  Put("owner.q7", "{\n  @ANIMATEEND\n  {\n    Log(LOG_BOOT, \"the end\\n\");\n  }\n}\n");
  Res *owner = ResByName("owner.q7", 0);
  AnimationPlayer *p = PlayerOf(2);
  p->Loop = 0;
  p->OwnerID = owner->rID;
  for (int i = 0; i < 4; i++) AnimationPlayerAnimate(p);
  const std::string boot = ReadFile("boot.log");
  EXPECT_NE(boot.find("bt!: the end\n"), std::string::npos) << boot;
  EXPECT_EQ(boot.find("the end"), boot.rfind("the end"));
  // A hook that finds no gui passes the owner on to its label.
  animationOwnerEventHook = [](Res *) { return 0; };
  AnimationPlayerPlay(p);
  AnimationPlayerAnimate(p);
  EXPECT_NE(ReadFile("boot.log").rfind("the end"), boot.rfind("the end"));

  p->OwnerID = owner->rID + RES_ID_SLOTS;
  AnimationPlayerPlay(p);
  EXPECT_EXIT(AnimationPlayerAnimate(p), ExitedWith(314), "");
  EXPECT_TRUE(Logged("error.log", "err: ResParseEvent: Called with r==NULL, label=@ANIMATEEND, bit=0\n"))
      << ReadFile("error.log");
}

}  // namespace
