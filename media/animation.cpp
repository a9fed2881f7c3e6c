#include "media/animation.h"

#include <strings.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/str.h"
#include "core/system.h"
#include "core/xdir.h"
#include "media/image.h"
#include "res/propfile.h"
#include "res/respool.h"
#include "res/resprop.h"
#include "res/restype.h"
#include "script/code.h"

AnimationOwnerEventProc animationOwnerEventHook = NULL;

namespace {

i32 animationTypeID = -1;
i32 animationPlayerTypeID = -1;

// A player may show another player, and a chain of them that leads back to one already
// on it would draw and read its frame without end. Each step through a player is counted;
// past the bound the frame counts as none, and the player is reported once.
i32 playerNesting = 0;
i32 playerNestReported = -1;
struct PlayerNest {
  bool ok;
  PlayerNest(const char *who, const Res *r) : ok(playerNesting < ANIMATION_PLAYER_NEST_MAX) {
    if (ok) {
      playerNesting++;
    } else if (r->rID != playerNestReported) {
      playerNestReported = r->rID;
      Log(LOG_ERROR, "%s: %s - players nested more than %d deep, showing no frame\n", who,
          r->rName ? r->rName : "(unnamed)", ANIMATION_PLAYER_NEST_MAX);
    }
  }
  ~PlayerNest() {
    if (ok) playerNesting--;
  }
  PlayerNest(const PlayerNest &) = delete;
  PlayerNest &operator=(const PlayerNest &) = delete;
};

const ResPropConst kStateConsts[] = {
    {"STOPPED", ANIMATION_STOPPED}, {"PLAYING", ANIMATION_PLAYING}, {NULL, 0}};
const ResPropConst kDirectionConsts[] = {
    {"FORWARD", ANIMATION_FORWARD}, {"REVERSE", ANIMATION_REVERSE}, {NULL, 0}};

ResProp animationProps[] = {
    ResPropInt("FrameCount", RESPROP_AT(Animation, FrameCount), 0,
               RESPROP_FLAG_ENGINE | RESPROP_FLAG_NO_DEFAULT),
    ResPropResID("DefaultAnimationStrID", RESPROP_AT(Animation, DefaultAnimationStrID), RESPROP_FLAG_STREAM),
    ResPropInt("OffsetX", RESPROP_AT(Animation, OffsetX), 0, RESPROP_FLAG_STREAM),
    ResPropInt("OffsetY", RESPROP_AT(Animation, OffsetY), 0, RESPROP_FLAG_STREAM),
    ResPropEnd(),
};
ResProp animationPlayerProps[] = {
    ResPropInt("State", RESPROP_AT(AnimationPlayer, State), 0, RESPROP_FLAG_STREAM).Consts(kStateConsts),
    ResPropInt("Direction", RESPROP_AT(AnimationPlayer, Direction), 1, RESPROP_FLAG_STREAM)
        .Consts(kDirectionConsts),
    ResPropResID("OwnerID", RESPROP_AT(AnimationPlayer, OwnerID), RESPROP_FLAG_ENGINE | RESPROP_FLAG_STREAM),
    ResPropResID("AnimationID", RESPROP_AT(AnimationPlayer, AnimationID), RESPROP_FLAG_STREAM),
    ResPropResID("AnimationStrID", RESPROP_AT(AnimationPlayer, AnimationStrID), RESPROP_FLAG_STREAM),
    ResPropBool("Loop", RESPROP_AT(AnimationPlayer, Loop), 0, RESPROP_FLAG_STREAM),
    ResPropInt("CurrentFrame", RESPROP_AT(AnimationPlayer, CurrentFrame), 0, 0),
    ResPropComputed("FrameCount", AnimationPlayerGetAnimationIntProp),
    ResPropComputed("Width", AnimationPlayerGetFrameProp),
    ResPropComputed("Height", AnimationPlayerGetFrameProp),
    ResPropComputed("OffsetX", AnimationPlayerGetFrameProp),
    ResPropComputed("OffsetY", AnimationPlayerGetFrameProp),
    ResPropEnd(),
};

// The names the ids are found by: one text each, as ResTypeFindCached wants it.
const char kAnimation[] = "Animation";
const char kAnimationPlayer[] = "AnimationPlayer";

void RegisterTypes(void) {
  if (ResTypeFindCached(&animationTypeID, kAnimation) < 0) {
    animationTypeID = ResTypeCreate(kAnimation, 0, animationProps, AnimationAllocProc, NULL,
                                    AnimationInitProc, NULL, NULL, NULL, -1);
    ResTypeExtRegister("anm", animationTypeID);
  }
  if (ResTypeFindCached(&animationPlayerTypeID, kAnimationPlayer) < 0)
    animationPlayerTypeID =
        ResTypeCreate(kAnimationPlayer, RESTYPE_FLAG_VIRTUAL, animationPlayerProps,
                      AnimationPlayerAllocProc, NULL, AnimationPlayerInitProc, NULL,
                      AnimationPlayerDrawProc, NULL, -1);
}

// Asked at every draw and tick of every player: a record of the type itself, the usual
// case, is answered without the walk up a derived type's ancestry.
Animation *AsAnimation(Res *r) {
  if (!r) return NULL;
  const i32 type = AnimationTypeID();
  return (type >= 0 && r->rTypeID == type) || ResTypeIsA(r->rTypeID, type) ? (Animation *)r : NULL;
}

// The directory and the prefix a .anm name stands for.
struct FrameSearch {
  char dir[XFILE_PATH_SIZE];
  char prefix[ANIMATION_PREFIX_MAX + 1];
};

void SplitName(const char *name, FrameSearch *search) {
  PathGetDir(name, search->dir, sizeof search->dir);
  PathGetBaseName(name, search->prefix, sizeof search->prefix);
}

// A frame: a name that begins with the prefix and whose extension loads as an Image.
bool IsFrame(const FrameSearch &search, const char *entry) {
  const size_t n = strlen(search.prefix);
  if (n == 0 || strncasecmp(entry, search.prefix, n) != 0) return false;
  const i32 type = ResTypeByExtension(entry);
  return type >= 0 && ResTypeIsA(type, ImageTypeID());
}

// Frames in the order of the merged listing (names without case).
std::vector<std::string> FindFrames(const FrameSearch &search) {
  std::vector<std::string> frames;
  if (!XDirOpen(search.dir, NULL)) return frames;
  while (const char *entry = XDirRead(-1, NULL, NULL, NULL))
    if (IsFrame(search, entry)) frames.push_back(entry);
  XDirClose();
  return frames;
}

// Announces the end of a run: a gui owner gets its event, any other its script label.
void AnnounceEnd(AnimationPlayer *player) {
  if (player->OwnerID < 0) return;
  Res *owner = ResByID(player->OwnerID);
  if (owner && animationOwnerEventHook && animationOwnerEventHook(owner)) return;
  // A stale owner is a broken invariant, which ResParseEvent reports and stops on.
  ResParseEvent(owner, "@ANIMATEEND", CODE_EVENT_ALWAYS);
}

// Frame numbers wrap into 0 to n - 1 also from frames set out of range by hand.
i32 Wrap(int64_t frame, i32 n) {
  int64_t m = frame % n;
  return (i32)(m < 0 ? m + n : m);
}

}  // namespace

i32 AnimationTypeID(void) {
  if (ResTypeFindCached(&animationTypeID, kAnimation) < 0) RegisterTypes();
  return animationTypeID;
}

i32 AnimationPlayerTypeID(void) {
  if (ResTypeFindCached(&animationPlayerTypeID, kAnimationPlayer) < 0) RegisterTypes();
  return animationPlayerTypeID;
}

Res *AnimationAllocProc(const char *name, i32, u32 loadFlags) {
  Animation *a = (Animation *)ResDataAlloc((i32)sizeof(Animation), (i32)alignof(Animation));
  memset(a, 0, sizeof *a);
  FrameSearch search;
  SplitName(name ? name : "", &search);
  const size_t count = FindFrames(search).size();
  if (count == 0 && (loadFlags & RES_LOAD_MAY_FAIL)) return NULL;
  if (count == 0) {
    Log(LOG_ERROR, "AnimationAllocProc: No matching image files for animation %s (prefix is %s)\n",
        name ? name : "", search.prefix);
    SysExit(SYSEXIT_FATAL);
  }
  a->FrameCount = a->FramesSize = (i32)count;
  a->Frames = (i32 *)ResDataAlloc(SizeProduct((int64_t)count, sizeof(i32)), (i32)alignof(i32));
  for (size_t i = 0; i < count; i++) a->Frames[i] = -1;
  return &a->res;
}

void AnimationInitProc(Res *r, u32 loadFlags) {
  Animation *a = (Animation *)r;
  ResInitProc(r, loadFlags);
  FrameSearch search;
  SplitName(r->rName ? r->rName : "", &search);
  // The names are taken before any frame loads: loading runs scripts, which may
  // want a directory listing of their own.
  const std::vector<std::string> frames = FindFrames(search);
  if (frames.size() > (size_t)a->FramesSize) {
    Log(LOG_ERROR, "AnimationInitProc: Frame count exceeded. Totally Bogus! Committing sepukku...\n");
    SysExit(SYSEXIT_FATAL);
  }
  for (size_t i = 0; i < frames.size(); i++) {
    char path[XFILE_PATH_SIZE];
    // A frame of the game's root directory is named as the listing gives it.
    StrBoundedCopy(path, search.dir, sizeof path);
    if (path[0]) PathAppend(path, sizeof path, frames[i].c_str());
    else StrBoundedCopy(path, frames[i].c_str(), sizeof path);
    Res *frame = ResByName(path, 0);
    a->Frames[i] = frame ? frame->rID : -1;
  }
  if (!(loadFlags & RES_LOAD_EMBEDDED)) ResPropLoad(r, loadFlags);
}

Res *AnimationPlayerAllocProc(const char *, i32, u32) {
  AnimationPlayer *p =
      (AnimationPlayer *)ResDataAlloc((i32)sizeof(AnimationPlayer), (i32)alignof(AnimationPlayer));
  memset(p, 0, sizeof *p);
  return &p->res;
}

void AnimationPlayerInitProc(Res *r, u32 loadFlags) {
  AnimationPlayer *p = (AnimationPlayer *)r;
  ResInitProc(r, loadFlags);
  // A player starts playing and looping; an Actor, which shares the player's rows but
  // not this procedure, starts stopped and unlooped: so these two are not the rows' defaults.
  p->State = ANIMATION_PLAYING;
  p->Loop = 1;
}

void AnimationPlayerDrawProc(Res *r, i32 x, i32 y, i32 w, i32 h) {
  PlayerNest nest("AnimationPlayerDrawProc", r);
  if (!nest.ok) return;
  if (Res *frame = ResByID(AnimationPlayerGetFrame((AnimationPlayer *)r))) ResDraw(frame, x, y, w, h);
}

i32 AnimationPlayerGetFrame(AnimationPlayer *player) {
  if (!player || player->AnimationID < 0) return -1;
  Res *r = ResByID(player->AnimationID);
  if (!r) return -1;
  Animation *a = AsAnimation(r);
  if (!a) return r->rID;
  if (player->CurrentFrame < 0 || player->CurrentFrame >= a->FrameCount ||
      player->CurrentFrame >= a->FramesSize)
    return -1;
  return a->Frames[player->CurrentFrame];
}

void AnimationPlayerAnimate(AnimationPlayer *player) {
  if (!player) return;
  Animation *a = AsAnimation(ResByID(player->AnimationID));
  if (!a || player->State == ANIMATION_STOPPED || player->AnimationStrID >= 0 ||
      a->FrameCount <= 0)
    return;
  const i32 n = a->FrameCount;
  const int64_t c = player->CurrentFrame;
  if (player->Direction == ANIMATION_FORWARD) {
    if (player->Loop || c + 1 < n - 1) {
      player->CurrentFrame = Wrap(c + 1, n);
      return;
    }
    // The last frame: a run that started beyond it stays where it was.
    player->CurrentFrame = c + 1 >= n ? (i32)c : (i32)(c + 1);
  } else {
    if (player->Loop) {
      player->CurrentFrame = Wrap(c - 1, n);
      return;
    }
    if (c - 1 >= 1) {
      player->CurrentFrame = (i32)(c - 1);
      return;
    }
    player->CurrentFrame = c - 1 < 0 ? (i32)c : (i32)(c - 1);
  }
  player->State = ANIMATION_STOPPED;
  AnnounceEnd(player);
}

void AnimationPlayerPlay(AnimationPlayer *player) {
  if (!player) return;
  player->State = ANIMATION_PLAYING;
  if (player->AnimationStrID >= 0) return;
  Animation *a = AsAnimation(ResByID(player->AnimationID));
  player->CurrentFrame = player->Direction == ANIMATION_REVERSE && a ? a->FrameCount - 1 : 0;
}

void AnimationPlayerSetAnimation(AnimationPlayer *player, i32 id, i32 strID) {
  if (!player) return;
  player->AnimationID = id;
  if (strID >= 0) {
    player->AnimationStrID = strID;
  } else if (id < 0) {
    player->AnimationStrID = -1;
  } else if (Res *r = ResByID(id)) {
    Animation *a = AsAnimation(r);
    player->AnimationStrID = a ? a->DefaultAnimationStrID : -1;
  }
  if (player->AnimationStrID < 0) player->CurrentFrame = 0;
}

int AnimationPlayerGetAnimationIntProp(Res *r, const char *, void *out) {
  AnimationPlayer *p = (AnimationPlayer *)r;
  i32 v = 0;
  if (p->AnimationID >= 0) {
    Res *target = ResByID(p->AnimationID);
    if (!target) return 0;
    Animation *a = AsAnimation(target);
    v = a ? a->FrameCount : 1;
  }
  *(i32 *)out = v;
  return 1;
}

int AnimationPlayerGetFrameProp(Res *r, const char *name, void *out) {
  AnimationPlayer *p = (AnimationPlayer *)r;
  i32 v = 0;
  PlayerNest nest("AnimationPlayerGetFrameProp", r);
  if (!nest.ok) {
    *(i32 *)out = v;
    return 1;
  }
  if (Res *frame = ResByID(AnimationPlayerGetFrame(p))) {
    if (!ResPropGetInt(frame, name, &v)) v = 0;
    // The Animation's offsets move its frames in what the player reports, not in drawing.
    if (Animation *a = AsAnimation(ResByID(p->AnimationID))) {
      if (!strcmp(name, "OffsetX")) v += a->OffsetX;
      else if (!strcmp(name, "OffsetY")) v += a->OffsetY;
    }
  }
  *(i32 *)out = v;
  return 1;
}
