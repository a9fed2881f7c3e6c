// The drawing built-ins: lines, rectangles and text on the display, and the text
// measures scripts lay their drawing out with.
#include <vector>

#include "core/log.h"
#include "media/blit.h"
#include "media/textfont.h"
#include "media/video.h"
#include "res/restype.h"
#include "scriptlib/function.h"

namespace {

i32 Int(const InterpVar &arg) { return (i32)(u32)arg.ivValue; }

// The font an argument names: a live Textfont, else NULL (a live resource of
// another type has no glyphs to draw with).
const Textfont *FontArg(const InterpVar &arg) {
  Res *r = ResByID(Int(arg));
  return r && ResTypeIsA(r->rTypeID, TextfontTypeID()) ? (const Textfont *)r : NULL;
}

// formatStr expanded with the arguments that follow it.
std::vector<char> Expand(const char *format, InterpVar *args) {
  std::vector<char> text(FUNCTION_SUBST_BYTES);
  FnProcessStrSubstitute(text.data(), FUNCTION_SUBST_BYTES, format, args);
  return text;
}

}  // namespace

// The third and fourth arguments are the end point; a line is always one pixel wide.
void FnDrawLine(InterpCell *, InterpVar *args) {
  VideoDrawLine(VideoGetPrimary(), Int(args[0]), Int(args[1]), Int(args[2]), Int(args[3]),
                (u32)args[4].ivValue);
}

void FnDrawRect(InterpCell *, InterpVar *args) {
  const i32 x = Int(args[0]), y = Int(args[1]);
  VideoDrawRect(VideoGetPrimary(), x, y, WrapAdd(x, Int(args[2])), WrapAdd(y, Int(args[3])),
                (u32)args[5].ivValue, (u32)args[4].ivValue, Int(args[6]));
}

void FnDrawTextStr(InterpCell *, InterpVar *args) {
  const Textfont *font = FontArg(args[0]);
  if (!font) {
    FnLogRunName(LOG_DEBUG);
    Log(LOG_DEBUG, "FnDrawTextStr: textfont invalid\n");
    return;
  }
  const char *format = FnArgStr(&args[3]);
  if (!format) {
    FnLogRunName(LOG_DEBUG);
    Log(LOG_DEBUG, "FnDrawTextStr: no formatStr\n");
    return;
  }
  TextfontDraw(VideoGetPrimary(), font, Expand(format, args + 4).data(), Int(args[1]),
               Int(args[2]), 0);
}

void FnDrawTextRectStr(InterpCell *, InterpVar *args) {
  const Textfont *font = FontArg(args[0]);
  const char *format = FnArgStr(&args[5]);
  if (!font || !format) return;
  TextfontDrawWrapped(VideoGetPrimary(), font, Expand(format, args + 6).data(), Int(args[1]),
                      Int(args[2]), Int(args[3]), Int(args[4]), 0);
}

void FnTextfontGetHeight(InterpCell *result, InterpVar *args) {
  const Textfont *font = FontArg(args[0]);
  const char *text = FnArgStr(&args[1]);
  result->icValue = (u32)(font && text ? TextfontTextHeight(font, text) : 0);
}

void FnTextfontGetWidth(InterpCell *result, InterpVar *args) {
  const Textfont *font = FontArg(args[0]);
  const char *text = FnArgStr(&args[1]);
  result->icValue = (u32)(font && text ? TextfontTextWidth(font, text) : 0);
}
