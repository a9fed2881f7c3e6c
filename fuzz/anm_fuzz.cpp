// Animations: the input holds frame images of one directory (the frame set of
// "anim/walk.anm" is every image there whose name begins with "walk"), their
// property files, the animation's own property file and the directory's listing
// file. The animation is shown by a GuiAnimation of a layer of its own and by an
// AnimationPlayer, played forwards, backwards and looped through several frames.
#include <cstdint>

#include "fuzz_engine.h"
#include "media/animation.h"
#include "res/res.h"
#include "res/restype.h"
#include "res/resprop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started =
      (fuzzengine::Start("anm_fuzz", "demo",
                         {{"anim.gl.p",
                           "{\n  ChildID = {\n    GuiAnimation(\"a\") {\n      X = 10;\n      Y = 10;\n"
                           "      AnimationID = \"anim/walk.anm\";\n    }\n  };\n}\n"}}),
       true);
  (void)started;
  const fuzzengine::Files files = fuzzengine::Unpack(
      data, size,
      {"anim/walk.anm.p", "anim/walk1.pcx", "anim/walk2.pcx", "anim/walk3.bmp", "anim/walk1.pcx.p",
       "anim/walking.pcx", "anim/dirlist.txt", "anim/walk2.pcx.p", "anim/other.pcx"});
  if (files.empty()) return 0;
  fuzzengine::Run(files, [] {
    Res *anim = ResByName("anim/walk.anm", RES_LOAD_MAY_FAIL);
    if (!anim) return;
    ResByName("anim.gl", 0);
    Res *p = ResCreateWithPropFileByTypeID(AnimationPlayerTypeID(), 0, "player", NULL);
    if (!p) return;
    ResPropSetResID(p, "AnimationID", anim->rID);
    AnimationPlayer *player = (AnimationPlayer *)p;
    for (i32 direction : {1, -1}) {
      ResPropSetInt(p, "Direction", direction);
      for (i32 loop : {0, 1}) {
        ResPropSetInt(p, "Loop", loop);
        AnimationPlayerPlay(player);
        for (int i = 0; i < 5; i++) {
          AnimationPlayerAnimate(player);
          ResDraw(p, 20, 20, -1, -1);
        }
      }
    }
  }, 4);
  return 0;
}
