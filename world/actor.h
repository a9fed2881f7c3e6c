// Actors: animated sprites that live on a tile map. An Actor is an AnimationPlayer
// with a position and a velocity in milli-pixels (1/1000 pixel, map coordinates),
// a draw layer and a box measured from what it shows. Every tile map embeds one
// ActorList: its actors in insertion order, the sized ones also filed in a
// quadtree over the map's pixel area, so that drawing and hit tests visit only the
// actors near the view or the point. Whole pixels are milli-pixels divided by 1000,
// truncated toward zero; milli-pixel sums wrap as 32-bit.
#pragma once

#include "core/common.h"
#include "core/index.h"
#include "media/animation.h"

struct ActorList;
struct QuadTreeNode;

enum {
  ACTOR_FLAG_LISTED = 4,       // the actor is in acList's alIndex
  ACTOR_ZORDER_LAYERS = 3,     // ZOrder 0 (drawn first) to 2
  ACTOR_INDEX_MIN_BYTES = 4096,
};

struct Actor {
  AnimationPlayer player;       // AnimationID names the Animation, Image or Line shown
  ActorList *acList;            // the list that holds the actor; NULL while in none
  i32 Hidden;                   // neither bucketed nor drawn
  u32 acFlags;                  // ACTOR_FLAG_*
  i32 MX, MY;                   // top-left corner in milli-pixels
  i32 DontAnimate;              // non-zero: the per-tick walk skips the actor
  i32 ScreenX, ScreenY;         // display position of the last draw
  i32 MaxWidth, MaxHeight;      // box in pixels; 0 by 0 keeps the actor out of the quadtree
  i32 ZOrder;                   // 0 to 2
  i32 acSizeSourceID;           // resource the box was last measured from; -1 none
  i32 VelMX, VelMY;             // milli-pixels per tick
  Actor *acNodeNext;            // next actor filed in the same quadtree node
  QuadTreeNode *acNode;         // the node that holds the actor; NULL while not filed
};

// Embedded in its tile map, never allocated alone.
struct ActorList {
  Index alIndex;                // every actor, in insertion order
  QuadTreeNode *alRoot;         // NULL until ActorListCreate and after ActorListDestroy
};

// Id of the type "Actor"; registers it (derived from AnimationPlayer) and "ac" on first use.
i32 ActorTypeID(void);
// A zeroed record from the pool.
Res *ActorAllocProc(const char *name, i32 id, u32 loadFlags);
// ResInitProc, no size source yet, then the property file; the player's own InitProc is not run.
void ActorInitProc(Res *r, u32 loadFlags);
// Takes a released actor out of its list and quadtree.
void ActorFreeProc(Res *r);
// Property hooks: ZOrder is clamped to 0..2; the hooked AnimationID re-measures and re-files.
int ActorGetZOrder(Res *r, const char *name, void *out);
int ActorSetZOrder(Res *r, const char *name, const void *in, i32 type);
int ActorGetAnimationID(Res *r, const char *name, void *out);
int ActorSetAnimationID(Res *r, const char *name, const void *in, i32 type);

// Creates and frees the candidate and layer lists every draw and hit test reuses.
void ActorListInit(void);
void ActorListUnInit(void);
// Starts a list over the map pixels (x0, y0)..(x1, y1) with room for expected actors.
void ActorListCreate(ActorList *list, i32 x0, i32 y0, i32 x1, i32 y1, i32 expected);
// Frees the quadtree and the index; every actor still listed is left in no list.
void ActorListDestroy(ActorList *list);
// Appends, measures and files an actor that is in no list.
void ActorListAdd(ActorList *list, Actor *actor);
// Takes the actor out of the list and its quadtree.
void ActorListRemove(ActorList *list, Actor *actor);
// Moves the actor, re-filing it in the quadtree only when it leaves its node.
void ActorSetPosition(Actor *actor, i32 mx, i32 my);
// Measures MaxWidth and MaxHeight from AnimationID when that changed since the last time.
void ActorUpdateSize(Actor *actor);
// The per-tick walk, last actor first: animation step, "@ANIMATE", then the velocity.
void ActorListAnimate(ActorList *list);
// Draws the actors inside the view by layer and sends each "@DRAW"; the display's
// clip rectangle is the view, the map origin at (screenX + scrollX, screenY + scrollY).
void ActorListDraw(ActorList *list, i32 scrollX, i32 scrollY, i32 screenX, i32 screenY);
// The actor with an opaque pixel at (x, y) of the view, the one found last winning; NULL none.
Actor *ActorListHitTest(ActorList *list, i32 scrollX, i32 scrollY, i32 x, i32 y);
// Runs label on every actor, last first, whatever the event mask.
void ActorListBroadcastEvent(ActorList *list, const char *label);
