// The value syntaxes of a tile map's property file (".tm"), which the generic
// property types cannot express. Each is a brace list ended by ";", read with the
// property-file character reader (comments count everywhere, also inside names and
// between digits), and every error stops the engine (314) with "%s:%d", the file
// and its line:
//   TileSet   = { "tiles/grass.t", "tiles/water.pcx" };  names, "" standing for "
//   TileArray = { 0, 1, -1, ... };  tile numbers row by row over the used range, -1 empty
//   ActorList = { "actors/hero.ac";, Actor(guard) { MX = 5000; } };  resource values
//               (a quoted name ends with its own ";"), embedded actors named after the map
// A map's counts and sizes come before these values: the TileArray and ActorList
// readers allocate the grid, and TileArray numbers must lie inside the tiles known
// when it is read. Actors are never written: a saved map keeps only its tiles.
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
// Reads actors into the map's list; only actors are taken. 0 for a NULL map.
int TileMapReadActorListProp(Res *r, const char *name, XFile *file, u32 loadFlags);
// Write hooks: the value without its ";"; 1.
int TileMapWriteTileSetProp(Res *r, const ResProp *prop, XFile *file);
int TileMapWriteTileArrayProp(Res *r, const ResProp *prop, XFile *file);
// Writes nothing and returns 0, so the writer leaves the entry out (with its warning).
int TileMapWriteActorListProp(Res *r, const ResProp *prop, XFile *file);
