#include "media/textfont.h"

#include <strings.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/str.h"
#include "core/system.h"
#include "core/xdir.h"
#include "core/xfile.h"
#include "media/blit.h"
#include "media/image.h"
#include "res/propfile.h"
#include "res/respool.h"
#include "res/resprop.h"
#include "res/restype.h"

const char textfontDefaultGlyphs[] =
    "abcdefghijklmnopqrstuvwxyz"
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    "1234567890"
    "!@#$%^&*()`~-_=+[{]}\\|;:'\",<.>/? "
    "\xE9\xE2\xE4\xE0\xE7\xEA\xEB\xE8";

namespace {

ResProp textfontProps[] = {
    ResPropResID("ImageID", RESPROP_AT(Textfont, ImageID), RESPROP_FLAG_STREAM),
    ResPropInt("GlyphNum", RESPROP_AT(Textfont, GlyphNum), 0, RESPROP_FLAG_ENGINE),
    ResPropStr("GlyphStr", RESPROP_AT(Textfont, GlyphStr), RESPROP_FLAG_STREAM),
    ResPropEnd(),
};

i32 textfontTypeID = -1;
i32 textfontFamilyTypeID = -1;

const char *NameOf(const Res *r) { return r && r->rName ? r->rName : ""; }

// The registry can be rebuilt (tests start it afresh), so a cached id is checked.
void RegisterTypes(void) {
  if (ResTypeFindCached(&textfontTypeID, "Textfont") < 0) {
    textfontTypeID = ResTypeCreate("Textfont", 0, textfontProps, TextfontAllocProc, NULL,
                                   TextfontInit, TextfontLoadedProc, NULL, NULL, -1);
    ResTypeExtRegister("tf", textfontTypeID);
    ResTypeExtRegister("tff", textfontTypeID);
  }
  if (ResTypeFindCached(&textfontFamilyTypeID, "TextfontFamily") < 0)
    textfontFamilyTypeID = ResTypeCreate("TextfontFamily", 0, NULL, TextfontFamilyAllocProc,
                                         NULL, TextfontInitProc, NULL, NULL, NULL, -1);
}

// A font's name split the way its sheet and its family's members are looked up.
struct NameParts {
  char dir[XFILE_PATH_SIZE];
  char base[XFILE_PATH_SIZE];
  explicit NameParts(const char *name) {
    PathGetDir(name, dir, sizeof dir);
    PathGetBaseName(name, base, sizeof base);
  }
  // A listing entry that begins with the base name and is a file of an image type.
  bool Matches(const char *entry) const {
    return strncasecmp(entry, base, strlen(base)) == 0 &&
           ResTypeIsA(ResTypeByExtension(entry), ImageTypeID());
  }
};

BRUME_NORETURN void Fatal(void) { SysExit(SYSEXIT_FATAL); }

// ---- the sheet's pixels ----

const u32 kNoColor = 0xFFFFFFFFu;  // outside the sheet or its data: neither marker

// Reads sheet pixels as colours, from raw rows or from a run-length stream, and
// never outside the surface or its data. A 1-byte pixel reads as its palette
// entry (0xRRGGBB), a 2-byte pixel as its display value; the markers are given
// in the same form, so both kinds of sheet parse on either display depth.
class SheetPixels {
 public:
  SheetPixels(const VideoSurface *s, const u8 *pixels) : s_(s), pixels_(pixels) {
    width_ = s && pixels ? s->vsWidth : 0;
    height_ = s && pixels ? s->vsHeight : 0;
    if (width_ < 0 || height_ < 0) width_ = height_ = 0;
    wide_ = s && s->vsBytesPerPixel == 2 && !(s->vsFlags & VIDEO_FLAG_RLE);
    rle_ = s && (s->vsFlags & VIDEO_FLAG_RLE);
    palette_ = s && s->vsPalette ? s->vsPalette : (videoPrimary ? videoPrimary->vsPalette : NULL);
    green_ = wide_ ? VideoColorToPixel(0x00FF00) & 0xFFFF : 0x00FF00;
    blue_ = wide_ ? VideoColorToPixel(0x0000FF) & 0xFFFF : 0x0000FF;
  }
  i32 Width() const { return width_; }
  i32 Height() const { return height_; }
  bool Green(i32 x, i32 y) { return At(x, y) == green_; }
  bool Marker(i32 x, i32 y) {
    u32 c = At(x, y);
    return c == green_ || c == blue_;
  }

 private:
  u32 At(i32 x, i32 y) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return kNoColor;
    if (rle_) return Index(RleRow(y)[x]);
    if (wide_) {
      u16 v;
      memcpy(&v, pixels_ + (i64)y * s_->vsPitch + 2 * (i64)x, 2);
      return v;
    }
    return Index(pixels_[(i64)y * s_->vsPitch + x]);
  }
  u32 Index(i32 index) const {
    if (index < 0 || !palette_) return kNoColor;
    const u8 *e = palette_ + 3 * index;
    return (u32)e[0] << 16 | (u32)e[1] << 8 | e[2];
  }

  // Row y decoded to indices, -1 where the stream ended first. Rows are decoded
  // going down; asking for an earlier row starts the stream over.
  const i32 *RleRow(i32 y) {
    if (y == rowY_) return row_.data();
    const i64 target = (i64)y * width_;
    if (target < at_) {
      p_ = NULL;
      at_ = 0;
      left_ = 0;
    }
    if (!p_) {
      p_ = pixels_;
      end_ = pixels_ + (s_->vsDataSize > 0 ? s_->vsDataSize : 0);
    }
    while (at_ < target) Next();
    row_.resize((size_t)width_);
    for (i32 x = 0; x < width_; x++) row_[(size_t)x] = Next();
    rowY_ = y;
    return row_.data();
  }
  // The next pixel's index of the stream, -1 past its end.
  i32 Next() {
    at_++;
    while (left_ == 0) {
      if (p_ >= end_) return -1;
      const u8 c = *p_++;
      literal_ = (c & 128) != 0;
      left_ = c & 127;
      if (!literal_) {
        if (p_ >= end_) {
          left_ = 0;
          return -1;
        }
        fill_ = *p_++;
      }
    }
    left_--;
    if (!literal_) return fill_;
    if (p_ >= end_) return -1;
    return *p_++;
  }

  const VideoSurface *s_;
  const u8 *pixels_;
  const u8 *palette_;
  i32 width_, height_;
  bool wide_, rle_;
  u32 green_, blue_;
  std::vector<i32> row_;
  i32 rowY_ = -1;
  const u8 *p_ = NULL, *end_ = NULL;
  i64 at_ = 0, left_ = 0;
  bool literal_ = false;
  u8 fill_ = 0;
};

Image *SheetOf(const Textfont *font) {
  Res *r = font ? ResByID(font->ImageID) : NULL;
  return r && ResTypeIsA(r->rTypeID, ImageTypeID()) ? (Image *)r : NULL;
}

inline const TextfontGlyph *GlyphOf(const Textfont *font, u8 c) {
  const i32 g = font->CharMap[c];
  return g >= 0 && g < TEXTFONT_GLYPH_MAX ? &font->Glyphs[g] : NULL;
}

// Draws the bytes [text, end) as one line from (x, y); end NULL runs to the NUL,
// taking "\n" as a line break.
void DrawLine(VideoSurface *surface, const Textfont *font, VideoSurface *sheet, const u8 *text,
              const u8 *end, i32 x, i32 y) {
  i32 penX = x, penY = y;
  VideoBlitPass pass;
  VideoBlitRect glyphs[64];
  i32 n = 0;
  for (const u8 *c = text; end ? c < end : *c; c++) {
    if (*c == '\n') {
      if (!end) {
        penX = x;
        penY = WrapAdd(penY, font->LineHeight);
      }
      continue;
    }
    const TextfontGlyph *g = GlyphOf(font, *c);
    if (!g) continue;
    glyphs[n++] = {g->x, g->y, g->width, g->height, penX, penY};
    if (n == (i32)(sizeof glyphs / sizeof glyphs[0])) {
      VideoBlitClippedMany(sheet, glyphs, n, surface);
      n = 0;
    }
    penX = WrapAdd(penX, g->width);
  }
  VideoBlitClippedMany(sheet, glyphs, n, surface);
}

inline bool EndsWrappedLine(u8 c) { return c == ' ' || c == '\n' || c == '-'; }

// Where the wrapped line that starts at p ends (the next line's start). A glyph
// whose width makes the line reach the width (exceed it when drawing) moves to
// the next line; the break goes back to a space or "-" when one lies more than
// one character in, and such a character stays on the line it ends. A line takes
// at least one character, so no width can stall the wrap.
const u8 *WrapLine(const Textfont *font, const u8 *p, i32 width, bool drawing) {
  const u8 *q = p;
  i64 sum = 0;
  for (; *q && *q != '\n'; q++) {
    const TextfontGlyph *g = GlyphOf(font, *q);
    if (!g) continue;
    sum += g->width;
    if (drawing ? sum > width : sum >= width) break;
  }
  const u8 *at = q;
  if (q - p > 1 && *q && !EndsWrappedLine(*q)) {
    const u8 *b = q - 1;
    while (b - p > 1 && !EndsWrappedLine(*b)) b--;
    if (b - p > 1) at = b;
  }
  if (*at && EndsWrappedLine(*at)) return at + 1;
  if (at == p && *at) return p + 1;
  return at;
}

void SetOut(i32 *out, i64 v) {
  if (out) *out = (i32)v;
}

}  // namespace

// ---- types ----

i32 TextfontTypeID(void) {
  RegisterTypes();
  return textfontTypeID;
}

i32 TextfontFamilyTypeID(void) {
  RegisterTypes();
  return textfontFamilyTypeID;
}

Res *TextfontAllocProc(const char *name, i32, u32 loadFlags) {
  if ((loadFlags & RES_LOAD_MAY_FAIL) && !TextfontFindable(name)) return NULL;
  Textfont *font = (Textfont *)ResDataAlloc((i32)sizeof(Textfont), (i32)alignof(Textfont));
  memset(font, 0, sizeof *font);
  return &font->res;
}

namespace {

// The glyph sheet of a font: the first file of its directory whose name begins with
// the font's base name and that is of an image type ("" when none); false when the
// directory does not exist. The listing is closed on return: loading the sheet may
// need a listing of its own.
bool FindSheet(const NameParts &parts, char (&sheet)[XFILE_PATH_SIZE]) {
  sheet[0] = 0;
  if (!XDirOpen(parts.dir, NULL)) return false;
  while (const char *entry = XDirRead(-1, NULL, NULL, NULL)) {
    if (!parts.Matches(entry)) continue;
    if (snprintf(sheet, sizeof sheet, "%s%s%s", parts.dir, parts.dir[0] ? "/" : "", entry) >=
        (int)sizeof sheet)
      sheet[0] = 0;
    break;
  }
  XDirClose();
  return true;
}

}  // namespace

int TextfontFindable(const char *name) {
  if (!name || !name[0]) return 0;
  if (ResByName(name, RES_LOAD_FIND_ONLY)) return 1;
  char sheet[XFILE_PATH_SIZE];
  return FindSheet(NameParts(name), sheet) && sheet[0] &&
         (ResByName(sheet, RES_LOAD_FIND_ONLY) || ImageFindable(sheet));
}

void TextfontInit(Res *r, u32 loadFlags) {
  ResInitProc(r, loadFlags);
  Textfont *font = (Textfont *)r;
  for (i32 &g : font->CharMap) g = -1;
  const char *name = NameOf(r);
  const NameParts parts(name);
  char sheet[XFILE_PATH_SIZE];
  if (!FindSheet(parts, sheet)) {
    Log(LOG_ERROR, "TextfontInit: No path %s exists containing textfont %s while loading '%s'\n",
        parts.dir, parts.base, name);
    XFileLogPathStack(LOG_ERROR, parts.dir);
    Fatal();
  }
  font->ImageID = -1;
  if (sheet[0]) {
    // Glyphs are blitted straight from the sheet, which a run-length form would slow.
    Res *image = ResByName(sheet, RES_LOAD_UNCOMPRESSED);
    if (image) font->ImageID = image->rID;
  }
  if (font->ImageID < 0) {
    Log(LOG_ERROR, "TextfontInit: No image file found for textfont %s\n", name);
    Fatal();
  }
  if (!(loadFlags & RES_LOAD_EMBEDDED)) ResPropLoad(r, loadFlags);
}

void TextfontLoadedProc(Res *r, u32) {
  Textfont *font = (Textfont *)r;
  if (!font->GlyphStr || !font->GlyphStr[0]) {
    font->GlyphStr = ResStrAlloc(TEXTFONT_DEFAULT_GLYPH_BYTES);
    StrBoundedCopy(font->GlyphStr, textfontDefaultGlyphs, TEXTFONT_DEFAULT_GLYPH_BYTES);
  }
  size_t n = strlen(font->GlyphStr);
  if (n > TEXTFONT_GLYPH_MAX) {
    Log(LOG_ERROR, "TextfontLoadedProc: GlyphStr of %s has %d characters, only the first %d are used\n",
        NameOf(r), (int)n, TEXTFONT_GLYPH_MAX);
    font->GlyphStr[TEXTFONT_GLYPH_MAX] = 0;
    n = TEXTFONT_GLYPH_MAX;
  }
  font->GlyphNum = (i32)n;
  TextfontParse(font, SheetOf(font));
  for (i32 i = 0; i < font->GlyphNum; i++) font->CharMap[(u8)font->GlyphStr[i]] = i;
}

void TextfontParse(Textfont *font, Image *sheet) {
  VideoSurface *s = sheet ? sheet->Surface : NULL;
  const u8 *pixels = s ? (const u8 *)VideoLock(s) : NULL;
  const char *sheetName = sheet ? NameOf(&sheet->res) : "";
  SheetPixels px(s, pixels);
  const i32 w = px.Width(), h = px.Height();
  i32 c = px.Green(0, 1) ? 1 : 0;
  i32 k = 0;
  for (i32 y = 0;;) {
    while (y < h && px.Green(c, y)) y++;
    if (y >= h) break;
    const i32 top = y;
    i32 bottom = top;
    while (bottom + 1 < h && !px.Green(c, bottom + 1)) bottom++;
    const i32 rowHeight = bottom - top + 1;
    for (i32 x = c;;) {
      while (x < w && px.Marker(x, top)) x++;
      if (x >= w) break;
      const i32 start = x;
      while (x < w && !px.Marker(x, top)) x++;
      if (k < font->GlyphNum) {
        font->Glyphs[k] = {start, top, x - start, rowHeight};
        if (k > 0 && rowHeight != font->Glyphs[0].height) {
          Log(LOG_ERROR, "TextfontParse: glyph %c / %d has inconstent height (expected %d) in %s\n",
              font->GlyphStr[k], k, font->Glyphs[0].height, sheetName);
          Fatal();
        }
      } else {
        Log(LOG_ERROR, "Unexpected glyph %d - ignoring\n", k);
      }
      k++;
    }
    c = 0;
    y = bottom + 1;
  }
  if (pixels) VideoUnlock(s);
  if (k != font->GlyphNum) {
    Log(LOG_ERROR, "TextfontParse: Unexpected # of glyphs (%d instead of %d) in %s\n", k,
        font->GlyphNum, sheetName);
    Fatal();
  }
  font->LineHeight = font->Glyphs[0].height;
}

// ---- measuring and drawing ----

i32 TextfontMeasure(const Textfont *font, const char *text, i32 *height, i32 *width,
                    i32 caretIndex, i32 *caretX, i32 *caretY) {
  SetOut(height, 0);
  SetOut(width, 0);
  if (!font || !text) return 0;
  const bool caret = caretX && caretY;
  i64 bottom = font->LineHeight, line = 0, widest = 0;
  if (caret) *caretX = 0, *caretY = (i32)bottom;
  i32 i = 0;
  for (const u8 *c = (const u8 *)text; *c; c++, i++) {
    if (caret && i == caretIndex) *caretX = (i32)line, *caretY = (i32)bottom;
    if (*c == '\n') {
      if (line > widest) widest = line;
      bottom += font->LineHeight;
      line = 0;
    } else if (const TextfontGlyph *g = GlyphOf(font, *c)) {
      line += g->width;
    }
  }
  if (line > widest) widest = line;
  if (caret && caretIndex >= i) *caretX = (i32)line, *caretY = (i32)bottom;
  SetOut(height, bottom);
  SetOut(width, widest);
  return (i32)widest;
}

i32 TextfontTextHeight(const Textfont *font, const char *text) {
  i32 h = 0;
  TextfontMeasure(font, text, &h, NULL, 0, NULL, NULL);
  return h;
}

i32 TextfontTextWidth(const Textfont *font, const char *text) {
  return TextfontMeasure(font, text, NULL, NULL, 0, NULL, NULL);
}

i32 TextfontCharsInWidth(const Textfont *font, const char *text, i32 width) {
  if (!font || !text || !text[0] || width <= 0) return 0;
  i64 sum = 0;
  i32 n = 0;
  for (const u8 *c = (const u8 *)text; *c && sum < width; c++, n++)
    if (const TextfontGlyph *g = GlyphOf(font, *c)) sum += g->width;
  return n;
}

void TextfontDraw(VideoSurface *surface, const Textfont *font, const char *text, i32 x, i32 y,
                  i32) {
  if (!surface || !text) {
    Log(LOG_ERROR, "TextfontDraw: missing video surface or text to draw.\n");
    return;
  }
  Image *sheet = SheetOf(font);
  if (!sheet || !sheet->Surface) return;
  DrawLine(surface, font, sheet->Surface, (const u8 *)text, NULL, x, y);
}

i32 TextfontMeasureWrapped(const Textfont *font, const char *text, i32 width, i32 *height,
                           i32 *outWidth, i32 caretIndex, i32 *caretX, i32 *caretY) {
  SetOut(height, 0);
  SetOut(outWidth, 0);
  if (!font || !text) return 0;
  const bool caret = caretX && caretY;
  if (caret) *caretX = 0, *caretY = font->LineHeight;
  const u8 *start = (const u8 *)text;
  i64 bottom = 0, widest = 0;
  for (const u8 *p = start; *p;) {
    const u8 *next = WrapLine(font, p, width, false);
    bottom += font->LineHeight;
    i64 line = 0;
    for (const u8 *c = p; c < next; c++) {
      const TextfontGlyph *g = GlyphOf(font, *c);
      if (!g) continue;
      if (caret && c - start == caretIndex) *caretX = (i32)line, *caretY = (i32)bottom;
      line += g->width;
    }
    if (caret && caretIndex >= next - start) *caretX = (i32)line, *caretY = (i32)bottom;
    if (line > widest) widest = line;
    p = next;
  }
  SetOut(height, bottom);
  SetOut(outWidth, widest);
  return (i32)widest;
}

i32 TextfontTextHeightWrapped(const Textfont *font, const char *text, i32 width) {
  i32 h = 0;
  TextfontMeasureWrapped(font, text, width, &h, NULL, 0, NULL, NULL);
  return h;
}

i32 TextfontTextWidthWrapped(const Textfont *font, const char *text, i32 width) {
  return TextfontMeasureWrapped(font, text, width, NULL, NULL, 0, NULL, NULL);
}

void TextfontDrawWrapped(VideoSurface *surface, const Textfont *font, const char *text, i32 x,
                         i32 y, i32 width, i32 height, i32) {
  if (!surface || !text) {
    Log(LOG_ERROR, "TextfontDraw: missing video surface or text to draw.\n");
    return;
  }
  Image *sheet = SheetOf(font);
  if (!sheet || !sheet->Surface) return;
  const i64 last = (i64)y + height;
  i64 top = y;
  for (const u8 *p = (const u8 *)text; *p && top <= last; top += font->LineHeight) {
    const u8 *next = WrapLine(font, p, width, true);
    DrawLine(surface, font, sheet->Surface, p, next, x, (i32)top);
    p = next;
  }
}

// ---- families ----

Res *TextfontFamilyAllocProc(const char *name, i32, u32) {
  TextfontFamily *family =
      (TextfontFamily *)ResDataAlloc((i32)sizeof(TextfontFamily), (i32)alignof(TextfontFamily));
  memset(family, 0, sizeof *family);
  const NameParts parts(name ? name : "");
  if (XDirOpen(parts.dir, NULL)) {
    while (const char *entry = XDirRead(-1, NULL, NULL, NULL))
      if (parts.Matches(entry)) family->FontCount++;
    XDirClose();
  }
  if (family->FontCount > 0) {
    // A product too large for a pool block reaches ResDataAlloc as -1, which it refuses.
    const i32 bytes = SizeProduct(family->FontCount, sizeof(i32));
    family->FontIDs = (i32 *)ResDataAlloc(bytes, 4);
    memset(family->FontIDs, 0, (size_t)bytes);
  }
  return &family->res;
}

void TextfontInitProc(Res *r, u32 loadFlags) {
  ResInitProc(r, loadFlags);
  TextfontFamily *family = (TextfontFamily *)r;
  const NameParts parts(NameOf(r));
  // Members are loaded after the listing is closed: each needs a listing of its own.
  std::vector<std::string> members;
  if (XDirOpen(parts.dir, NULL)) {
    while (const char *entry = XDirRead(-1, NULL, NULL, NULL)) {
      if (!parts.Matches(entry)) continue;
      if ((i32)members.size() >= family->FontCount) {
        XDirClose();
        Log(LOG_ERROR, "TextfontInitProc: Frame count exceeded. Totally Bogus! Committing sepukku...\n");
        Fatal();
      }
      char base[XFILE_PATH_SIZE];
      PathGetBaseName(entry, base, sizeof base);
      members.push_back(std::string(base) + ".textfont");
    }
    XDirClose();
  }
  for (size_t i = 0; i < members.size(); i++) {
    Res *font = ResByName(members[i].c_str(), 0);
    family->FontIDs[i] = font ? font->rID : -1;
  }
}

Textfont *TextfontFamilyPick(const TextfontFamily *family, i32 height, i32 *index) {
  Textfont *best = NULL;
  i32 bestIndex = -1;
  i64 bestDiff = 0;
  for (i32 i = 0; family && i < family->FontCount; i++) {
    Res *r = ResByID(family->FontIDs[i]);
    if (!r || !ResTypeIsA(r->rTypeID, TextfontTypeID())) continue;
    Textfont *font = (Textfont *)r;
    i64 diff = (i64)font->LineHeight - height;
    if (diff < 0) diff = -diff;
    if (!best || diff < bestDiff) best = font, bestIndex = i, bestDiff = diff;
    if (diff == 0) break;
  }
  if (index) *index = bestIndex;
  return best;
}

i32 TextfontFamilyTextHeight(const TextfontFamily *family, i32 height, const char *text) {
  return TextfontTextHeight(TextfontFamilyPick(family, height, NULL), text);
}

i32 TextfontFamilyTextWidth(const TextfontFamily *family, i32 height, const char *text) {
  return TextfontTextWidth(TextfontFamilyPick(family, height, NULL), text);
}

void TextfontFamilyDraw(VideoSurface *surface, const TextfontFamily *family, i32 height,
                        const char *text, i32 x, i32 y, i32 flags) {
  TextfontDraw(surface, TextfontFamilyPick(family, height, NULL), text, x, y, flags);
}
