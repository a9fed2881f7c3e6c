// Glyph sheets made by tests, for every test that loads a font: an 8-bit PCX with
// a green marker row above and below each glyph row, a blue column at the left of
// each row and blue or green columns between its glyphs, plus the property file
// that names the glyphs. Glyph pixels come in many colours, some of them the
// transparent colour, so a drawn pixel shows which glyph pixel it came from.
//
//   GlyphSheet sheet = MakeGlyphSheet({"abc", "de"}, 5);   // two rows, 5 high
//   game.Write("font/small.pcx", sheet.Pcx());
//   game.Write("font/small.tf.p", sheet.PropFile());
//   ... "font/small.tf" measures "ab" as sheet.Width("ab") and draws sheet.GlyphRgb('a', x, y)
//
// Odd sheets are drawn as text instead, one string per pixel row:
//   GlyphSheetPcx({"GGGG", "BabB", "GGGG"})   // '.' transparent, 'G' green, 'B' blue
//
// A display palette equal to GlyphSheetPalette() keeps every index of these sheets
// on an 8-bit display.
#pragma once

#include <string>
#include <vector>

#include "e2e.h"

struct GlyphSheet {
  enum : unsigned { kTransparent = 0xFF00FF, kGreen = 0x00FF00, kBlue = 0x0000FF };
  struct Glyph {
    unsigned char ch;
    int x, y, w, h;  // rectangle in the sheet
  };
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;  // palette indices, row by row
  std::vector<unsigned> palette;      // 256 colours 0xRRGGBB: 0 transparent, 1 green, 2 blue
  std::vector<Glyph> glyphs;          // in sheet order
  std::string glyphStr;               // their characters

  unsigned Rgb(int x, int y) const { return palette[pixels[(size_t)y * width + x]]; }
  // The glyph a character maps to (a character given twice maps to its last glyph), or NULL.
  const Glyph *Find(unsigned char c) const {
    const Glyph *found = nullptr;
    for (const Glyph &g : glyphs)
      if (g.ch == c) found = &g;
    return found;
  }
  // Colour of pixel (gx, gy) of c's glyph.
  unsigned GlyphRgb(unsigned char c, int gx, int gy) const {
    const Glyph *g = Find(c);
    return Rgb(g->x + gx, g->y + gy);
  }
  // Width of one line of text: glyph widths added, characters without a glyph skipped.
  int Width(const std::string &line) const {
    int w = 0;
    for (unsigned char c : line)
      if (const Glyph *g = Find(c)) w += g->w;
    return w;
  }
  std::string Pcx() const { return E2EPcx8(width, height, pixels, palette); }
  // A property file naming the glyphs, quotes doubled as property files want them.
  std::string PropFile() const {
    std::string quoted;
    for (char c : glyphStr) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return "{\nGlyphStr = \"" + quoted + "\";\n}\n";
  }
};

// The palette every test sheet uses: 0 transparent, 1 green, 2 blue, then colours
// with low channels' low 3 bits clear and high ones' set, which the 8-bit palette
// quantisation leaves as they are.
inline std::vector<unsigned> GlyphSheetPalette() {
  std::vector<unsigned> palette(256, 0);
  palette[0] = GlyphSheet::kTransparent;
  palette[1] = GlyphSheet::kGreen;
  palette[2] = GlyphSheet::kBlue;
  for (unsigned i = 3; i < 256; i++)
    palette[i] = ((i & 15) << 3) << 16 | (0x87 + ((i >> 4) << 3)) << 8 | 0x40;
  return palette;
}

// The palette index of a pixel written as text: '.' transparent, 'G' green, 'B'
// blue, any other character a colour of its own.
inline unsigned char GlyphSheetIndex(char c) {
  return c == '.' ? 0 : c == 'G' ? 1 : c == 'B' ? 2 : (unsigned char)(3 + (unsigned char)c % 253);
}

// An 8-bit PCX drawn as text, one string per pixel row (all of one length).
inline std::string GlyphSheetPcx(const std::vector<std::string> &rows) {
  std::vector<unsigned char> px;
  for (const std::string &row : rows)
    for (char c : row) px.push_back(GlyphSheetIndex(c));
  return E2EPcx8(rows.empty() ? 0 : (int)rows[0].size(), (int)rows.size(), px, GlyphSheetPalette());
}

// rows: the characters of each glyph row; glyphHeight: the height of every glyph;
// widths: glyph widths in sheet order (missing ones are 2, 3, 4, 2, ... by index).
inline GlyphSheet MakeGlyphSheet(const std::vector<std::string> &rows, int glyphHeight,
                                 const std::vector<int> &widths = {}) {
  GlyphSheet s;
  s.palette = GlyphSheetPalette();
  int k = 0;
  std::vector<int> rowWidths;
  for (const std::string &row : rows) {
    int w = 1;
    for (size_t i = 0; i < row.size(); i++, k++)
      w += (k < (int)widths.size() ? widths[k] : 2 + k % 3) + 1;
    rowWidths.push_back(w);
  }
  for (int w : rowWidths) s.width = w > s.width ? w : s.width;
  s.height = 1 + (int)rows.size() * (glyphHeight + 1);
  s.pixels.assign((size_t)s.width * s.height, 2);
  for (int r = 0; r <= (int)rows.size(); r++)
    for (int x = 0; x < s.width; x++) s.pixels[(size_t)r * (glyphHeight + 1) * s.width + x] = 1;
  k = 0;
  for (size_t r = 0; r < rows.size(); r++) {
    const int top = 1 + (int)r * (glyphHeight + 1);
    int x = 1;
    for (size_t i = 0; i < rows[r].size(); i++, k++) {
      const int w = k < (int)widths.size() ? widths[k] : 2 + k % 3;
      s.glyphs.push_back({(unsigned char)rows[r][i], x, top, w, glyphHeight});
      s.glyphStr += rows[r][i];
      for (int gy = 0; gy < glyphHeight; gy++)
        for (int gx = 0; gx < w; gx++) {
          unsigned char v = (unsigned char)(3 + (k * 17 + gx * 5 + gy * 3) % 253);
          if (gy > 0 && (gx + gy + k) % 4 == 3) v = 0;
          s.pixels[(size_t)(top + gy) * s.width + x + gx] = v;
        }
      x += w;
      // Green and blue separator columns in turn: both end a glyph along the top line.
      if (k % 2)
        for (int gy = 0; gy < glyphHeight; gy++) s.pixels[(size_t)(top + gy) * s.width + x] = 1;
      x++;
    }
  }
  return s;
}
