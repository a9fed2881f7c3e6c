// The value syntaxes of a tile map's property file (".tm"), which the generic
// property types cannot express. Each is a brace list ended by ";", read with the
// property-file character reader (comments count everywhere, also inside names and
// between digits), and every error stops the engine (314) with "%s:%d", the file
// and its line:
//   TileSet   = { "tiles/grass.t", "tiles/water.pcx" };  names, "" standing for "
//   TileArray = { 0, 1, -1, ... };  tile numbers row by row over the used range, -1 empty
// A map's counts and sizes come before these values: the TileArray reader allocates
// the grid, and its numbers must lie inside the tiles known when it is read.
#pragma once

#include "core/common.h"
#include "res/res.h"

struct XFile;
struct ResProp;

enum {
  TILEMAP_TILE_NAME_MAX = 523,  // longest name in a TileSet value
};

// Read hooks, called after the "=": 1, or they stop the engine.
int TileMapReadTileSetProp(Res *r, const char *name, XFile *file, u32 loadFlags);
int TileMapReadTileArrayProp(Res *r, const char *name, XFile *file, u32 loadFlags);
// Write hooks: the value without its ";"; 1.
int TileMapWriteTileSetProp(Res *r, const ResProp *prop, XFile *file);
int TileMapWriteTileArrayProp(Res *r, const ResProp *prop, XFile *file);
