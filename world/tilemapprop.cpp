#include "world/tilemapprop.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/log.h"
#include "core/system.h"
#include "core/xfile.h"
#include "res/propfile.h"
#include "res/restype.h"
#include "world/actor.h"
#include "world/tilemap.h"

#define SYNTAX_FATAL(...)        \
  do {                           \
    Log(LOG_ERROR, __VA_ARGS__); \
    SysExit(SYSEXIT_FATAL);      \
  } while (0)

#define AT(file) (file)->path, XFileLineNumber(file)

namespace {

// Space, tab, line feed, vertical tab, form feed and carriage return.
inline bool IsBlank(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline bool IsDigit(int c) { return c >= '0' && c <= '9'; }

int SkipSpaceFrom(XFile *file, int c) {
  while (IsBlank(c)) c = ResPropReadChar(file);
  return c;
}

int SkipSpace(XFile *file) { return SkipSpaceFrom(file, ResPropReadChar(file)); }

const char *NameOf(const Res *r) { return r && r->rName ? r->rName : ""; }

// A quoted name, its opening quote read, with "" standing for one quote; returns the
// character after the closing quote.
int ReadTileName(XFile *file, char *out) {
  i32 n = 0;
  for (;;) {
    int c = ResPropReadChar(file);
    if (c == '"') {
      c = ResPropReadChar(file);
      if (c != '"') {
        out[n] = 0;
        return c;
      }
    }
    if (n == TILEMAP_TILE_NAME_MAX)
      SYNTAX_FATAL("TileMapReadTileSetProp: %s:%d - tile name longer than %d characters\n",
                   AT(file), TILEMAP_TILE_NAME_MAX);
    out[n++] = (char)c;
  }
}

// An optional '-' and the digits after it, summed in 32 bits as they always were; the
// number's value and the character after it.
int ReadNumber(XFile *file, int c, i32 *out) {
  const bool negative = c == '-';
  if (negative) c = ResPropReadChar(file);
  u32 v = 0;
  for (; IsDigit(c); c = ResPropReadChar(file)) v = v * 10u + (u32)(c - '0');
  *out = (i32)(negative ? 0u - v : v);
  return c;
}

// What follows an element: 1 for a ',' (another element), 0 for the closing "};".
int EndOfElement(XFile *file, int c, const char *who) {
  c = SkipSpaceFrom(file, c);
  if (c == ',') return 1;
  if (c != '}') SYNTAX_FATAL("%s: %s:%d - expected '}' or ',', got '%c'\n", who, AT(file), c);
  if (SkipSpace(file) != ';') SYNTAX_FATAL("%s: %s:%d - property must end with a ';'\n", who, AT(file));
  return 0;
}

// Output of the TileArray writer, formatted here and handed to the file in large pieces:
// a map of a million cells would otherwise cost a formatted write per cell.
struct RowWriter {
  XFile *file;
  std::string text;
  // "%4d" and end.
  void Add(i32 number, const char *end) {
    char digits[12];
    int n = 0;
    u32 v = number < 0 ? 0u - (u32)number : (u32)number;
    do digits[n++] = (char)('0' + v % 10u);
    while ((v /= 10u) != 0);
    if (number < 0) digits[n++] = '-';
    if (n < 4) text.append((size_t)(4 - n), ' ');
    while (n > 0) text += digits[--n];
    text += end;
    if (text.size() >= 65536) Flush();
  }
  void Flush() {
    if (!text.empty()) XFileWrite(file, &text[0], (i32)text.size(), NULL);
    text.clear();
  }
};

}  // namespace

int TileMapReadTileSetProp(Res *r, const char *, XFile *file, u32) {
  TileMap *map = (TileMap *)r;
  Log(LOG_DEBUG, "TileMapReadTileSetProp\n");
  if (SkipSpace(file) != '{')
    SYNTAX_FATAL("TileMapReadTileSetProp: %s:%d - TileSet property must start with a '{'\n",
                 AT(file));
  char name[TILEMAP_TILE_NAME_MAX + 1];
  for (;;) {
    if (SkipSpace(file) != '"')
      SYNTAX_FATAL("TileMapReadTileSetProp: %s:%d - quoted string expected '\"'\n", AT(file));
    int c = ReadTileName(file, name);
    if (TileMapAddTile(map, ResByName(name, 0)) < 0)
      SYNTAX_FATAL("TileMapReadTileSetProp: %s:%d - failed to add tile to tilemap aborting\n",
                   AT(file));
    if (!EndOfElement(file, c, "TileMapReadTileSetProp")) return 1;
  }
}

// Names go out with their quotes doubled, the way the reader takes them back.
int TileMapWriteTileSetProp(Res *r, const ResProp *, XFile *file) {
  TileMap *map = (TileMap *)r;
  XFilePrintf(file, "{\n");
  XFileAddIndent(file, 2);
  for (i32 n = 0, count = TileMapTileCount(map); n < count; n++) {
    Res *tile = ResByID(TileMapTileAt(map, n));
    if (!tile)
      Log(LOG_ERROR, "TileMapWriteTileSetProp: tilemap %s - tile %d no longer exists\n",
          NameOf(r), n);
    std::string quoted;
    for (const char *p = NameOf(tile); *p; p++) quoted.append(*p == '"' ? 2 : 1, *p);
    XFilePrintf(file, "\"%s\"%s\n", quoted.c_str(), n + 1 < count ? "," : "");
  }
  XFileAddIndent(file, -2);
  XFilePrintf(file, "}");
  return 1;
}

int TileMapReadTileArrayProp(Res *r, const char *, XFile *file, u32) {
  TileMap *map = (TileMap *)r;
  TileMapTileArrayAlloc(map);
  if (SkipSpace(file) != '{')
    SYNTAX_FATAL("TileMapReadTileArrayProp: %s:%d - TileSet property must start with a '{'\n",
                 AT(file));
  const int64_t cells = (int64_t)map->TileCountX * map->TileCountY;
  // The set does not change while its cells are read: each number is looked up once.
  const i32 tiles = TileMapTileCount(map);
  std::vector<TileMapLayers> layers((size_t)tiles + 1);
  for (i32 n = -1; n < tiles; n++) layers[(size_t)(n + 1)] = TileMapLayersOf(map, n);
  i32 row = 0, col = 0;
  for (int64_t read = 0;; read++) {
    int c = SkipSpace(file);
    if (!IsDigit(c) && c != '-')
      SYNTAX_FATAL("TileMapReadTileArrayProp: %s:%d - [0-9,-] expected, got '%c'\n", AT(file), c);
    i32 n;
    c = ReadNumber(file, c, &n);
    if (read >= cells)
      SYNTAX_FATAL("TileMapReadTileArrayProp: %s:%d - mapwidth=%d*mapheight=%d exceeded\n",
                   AT(file), map->TileCountX, map->TileCountY);
    if (n < -1 || n >= tiles)
      SYNTAX_FATAL(
          "TileMapReadTileArrayProp: %s:%d - %d is out of range for tileindex, 0 to %d expected\n",
          AT(file), n, tiles - 1);
    TileMapPlace(map, WrapSub(row, map->TileOriginY), WrapSub(col, map->TileOriginX),
                 layers[(size_t)(n + 1)]);
    if (++col >= map->TileCountX) {
      col = 0;
      row++;
    }
    if (!EndOfElement(file, c, "TileMapReadTileArrayProp")) return 1;
  }
}

int TileMapWriteTileArrayProp(Res *r, const ResProp *, XFile *file) {
  TileMap *map = (TileMap *)r;
  XFilePrintf(file, "{\n");
  XFileAddIndent(file, 2);
  if (map->tmTileArray) {
    // The first number of each id, found once instead of by a walk of the set per cell.
    std::unordered_map<i32, i32> numbers;
    const i32 tiles = TileMapTileCount(map);
    for (i32 n = tiles - 1; n >= 0; n--) numbers[TileMapTileAt(map, n)] = n;
    RowWriter out{file, std::string()};
    const i32 rows = map->TileCountY, cols = map->TileCountX;
    for (i32 y = 0; y < rows; y++) {
      for (i32 x = 0; x < cols; x++) {
        i32 id = map->tmTileArray[TileMapCell(map, map->TileStartX + x, map->TileStartY + y)];
        i32 number = -1;
        if (ResByID(id)) {
          auto found = numbers.find(id);
          if (found != numbers.end()) {
            number = found->second;
          } else {
            Log(LOG_ERROR, "TileMapWriteTileArrayProp: tilemap %s - unknown tile at %d, %d\n",
                NameOf(r), x, y);
            number = tiles;
          }
        }
        out.Add(number, x + 1 < cols ? "," : y + 1 < rows ? ",\n" : "\n");
      }
    }
    out.Flush();
  }
  XFileAddIndent(file, -2);
  XFilePrintf(file, "}");
  return 1;
}

int TileMapReadActorListProp(Res *r, const char *, XFile *file, u32 loadFlags) {
  TileMap *map = (TileMap *)r;
  if (!map) return 0;
  TileMapActorListAlloc(map);
  if (SkipSpace(file) != '{')
    SYNTAX_FATAL("TileMapReadActorListProp: %s:%d - ActorList property must start with a '{'\n",
                 AT(file));
  for (;;) {
    // A closing brace where an actor belongs (an empty list, a trailing comma) would
    // otherwise reach the resource-id reader as a type named "}".
    if (SkipSpace(file) == '}')
      SYNTAX_FATAL("TileMapReadActorListProp: %s:%d - unable to read actor.\n", AT(file));
    XFileSeek(file, -1, 1);
    if (!ResPropReadResID(r, "TempActorID", file, loadFlags | RES_LOAD_EMBEDDED, NameOf(r)))
      SYNTAX_FATAL("TileMapReadActorListProp: %s:%d - unable to read actor.\n", AT(file));
    Res *actor = ResByID(map->TempActorID);
    if (!actor) SYNTAX_FATAL("TileMapReadActorListProp: %s:%d - actor lost in space??\n", AT(file));
    // Anything else in the list would be walked, drawn and moved as if it were an actor.
    if (!ResTypeIsA(actor->rTypeID, ActorTypeID()))
      SYNTAX_FATAL("TileMapReadActorListProp: %s:%d - %s is not an actor.\n", AT(file),
                   NameOf(actor));
    TileMapAddActor(map, (Actor *)actor);
    int c = SkipSpace(file);
    if (c == ',') continue;
    if (c != '}')
      SYNTAX_FATAL("TileMapReadActorListProp: %s:%d - unexpected character '%c' when ',' was "
                   "expected.\n",
                   AT(file), c);
    c = SkipSpace(file);
    if (c != ';')
      SYNTAX_FATAL("TileMapReadActorListProp: %s:%d - unexpected character '%c' when ';' expected "
                   "at end of ActorList.\n",
                   AT(file), c);
    return 1;
  }
}

int TileMapWriteActorListProp(Res *, const ResProp *, XFile *) { return 0; }
