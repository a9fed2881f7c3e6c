// The world built-ins: tile maps and their tile sets and cells.
#include "core/log.h"
#include "res/res.h"
#include "scriptlib/function.h"
#include "world/tilemap.h"

namespace {

i32 ArgInt(const InterpVar *args, int i) { return (i32)(u32)args[i].ivValue; }

// The map a tile-map argument names. An id that is not live does nothing, silently; a
// live resource of another type is logged by who when who is given.
TileMap *ArgMap(const InterpVar *args, int i, const char *who) {
  Res *r = ResByID(ArgInt(args, i));
  if (!r) return NULL;
  if (TileMap *map = TileMapByID(r->rID)) return map;
  if (who) {
    FnLogRunName(LOG_ERROR);
    Log(LOG_ERROR, "%s: tileMap argument is not a tileMap\n", who);
  }
  return NULL;
}

void SetInt(InterpCell *result, i32 value) { result->icValue = (u32)value; }

}  // namespace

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
