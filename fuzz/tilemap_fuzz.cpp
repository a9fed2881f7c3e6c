// Reads arbitrary tile-map property files over a few tile and actor files, writes the
// map that was read and reads that back: the used range must lie inside the grid, every
// listed resource must be an actor, and the copy must have the same sizes, tile set
// and used-range cells (a saved map keeps no actors). A written map that the
// readers are meant to refuse (no tiles, no cells, cells resized after the tiles
// joined) is not read back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_res.h"
#include "media/image.h"
#include "media/video.h"
#include "world/actor.h"
#include "world/quadtree.h"
#include "world/tilemap.h"

namespace {

void UseDisplay() {
  static VideoSurface display;
  static bool lut = (VideoCreateLUT(0xF800, 0x07E0, 0x001F), true);
  (void)lut;
  display.vsWidth = 64;
  display.vsHeight = 32;
  display.vsBytesPerPixel = 2;
  videoPrimary = &display;
  videoTransparentKey = 0xF81F;
}

// An 8-bit PCX of w x h pixels of colour 1.
std::string Pcx(int w, int h) {
  std::string s(128, 0);
  s[0] = 10, s[1] = 5, s[2] = 1, s[3] = 8;
  s[8] = (char)(w - 1), s[10] = (char)(h - 1), s[65] = 1, s[66] = (char)w;
  s[68] = 1;
  for (int i = 0; i < w * h; i++) s += (char)1;
  s += (char)12;
  s.append(768, 0);
  return s;
}

void PutText(const char *name, const std::string &text) {
  FuzzResPut(name, (const uint8_t *)text.data(), text.size());
}

// The size a tile shows, as the map measures it (Tiles by their background).
void Size(i32 id, i32 *w, i32 *h) {
  Res *r = ResByID(id);
  if (r && ResTypeIsA(r->rTypeID, TileTypeID())) r = ResByID(((Tile *)r)->BackgroundID);
  *w = *h = -1;
  if (r && ResTypeIsA(r->rTypeID, ImageTypeID())) *w = ((Image *)r)->Width, *h = ((Image *)r)->Height;
}

i32 UsedCell(const TileMap *map, i32 x, i32 y) {
  i32 id = map->tmTileArray[TileMapCell(map, map->TileStartX + x, map->TileStartY + y)];
  return ResByID(id) ? TileMapTileNumber(map, id) : -1;
}

void CheckRange(const TileMap *m) {
  if (!m->tmTileArray || m->TileStartX < 0 || m->TileStartY < 0 || m->TileCountX < 0 ||
      m->TileCountY < 0 || (int64_t)m->TileStartX + m->TileCountX > m->AllocCountX ||
      (int64_t)m->TileStartY + m->TileCountY > m->AllocCountY)
    abort();
}

void CheckActors(const TileMap *m) {
  const ActorList &list = m->tmActorList;
  if (!list.alRoot) abort();
  for (i32 i = 0; i < list.alIndex.count; i++) {
    const Actor *a = (const Actor *)list.alIndex.data[i];
    if (!ResTypeIsA(a->player.res.rTypeID, ActorTypeID()) || a->acList != &list) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = (FuzzResStart<benchstart::WORLD>("tilemap_fuzz"), UseDisplay(),
                         ImageTypeID(), TileMapTypeID(),
                         PutText("a.pcx", Pcx(4, 2)), PutText("b.pcx", Pcx(4, 2)),
                         PutText("w.pcx", Pcx(8, 2)),
                         PutText("t.t.p", "{ BackgroundID = \"a.pcx\"; ForegroundID = \"b.pcx\"; }"),
                         PutText("f.t.p", "{ ForegroundID = \"b.pcx\"; }"),
                         PutText("h.ac.p", "{ MX = 1500; AnimationID = \"a.pcx\"; }"), true);
  (void)started;
  FuzzResReset();
  FuzzResPut("m.tm.p", data, size);
  // A stop while the input is read is the expected end of a broken file; once the
  // written copy is read back, a stop is a fault.
  TileMap *a = nullptr;
  i32 tiles = 0;
  bool again = false;
  if (FuzzFatalRun([&]() -> int {
    a = (TileMap *)ResByName("m.tm", 0);
    CheckRange(a);
    CheckActors(a);
    if (ResSaveAs(&a->res, "n.tm.p", 0) != 1) abort();
    tiles = TileMapTileCount(a);
    i32 w, h;
    Size(TileMapTileAt(a, 0), &w, &h);
    if (tiles < 1 || a->TileCountX < 1 || a->TileCountY < 1 || w != a->TileWidth || h != a->TileHeight)
      return 0;
    again = true;
    return 0;
  }) || !again)
    return 0;
  if (FuzzFatalRun([&]() -> int {
    TileMap *b = (TileMap *)ResByName("n.tm", 0);
    CheckRange(b);
    if (b->TileCountX != a->TileCountX || b->TileCountY != a->TileCountY ||
        b->TileWidth != a->TileWidth || b->TileHeight != a->TileHeight ||
        b->ExpectActor != a->ExpectActor || b->UseVidRAM != a->UseVidRAM ||
        TileMapTileCount(b) != tiles || b->TileStartX != 0 || b->TileOriginX != 0)
      abort();
    for (i32 n = 0; n < tiles; n++)
      if (TileMapTileAt(b, n) != TileMapTileAt(a, n)) abort();
    for (i32 y = 0; y < a->TileCountY; y++)
      for (i32 x = 0; x < a->TileCountX; x++)
        if (UsedCell(a, x, y) != UsedCell(b, x, y)) abort();
    return 0;
  }))
    abort();
  return 0;
}
