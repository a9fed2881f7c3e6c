#include "world/guitilemap.h"

#include <cstddef>

#include "media/blit.h"
#include "media/image.h"
#include "media/video.h"
#include "res/respool.h"
#include "res/restype.h"
#include "script/code.h"
#include "world/actor.h"
#include "world/tilemap.h"

namespace {

i32 tileMapViewTypeID = -1;

ResProp viewProps[] = {
    ResPropResID("TileMapID", RESPROP_AT(GuiTileMap, gTileMapID), RESPROP_FLAG_STREAM),
    ResPropInt("ScrollX", RESPROP_AT(GuiTileMap, gScrollX), 0, RESPROP_FLAG_STREAM),
    ResPropInt("ScrollY", RESPROP_AT(GuiTileMap, gScrollY), 0, RESPROP_FLAG_STREAM),
    ResPropEnd(),
};

Gui *AsGui(GuiTileMap *view) { return &view->gui; }

// How far, from a cell's top-left corner, the pictures of the map's tiles can
// reach: [lo, hi) on each axis, at least the cell itself. An Image may be larger
// than its cell or drawn at an offset; cells that do not meet the clip rectangle
// even by that reach are left out without changing the picture.
struct Reach {
  int64_t loX = 0, hiX, loY = 0, hiY;
};

Reach TileReach(const TileMap *map) {
  Reach reach;
  reach.hiX = map->TileWidth;
  reach.hiY = map->TileHeight;
  const i32 count = TileMapTileCount(map);
  for (i32 n = 0; n < count; n++) {
    Res *r = ResByID(TileMapTileAt(map, n));
    if (r && ResTypeIsA(r->rTypeID, TileTypeID())) r = ResByID(((Tile *)r)->BackgroundID);
    if (!r || !ResTypeIsA(r->rTypeID, ImageTypeID())) continue;
    const Image *image = (const Image *)r;
    int64_t w = image->Width, h = image->Height;
    if (image->Surface) {
      if (image->Surface->vsWidth > w) w = image->Surface->vsWidth;
      if (image->Surface->vsHeight > h) h = image->Surface->vsHeight;
    }
    const int64_t x0 = image->OffsetX < 0 ? image->OffsetX : 0;
    const int64_t y0 = image->OffsetY < 0 ? image->OffsetY : 0;
    const int64_t x1 = (int64_t)(image->OffsetX > 0 ? image->OffsetX : 0) + w;
    const int64_t y1 = (int64_t)(image->OffsetY > 0 ? image->OffsetY : 0) + h;
    if (x0 < reach.loX) reach.loX = x0;
    if (y0 < reach.loY) reach.loY = y0;
    if (x1 > reach.hiX) reach.hiX = x1;
    if (y1 > reach.hiY) reach.hiY = y1;
  }
  return reach;
}

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) q--;
  return q;
}

// The cells 0..count-1 of one axis, at origin + (i - tileOrigin) * size, whose reach
// [lo, hi) meets the clip [clip1, clip2]: *first..*last (empty when first > last).
// A size of 0 or less gives every cell: the clip alone decides.
void VisibleCells(i32 origin, i32 tileOrigin, i32 size, i32 count, int64_t lo, int64_t hi,
                  i32 clip1, i32 clip2, i32 *first, i32 *last) {
  *first = 0;
  *last = count - 1;
  if (size <= 0 || count <= 0) return;
  // Cell i shows when origin + k*size + hi - 1 >= clip1 and origin + k*size + lo <= clip2,
  // with k = i - tileOrigin.
  const int64_t kLo = -FloorDiv((int64_t)origin + hi - 1 - clip1, size);
  const int64_t kHi = FloorDiv((int64_t)clip2 - origin - lo, size);
  const int64_t from = kLo + tileOrigin, to = kHi + tileOrigin;
  if (from > *first) *first = from > count ? count : (i32)from;
  if (to < *last) *last = to < -1 ? -1 : (i32)to;
}

void DrawCells(TileMap *map, i32 originX, i32 originY, const VideoSurface *display) {
  if (!map->tmBackgroundArray) return;
  // The used range lies inside the grid once it exists; checked all the same, since a
  // cell outside it would be read from beyond the array.
  if (map->TileStartX < 0 || map->TileStartY < 0 || map->TileCountX < 0 || map->TileCountY < 0 ||
      (int64_t)map->TileStartX + map->TileCountX > map->AllocCountX ||
      (int64_t)map->TileStartY + map->TileCountY > map->AllocCountY)
    return;
  const Reach reach = TileReach(map);
  i32 c0, c1, r0, r1;
  VisibleCells(originX, map->TileOriginX, map->TileWidth, map->TileCountX, reach.loX, reach.hiX,
               display->vsClipX1, display->vsClipX2, &c0, &c1);
  VisibleCells(originY, map->TileOriginY, map->TileHeight, map->TileCountY, reach.loY, reach.hiY,
               display->vsClipY1, display->vsClipY2, &r0, &r1);
  VideoBlitPass pass;
  for (i32 r = r0; r <= r1; r++) {
    const i32 y = WrapAdd(originY, WrapMul(WrapSub(r, map->TileOriginY), map->TileHeight));
    const i32 *row = map->tmBackgroundArray + TileMapCell(map, map->TileStartX, map->TileStartY + r);
    for (i32 c = c0; c <= c1; c++) {
      if (row[c] == -1) continue;
      Res *cell = ResByID(row[c]);
      if (!cell) continue;
      ResDraw(cell, WrapAdd(originX, WrapMul(WrapSub(c, map->TileOriginX), map->TileWidth)), y, 0,
              0);
    }
  }
}

// Pixel to cell along one axis.
i32 CellOf(i32 d, i32 size) { return size == 0 ? 0 : (i32)FloorDiv(d, size); }

}  // namespace

i32 GuiTileMapTypeID(void) {
  if (ResTypeFindCached(&tileMapViewTypeID, "GuiTileMap") >= 0) return tileMapViewTypeID;
  tileMapViewTypeID = ResTypeCreate("GuiTileMap", RESTYPE_FLAG_VIRTUAL, viewProps,
                                    GuiTileMapAllocProc, GuiFreeProc, GuiTileMapInitProc,
                                    GuiTileMapLoadedProc, NULL, NULL, GuiTypeID());
  return tileMapViewTypeID;
}

GuiTileMap *GuiTileMapByID(i32 id) {
  Res *r = ResByID(id);
  return r && ResTypeIsA(r->rTypeID, GuiTileMapTypeID()) ? (GuiTileMap *)r : NULL;
}

TileMap *GuiTileMapMap(const GuiTileMap *view) {
  return view ? TileMapByID(view->gTileMapID) : NULL;
}

Res *GuiTileMapAllocProc(const char *, i32, u32) {
  GuiTileMap *view = (GuiTileMap *)ResDataAlloc((i32)sizeof(GuiTileMap), (i32)alignof(GuiTileMap));
  memset(view, 0, sizeof *view);
  return &view->gui.res;
}

void GuiTileMapInitProc(Res *r, u32 loadFlags) {
  GuiTileMap *view = (GuiTileMap *)r;
  if (!view) return;
  if (!view->gui.gEventProc) view->gui.gEventProc = GuiTileMapEventProc;
  GuiInitProc(r, loadFlags);
  view->gHoverActorID = -1;
}

void GuiTileMapLoadedProc(Res *, u32) {}

i32 GuiTileMapDraw(GuiTileMap *view) {
  TileMap *map = GuiTileMapMap(view);
  if (!map) return 0;
  Gui *g = AsGui(view);
  VideoSurface *display = VideoGetPrimary();
  VideoClipGuard clip;
  VideoClipGuardBegin(&clip, display, g->gScreenX, g->gScreenY,
                      WrapSub(WrapAdd(g->gScreenX, g->gWidth), 1),
                      WrapSub(WrapAdd(g->gScreenY, g->gHeight), 1), 1);
  const i32 originX = WrapAdd(g->gScreenX, view->gScrollX);
  const i32 originY = WrapAdd(g->gScreenY, view->gScrollY);
  const i32 w = g->gWidth, h = g->gHeight;
  i32 mw = 0, mh = 0;
  TileMapGetMapWidth(&map->res, "MapWidth", &mw);
  TileMapGetMapHeight(&map->res, "MapHeight", &mh);
  const i32 right = WrapAdd(originX, mw), bottom = WrapAdd(originY, mh);
  // Above, below, left and right of the map, each reaching a widget's size beyond it.
  VideoDrawRect(display, WrapSub(originX, w), WrapSub(originY, h), WrapAdd(right, w),
                WrapSub(originY, 1), 0x000000, 0x000000, 0);
  VideoDrawRect(display, WrapSub(originX, w), bottom, WrapAdd(right, w), WrapAdd(bottom, h),
                0x000000, 0x000000, 0);
  VideoDrawRect(display, WrapSub(originX, w), originY, WrapSub(originX, 1), bottom, 0x000000,
                0x000000, 0);
  VideoDrawRect(display, right, originY, WrapAdd(right, w), WrapAdd(bottom, h), 0x000000,
                0x000000, 0);
  DrawCells(map, originX, originY, display);
  ActorListDraw(&map->tmActorList, view->gScrollX, view->gScrollY, g->gScreenX, g->gScreenY);
  // An actor's "@DRAW" may have released the view itself.
  if (ResByID(g->res.rID) == &g->res) ResParseEvent(&g->res, "@draw", CODE_EVENT_DRAW);
  VideoSetClipRect(display, clip.cgClip, NULL);
  return 0;
}

i32 GuiTileMapAnimate(GuiTileMap *view) {
  TileMap *map = GuiTileMapMap(view);
  if (!map) return 0;
  ActorListAnimate(&map->tmActorList);
  if (ResByID(view->gui.res.rID) == &view->gui.res)
    ResParseEvent(&view->gui.res, "@animate", CODE_EVENT_ANIMATE);
  return 0;
}

i32 GuiTileMapUpdateHover(GuiTileMap *view, GuiHitTest *hit) {
  TileMap *map = GuiTileMapMap(view);
  if (!map || !hit) return 0;
  Gui *g = AsGui(view);
  const i32 id = g->res.rID;
  // 64-bit sums: a box at the end of the int range must not wrap round to the point.
  if (!g->gDisabled && !g->gHidden && hit->x >= g->gScreenX &&
      (int64_t)hit->x < (int64_t)g->gScreenX + g->gWidth && hit->y >= g->gScreenY &&
      (int64_t)hit->y < (int64_t)g->gScreenY + g->gHeight)
    hit->hitID = id;
  if (hit->hitID != id) return 0;
  Actor *actor = ActorListHitTest(&map->tmActorList, view->gScrollX, view->gScrollY,
                                  WrapSub(hit->x, g->gScreenX), WrapSub(hit->y, g->gScreenY));
  // The ids are taken before any label runs: a label may release either actor.
  const i32 formerID = view->gHoverActorID;
  const i32 actorID = actor ? actor->player.res.rID : -1;
  if (actorID == formerID) return 0;
  if (Res *former = ResByID(formerID)) ResParseEvent(former, "@mouseleave", CODE_EVENT_MOUSELEAVE);
  if (ResByID(id) != &g->res) return 0;
  view->gHoverActorID = actorID;
  if (Res *entered = ResByID(actorID)) ResParseEvent(entered, "@mouseenter", CODE_EVENT_MOUSEENTER);
  return 0;
}

void GuiTileMapForwardMouse(GuiTileMap *view, i32 code) {
  Res *actor = view ? ResByID(view->gHoverActorID) : NULL;
  if (!actor) return;
  switch (code) {
    case GUI_EVENT_ACTIVATE: ResParseEvent(actor, "@activate", CODE_EVENT_ACTIVATE); break;
    case GUI_EVENT_MOUSEDOWN: ResParseEvent(actor, "@mousedown", CODE_EVENT_MOUSEDOWN); break;
    case GUI_EVENT_MOUSEMOVE: ResParseEvent(actor, "@mousemove", CODE_EVENT_MOUSEMOVE); break;
    case GUI_EVENT_MOUSEUP: ResParseEvent(actor, "@mouseup", CODE_EVENT_MOUSEUP); break;
    default: break;
  }
}

i32 GuiTileMapGetCol(const GuiTileMap *view, i32 x) {
  const TileMap *map = GuiTileMapMap(view);
  if (!map) return 0;
  return CellOf(WrapSub(WrapSub(x, view->gui.gScreenX), view->gScrollX), map->TileWidth);
}

i32 GuiTileMapGetRow(const GuiTileMap *view, i32 y) {
  const TileMap *map = GuiTileMapMap(view);
  if (!map) return 0;
  return CellOf(WrapSub(WrapSub(y, view->gui.gScreenY), view->gScrollY), map->TileHeight);
}

i32 GuiTileMapEventProc(Gui *g, i32 code, void *data) {
  if (!g) return 0;
  GuiTileMap *view = (GuiTileMap *)g;
  switch (code) {
    case GUI_EVENT_HIT_TEST:
      // Unlike the base, a hidden or disabled view still lets its children be tested.
      return GuiTileMapUpdateHover(view, (GuiHitTest *)data);
    case GUI_EVENT_ANIMATE:
      return GuiTileMapAnimate(view);
    case GUI_EVENT_DRAW:
      return GuiTileMapDraw(view);
    case GUI_EVENT_ACTIVATE:
    case GUI_EVENT_MOUSEDOWN:
    case GUI_EVENT_MOUSEMOVE:
    case GUI_EVENT_MOUSEUP:
      GuiTileMapForwardMouse(view, code);
      // The actor's label may have released the view.
      if (ResByID(g->res.rID) != &g->res) return 0;
      return GuiEventProc(g, code, data);
    default:
      return GuiEventProc(g, code, data);
  }
}
