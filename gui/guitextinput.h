// GuiTextinput: an editable text field. A GuiAnimation (background and caption)
// with a text buffer of fixed capacity (4096 bytes unless a text was given first),
// a cursor drawn from an image, insert and overwrite modes, optional multi-line
// entry and word wrap, and up to two child scroll bars that scroll the text. It
// edits while it has the keyboard focus of its layer and takes the focus, and
// places the cursor, when clicked. The text is drawn clipped to the text area:
// the widget's box less the adjustments and the bars.
//
// The cursor images are crossed: insert mode shows "OverwriteCursorID", overwrite
// mode "InsertCursorID"; unset, they are "insert_cursor.pcx" and
// "overwrite_cursor.pcx", which must exist.
#pragma once

#include "core/common.h"
#include "gui/guianimation.h"

struct InputEvent;
struct Textfont;

enum {
  GUI_TEXTINPUT_DEFAULT_SIZE = 4096,  // buffer made at load when no text was given
  GUI_TEXTINPUT_SET_MIN = 256,        // first size tried for a text set before load
};

struct GuiTextinput {
  GuiAnimation anim;
  i32 gLength;                  // characters in the text
  i32 gCursorPos;               // 0..Length: typing inserts before this character
  i32 gScrollX, gScrollY;       // text offset in pixels, 0 or negative
  i32 gInsertCursorID, gOverwriteCursorID;  // Image resources
  i32 gMultiline;               // ENTER enters a line feed
  i32 gOverwrite;               // typing replaces (toggled by INSERT)
  i32 gWordWrap;                // wrapped at word boundaries in the text area
  ResStr gInputText;            // the buffer, NUL-terminated; NULL before load
  i32 gInputTextWidthAdjust, gInputTextHeightAdjust;  // added to the box: the text area
  i32 gInputVerticalAlign, gInputVerticalPadding, gInputTextY;
  i32 gInputHorizontalAlign, gInputHorizontalPadding, gInputTextX;
  i32 gInputFontID;             // -1: the widget's font
  i32 gValidationID;            // stored and saved only
  i32 gInputDisabled;           // keys do nothing; clicks still focus and place the cursor
  i32 gHorizontalBarID, gVerticalBarID;  // child scroll bars found at load; -1 none
};

// Id of "GuiTextinput" (virtual, parent "GuiAnimation"), registered on first use.
i32 GuiTextinputTypeID(void);
// 1 when r is a live GuiTextinput or of a type derived from it.
i32 GuiTextinputIs(const Res *r);
Res *GuiTextinputAllocProc(const char *name, i32 id, u32 loadFlags);
// Installs GuiTextinputEventProc unless a procedure is set; no buffer, no bars (no
// cursor images and no font are the rows' defaults); then GuiAnimationInitProc.
void GuiTextinputInitProc(Res *r, u32 loadFlags);
// The buffer (its length taken, or a new one of GUI_TEXTINPUT_DEFAULT_SIZE), the
// cursor images by name when unset, and the child scroll bars by kind.
void GuiTextinputLoadedProc(Res *r, u32 loadFlags);

// Hooks of "InputText": a pool string handed over becomes the buffer; a text is
// copied into the buffer (made to fit when there is none yet) and puts the cursor
// at its end, the scroll at 0 and the bars at their minimum. A text that does not
// fit an existing buffer stops the engine (314).
int GuiInputtextSetInputText(Res *r, const char *name, const void *in, i32 type);
int GuiTextinputGetInputText(Res *r, const char *name, void *out);
// Get hook of "MaxLength": the buffer's capacity, -1 without buffer.
int GuiTextinputGetMaxLength(Res *r, const char *name, void *out);

// The font of the text: the widget font, or "InputFontID" when set (NULL when it
// names no live font).
Textfont *GuiTextinputFont(GuiTextinput *input);
// The GUI_EVENT_INPUT handling: keys while focused, shown and enabled, and the click
// that focuses and places the cursor. A key held with Control or Alt, or one a key
// binding runs a command for, types no character (the editing keys still edit).
i32 GuiTextinputInput(GuiTextinput *input, InputEvent *event);
// The event procedure: focus, bar layout, input, scroll notices and drawing.
i32 GuiTextinputEventProc(Gui *gui, i32 code, void *data);
