// Animations and their players. An Animation ("dir/walk.anm") is the run of frame
// Images whose file names in dir begin with "walk", in the directory listing's
// order; the .anm file itself only names the directory and the prefix. An
// AnimationPlayer plays an Animation (or shows one Image) for one owner: it keeps
// the frame, the direction and the loop setting, steps once per call of
// AnimationPlayerAnimate and tells its owner when a run that does not loop ends.
// Actors begin their record with a player; widgets and the mouse cursor own one.
#pragma once

#include "core/common.h"
#include "res/res.h"

// Values of "State".
enum {
  ANIMATION_STOPPED = 0,
  ANIMATION_PLAYING = 1,
};

// Values of "Direction"; any value other than FORWARD plays backwards.
enum {
  ANIMATION_FORWARD = 1,
  ANIMATION_REVERSE = -1,
};

enum {
  ANIMATION_PREFIX_MAX = 127,  // the .anm file's base name that frame names begin with
  ANIMATION_PLAYER_NEST_MAX = 16,  // players showing players, deeper counts as no frame
};

struct Animation {
  Res res;
  i32 FrameCount;             // set by the loader
  i32 OffsetX, OffsetY;       // added to the frames' own offsets in the player's "OffsetX/Y"
  i32 *Frames;                // FrameCount Image ids, from the pool
  i32 DefaultAnimationStrID;  // what a player takes as AnimationStrID when given none
  i32 FramesSize;             // ids Frames holds: a FrameCount set higher reads no further
};

// The head of every player record, and of the types derived from it (Actor).
struct AnimationPlayer {
  Res res;
  i32 State;           // ANIMATION_STOPPED or ANIMATION_PLAYING
  i32 Direction;       // ANIMATION_FORWARD or anything else for backwards
  i32 OwnerID;         // hears about the end of a run; -1 none
  i32 AnimationID;     // an Animation or an Image; -1 none
  i32 AnimationStrID;  // 0 or more freezes the frame; -1 none
  i32 CurrentFrame;    // index into the Animation's Frames
  i32 Loop;            // bool
};

// The end notice to an owner that is a gui. The gui module installs it; it sends
// GUI_EVENT_ANIMATEEND when owner is a gui and returns nonzero then (also for a gui
// without event procedure), 0 for any other resource. Empty: every owner gets the
// script label "@ANIMATEEND".
typedef int (*AnimationOwnerEventProc)(Res *owner);
extern AnimationOwnerEventProc animationOwnerEventHook;

// Ids of "Animation" and "AnimationPlayer"; either call registers both (and "anm").
i32 AnimationTypeID(void);
i32 AnimationPlayerTypeID(void);

// Counts the frame files of the name's directory and prefix; none is fatal (NULL under
// RES_LOAD_MAY_FAIL).
Res *AnimationAllocProc(const char *name, i32 id, u32 loadFlags);
// Loads every frame Image in listing order, then the property file unless embedded.
void AnimationInitProc(Res *r, u32 loadFlags);

// A zeroed player record from the pool.
Res *AnimationPlayerAllocProc(const char *name, i32 id, u32 loadFlags);
// Playing and looping (forward, with no owner and nothing to play, are the rows'
// defaults); reads no property file.
void AnimationPlayerInitProc(Res *r, u32 loadFlags);
// Draws the current frame with the same arguments; nothing without one.
void AnimationPlayerDrawProc(Res *r, i32 x, i32 y, i32 w, i32 h);

// The Image id shown now: an Image's own id, an Animation's current frame, or -1.
i32 AnimationPlayerGetFrame(AnimationPlayer *player);
// One step: advances, wraps or stops at the end and announces it.
void AnimationPlayerAnimate(AnimationPlayer *player);
// Plays again from the start (the last frame backwards) unless the frame is frozen.
void AnimationPlayerPlay(AnimationPlayer *player);
// Sets what to play; strID >= 0 freezes the frame, else the Animation's default is taken.
void AnimationPlayerSetAnimation(AnimationPlayer *player, i32 id, i32 strID);

// Get hooks of the player's computed properties: "FrameCount", and the frame's
// "Width", "Height", "OffsetX", "OffsetY". 1 with *(i32 *)out set, 0 when it fails.
int AnimationPlayerGetAnimationIntProp(Res *r, const char *name, void *out);
int AnimationPlayerGetFrameProp(Res *r, const char *name, void *out);
