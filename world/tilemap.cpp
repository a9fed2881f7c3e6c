/*
 * Implements the TileMap and Tile resource types: their registration, their property tables, the
 * set of tiles a map draws from and the grid of cells that refers to them. A tile's number, its
 * position in the tile set, is resolved to a resource id and its layers, which are written to
 * three parallel arrays of the same size, where -1 marks an empty cell. Only part of the allocated
 * grid counts as used, and placing a tile outside that part widens it. Sizes have to be positive
 * before the arrays are made, and the arrays come before the actor tree, whose bounds derive from
 * them.
 */
#include "world/tilemap.h"


#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/system.h"
#include "media/animation.h"
#include "media/image.h"
#include "res/propfile.h"
#include "res/respool.h"
#include "res/resprop.h"
#include "res/restype.h"
#include "world/tilemapprop.h"

// The do/while makes the two calls one statement, so the macro can follow an unbraced if. The code
// after each use counts on SysExit not coming back.
#define TILEMAP_FATAL(code, ...) \
  do {                           \
    Log(LOG_ERROR, __VA_ARGS__); \
    SysExit(code);               \
  } while (0)

namespace {

const u32 kEngineStream = RESPROP_FLAG_ENGINE | RESPROP_FLAG_STREAM;

// AllocCount and TileStart go without the stream flag: TileMapTileArrayAlloc sets them itself from
// TileCount. The fields that bound cell indexes are written through TileMapSetGridProp, so they
// cannot lead outside the arrays once those exist. The table's address also identifies the type in
// StillOurs.
ResProp tileMapProps[] = {
    ResPropInt("UseVidRAM", RESPROP_AT(TileMap, UseVidRAM), 0, kEngineStream),
    ResPropInt("AnimatedTileMax", RESPROP_AT(TileMap, AnimatedTileMax), 0, kEngineStream),
    ResPropInt("DebugAllowGrow", RESPROP_AT(TileMap, DebugAllowGrow), 0, kEngineStream),
    ResPropInt("ExpectActor", RESPROP_AT(TileMap, ExpectActor), 1, kEngineStream),
    ResPropResID("TempActorID", RESPROP_AT(TileMap, TempActorID), RESPROP_FLAG_ENGINE),
    ResPropInt("AllocCountX", RESPROP_AT(TileMap, AllocCountX), 0, RESPROP_FLAG_ENGINE).Hooks(nullptr, TileMapSetGridProp),
    ResPropInt("AllocCountY", RESPROP_AT(TileMap, AllocCountY), 0, RESPROP_FLAG_ENGINE).Hooks(nullptr, TileMapSetGridProp),
    ResPropInt("TileStartX", RESPROP_AT(TileMap, TileStartX), 0, RESPROP_FLAG_ENGINE).Hooks(nullptr, TileMapSetGridProp),
    ResPropInt("TileStartY", RESPROP_AT(TileMap, TileStartY), 0, RESPROP_FLAG_ENGINE).Hooks(nullptr, TileMapSetGridProp),
    ResPropInt("TileWidth", RESPROP_AT(TileMap, TileWidth), 0, kEngineStream),
    ResPropInt("TileHeight", RESPROP_AT(TileMap, TileHeight), 0, kEngineStream),
    ResPropInt("TileOriginX", RESPROP_AT(TileMap, TileOriginX), 0, kEngineStream),
    ResPropInt("TileOriginY", RESPROP_AT(TileMap, TileOriginY), 0, kEngineStream),
    ResPropInt("TileCountX", RESPROP_AT(TileMap, TileCountX), 0, kEngineStream).Hooks(nullptr, TileMapSetGridProp),
    ResPropInt("TileCountY", RESPROP_AT(TileMap, TileCountY), 0, kEngineStream).Hooks(nullptr, TileMapSetGridProp),
    ResPropComputed("MapWidth", TileMapGetMapWidth),
    ResPropComputed("MapHeight", TileMapGetMapHeight),
    ResPropComputed("ActorCount", TileMapGetActorCount),
    ResPropComputed("TileCount", TileMapGetTileCount),
    ResPropSyntax("TileSet", TileMapReadTileSetProp, TileMapWriteTileSetProp, kEngineStream),
    ResPropSyntax("TileArray", TileMapReadTileArrayProp, TileMapWriteTileArrayProp, kEngineStream),
    ResPropSyntax("ActorList", TileMapReadActorListProp, TileMapWriteActorListProp, kEngineStream),
    ResPropEnd(),
};

ResProp tileProps[] = {
    ResPropResID("ForegroundID", RESPROP_AT(Tile, ForegroundID), kEngineStream),
    ResPropResID("BackgroundID", RESPROP_AT(Tile, BackgroundID), kEngineStream),
    ResPropEnd(),
};

i32 tileMapTypeID = -1;
i32 tileTypeID = -1;

// The registry can be rebuilt (tests start it afresh), so a cached id is checked: by
// its property table, which costs nothing in the per-cell paths that ask for the ids.
bool StillOurs(i32 id, const ResProp *props) {
  ResType *t = ResTypeGet(id);
  return t && t->rtProps == props;
}

// Both ids must still hold, otherwise both are looked up again. Finding by name comes before
// creating, so a type that is already registered is adopted, and its file extension is registered
// only along with a new type.
void RegisterTypes(void) {
  if (StillOurs(tileMapTypeID, tileMapProps) && StillOurs(tileTypeID, tileProps)) return;
  tileMapTypeID = ResTypeFind("TileMap");
  if (tileMapTypeID < 0) {
    tileMapTypeID = ResTypeCreate("TileMap", RESTYPE_FLAG_VIRTUAL, tileMapProps, TileMapAllocProc,
                                  TileMapFreeProc, TileMapInitProc, TileMapLoadedProc, NULL, NULL,
                                  -1);
    ResTypeExtRegister("tm", tileMapTypeID);
  }
  tileTypeID = ResTypeFind("Tile");
  if (tileTypeID < 0) {
    tileTypeID = ResTypeCreate("Tile", RESTYPE_FLAG_VIRTUAL, tileProps, TileAllocProc,
                               TileFreeProc, TileInitProc, NULL, NULL, NULL, -1);
    ResTypeExtRegister("t", tileTypeID);
  }
}

// Never NULL, because the result goes straight to %s in the log calls.
const char *NameOf(const Res *r) { return r && r->rName ? r->rName : ""; }

Tile *AsTile(Res *r) { return r && ResTypeIsA(r->rTypeID, TileTypeID()) ? (Tile *)r : NULL; }

// The Animation type's id, kept and checked by its AllocProc: a map read from a file
// places a tile per cell, and AnimationTypeID checks names each time it is asked.
i32 AnimationType(void) {
  static i32 id = -1;
  ResType *t = ResTypeGet(id);
  if (!t || t->rtAllocProc != AnimationAllocProc) id = AnimationTypeID();
  return id;
}

bool IsAnimation(const Res *r) { return r && ResTypeIsA(r->rTypeID, AnimationType()); }

// The size a tile shows: a Tile's background, an Image, or an Animation's first frame.
void Measure(Res *tile, i32 *w, i32 *h) {
  *w = *h = 0;
  Res *r = tile;
  // Only the background counts. A Tile whose background resolves to no resource measures 0 by 0,
  // and TileMapAddTile then refuses it.
  if (Tile *t = AsTile(tile)) r = ResByID(t->BackgroundID);
  if (r && IsAnimation(r)) {
    Animation *a = (Animation *)r;
    // The frame count, the size of the frame array and its pointer must all agree before Frames[0]
    // is read.
    r = a->FrameCount >= 1 && a->FramesSize >= 1 && a->Frames ? ResByID(a->Frames[0]) : NULL;
    if (!r || !ResTypeIsA(r->rTypeID, ImageTypeID())) return;
  }
  if (!r || !ResTypeIsA(r->rTypeID, ImageTypeID())) return;
  *w = ((Image *)r)->Width;
  *h = ((Image *)r)->Height;
}

// Allocated cell of map cell (row, col) in 32-bit wrapping sums, as the grid's formula
// stands; false outside the grid or before it exists.
bool AllocatedCell(const TileMap *map, i32 row, i32 col, i32 *ax, i32 *ay) {
  // The tile array stands for all three, since TileMapTileArrayAlloc sets it last.
  if (!map->tmTileArray) return false;
  *ax = WrapAdd(WrapAdd(col, map->TileStartX), map->TileOriginX);
  *ay = WrapAdd(WrapAdd(row, map->TileStartY), map->TileOriginY);
  // The test is against the allocated grid, not the used range, so a cell outside the used range
  // can be written and then taken in. With TileStartX 3 and TileOriginX 1, map column 2 is
  // allocated column 6, and map column -4 is still valid as column 0.
  return *ax >= 0 && *ax < map->AllocCountX && *ay >= 0 && *ay < map->AllocCountY;
}

void LogGrowth(const TileMap *map, const char *what) {
  Log(LOG_DEBUG, "TileMapSetTile: Adding %s, start=%d,%d, origin=%d,%d, size %d,%d\n", what,
      map->TileStartX, map->TileStartY, map->TileOriginX, map->TileOriginY, map->TileCountX,
      map->TileCountY);
}

// One axis of the used range reaches back to allocated cell a; map cell 0 stays where it was.
bool GrowBack(i32 &start, i32 &origin, i32 &count, i32 a) {
  // Start and origin move by opposite amounts, so their sum, the place of map cell 0, is
  // unchanged. With start 3, origin 0, count 4 and a = 1, they become 1, 2 and 6: the sum stays 3
  // and the range still ends before cell 7.
  if (a >= start) return false;
  i32 d = start - a;
  start = a;
  origin = WrapAdd(origin, d);
  count += d;
  return true;
}

// One axis of the used range reaches forward to allocated cell a.
bool GrowOn(i32 start, i32 &count, i32 a) {
  // The range covers start to start + count - 1. With start 1, count 6 and a = 8, the count
  // becomes 8 and the range ends at cell 8.
  if (a < start + count) return false;
  count = a - start + 1;
  return true;
}

// The used range takes in allocated cell (ax, ay), left, top, right, bottom in turn.
void Grow(TileMap *m, i32 ax, i32 ay) {
  // Growing back leaves the far edge in place, so the forward steps still test against the right
  // end. A cell beyond a corner widens both axes.
  if (GrowBack(m->TileStartX, m->TileOriginX, m->TileCountX, ax)) LogGrowth(m, "left column(s)");
  if (GrowBack(m->TileStartY, m->TileOriginY, m->TileCountY, ay)) LogGrowth(m, "top row(s)");
  if (GrowOn(m->TileStartX, m->TileCountX, ax)) LogGrowth(m, "right column(s)");
  if (GrowOn(m->TileStartY, m->TileCountY, ay)) LogGrowth(m, "bottom row(s)");
}

// Returns the getter's result: 1 when the value was written, 0 when there is nowhere to put it.
int PutInt(i32 value, void *out) {
  if (!out) return 0;
  memcpy(out, &value, 4);
  return 1;
}

i32 Clamp(i32 v, i32 lo, i32 hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

// Asking for the id registers the types when needed, so no separate setup call has to come first.
i32 TileMapTypeID(void) {
  RegisterTypes();
  return tileMapTypeID;
}

i32 TileTypeID(void) {
  RegisterTypes();
  return tileTypeID;
}

TileMap *TileMapByID(i32 id) {
  Res *r = ResByID(id);
  return r && ResTypeIsA(r->rTypeID, TileMapTypeID()) ? (TileMap *)r : NULL;
}

// The zero fill matters: NULL arrays and a NULL alRoot are what the later functions read as "not
// made yet".
Res *TileMapAllocProc(const char *name, i32, u32) {
  TileMap *map = (TileMap *)ResDataAlloc((i32)sizeof(TileMap), (i32)alignof(TileMap));
  memset(map, 0, sizeof *map);
  // Sized like the index's own name field, so a long map name is cut to fit and still ends in a
  // zero.
  char indexName[sizeof map->tmTileSet.name];
  snprintf(indexName, sizeof indexName, "%s.tmTileSet", name ? name : "");
  IndexInit(&map->tmTileSet, TILEMAP_TILESET_BYTES, indexName, 0);
  return &map->res;
}

void TileMapInitProc(Res *r, u32 loadFlags) {
  ResInitProc(r, loadFlags);
  if (!(loadFlags & RES_LOAD_EMBEDDED)) ResPropLoad(r, loadFlags);
}

// Making the actor list also makes the cell arrays if they do not exist yet. A map whose tile
// counts or tile size are still below 1 at this point ends the program.
void TileMapLoadedProc(Res *r, u32) { TileMapActorListAlloc((TileMap *)r); }

// Releases the actor list and the tile set. The cell arrays, which come from ResDataAlloc, are not
// touched here.
void TileMapFreeProc(Res *r) {
  TileMap *map = (TileMap *)r;
  if (!map) return;
  ActorListDestroy(&map->tmActorList);
  if (map->tmTileSet.state == INDEX_STATE_ALLOCATED) IndexFree(&map->tmTileSet);
}

// Does nothing when the arrays exist, so callers may ask for them at any time without losing
// cells.
void TileMapTileArrayAlloc(TileMap *map) {
  if (!map || map->tmBackgroundArray) return;
  if (map->TileCountX < 1) TILEMAP_FATAL(SYSEXIT_FATAL, "TileMapTileArrayAlloc: TileCountX <= 0!\n");
  if (map->TileCountY < 1) TILEMAP_FATAL(SYSEXIT_FATAL, "TileMapTileArrayAlloc: TileCountY <= 0!\n");
  if (map->TileWidth < 1) TILEMAP_FATAL(SYSEXIT_FATAL, "TileMapTileArrayAlloc: TileWidth <= 0!\n");
  if (map->TileHeight < 1) TILEMAP_FATAL(SYSEXIT_FATAL, "TileMapTileArrayAlloc: TileHeight <= 0!\n");
  // Each array is one pool block, whose size is a 32-bit count of bytes.
  const i32 bytes = SizeProduct((int64_t)map->TileCountX * map->TileCountY, sizeof(i32));
  // A negative size means the byte count does not fit 32 bits. For example, 30000 x 20000 cells is
  // 600,000,000, which fits, but at 4 bytes each they need 2,400,000,000, which does not.
  if (bytes < 0)
    TILEMAP_FATAL(SYSEXIT_FATAL, "TileMapTileArrayAlloc: %s - %d x %d cells are too many!\n",
                  NameOf(&map->res), map->TileCountX, map->TileCountY);
  // The new grid is used in full, with map cell (0, 0) at allocated cell (0, 0). Start, origin and
  // allocated counts set earlier are overwritten here.
  map->TileStartX = map->TileStartY = 0;
  map->AllocCountX = map->TileCountX;
  map->AllocCountY = map->TileCountY;
  map->TileOriginX = map->TileOriginY = 0;
  i32 *arrays[3];
  for (i32 *&a : arrays) {
    a = (i32 *)ResDataAlloc(bytes, (i32)alignof(i32));
    // Four bytes of 0xFF read as -1, the empty cell.
    memset(a, 0xFF, (size_t)bytes);
  }
  map->tmForegroundArray = arrays[0];
  map->tmBackgroundArray = arrays[1];
  map->tmTileArray = arrays[2];
}

void TileMapActorListAlloc(TileMap *map) {
  if (!map || map->tmActorList.alRoot) return;
  TileMapTileArrayAlloc(map);
  // These checks repeat those of TileMapTileArrayAlloc because that function returns before its
  // own when the arrays already exist, and TileCountX or TileCountY may have been set to 0 since.
  if (map->TileCountX < 1) TILEMAP_FATAL(SYSEXIT_FATAL, "TileMapActorListAlloc: TileCountX <= 0!\n");
  if (map->TileCountY < 1) TILEMAP_FATAL(SYSEXIT_FATAL, "TileMapActorListAlloc: TileCountY <= 0!\n");
  if (map->TileWidth < 1) TILEMAP_FATAL(SYSEXIT_FATAL, "TileMapActorListAlloc: TileWidth <= 0!\n");
  if (map->TileHeight < 1) TILEMAP_FATAL(SYSEXIT_FATAL, "TileMapActorListAlloc: TileHeight <= 0!\n");
  // The tree spans the allocated grid in map pixels, in the 32-bit sums the map has always used.
  const i32 a = WrapAdd(map->TileOriginX, map->TileStartX);
  // a and b are the allocated column and row of map cell (0, 0), so the map's columns run from -a
  // to AllocCountX - a. With 20 columns, start 2 and origin 1, that is -3..17, or -96..544 pixels
  // at a tile width of 32.
  const i32 b = WrapAdd(map->TileOriginY, map->TileStartY);
  const i32 c = WrapSub(map->AllocCountX, a), d = WrapSub(map->AllocCountY, b);
  Log(LOG_DEBUG, "TileMapActorListAlloc: Valid tile range is (%d..%d, %d..%d)\n", WrapSub(0, a), c,
      WrapSub(0, b), d);
  ActorListCreate(&map->tmActorList, WrapMul(WrapSub(0, a), map->TileWidth),
                  WrapMul(WrapSub(0, b), map->TileHeight), WrapMul(c, map->TileWidth),
                  WrapMul(d, map->TileHeight), map->ExpectActor ? 16 : 512);
}

void TileMapAddActor(TileMap *map, Actor *actor) {
  if (map && actor) ActorListAdd(&map->tmActorList, actor);
}

// Returns the new tile's number, or -1 when the tile is refused.
i32 TileMapAddTile(TileMap *map, Res *tile) {
  if (!map || !tile) return -1;
  i32 w, h;
  Measure(tile, &w, &h);
  // A map without a cell size takes it from the tile. Later tiles must match it exactly, since one
  // size serves every cell.
  if (map->TileWidth == 0) map->TileWidth = w;
  if (map->TileHeight == 0) map->TileHeight = h;
  const char *name = NameOf(tile);
  if (w == 0) {
    Log(LOG_ERROR, "TileMapAddTile: resource %s has no width\n", name);
    return -1;
  }
  if (h == 0) {
    Log(LOG_ERROR, "TileMapAddTile: resource %s has no height\n", name);
    return -1;
  }
  // Both mismatches share one message, as they always have.
  if (w != map->TileWidth) {
    Log(LOG_ERROR, "TileMapAddTile: resource %s has mismatched height %d instead of %d\n", name,
        w, map->TileWidth);
    return -1;
  }
  if (h != map->TileHeight) {
    Log(LOG_ERROR, "TileMapAddTile: resource %s has mismatched height %d instead of %d\n", name,
        h, map->TileHeight);
    return -1;
  }
  // The id itself is stored in the pointer slot, not the resource's address. Going through u32
  // keeps the upper half zero on 64-bit builds, and TileMapTileAt reverses the casts.
  IndexInsert(&map->tmTileSet, (void *)(uintptr_t)(u32)tile->rID, NULL);
  return map->tmTileSet.count - 1;
}

TileMapLayers TileMapLayersOf(const TileMap *map, i32 n) {
  // A number outside the tile set keeps these values, which describe an empty cell. Passing -1 to
  // TileMapSetTile therefore erases a cell without widening the used range.
  TileMapLayers l{-1, -1, -1, false, true};
  if (n < 0 || n >= TileMapTileCount(map)) return l;
  l.id = TileMapTileAt(map, n);
  Res *tile = ResByID(l.id);
  if (Tile *t = AsTile(tile)) {
    l.fg = t->ForegroundID;
    l.bg = t->BackgroundID;
  } else {
    // A resource that is not a Tile is its own background and has no foreground.
    l.bg = l.id;
  }
  // An id whose resource no longer exists is still written to the cell but does not widen the used
  // range.
  l.grows = tile != NULL;
  l.quiet = !IsAnimation(ResByID(l.fg)) && !IsAnimation(ResByID(l.bg));
  return l;
}

void TileMapPlace(TileMap *map, i32 row, i32 col, const TileMapLayers &l) {
  i32 ax, ay;
  if (!map || !AllocatedCell(map, row, col, &ax, &ay)) return;
  size_t cell = TileMapCell(map, ax, ay);
  i32 &fg = map->tmForegroundArray[cell], &bg = map->tmBackgroundArray[cell];
  // The hooks only ever log; an empty cell taking a tile of silent layers skips them.
  if (!l.quiet || fg != -1 || bg != -1) {
    // A cell that already holds something comes here even for a quiet tile, because its old layers
    // may be animations. The old ids are read through the references, so this must precede the
    // assignments below.
    TileMapTileRef(l.fg);
    TileMapTileRef(l.bg);
    TileMapTileUnref(fg);
    TileMapTileUnref(bg);
  }
  fg = l.fg;
  bg = l.bg;
  map->tmTileArray[cell] = l.id;
  // The range only ever widens here; erasing a cell at its edge does not narrow it.
  if (l.grows) Grow(map, ax, ay);
}

void TileMapSetTile(TileMap *map, i32 row, i32 col, i32 n) {
  if (map) TileMapPlace(map, row, col, TileMapLayersOf(map, n));
}

void TileMapClear(TileMap *map) {
  if (!map || !map->tmTileArray) return;
  // Covers the whole allocation, not just the used range. The size still matches the arrays
  // because TileMapSetGridProp refuses to change the allocated counts while they exist. The used
  // range and the tile set stay as they are.
  size_t bytes = (size_t)map->AllocCountX * (size_t)map->AllocCountY * sizeof(i32);
  memset(map->tmForegroundArray, 0xFF, bytes);
  memset(map->tmBackgroundArray, 0xFF, bytes);
  memset(map->tmTileArray, 0xFF, bytes);
}

// Stricter than TileMapTileAt: an id in the set whose resource is gone also gives -1.
i32 TileMapGetTileResID(TileMap *map, i32 n) {
  if (!map) return -1;
  i32 id = TileMapTileAt(map, n);
  return ResByID(id) ? id : -1;
}

i32 TileMapGetTileNumberByName(TileMap *map, const char *name) {
  if (!map || !name) return -1;
  Res *r = ResByName(name, RES_LOAD_FIND_ONLY);
  return r ? TileMapTileNumber(map, r->rID) : -1;
}

i32 TileMapGetTileNumberByRowCol(TileMap *map, i32 row, i32 col) {
  i32 ax, ay;
  if (!map || !AllocatedCell(map, row, col, &ax, &ay)) return -1;
  i32 id = map->tmTileArray[TileMapCell(map, ax, ay)];
  // Cells store resource ids, so the number has to be searched for in the tile set on each call.
  return id < 0 ? -1 : TileMapTileNumber(map, id);
}

// Animated cells were never finished: an Animation is stored in its cell but not played.
i32 TileMapTileRef(i32 id) {
  if (IsAnimation(ResByID(id))) Log(LOG_ERROR, "Aragh, nobody has coded this yet, go bug somebody....\n");
  return id;
}

// Returns -1, the empty id, whatever id was passed in.
i32 TileMapTileUnref(i32 id) {
  TileMapTileRef(id);
  return -1;
}

// Reads as 0 unless the index is allocated, which keeps TileMapTileAt away from its data in any
// other state.
i32 TileMapTileCount(const TileMap *map) {
  return map && map->tmTileSet.state == INDEX_STATE_ALLOCATED ? map->tmTileSet.count : 0;
}

i32 TileMapTileAt(const TileMap *map, i32 n) {
  if (n < 0 || n >= TileMapTileCount(map)) return -1;
  return (i32)(u32)(uintptr_t)map->tmTileSet.data[n];
}

// A linear search from the front, so an id that stands in the set twice gives the lower number.
i32 TileMapTileNumber(const TileMap *map, i32 id) {
  for (i32 n = 0, count = TileMapTileCount(map); n < count; n++)
    if (TileMapTileAt(map, n) == id) return n;
  return -1;
}

// Measures the used range, not the allocated grid: 20 used columns of 32 pixels give 640.
int TileMapGetMapWidth(Res *r, const char *, void *out) {
  const TileMap *map = (const TileMap *)r;
  return PutInt(WrapMul(map->TileWidth, map->TileCountX), out);
}

int TileMapGetMapHeight(Res *r, const char *, void *out) {
  const TileMap *map = (const TileMap *)r;
  return PutInt(WrapMul(map->TileHeight, map->TileCountY), out);
}

int TileMapGetActorCount(Res *r, const char *, void *out) {
  const ActorList &list = ((const TileMap *)r)->tmActorList;
  // Without a tree the list counts as empty and its index is not read.
  return PutInt(list.alRoot ? list.alIndex.count : 0, out);
}

int TileMapGetTileCount(Res *r, const char *, void *out) {
  return PutInt(TileMapTileCount((const TileMap *)r), out);
}

// Returns 1 when the write is accepted, even if the value was adjusted, and 0 when it is refused.
int TileMapSetGridProp(Res *r, const char *name, const void *in, i32 type) {
  if (!r || !name || !in ||
      (type != RESPROP_TYPE_INT && type != RESPROP_TYPE_BOOL && type != RESPROP_TYPE_STRID &&
       type != RESPROP_TYPE_RESID))
    return 0;
  TileMap *map = (TileMap *)r;
  i32 value;
  // Each of the accepted types is read as a 4-byte value.
  memcpy(&value, in, 4);
  // The last letter names the axis: "AllocCountX", "TileStartY", ...
  const bool x = name[strlen(name) - 1] == 'X';
  i32 &alloc = x ? map->AllocCountX : map->AllocCountY;
  i32 &start = x ? map->TileStartX : map->TileStartY;
  i32 &count = x ? map->TileCountX : map->TileCountY;
  // A reference, so the address comparisons below can tell which field was named. "TileStartY"
  // ends in Y and begins with "TileStart", so field is the map's TileStartY.
  i32 &field = strncmp(name, "Alloc", 5) == 0 ? alloc
               : strncmp(name, "TileStart", 9) == 0 ? start
                                                      : count;
  // Before the grid exists, values are stored unchecked and in any order. TileMapTileArrayAlloc
  // later checks the tile counts and sets the rest.
  if (!map->tmTileArray) {
    field = value;
    return 1;
  }
  if (&field == &alloc) {
    // Writing the current value back succeeds. Any other value would break the row stride and the
    // bounds that cell lookups rely on.
    if (value == alloc) return 1;
    Log(LOG_ERROR, "TileMapSetGridProp: tilemap %s - %s cannot change once the grid exists\n",
        NameOf(r), name);
    return 0;
  }
  i32 wanted = value;
  if (&field == &start) {
    // The start is settled first because it limits the count. With 20 allocated and 20 used
    // columns, a start of 5 cuts the count to 15, so start + count never passes the allocation.
    start = Clamp(value, 0, alloc);
    count = Clamp(count, 0, alloc - start);
  } else {
    count = Clamp(value, 0, alloc - start);
  }
  if (field != wanted)
    Log(LOG_WARNING, "TileMapSetGridProp: tilemap %s - %s %d kept inside the grid as %d\n",
        NameOf(r), name, wanted, field);
  return 1;
}

Res *TileAllocProc(const char *, i32, u32) {
  Tile *tile = (Tile *)ResDataAlloc((i32)sizeof(Tile), (i32)alignof(Tile));
  memset(tile, 0, sizeof *tile);
  return &tile->res;
}

// TileAllocProc makes a single ResDataAlloc block and nothing besides, so no further memory is
// released here.
void TileFreeProc(Res *) {}

void TileInitProc(Res *r, u32 loadFlags) {
  Tile *tile = (Tile *)r;
  ResInitProc(r, loadFlags);
  if (!(loadFlags & RES_LOAD_EMBEDDED)) ResPropLoad(r, loadFlags);
  // Checked after the properties are loaded, when both ids have their values. One layer is enough
  // to pass.
  if (tile->BackgroundID == -1 && tile->ForegroundID == -1)
    TILEMAP_FATAL(SYSEXIT_NOMEMORY, "TileInitProc: Tile %s - has no graphic elements (fg==bg==-1)\n",
                  NameOf(r));
}
