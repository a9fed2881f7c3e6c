// Fonts: the input holds a glyph sheet (PCX or BMP, of any size and depth, run-length
// or raw) and the property files of a ".tf" and a ".tff" font beside it. Each font is
// loaded, measures and draws every character, plain and word-wrapped, on the display
// of an engine started for the demo game. A sheet whose rows and columns do not give
// the glyphs the font names is a fatal stop by design.
#include <cstdint>
#include <string>

#include "fuzz_engine.h"
#include "media/textfont.h"
#include "media/video.h"
#include "res/res.h"
#include "res/restype.h"

namespace {

std::string Text() {
  std::string t = "The quick brown fox\njumps over\n\nthe lazy dog. ";
  for (int c = 1; c < 256; c++) t += (char)c;
  return t;
}

void Exercise(const char *name) {
  Res *r = ResByName(name, RES_LOAD_MAY_FAIL);
  if (!r || !ResTypeIsA(r->rTypeID, TextfontTypeID())) return;
  const Textfont *font = (const Textfont *)r;
  static const std::string text = Text();
  i32 h, w, cx, cy;
  for (i32 caret : {0, 5, 20, 1000}) TextfontMeasure(font, text.c_str(), &h, &w, caret, &cx, &cy);
  for (i32 width : {-1, 0, 1, 7, 100, 640})
    TextfontMeasureWrapped(font, text.c_str(), width, &h, &w, 3, &cx, &cy),
        TextfontCharsInWidth(font, text.c_str(), width);
  TextfontDraw(videoPrimary, font, text.c_str(), -5, -3, 0);
  TextfontDraw(videoPrimary, font, text.c_str(), 600, 470, 0);
  TextfontDrawWrapped(videoPrimary, font, text.c_str(), 10, 10, 120, 60, 0);
  TextfontDrawWrapped(videoPrimary, font, text.c_str(), -20, 400, 1, 1000, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = (fuzzengine::Start("font_fuzz", "demo"), true);
  (void)started;
  const fuzzengine::Files files = fuzzengine::Unpack(
      data, size, {"font/in.pcx", "font/in.bmp", "font/in.tf.p", "font/in.tff.p", "font/in.jpg"});
  if (files.empty()) return 0;
  fuzzengine::Run(files, [] {
    Exercise("font/in.tf");
    Exercise("font/in.tff");
  }, 1);
  return 0;
}
