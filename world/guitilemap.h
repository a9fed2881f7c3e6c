// GuiTileMap: the widget that shows a TileMap. It draws the background layer of the
// map's used range with black bands around the map, then the map's actors by layer,
// and runs the map's actor walk once a tick. It keeps the actor under the pointer,
// sends it "@mouseenter" and "@mouseleave", and passes the widget's clicks and moves
// on to it. The map's origin sits at (gScreenX + gScrollX, gScreenY + gScrollY) on
// the display: the map moves right and down as the scroll grows.
//
// Only the cells that can reach the widget's clip rectangle are visited, so a frame
// costs what the view shows, not what the map holds.
#pragma once

#include "core/common.h"
#include "gui/gui.h"

struct TileMap;

struct GuiTileMap {
  Gui gui;
  i32 gTileMapID;      // "TileMapID": the map shown; -1 none
  i32 gScrollX, gScrollY;  // map origin from the widget's top-left corner, in pixels
  i32 gHoverActorID;   // the actor under the pointer; -1 none; not a property
};

// Id of "GuiTileMap" (virtual, parent "Gui", no extension), registered on first use.
i32 GuiTileMapTypeID(void);
// The live GuiTileMap (or derived widget) of that id, else NULL.
GuiTileMap *GuiTileMapByID(i32 id);
// The live TileMap the widget shows, else NULL.
TileMap *GuiTileMapMap(const GuiTileMap *view);

// A zeroed record from the current pool.
Res *GuiTileMapAllocProc(const char *name, i32 id, u32 loadFlags);
// Installs GuiTileMapEventProc unless a procedure is set, GuiInitProc, then no
// hovered actor; no map is the row's default.
void GuiTileMapInitProc(Res *r, u32 loadFlags);
// Nothing to do.
void GuiTileMapLoadedProc(Res *r, u32 loadFlags);

// Draws the map inside the widget and the display's clip, then "@draw"; 0.
i32 GuiTileMapDraw(GuiTileMap *view);
// The actor walk, then "@animate"; 0.
i32 GuiTileMapAnimate(GuiTileMap *view);
// The hit test: takes the point inside the widget and follows the actor under it.
i32 GuiTileMapUpdateHover(GuiTileMap *view, GuiHitTest *hit);
// Passes a mouse or activation code on to the hovered actor as its label.
void GuiTileMapForwardMouse(GuiTileMap *view, i32 code);
// The map column (GetCol) or row (GetRow) under display pixel x (y), rounded toward
// minus infinity; 0 without a live map or with a cell size of 0.
i32 GuiTileMapGetCol(const GuiTileMap *view, i32 x);
i32 GuiTileMapGetRow(const GuiTileMap *view, i32 y);
// The event procedure.
i32 GuiTileMapEventProc(Gui *gui, i32 code, void *data);
