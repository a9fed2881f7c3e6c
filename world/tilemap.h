// Tile maps: the playfield. A TileMap is a grid of equally sized cells, each
// showing a tile of the map's tile set, where a tile's number is its position in
// the set, and the ActorList of the actors that move over it. A set entry is a Tile
// (a background and a foreground resource) or an Image or Animation used directly.
// Cells hold resource ids, never numbers, so a released tile reads as an empty
// cell. Maps are read from ".tm" property files whose "TileSet", "TileArray" and
// "ActorList" values have their own syntax (world/tilemapprop).
//
// Grid: three arrays of AllocCountX x AllocCountY ids (foreground, background,
// tile), allocated cell (ax, ay) at element AllocCountX * ay + ax. The used range
// (what is drawn and written) is TileCountX x TileCountY cells from allocated cell
// (TileStartX, TileStartY); map cell (row, col) is allocated cell
// (col + TileStartX + TileOriginX, row + TileStartY + TileOriginY). Once the grid
// exists the allocation is fixed and the used range always lies inside it. The
// actors' quadtree covers the whole allocated grid in map pixels.
#pragma once

#include "core/common.h"
#include "core/index.h"
#include "res/res.h"
#include "world/actor.h"

enum {
  TILEMAP_TILESET_BYTES = 1024,  // starting capacity of a tile set
};

struct TileMap {
  Res res;
  i32 UseVidRAM;        // kept and streamed; nothing reads it
  i32 AnimatedTileMax;  // kept and streamed; nothing reads it
  i32 DebugAllowGrow;   // kept and streamed; nothing reads it
  i32 ExpectActor;      // non-zero: few actors expected (the list starts smaller)
  i32 TempActorID;      // the actor the ActorList reader read last
  i32 AllocCountX, AllocCountY;  // allocated grid in cells; fixed once the grid exists
  i32 TileCountX, TileCountY;    // used range in cells
  i32 TileStartX, TileStartY;    // allocated cell where the used range begins
  i32 TileOriginX, TileOriginY;  // from the used range's first cell to map cell (0, 0)
  i32 TileWidth, TileHeight;     // cell size in pixels
  Index tmTileSet;               // tile number -> resource id (stored in the pointer slots)
  i32 *tmForegroundArray;        // per cell: foreground id, -1 none; NULL until the grid exists
  i32 *tmBackgroundArray;        // per cell: background id, -1 none; the layer a view draws
  i32 *tmTileArray;              // per cell: id of the tile-set entry placed there, -1 none
  ActorList tmActorList;         // the map's actors; no quadtree root until the list exists
};

struct Tile {
  Res res;
  i32 BackgroundID;  // what a map cell shows; a Tile without one cannot join a tile set
  i32 ForegroundID;
};

// Ids of "TileMap" (extension "tm") and "Tile" (extension "t"), registered on first use.
i32 TileMapTypeID(void);
i32 TileTypeID(void);
// The live TileMap with that id, or NULL (also for a live resource of another type).
TileMap *TileMapByID(i32 id);

// A zeroed record with an empty tile set named after the map.
Res *TileMapAllocProc(const char *name, i32 id, u32 loadFlags);
// ResInitProc, then the property file unless the map is an embedded block.
void TileMapInitProc(Res *r, u32 loadFlags);
// Makes sure that the grid and the actor list exist; a map without counts or sizes
// stops the engine.
void TileMapLoadedProc(Res *r, u32 loadFlags);
// Frees the actor list and the tile set (the cell arrays are pool memory).
void TileMapFreeProc(Res *r);

// Allocates the grid once, as large as the used range; missing counts or sizes and a
// grid too large for memory stop the engine (314).
void TileMapTileArrayAlloc(TileMap *map);
// Allocates the grid and then, once, the actor list over the grid's pixels; missing
// counts or sizes stop the engine (314).
void TileMapActorListAlloc(TileMap *map);
// Adds the actor to the map's list (nothing for NULL arguments).
void TileMapAddActor(TileMap *map, Actor *actor);
// Appends a tile (its size must match the cells; the first tile sets a size of 0):
// its number, or -1 after logging why not.
i32 TileMapAddTile(TileMap *map, Res *tile);
// Places tile number n in map cell (row, col), emptying it for a number outside the
// set; a cell outside the grid is ignored. A placed tile grows the used range.
void TileMapSetTile(TileMap *map, i32 row, i32 col, i32 n);
// What tile number n puts in a cell: its id and layer ids, whether it grows the used
// range, and whether the hooks on its layers are silent. Looked up once per number by a
// reader that places a whole grid, while the set and its tiles stay as they are.
struct TileMapLayers {
  i32 id, fg, bg;
  bool grows, quiet;
};
TileMapLayers TileMapLayersOf(const TileMap *map, i32 n);
// TileMapSetTile with the number's layers looked up beforehand.
void TileMapPlace(TileMap *map, i32 row, i32 col, const TileMapLayers &layers);
// Empties every cell; the used range, the origin and the tile set stay.
void TileMapClear(TileMap *map);
// Id of tile number n; -1 outside the set or when it no longer resolves.
i32 TileMapGetTileResID(TileMap *map, i32 n);
// First number of the resource of that name (never loaded); -1 when none.
i32 TileMapGetTileNumberByName(TileMap *map, const char *name);
// First number of the tile in map cell (row, col); -1 outside the grid, empty or unknown.
i32 TileMapGetTileNumberByRowCol(TileMap *map, i32 row, i32 col);
// Hooks on an id entering (returned as it is) and leaving (-1) a cell.
i32 TileMapTileRef(i32 id);
i32 TileMapTileUnref(i32 id);

// Entries of the tile set; the id of entry n (-1 outside); the first number of an id (-1 none).
i32 TileMapTileCount(const TileMap *map);
i32 TileMapTileAt(const TileMap *map, i32 n);
i32 TileMapTileNumber(const TileMap *map, i32 id);
// Element of allocated cell (ax, ay) in the cell arrays; the caller keeps it inside the grid.
inline size_t TileMapCell(const TileMap *map, i32 ax, i32 ay) {
  return (size_t)ay * (size_t)map->AllocCountX + (size_t)ax;
}

// Computed properties: "MapWidth", "MapHeight" (32-bit products), "ActorCount", "TileCount".
int TileMapGetMapWidth(Res *r, const char *name, void *out);
int TileMapGetMapHeight(Res *r, const char *name, void *out);
int TileMapGetActorCount(Res *r, const char *name, void *out);
int TileMapGetTileCount(Res *r, const char *name, void *out);
// Set hook of "AllocCountX/Y", "TileStartX/Y" and "TileCountX/Y": values are stored
// as given until the grid exists; from then on the allocation refuses to change and
// the used range is clamped to it.
int TileMapSetGridProp(Res *r, const char *name, const void *in, i32 type);

// A zeroed Tile record.
Res *TileAllocProc(const char *name, i32 id, u32 loadFlags);
// Nothing to free.
void TileFreeProc(Res *r);
// ResInitProc, the property file unless embedded; a Tile whose ids are still their
// rows' none shows nothing and stops the engine (666).
void TileInitProc(Res *r, u32 loadFlags);
