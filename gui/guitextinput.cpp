/*
 * Edits a line or block of text with keyboard and mouse and draws it scrolled and clipped inside
 * its widget. Events enter through GuiTextinputEventProc, which hands them to the editing, layout
 * and drawing helpers and passes the rest to GuiAnimation. The helpers share one buffer of fixed
 * capacity, its length and a cursor index; editing first brings these into agreement. Drawing
 * measures the text and gives the child scroll bars their range, and the bars answer with scroll
 * events that set the offsets used in later drawing.
 */
#include "gui/guitextinput.h"

#include <cctype>
#include <cstddef>
#include <cstring>

#include "core/bind.h"
#include "core/log.h"
#include "core/system.h"
#include "media/blit.h"
#include "media/image.h"
#include "media/input.h"
#include "media/textfont.h"
#include "media/video.h"
#include "res/respool.h"
#include "res/restype.h"
#include "script/code.h"

namespace {

i32 inputTypeID = -1;
i32 scrollBarTypeID = -1;

const char kInsertCursor[] = "insert_cursor.pcx";
const char kOverwriteCursor[] = "overwrite_cursor.pcx";

// Scroll bar kinds, as their "Kind" property gives them.
enum { BAR_HORIZONTAL = 0, BAR_VERTICAL = 1 };

// MaxLength and InputText have no field of their own and go through hooks. Setting the text that
// way also resets length, cursor and scroll, which a plain store into the buffer pointer would
// leave behind.
ResProp inputProps[] = {
    ResPropBool("InputDisabled", RESPROP_AT(GuiTextinput, gInputDisabled), 0, RESPROP_FLAG_STREAM),
    ResPropInt("CursorPos", RESPROP_AT(GuiTextinput, gCursorPos), 0,
               RESPROP_FLAG_ENGINE | RESPROP_FLAG_NO_DEFAULT),
    ResPropInt("Length", RESPROP_AT(GuiTextinput, gLength), 0, RESPROP_FLAG_ENGINE | RESPROP_FLAG_NO_DEFAULT),
    ResPropResID("InsertCursorID", RESPROP_AT(GuiTextinput, gInsertCursorID), RESPROP_FLAG_STREAM),
    ResPropResID("OverwriteCursorID", RESPROP_AT(GuiTextinput, gOverwriteCursorID), RESPROP_FLAG_STREAM),
    ResPropResID("ValidationID", RESPROP_AT(GuiTextinput, gValidationID), RESPROP_FLAG_STREAM),
    ResPropBool("Multiline", RESPROP_AT(GuiTextinput, gMultiline), 0, RESPROP_FLAG_STREAM),
    ResPropBool("Overwrite", RESPROP_AT(GuiTextinput, gOverwrite), 0, RESPROP_FLAG_STREAM),
    ResPropBool("WordWrap", RESPROP_AT(GuiTextinput, gWordWrap), 0, RESPROP_FLAG_STREAM),
    ResPropResID("InputFontID", RESPROP_AT(GuiTextinput, gInputFontID), RESPROP_FLAG_STREAM),
    ResPropInt("ScrollX", RESPROP_AT(GuiTextinput, gScrollX), 0, RESPROP_FLAG_STREAM),
    ResPropInt("ScrollY", RESPROP_AT(GuiTextinput, gScrollY), 0, RESPROP_FLAG_STREAM),
    ResPropInt("InputTextX", RESPROP_AT(GuiTextinput, gInputTextX), 0, RESPROP_FLAG_STREAM),
    ResPropInt("InputTextWidthAdjust", RESPROP_AT(GuiTextinput, gInputTextWidthAdjust), -8,
               RESPROP_FLAG_STREAM),
    ResPropInt("InputTextY", RESPROP_AT(GuiTextinput, gInputTextY), 0, RESPROP_FLAG_STREAM),
    ResPropInt("InputTextHeightAdjust", RESPROP_AT(GuiTextinput, gInputTextHeightAdjust), -8,
               RESPROP_FLAG_STREAM),
    ResPropInt("InputHorizontalPadding", RESPROP_AT(GuiTextinput, gInputHorizontalPadding), 4,
               RESPROP_FLAG_STREAM),
    ResPropInt("InputVerticalPadding", RESPROP_AT(GuiTextinput, gInputVerticalPadding), 4,
               RESPROP_FLAG_STREAM),
    ResPropInt("MaxLength", RESPROP_NOWHERE, 0, RESPROP_FLAG_STREAM).Hooks(GuiTextinputGetMaxLength),
    ResPropStr("InputText", RESPROP_NOWHERE, RESPROP_FLAG_STREAM | RESPROP_FLAG_NO_DEFAULT)
        .Hooks(GuiTextinputGetInputText, GuiInputtextSetInputText),
    ResPropInt("InputHorizontalAlign", RESPROP_AT(GuiTextinput, gInputHorizontalAlign), GUI_ALIGN_LEFT,
               RESPROP_FLAG_STREAM)
        .Syntax(GuiReadHAlignProp, GuiWriteHAlignProp)
        .Consts(guiHAlignConsts),
    ResPropInt("InputVerticalAlign", RESPROP_AT(GuiTextinput, gInputVerticalAlign), GUI_ALIGN_TOP,
               RESPROP_FLAG_STREAM)
        .Syntax(GuiReadVAlignProp, GuiWriteVAlignProp)
        .Consts(guiVAlignConsts),
    ResPropEnd(),
};

Gui *GuiOf(GuiTextinput *t) { return &t->anim.gui; }

const char *NameOf(const GuiTextinput *t) {
  return t->anim.gui.res.rName ? t->anim.gui.res.rName : "";
}

Textfont *FontByID(i32 id) {
  // Going through the id and type each time means a deleted font, or an id that names something
  // else, gives NULL instead of a bad cast.
  Res *r = ResByID(id);
  return r && ResTypeIsA(r->rTypeID, TextfontTypeID()) ? (Textfont *)r : NULL;
}

Image *ImageByID(i32 id) {
  Res *r = ResByID(id);
  return r && ResTypeIsA(r->rTypeID, ImageTypeID()) ? (Image *)r : NULL;
}

// A child bar, looked up anew at each use; NULL when gone or not a bar.
Gui *Bar(i32 id) {
  Gui *g = GuiByID(id);
  // The type is found by name and not created here; as long as no scroll bar type is registered,
  // no child counts as a bar.
  if (!g || ResTypeFindCached(&scrollBarTypeID, "GuiScrollBar") < 0) return NULL;
  return ResTypeIsA(g->res.rTypeID, scrollBarTypeID) ? g : NULL;
}

i32 BarInt(Gui *bar, const char *name) {
  i32 v = 0;
  ResPropGetInt(&bar->res, name, &v);
  return v;
}

void BarToMinimum(i32 id) {
  if (Gui *bar = Bar(id)) ResPropSetInt(&bar->res, "Value", BarInt(bar, "MinValue"));
}

// max is how far the text sticks out of the view. Text 300 wide in a view of 200 gives max 100 and
// page 200; text 120 wide gives -80, which is below MinValue, so the bar has no range and its
// thumb fills the track.
void BarRange(i32 id, i32 max, i32 page) {
  if (Gui *bar = Bar(id)) {
    ResPropSetInt(&bar->res, "MinValue", 0);
    ResPropSetInt(&bar->res, "MaxValue", max);
    ResPropSetInt(&bar->res, "PageSize", page);
  }
}

// Length and CursorPos may have been set to anything by a script: every edit starts
// from the text's real length and a cursor inside it.
void Clamp(GuiTextinput *t) {
  const u32 capacity = ResStrSize(t->gInputText);
  // At most capacity - 1 characters count, so the NUL written below stays inside the buffer. With
  // a capacity of 16 and no NUL present, the length becomes 15 and byte 15 is set to 0.
  t->gLength = capacity ? (i32)strnlen(t->gInputText, capacity - 1) : 0;
  if (capacity) t->gInputText[t->gLength] = 0;
  if (t->gCursorPos < 0) t->gCursorPos = 0;
  if (t->gCursorPos > t->gLength) t->gCursorPos = t->gLength;
}

// Needs a cursor and length already put right by Clamp, as both are used as offsets unchecked.
void RemoveBeforeCursor(GuiTextinput *t) {
  if (t->gCursorPos <= 0) return;
  char *at = t->gInputText + t->gCursorPos;
  // The + 1 carries the NUL along. With "abcd" and the cursor at 2, "cd" and its NUL move down one
  // place, leaving "acd" with length 3 and the cursor at 1.
  memmove(at - 1, at, (size_t)(t->gLength - t->gCursorPos) + 1);
  t->gLength--;
  t->gCursorPos--;
}

// One typed character; refused when the buffer has no room for it and the NUL.
void Type(GuiTextinput *t, char c) {
  const int64_t capacity = ResStrSize(t->gInputText);
  char *text = t->gInputText;
  // At the end of the text there is nothing to replace, so overwrite mode falls through to an
  // insertion and the text can still grow.
  if (t->gOverwrite && t->gCursorPos < t->gLength) {
    text[t->gCursorPos++] = c;
    return;
  }
  // A buffer of 16 takes its last character at length 14; at 15 the test is 16 >= 16 and the key
  // is dropped. The buffer is not enlarged by typing.
  if ((int64_t)t->gLength + 1 >= capacity) return;
  char *at = text + t->gCursorPos;
  // The tail and its NUL move up first, overlapping their old place, hence memmove.
  memmove(at + 1, at, (size_t)(t->gLength - t->gCursorPos) + 1);
  *at = c;
  t->gCursorPos++;
  t->gLength++;
}

// A key a binding runs a command for acts; it does not also type its character.
bool Bound(const InputEvent *event) {
  const Bind *bind = BindFind(event->ieCode);
  return bind && bind->downCommand;
}

i32 Keyboard(GuiTextinput *t, InputEvent *event) {
  // A field on a hidden screen keeps its focus for when it is shown again, but the
  // keys typed meanwhile are meant for what is on the screen.
  if (!GuiHasFocus(GuiOf(t)) || GuiIsHidden(GuiOf(t))) return 0;
  // Releases are reported as handled without any effect, so that a focused field keeps both halves
  // of a key press to itself.
  if (!(event->ieFlags & (INPUT_FLAG_DOWN | INPUT_FLAG_REPEAT))) return 1;
  if (!t->gInputText) return 1;
  // Must come before any case below, since they index the buffer with the cursor and length.
  Clamp(t);
  switch (event->ieCode) {
    case INPUT_BACKSPACE:
      RemoveBeforeCursor(t);
      break;
    case INPUT_DELETE:
      if (t->gCursorPos < t->gLength) t->gCursorPos++;
      RemoveBeforeCursor(t);
      break;
    case INPUT_LEFTARROW:
      if (t->gCursorPos > 0) t->gCursorPos--;
      break;
    case INPUT_RIGHTARROW:
      if (t->gCursorPos < t->gLength) t->gCursorPos++;
      break;
    case INPUT_INSERT:
      t->gOverwrite = !t->gOverwrite;
      break;
    default: {
      // Control and Alt make shortcuts (the quit keys among them), not characters.
      if ((event->ieFlags & (INPUT_FLAG_CONTROL | INPUT_FLAG_ALT)) || Bound(event)) break;
      char c = InputEventToChar(event);
      // Enter is let through apart from the printable test because a newline would fail it. The
      // cast matters: isprint is undefined for negative values other than EOF, which a signed char
      // above 127 would give.
      if (event->ieCode == INPUT_ENTER && t->gMultiline) c = '\n';
      else if (!isprint((unsigned char)c)) break;
      Type(t, c);
      break;
    }
  }
  return 1;
}

// Focus and cursor from a press on the field.
void Click(GuiTextinput *t, InputEvent *event) {
  Gui *g = GuiOf(t);
  // Focus is taken before the font and text are looked at, so a press focuses the field even when
  // no cursor place can be worked out.
  GuiSetFocus(g);
  if (Textfont *font = GuiTextinputFont(t)) {
    if (t->gInputText) {
      Clamp(t);
      const i32 x = WrapSub(WrapSub(event->ieX, g->gScreenX), t->gInputHorizontalPadding);
      i32 pos = TextfontCharsInWidth(font, t->gInputText, x);
      // The result is bounded to 0 and the text's length, so a press left of the text or past its
      // end still gives a valid cursor.
      t->gCursorPos = pos < 0 ? 0 : pos > t->gLength ? t->gLength : pos;
    }
  }
  // The script comes last because it may release the field; nothing of it is read after this call.
  ResParseEvent(&g->res, "@mousedown", CODE_EVENT_ALWAYS);
}

i32 Position(GuiTextinput *t, i32 code, void *data) {
  Gui *g = GuiOf(t);
  // A nonzero answer from the parent class ends the layout here and leaves the bars where they
  // were.
  if (i32 r = GuiAnimationEventProc(g, code, data)) return r;
  Gui *h = Bar(t->gHorizontalBarID), *v = Bar(t->gVerticalBarID);
  if (h) {
    GuiStore(&h->gX, t->gInputHorizontalPadding);
    // The bar's handler may raise its height to fit its buttons, so it runs before that height is
    // used to set the bar against the bottom edge. A field 100 high with a bar of 16 and a padding
    // of 4 puts it at 80.
    GuiCall(h, GUI_EVENT_POSITION, NULL);
    GuiStore(&h->gY, WrapSub(WrapSub(g->gHeight, h->gHeight), t->gInputVerticalPadding));
    h->gWidth = WrapAdd(g->gWidth, t->gInputTextWidthAdjust);
  }
  if (v) {
    GuiStore(&v->gY, t->gInputVerticalPadding);
    // Same order as for the horizontal bar: the width has to be final before the bar is set
    // against the right edge.
    GuiCall(v, GUI_EVENT_POSITION, NULL);
    GuiStore(&v->gX, WrapSub(WrapSub(g->gWidth, v->gWidth), t->gInputHorizontalPadding));
    v->gHeight = WrapAdd(g->gHeight, t->gInputTextHeightAdjust);
  }
  // With both present, each gives up the other's thickness so that they do not cross in the
  // corner. Each line changes a length and reads a thickness, so their order does not matter.
  if (h && v) {
    h->gWidth = WrapSub(h->gWidth, v->gWidth);
    v->gHeight = WrapSub(v->gHeight, h->gHeight);
  }
  return 0;
}

void DrawCursor(GuiTextinput *t, VideoSurface *display, i32 x, i32 y) {
  Image *image = ImageByID(t->gOverwrite ? t->gInsertCursorID : t->gOverwriteCursorID);
  if (!image || !image->Surface) return;
  VideoSurface *s = image->Surface;
  // The image stands on y, before its own offset is added: y 120 and a height of 16 put its top at
  // 104.
  VideoBlitClipped(s, 0, 0, s->vsWidth, s->vsHeight, display, WrapAdd(x, image->OffsetX),
                   WrapAdd(WrapSub(y, image->Height), image->OffsetY));
}

void Draw(GuiTextinput *t) {
  Gui *g = GuiOf(t);
  // Background, caption and "@draw".
  GuiAnimationEventProc(g, GUI_EVENT_DRAW, NULL);
  if (ResByID(g->res.rID) != &g->res) return;
  Textfont *font = GuiTextinputFont(t);
  VideoSurface *display = VideoGetPrimary();
  if (!font || !display || !t->gInputText) return;
  const i32 left = WrapAdd(g->gScreenX, t->gInputHorizontalPadding);
  const i32 top = WrapAdd(g->gScreenY, t->gInputVerticalPadding);
  // The default adjustment of -8 takes off a padding of 4 on both sides: a field 200 wide gets a
  // text area 192 wide, starting 4 from its left edge.
  i32 width = WrapAdd(g->gWidth, t->gInputTextWidthAdjust);
  i32 height = WrapAdd(g->gHeight, t->gInputTextHeightAdjust);
  // A bar takes its own thickness and 2 pixels more from the text area, so text does not touch it.
  if (Gui *v = Bar(t->gVerticalBarID)) width = WrapSub(width, WrapAdd(v->gWidth, 2));
  if (Gui *h = Bar(t->gHorizontalBarID)) height = WrapSub(height, WrapAdd(h->gHeight, 2));
  if (width < 1 || height < 1) return;
  const u32 capacity = ResStrSize(t->gInputText);
  // Reaching the capacity means there is no NUL in the buffer. The text is emptied before the font
  // calls, which would otherwise read on past the end.
  if (strnlen(t->gInputText, capacity) >= capacity) {
    Log(LOG_ERROR, "GuiTextinputDraw: %s text larger than allocated size - BAD!\n", NameOf(t));
    t->gInputText[0] = 0;
    t->gLength = t->gCursorPos = 0;
  }
  const char *text = t->gInputText;
  i32 textWidth = 0, textHeight = 0, cursorX = 0, cursorY = 0;
  // One pass gives both the text's size and the cursor's offset from its start. Measuring and
  // drawing must agree on wrapping, or the cursor would stand away from its character.
  if (t->gWordWrap)
    TextfontMeasureWrapped(font, text, width, &textHeight, &textWidth, t->gCursorPos, &cursorX,
                           &cursorY);
  else
    TextfontMeasure(font, text, &textHeight, &textWidth, t->gCursorPos, &cursorX, &cursorY);
  // The ranges are renewed at each draw, so edits, font changes and resizing reach the bars
  // without telling them separately.
  BarRange(t->gHorizontalBarID, WrapSub(textWidth, width), width);
  BarRange(t->gVerticalBarID, WrapSub(textHeight, height), height);
  // A nonzero InputTextX is used as a display coordinate in place of the alignment; 0 means align,
  // so it cannot ask for column 0 of the display.
  i32 x = t->gInputTextX != 0 ? t->gInputTextX
                              : GuiAlignX(t->gInputHorizontalAlign, g->gScreenX, g->gWidth,
                                          textWidth, t->gInputHorizontalPadding);
  i32 y = t->gInputTextY != 0 ? t->gInputTextY
                              : GuiAlignY(t->gInputVerticalAlign, g->gScreenY, g->gHeight,
                                          textHeight, t->gInputVerticalPadding);
  x = WrapAdd(x, t->gScrollX);
  y = WrapAdd(y, t->gScrollY);
  VideoClipGuard guard;
  VideoClipGuardBegin(&guard, display, left, top, WrapAdd(left, width), WrapAdd(top, height), 1);
  // The clip can come out empty when the field lies outside what was already clipped; then neither
  // text nor cursor is drawn, but the old clip is still put back below.
  if (display->vsClipX2 > display->vsClipX1 && display->vsClipY2 > display->vsClipY1) {
    if (t->gWordWrap) TextfontDrawWrapped(display, font, text, x, y, textWidth, textHeight, 0);
    else TextfontDraw(display, font, text, x, y, 0);
    if (!t->gInputDisabled && GuiHasFocus(g))
      DrawCursor(t, display, WrapAdd(x, cursorX), WrapAdd(y, cursorY));
  }
  // Puts back the clip saved in the guard, so that widgets drawn afterwards are not cut to this
  // field.
  VideoSetClipRect(display, guard.cgClip, NULL);
}

}  // namespace

i32 GuiTextinputTypeID(void) {
  if (ResTypeFindCached(&inputTypeID, "GuiTextinput") >= 0) return inputTypeID;
  inputTypeID = ResTypeCreate("GuiTextinput", RESTYPE_FLAG_VIRTUAL, inputProps,
                              GuiTextinputAllocProc, GuiFreeProc, GuiTextinputInitProc,
                              GuiTextinputLoadedProc, NULL, GuiCopyProc, GuiAnimationTypeID());
  return inputTypeID;
}

i32 GuiTextinputIs(const Res *r) {
  return r && ResByID(r->rID) == r && ResTypeIsA(r->rTypeID, GuiTextinputTypeID());
}

Res *GuiTextinputAllocProc(const char *, i32, u32) {
  GuiTextinput *t = (GuiTextinput *)ResDataAlloc((i32)sizeof(GuiTextinput),
                                                 (i32)alignof(GuiTextinput));
  memset(t, 0, sizeof *t);
  t->anim.gAnimationPlayerID = -1;
  // An id of 0 after zeroing could name a resource, so each one starts at -1 for none.
  t->gInsertCursorID = t->gOverwriteCursorID = t->gInputFontID = t->gValidationID = -1;
  t->gHorizontalBarID = t->gVerticalBarID = -1;
  return &t->anim.gui.res;
}

void GuiTextinputInitProc(Res *r, u32 loadFlags) {
  GuiTextinput *t = (GuiTextinput *)r;
  if (!t) return;
  if (!GuiOf(t)->gEventProc) GuiOf(t)->gEventProc = GuiTextinputEventProc;
  // The pointer is dropped without being released, so the record must not own a text when this
  // runs.
  t->gInputText = NULL;
  t->gLength = t->gCursorPos = 0;
  t->gHorizontalBarID = t->gVerticalBarID = -1;
  GuiAnimationInitProc(r, loadFlags);
}

void GuiTextinputLoadedProc(Res *r, u32 loadFlags) {
  GuiTextinput *t = (GuiTextinput *)r;
  if (!t) return;
  GuiAnimationLoadedProc(r, loadFlags);
  // The count is bounded by the buffer's size, as the text need not end in a NUL. A field loaded
  // without text gets an empty buffer, because the keyboard code ignores keys when there is none.
  if (t->gInputText) t->gLength = (i32)strnlen(t->gInputText, ResStrSize(t->gInputText));
  else t->gInputText = ResStrAlloc(GUI_TEXTINPUT_DEFAULT_SIZE);
  if (t->gInsertCursorID == -1) t->gInsertCursorID = ResIDByName(kInsertCursor);
  if (t->gOverwriteCursorID == -1) t->gOverwriteCursorID = ResIDByName(kOverwriteCursor);
  GuiWalkChain(GuiByID(GuiOf(t)->gChildID), [t](Gui *c) {
    if (!Bar(c->res.rID)) return;
    const i32 kind = BarInt(c, "Kind");
    // When two children are bars of the same kind, the one visited last is used.
    if (kind == BAR_HORIZONTAL) t->gHorizontalBarID = c->res.rID;
    else if (kind == BAR_VERTICAL) t->gVerticalBarID = c->res.rID;
  });
}

// Accepts the text in two forms: a buffer handed over, which becomes the field's own, or a plain
// string, which is copied. Other types are refused with 0 and nothing changes.
int GuiInputtextSetInputText(Res *r, const char *, const void *in, i32 type) {
  GuiTextinput *t = (GuiTextinput *)r;
  if (!t) return 0;
  const char *text = (const char *)in;
  if (type == RESPROP_TYPE_RESSTRPTR) {
    ResStr given = (ResStr)in;
    if (t->gInputText)
      Log(LOG_ERROR, "GuiInputtextSetInputText: %08x clobbering existing Inputtext pointer %08x\n",
          (u32)(uintptr_t)given, (u32)(uintptr_t)t->gInputText);
    t->gInputText = given;
  } else if (type != RESPROP_TYPE_STR) {
    return 0;
  }
  // A NULL of either form means empty text. A NULL buffer handed over leaves the field without
  // one, so a new one is made below.
  if (!text) text = "";
  const size_t length = strlen(text);
  if (!t->gInputText) {
    // The size doubles until the text and its NUL fit; the limit of 1 << 30 keeps it within the
    // i32 passed to the allocation.
    int64_t size = GUI_TEXTINPUT_SET_MIN;
    while (size < (int64_t)length + 1 && size < (int64_t)1 << 30) size *= 2;
    t->gInputText = ResStrAlloc((i32)size);
  }
  const u32 capacity = ResStrSize(t->gInputText);
  // An existing buffer is not enlarged: a text that does not fit, its NUL included, stops the
  // program.
  if (length + 1 > capacity) {
    Log(LOG_ERROR, "GuiInputtextSetInputText: '%s' len %d wont fit in %d bytes\n", NameOf(t),
        (i32)length, (i32)capacity);
    SysExit(SYSEXIT_FATAL);
  }
  // A handed-over buffer is already in place and needs no copy. Otherwise the source may be part
  // of this same buffer, which memmove allows.
  if (t->gInputText != text) memmove(t->gInputText, text, length + 1);
  // The cursor goes behind the last character, so typing continues the text.
  t->gLength = t->gCursorPos = (i32)length;
  // The offsets and the bars return to the start together; otherwise the new text could be shown
  // scrolled by the old text's position.
  t->gScrollX = t->gScrollY = 0;
  BarToMinimum(t->gHorizontalBarID);
  BarToMinimum(t->gVerticalBarID);
  return 1;
}

// Gives out the buffer's pointer and not a copy, so later edits show through it.
int GuiTextinputGetInputText(Res *r, const char *, void *out) {
  if (!r || !out) return 0;
  *(ResStr *)out = ((GuiTextinput *)r)->gInputText;
  return 1;
}

int GuiTextinputGetMaxLength(Res *r, const char *, void *out) {
  if (!r || !out) return 0;
  ResStr s = ((GuiTextinput *)r)->gInputText;
  *(i32 *)out = s ? (i32)ResStrSize(s) : -1;
  return 1;
}

Textfont *GuiTextinputFont(GuiTextinput *t) {
  Gui *g = GuiOf(t);
  // A disabled field uses the widget's font even if it names an input font. A named font that is
  // gone gives NULL, and then no text is drawn and a press leaves the cursor alone.
  if (g->gDisabled || t->gInputFontID == -1) return GuiAnimationGetFont(g);
  return FontByID(t->gInputFontID);
}

i32 GuiTextinputInput(GuiTextinput *t, InputEvent *event) {
  if (!t || !event) return 0;
  if (event->ieType == INPUT_TYPE_KEYBOARD && !t->gInputDisabled) return Keyboard(t, event);
  // InputDisabled stops only the keys: a press still gives focus and runs the script. The press is
  // answered with 0, as not used up.
  if (event->ieType == INPUT_TYPE_MOUSE && event->ieCode == INPUT_MOUSE1 &&
      (event->ieFlags & INPUT_FLAG_DOWN) && guiHover == GuiOf(t)->res.rID)
    Click(t, event);
  return 0;
}

i32 GuiTextinputEventProc(Gui *g, i32 code, void *data) {
  GuiTextinput *t = (GuiTextinput *)g;
  if (!t) return 0;
  switch (code) {
    case GUI_EVENT_CAN_FOCUS:
      return 1;
    case GUI_EVENT_POSITION:
      return Position(t, code, data);
    case GUI_EVENT_INPUT:
      return GuiTextinputInput(t, (InputEvent *)data);
    case GUI_EVENT_SCROLL: {
      Gui *bar = (Gui *)data;
      if (!bar) return 0;
      const i32 value = BarInt(bar, "Value");
      const i32 kind = BarInt(bar, "Kind");
      // The sign turns because scrolling forward moves the text back: a Value of 30 gives an
      // offset of -30.
      if (kind == BAR_HORIZONTAL) t->gScrollX = WrapSub(0, value);
      else if (kind == BAR_VERTICAL) t->gScrollY = WrapSub(0, value);
      return 1;
    }
    case GUI_EVENT_DRAW:
      // Draw calls the parent class's drawing itself, before the text, so the event is not passed
      // on again here.
      Draw(t);
      return 0;
    default:
      return GuiAnimationEventProc(g, code, data);
  }
}
