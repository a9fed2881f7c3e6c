// The world built-ins: actors on tile maps, and tile maps with their tile sets and cells.
#include <string>

#include "core/log.h"
#include "res/res.h"
#include "res/restype.h"
#include "scriptlib/function.h"
#include "world/actor.h"
#include "world/guitilemap.h"
#include "world/tilemap.h"

namespace {

i32 ArgInt(const InterpVar *args, int i) { return (i32)(u32)args[i].ivValue; }

// The map a tile-map argument names: a TileMap, or the map a GuiTileMap shows. An id
// that is not live (also a view's) does nothing, silently; a live resource of another
// type is logged by who when who is given.
TileMap *ArgMap(const InterpVar *args, int i, const char *who) {
  Res *r = ResByID(ArgInt(args, i));
  if (GuiTileMap *view = GuiTileMapByID(r ? r->rID : -1)) r = ResByID(view->gTileMapID);
  if (!r) return NULL;
  if (TileMap *map = TileMapByID(r->rID)) return map;
  if (who) {
    FnLogRunName(LOG_ERROR);
    Log(LOG_ERROR, "%s: tileMap argument is not a tileMap\n", who);
  }
  return NULL;
}

bool IsActor(const Res *r) { return r && ResTypeIsA(r->rTypeID, ActorTypeID()); }

void SetInt(InterpCell *result, i32 value) { result->icValue = (u32)value; }

}  // namespace

void FnActorAddToTileMap(InterpCell *, InterpVar *args) {
  TileMap *map = ArgMap(args, 1, "FnActorAddToTileMap");
  Res *actor = ResByID(ArgInt(args, 0));
  if (!map || !actor) return;
  if (!IsActor(actor)) {
    FnLogRunName(LOG_ERROR);
    Log(LOG_ERROR, "FnActorAddToTileMap: actor argument is not an actor\n");
    return;
  }
  TileMapAddActor(map, (Actor *)actor);
}

void FnActorSetMXMY(InterpCell *, InterpVar *args) {
  Res *actor = ResByID(ArgInt(args, 0));
  if (IsActor(actor)) ActorSetPosition((Actor *)actor, ArgInt(args, 1), ArgInt(args, 2));
}

void FnActorMoveToFront(InterpCell *, InterpVar *) {
  FnLogRunName(LOG_ERROR);
  Log(LOG_ERROR, "FnActorMoveToFront: This function is defunct\n");
}

void FnActorBroadcastEvent(InterpCell *, InterpVar *args) {
  TileMap *map = ArgMap(args, 0, "FnActorBroadcastEvent");
  const char *label = FnArgStr(&args[1]);
  if (!map || !label) return;
  // The labels that run may drop the last string holding the label's text.
  const std::string copy = label;
  ActorListBroadcastEvent(&map->tmActorList, copy.c_str());
}

void FnTileMapClear(InterpCell *, InterpVar *args) {
  TileMapClear(ArgMap(args, 0, "FnTileMapClear"));
}

void FnTileMapAddTile(InterpCell *result, InterpVar *args) {
  TileMap *map = ArgMap(args, 0, "FnTileMapAddTile");
  SetInt(result, map ? TileMapAddTile(map, ResByID(ArgInt(args, 1))) : 0);
}

void FnTileMapSetTile(InterpCell *, InterpVar *args) {
  TileMapSetTile(ArgMap(args, 0, "FnTileMapSetTile"), ArgInt(args, 1), ArgInt(args, 2),
                 ArgInt(args, 3));
}

void FnTileMapGetTileResID(InterpCell *result, InterpVar *args) {
  SetInt(result, TileMapGetTileResID(ArgMap(args, 0, NULL), ArgInt(args, 1)));
}

void FnTileMapGetTileNumberByName(InterpCell *result, InterpVar *args) {
  SetInt(result, TileMapGetTileNumberByName(ArgMap(args, 0, NULL), FnArgStr(&args[1])));
}

void FnTileMapGetTileNumberByRowCol(InterpCell *result, InterpVar *args) {
  SetInt(result,
         TileMapGetTileNumberByRowCol(ArgMap(args, 0, NULL), ArgInt(args, 1), ArgInt(args, 2)));
}

void FnGuiTileMapGetRow(InterpCell *result, InterpVar *args) {
  SetInt(result, GuiTileMapGetRow(GuiTileMapByID(ArgInt(args, 0)), ArgInt(args, 2)));
}

void FnGuiTileMapGetCol(InterpCell *result, InterpVar *args) {
  SetInt(result, GuiTileMapGetCol(GuiTileMapByID(ArgInt(args, 0)), ArgInt(args, 1)));
}
