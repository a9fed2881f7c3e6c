#include "world/actor.h"

#include <strings.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/cvar.h"
#include "core/log.h"
#include "core/system.h"
#include "media/blit.h"
#include "media/image.h"
#include "media/video.h"
#include "res/propfile.h"
#include "res/respool.h"
#include "res/resprop.h"
#include "res/restype.h"
#include "script/code.h"
#include "world/line.h"
#include "world/quadtree.h"

namespace {

ResProp actorProps[] = {
    ResPropBool("Hidden", RESPROP_AT(Actor, Hidden), 0, RESPROP_FLAG_STREAM),
    ResPropInt("MX", RESPROP_AT(Actor, MX), 0, RESPROP_FLAG_ENGINE | RESPROP_FLAG_STREAM),
    ResPropInt("MY", RESPROP_AT(Actor, MY), 0, RESPROP_FLAG_ENGINE | RESPROP_FLAG_STREAM),
    ResPropInt("VelMX", RESPROP_AT(Actor, VelMX), 0, RESPROP_FLAG_STREAM),
    ResPropInt("VelMY", RESPROP_AT(Actor, VelMY), 0, RESPROP_FLAG_STREAM),
    ResPropInt("ScreenX", RESPROP_AT(Actor, ScreenX), 0, RESPROP_FLAG_ENGINE),
    ResPropInt("ScreenY", RESPROP_AT(Actor, ScreenY), 0, RESPROP_FLAG_ENGINE),
    ResPropInt("MaxHeight", RESPROP_AT(Actor, MaxHeight), 0, RESPROP_FLAG_ENGINE),
    ResPropInt("MaxWidth", RESPROP_AT(Actor, MaxWidth), 0, RESPROP_FLAG_ENGINE),
    ResPropInt("ZOrder", RESPROP_AT(Actor, ZOrder), 0, RESPROP_FLAG_STREAM).Hooks(ActorGetZOrder, ActorSetZOrder),
    ResPropInt("DontAnimate", RESPROP_AT(Actor, DontAnimate), 0, RESPROP_FLAG_STREAM),
    // Six trailing spaces: a lookup of "AnimationID" (scripts, the console, property
    // files) finds the player's plain field; only this exact name re-measures and re-files.
    ResPropResID("AnimationID      ", RESPROP_AT(Actor, player.AnimationID), RESPROP_FLAG_STREAM)
        .Hooks(ActorGetAnimationID, ActorSetAnimationID),
    ResPropEnd(),
};

i32 actorTypeID = -1;

// The candidates of one draw or hit test, and the visible ones by layer.
Index actorTempList;
Index actorZList[ACTOR_ZORDER_LAYERS];
bool actorListsStarted = false;

// Walks that run script events over a list. A script can destroy the list under
// the walk (by releasing its tile map) or release actors of it; a destroyed list
// clears its walks so that they stop instead of reading the freed index.
struct ActorWalk {
  ActorList *list;
  ActorWalk *outer;
};
ActorWalk *actorWalks = NULL;
// Draws under way: an actor leaving its list is scrubbed from the layer lists,
// which would otherwise hand the draw a released record.
i32 actorDrawDepth = 0;

class WalkScope {
 public:
  explicit WalkScope(ActorList *list) : walk_{list, actorWalks} { actorWalks = &walk_; }
  ~WalkScope() { actorWalks = walk_.outer; }
  WalkScope(const WalkScope &) = delete;
  WalkScope &operator=(const WalkScope &) = delete;
  ActorList *List() const { return walk_.list; }
  // The actor is still live (its id names the same record) and still in the walked list.
  bool Holds(const Actor *actor, i32 id) const {
    return walk_.list && ResByID(id) == &actor->player.res && actor->acList == walk_.list;
  }

 private:
  ActorWalk walk_;
};

Res *AsRes(Actor *actor) { return &actor->player.res; }

void ScrubFromDrawLists(const Actor *actor) {
  Index *lists[1 + ACTOR_ZORDER_LAYERS] = {&actorTempList, &actorZList[0], &actorZList[1],
                                           &actorZList[2]};
  for (Index *index : lists)
    for (i32 i = 0; i < index->count; i++)
      if (index->data[i] == actor) index->data[i] = NULL;
}

// Takes the actor out of its list's index and quadtree and leaves it in no list.
void Unlist(Actor *actor) {
  ActorList *list = actor->acList;
  actor->acList = NULL;
  if (list && (actor->acFlags & ACTOR_FLAG_LISTED)) {
    // Releases go newest first and the newest actors sit at the end: search from there.
    Index *index = &list->alIndex;
    i32 at = index->count - 1;
    while (at >= 0 && index->data[at] != actor) at--;
    if (at >= 0) IndexDeleteElement(index, at, NULL);
    else IndexDelete(index, actor, NULL);
  }
  actor->acFlags &= ~(u32)ACTOR_FLAG_LISTED;
  QuadTreeRemove(actor);
  if (actorDrawDepth > 0) ScrubFromDrawLists(actor);
}

i32 Layer(i32 z) { return z < 0 ? 0 : z >= ACTOR_ZORDER_LAYERS ? ACTOR_ZORDER_LAYERS - 1 : z; }

// The largest record an actor list may hold: an Actor, or a script-defined type
// derived from it with its property block.
i32 LargestActorRecord(void) {
  i32 count = 0, largest = (i32)sizeof(Actor);
  ResType *types = ResTypeGetTable(&count);
  for (i32 i = 0; types && i < count; i++)
    if (ResTypeIsA(i, ActorTypeID()) && (i32)sizeof(Actor) + types[i].rtUserDataSize > largest)
      largest = (i32)sizeof(Actor) + types[i].rtUserDataSize;
  return largest;
}

void ListReserve(Index *index, i32 count) {
  IndexClear(index);
  IndexReserve(index, count);
}

void ListAppend(Index *index, Actor *actor) {
  if (index->count >= IndexSlots(index)) IndexReserve(index, index->count + 1);
  index->data[index->count++] = actor;
}

}  // namespace

i32 ActorTypeID(void) {
  // The registry can be rebuilt (tests start it afresh), so the cached id is checked.
  if (ResTypeFindCached(&actorTypeID, "Actor") >= 0) return actorTypeID;
  actorTypeID = ResTypeCreate("Actor", RESTYPE_FLAG_VIRTUAL, actorProps, ActorAllocProc,
                              ActorFreeProc, ActorInitProc, NULL, NULL, NULL,
                              AnimationPlayerTypeID());
  ResTypeExtRegister("ac", actorTypeID);
  return actorTypeID;
}

Res *ActorAllocProc(const char *, i32, u32) {
  Actor *actor = (Actor *)ResDataAlloc((i32)sizeof(Actor), (i32)alignof(Actor));
  memset(actor, 0, sizeof *actor);
  return AsRes(actor);
}

void ActorInitProc(Res *r, u32 loadFlags) {
  ResInitProc(r, loadFlags);
  // Id 0 is a real resource: "nothing measured yet" must be none.
  ((Actor *)r)->acSizeSourceID = -1;
  ResPropLoad(r, loadFlags);
}

void ActorFreeProc(Res *r) {
  Actor *actor = (Actor *)r;
  if (actor->acList) Unlist(actor);
  else QuadTreeRemove(actor);
}

int ActorGetZOrder(Res *r, const char *, void *out) {
  *(i32 *)out = ((Actor *)r)->ZOrder;
  return 1;
}

// A text is no layer number: refused, as an integer field refuses one.
int ActorSetZOrder(Res *r, const char *, const void *in, i32 type) {
  if (type == RESPROP_TYPE_STR || type == RESPROP_TYPE_RESSTRPTR) return 0;
  ((Actor *)r)->ZOrder = Layer(*(const i32 *)in);
  return 1;
}

int ActorGetAnimationID(Res *r, const char *, void *out) {
  *(i32 *)out = ((Actor *)r)->player.AnimationID;
  return 1;
}

int ActorSetAnimationID(Res *r, const char *, const void *in, i32 type) {
  if (type == RESPROP_TYPE_STR || type == RESPROP_TYPE_RESSTRPTR) return 0;
  Actor *actor = (Actor *)r;
  ActorList *former = actor->acList;
  if (former) Unlist(actor);
  actor->player.AnimationID = *(const i32 *)in;
  if (former) ActorListAdd(former, actor);
  return 1;
}

void ActorListInit(void) {
  if (actorListsStarted) return;
  IndexInit(&actorTempList, ACTOR_INDEX_MIN_BYTES, "actorTempList", 0);
  for (i32 z = 0; z < ACTOR_ZORDER_LAYERS; z++) {
    char name[32];
    snprintf(name, sizeof name, "%s[%d]", "actorZList", z);
    IndexInit(&actorZList[z], ACTOR_INDEX_MIN_BYTES, name, 0);
  }
  actorListsStarted = true;
}

void ActorListUnInit(void) {
  if (!actorListsStarted) return;
  IndexFree(&actorTempList);
  for (Index &z : actorZList) IndexFree(&z);
  actorListsStarted = false;
}

void ActorListCreate(ActorList *list, i32 x0, i32 y0, i32 x1, i32 y1, i32 expected) {
  if (!list) return;
  int64_t capacity = ACTOR_INDEX_MIN_BYTES, need = 4 * (int64_t)expected;
  while (capacity < need) {
    capacity *= 2;
    if (capacity > INT32_MAX) {
      Log(LOG_ERROR, "ActorListCreate: size wrapped for actor index, out of mem\n");
      SysExit(SYSEXIT_FATAL);
    }
  }
  IndexInit(&list->alIndex, (i32)capacity, "actorlist->alIndex", 0);
  list->alRoot = QuadTreeCreate(x0, y0, x1, y1);
  Log(LOG_DEBUG,
      "ActorListCreate: Creating list for (%d,%d) to (%d,%d) TileMap, (incidentally max actor "
      "size is %d bytes)\n",
      x0, y0, x1, y1, LargestActorRecord());
}

void ActorListDestroy(ActorList *list) {
  // A tile map may be released before its list was ever made.
  if (!list || !list->alRoot) return;
  for (ActorWalk *w = actorWalks; w; w = w->outer)
    if (w->list == list) w->list = NULL;
  // Actors can outlive their map: none may keep pointing at the freed list.
  for (i32 i = 0; i < list->alIndex.count; i++) {
    Actor *actor = (Actor *)list->alIndex.data[i];
    actor->acList = NULL;
    actor->acFlags &= ~(u32)ACTOR_FLAG_LISTED;
  }
  list->alRoot = QuadTreeFree(list->alRoot);
  IndexFree(&list->alIndex);
}

void ActorListAdd(ActorList *list, Actor *actor) {
  if (!list || !actor || actor->acList) return;
  if (!list->alRoot) {
    Log(LOG_ERROR, "ActorListAdd: the list has not been created\n");
    return;
  }
  if (!(actor->acFlags & ACTOR_FLAG_LISTED)) {
    IndexInsert(&list->alIndex, actor, NULL);
    actor->acFlags |= ACTOR_FLAG_LISTED;
  }
  ActorUpdateSize(actor);
  actor->acList = list;
  if (actor->MaxWidth || actor->MaxHeight) QuadTreeInsert(list->alRoot, actor);
}

void ActorListRemove(ActorList *list, Actor *actor) {
  if (!list || !actor || actor->acList != list) return;
  Unlist(actor);
}

void ActorSetPosition(Actor *actor, i32 mx, i32 my) {
  if (!actor) return;
  bool samePixel = mx / 1000 == actor->MX / 1000 && my / 1000 == actor->MY / 1000;
  actor->MX = mx;
  actor->MY = my;
  if (!actor->acList || samePixel || !actor->acNode) return;
  if (!QuadTreeFits(actor)) {
    QuadTreeRemove(actor);
    QuadTreeInsert(actor->acList->alRoot, actor);
  }
}

void ActorUpdateSize(Actor *actor) {
  if (!actor) return;
  i32 id = actor->player.AnimationID;
  if (actor->acSizeSourceID == id) return;
  Res *r = ResByID(id);
  if (!r) return;
  if (ResTypeIsA(r->rTypeID, ImageTypeID())) {
    actor->MaxWidth = ((Image *)r)->Width;
    actor->MaxHeight = ((Image *)r)->Height;
  } else if (ResTypeIsA(r->rTypeID, LineTypeID())) {
    actor->MaxWidth = LineGetSpanX((Line *)r);
    actor->MaxHeight = LineGetSpanY((Line *)r);
  } else if (ResTypeIsA(r->rTypeID, AnimationTypeID())) {
    const Animation *animation = (const Animation *)r;
    actor->MaxWidth = 1;
    actor->MaxHeight = 1;
    for (i32 i = 0; animation->Frames && i < animation->FrameCount; i++) {
      Res *frame = ResByID(animation->Frames[i]);
      if (!frame || !ResTypeIsA(frame->rTypeID, ImageTypeID())) continue;
      const Image *image = (const Image *)frame;
      if (image->Width > actor->MaxWidth) actor->MaxWidth = image->Width;
      if (image->Height > actor->MaxHeight) actor->MaxHeight = image->Height;
    }
  }
  actor->acSizeSourceID = id;
}

void ActorListAnimate(ActorList *list) {
  if (!list || !list->alRoot) return;
  WalkScope walk(list);
  for (i32 i = list->alIndex.count - 1; i >= 0 && walk.List(); i--) {
    // Events may have shortened the list: the range is fixed, each slot re-checked.
    if (i >= list->alIndex.count) continue;
    Actor *actor = (Actor *)list->alIndex.data[i];
    if (actor->DontAnimate) continue;
    const i32 id = actor->player.res.rID;
    // The end of a run may run its owner's "@ANIMATEEND".
    AnimationPlayerAnimate(&actor->player);
    if (!walk.Holds(actor, id)) continue;
    ResParseEvent(AsRes(actor), "@ANIMATE", CODE_EVENT_ANIMATE);
    if (!walk.Holds(actor, id)) continue;
    ActorSetPosition(actor, WrapAdd(actor->MX, actor->VelMX), WrapAdd(actor->MY, actor->VelMY));
  }
}

void ActorListDraw(ActorList *list, i32 scrollX, i32 scrollY, i32 screenX, i32 screenY) {
  if (!list || !list->alRoot) return;
  const i32 originX = WrapAdd(screenX, scrollX), originY = WrapAdd(screenY, scrollY);
  const VideoSurface *display = VideoGetPrimary();
  // The view in map pixels is the clip rectangle less the map origin: a widget cut by
  // the screen edge or a parent's clip shows less than its own size.
  const i32 left = WrapSub(display->vsClipX1, originX), top = WrapSub(display->vsClipY1, originY);
  const i32 right = WrapSub(display->vsClipX2, originX);
  const i32 bottom = WrapSub(display->vsClipY2, originY);
  const QuadTreeNode *root = list->alRoot;

  if (CVarGetInt(cvarDebugActorQuadTree)) QuadTreeDraw(list->alRoot, originX, originY);

  const i32 count = list->alIndex.count;
  ListReserve(&actorTempList, count);
  if (left <= root->qtX0 && top <= root->qtY0 && right >= root->qtX1 && bottom >= root->qtY1) {
    // A map without actors has no array yet, and memcpy from NULL is undefined even for 0 bytes.
    if (count > 0) memcpy(actorTempList.data, list->alIndex.data, sizeof(void *) * (size_t)count);
    actorTempList.count = count;
  } else {
    QuadTreeQueryRect(list->alRoot, &actorTempList, left, top, right, bottom);
  }
  for (i32 z = ACTOR_ZORDER_LAYERS - 1; z >= 0; z--) ListReserve(&actorZList[z], count);
  for (i32 i = 0; i < actorTempList.count; i++) {
    Actor *actor = (Actor *)actorTempList.data[i];
    if (actor->Hidden) continue;
    ListAppend(&actorZList[Layer(actor->ZOrder)], actor);
  }

  WalkScope walk(list);
  VideoBlitPass pass;  // the actors' @DRAW events run inside it
  actorDrawDepth++;
  for (i32 z = 0; z < ACTOR_ZORDER_LAYERS && walk.List(); z++) {
    Index *layer = &actorZList[z];
    for (i32 i = 0; i < layer->count && walk.List(); i++) {
      Actor *actor = (Actor *)layer->data[i];
      if (!actor || actor->Hidden) continue;
      actor->ScreenX = WrapAdd(actor->MX / 1000, originX);
      actor->ScreenY = WrapAdd(actor->MY / 1000, originY);
      AnimationPlayerDrawProc(AsRes(actor), actor->ScreenX, actor->ScreenY, 0, 0);
      ResParseEvent(AsRes(actor), "@DRAW", CODE_EVENT_DRAW);
    }
    IndexClear(layer);
  }
  actorDrawDepth--;
}

Actor *ActorListHitTest(ActorList *list, i32 scrollX, i32 scrollY, i32 x, i32 y) {
  if (!list || !list->alRoot) return NULL;
  const i32 px = WrapSub(x, scrollX), py = WrapSub(y, scrollY);
  ListReserve(&actorTempList, list->alIndex.count);
  QuadTreeQueryPoint(list->alRoot, &actorTempList, px, py);
  for (i32 i = actorTempList.count - 1; i >= 0; i--) {
    Actor *actor = (Actor *)actorTempList.data[i];
    Res *frame = ResByID(AnimationPlayerGetFrame(&actor->player));
    if (!frame || !ResTypeIsA(frame->rTypeID, ImageTypeID())) continue;
    Image *image = (Image *)frame;
    if (!ImageIsTransparentAt(image, WrapSub(px, actor->MX / 1000), WrapSub(py, actor->MY / 1000),
                              image->Width, image->Height))
      return actor;
  }
  return NULL;
}

void ActorListBroadcastEvent(ActorList *list, const char *label) {
  if (!list || !list->alRoot || !label) return;
  WalkScope walk(list);
  for (i32 i = list->alIndex.count - 1; i >= 0 && walk.List(); i--) {
    if (i >= list->alIndex.count) continue;
    ResParseEvent(AsRes((Actor *)list->alIndex.data[i]), label, CODE_EVENT_ALWAYS);
  }
}
