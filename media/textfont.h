// Bitmap fonts. A Textfont cuts one Image, its glyph sheet, into glyph rectangles
// and draws text by blitting them; a TextfontFamily groups fonts of one design in
// several heights and picks the one nearest a requested height.
//
// Glyph sheet: glyph rows top to bottom, each row's glyphs side by side. Rows of
// pure green (0x00FF00) separate the glyph rows; green or pure blue (0x0000FF)
// columns separate the glyphs along a row's top line. When the pixel at column 0
// of row 1 is green, the first glyph row is scanned from column 1. "GlyphStr"
// names the glyphs' characters in sheet order. A font "dir/name.tf" takes the
// first image of its directory listing whose name begins with "name".
//
// Text is a NUL-terminated byte string; "\n" starts a new line and a byte without
// a glyph is skipped and takes no room.
#pragma once

#include "core/common.h"
#include "media/video.h"
#include "res/res.h"

struct Image;

enum {
  TEXTFONT_GLYPH_MAX = 256,          // glyphs of one font; a longer "GlyphStr" is cut
  TEXTFONT_DEFAULT_GLYPH_BYTES = 104,  // capacity of the default glyph string
};

// A glyph's rectangle in the sheet.
struct TextfontGlyph {
  i32 x, y, width, height;
};

struct Textfont {
  Res res;
  i32 ImageID;     // "ImageID": the glyph sheet
  i32 LineHeight;  // height of every glyph and of one text line
  i32 GlyphNum;    // "GlyphNum": glyphs in the sheet, the length of GlyphStr
  ResStr GlyphStr; // "GlyphStr": the glyphs' characters in sheet order
  i32 CharMap[256];                       // glyph index of each byte, -1 for none
  TextfontGlyph Glyphs[TEXTFONT_GLYPH_MAX];
};

struct TextfontFamily {
  Res res;
  i32 FontCount;  // member fonts
  i32 *FontIDs;   // their resource ids, from the pool
};

// The 103 characters a font has when its property file names none.
extern const char textfontDefaultGlyphs[];

// Id of "Textfont" (extensions "tf" and "tff"); registers it and "TextfontFamily" on first use.
i32 TextfontTypeID(void);
// Id of "TextfontFamily"; registers both types on first use.
i32 TextfontFamilyTypeID(void);

// A zeroed record from the pool; NULL under RES_LOAD_MAY_FAIL when no glyph sheet is found.
Res *TextfontAllocProc(const char *name, i32 id, u32 loadFlags);
// Finds and loads the glyph sheet (fatal when there is none), then the property file.
void TextfontInit(Res *r, u32 loadFlags);
// Whether the font is loaded or its glyph sheet can be found and opened, so that
// loading it would not stop at a missing file; nothing is loaded.
int TextfontFindable(const char *name);
// Default glyph string when none was given, the sheet parse and the character map.
void TextfontLoadedProc(Res *r, u32 loadFlags);
// Cuts the sheet into Glyphs and sets LineHeight; a glyph count other than GlyphNum is fatal.
void TextfontParse(Textfont *font, Image *sheet);

// Height and width of text, "\n" ending lines; the empty text is one line high.
// Every out pointer may be NULL; the caret (the position before byte caretIndex,
// its y the bottom of its line) is written only when both caret pointers are given.
// Returns the width; 0 for a NULL font or text.
i32 TextfontMeasure(const Textfont *font, const char *text, i32 *height, i32 *width,
                    i32 caretIndex, i32 *caretX, i32 *caretY);
i32 TextfontTextHeight(const Textfont *font, const char *text);
i32 TextfontTextWidth(const Textfont *font, const char *text);
// Characters from the start whose widths add up to below width, plus the one that reaches it.
i32 TextfontCharsInWidth(const Textfont *font, const char *text, i32 width);
// Draws text with its first line's top left at (x, y), clipped to the surface's clip
// rectangle; flags has no effect.
void TextfontDraw(VideoSurface *surface, const Textfont *font, const char *text, i32 x, i32 y,
                  i32 flags);

// TextfontMeasure for text word-wrapped at width (a line ends where a glyph makes it
// reach the width); the caret is matched only on characters that have a glyph.
i32 TextfontMeasureWrapped(const Textfont *font, const char *text, i32 width, i32 *height,
                           i32 *outWidth, i32 caretIndex, i32 *caretX, i32 *caretY);
i32 TextfontTextHeightWrapped(const Textfont *font, const char *text, i32 width);
i32 TextfontTextWidthWrapped(const Textfont *font, const char *text, i32 width);
// Draws text word-wrapped at width (a line ends where a glyph makes it exceed the width)
// from (x, y), stopping at the first line whose top lies below y + height; flags has no effect.
void TextfontDrawWrapped(VideoSurface *surface, const Textfont *font, const char *text, i32 x,
                         i32 y, i32 width, i32 height, i32 flags);

// Counts the images of the family's directory whose names begin with its base name.
Res *TextfontFamilyAllocProc(const char *name, i32 id, u32 loadFlags);
// Loads each member "<image base name>.textfont" (fatal when one cannot be loaded).
void TextfontInitProc(Res *r, u32 loadFlags);
// The member whose LineHeight is nearest height (the first on ties), and its index;
// NULL (index -1) when the family has no live member.
Textfont *TextfontFamilyPick(const TextfontFamily *family, i32 height, i32 *index);
i32 TextfontFamilyTextHeight(const TextfontFamily *family, i32 height, const char *text);
i32 TextfontFamilyTextWidth(const TextfontFamily *family, i32 height, const char *text);
void TextfontFamilyDraw(VideoSurface *surface, const TextfontFamily *family, i32 height,
                        const char *text, i32 x, i32 y, i32 flags);
