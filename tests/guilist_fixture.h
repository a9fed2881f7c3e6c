// Scroll-bar and list-box tests: the widget fixture with scroll bars made with their
// three buttons, string lists, glyph-sheet fonts and list boxes made by type id.
#pragma once

#include <string>
#include <vector>

#include "glyph_sheet.h"
#include "gui/guilistbox.h"
#include "gui/guiscrollbar.h"
#include "gui/strlist.h"
#include "guiwidget_fixture.h"
#include "media/textfont.h"

class GuiListTest : public GuiWidgetTest {
 protected:
  // A bar of kind in parent at (x, y) and w x h, with buttons of 20 pixels along its
  // axis, loaded. Without all three buttons the load is left to the caller.
  GuiScrollBar *Bar(Gui *parent, i32 kind, i32 x, i32 y, i32 w, i32 h, int buttons = 3,
                    bool load = true) {
    const std::string name = "bar" + std::to_string(++bars_);
    GuiScrollBar *bar = (GuiScrollBar *)ResCreateWithPropFileByTypeID(GuiScrollBarTypeID(), 0,
                                                                      name.c_str(), NULL);
    Gui *g = G(bar);
    bar->gKind = kind;
    g->gX = x;
    g->gY = y;
    g->gWidth = w;
    g->gHeight = h;
    if (parent) {
      EXPECT_EQ(GuiAddChild(&parent->res, &g->res), 1);
    }
    const char *names[] = {"/thumb", "/dec", "/inc"};
    for (int k = 0; k < buttons; k++) {
      Gui *b = G(Button((name + names[k]).c_str(), g));
      b->gWidth = b->gHeight = 20;
    }
    if (load) {
      ResTypeLoaded(&g->res, 0);
      Watch(g);
    }
    return bar;
  }

  // A loaded StrList holding rows.
  StrList *List(const char *name, const std::vector<std::string> &rows, bool indexed = true) {
    Res *r = ResCreateWithPropFileByTypeID(StrListTypeID(), 0, name, NULL);
    ResPropSetInt(r, "Indexed", indexed ? 1 : 0);
    ResTypeLoaded(r, 0);
    for (const std::string &s : rows) StrListAppend((StrList *)r, s.c_str());
    return (StrList *)r;
  }

  // Glyphs for "a".."z", "0".."9" and " ", each 2 pixels wide and lineHeight high.
  Textfont *Font(int lineHeight) {
    sheet_ = MakeGlyphSheet({"abcdefghijklmnopqrstuvwxyz0123456789 "}, lineHeight,
                            std::vector<int>(37, 2));
    const std::string name = "font/f" + std::to_string(lineHeight);
    Put(name + ".pcx", sheet_.Pcx());
    Put(name + ".tf.p", sheet_.PropFile());
    return (Textfont *)ResByName((name + ".tf").c_str(), 0);
  }

  // A list box in parent at (x, y), w x h, with the font, and children made by
  // before (scroll bars) ahead of its load; watched.
  GuiListbox *Listbox(const char *name, Gui *parent, i32 x, i32 y, i32 w, i32 h, Textfont *font,
                      i32 type = -1) {
    Res *r = ResCreateWithPropFileByTypeID(type < 0 ? GuiListboxTypeID() : type, 0, name, NULL);
    Gui *g = (Gui *)r;
    g->gX = x;
    g->gY = y;
    g->gWidth = w;
    g->gHeight = h;
    ((GuiAnimation *)g)->gFontID = font ? font->res.rID : -1;
    if (parent) {
      EXPECT_EQ(GuiAddChild(&parent->res, r), 1);
    }
    return (GuiListbox *)r;
  }
  // Loads a list box made by Listbox and watches it.
  GuiListbox *Load(GuiListbox *lb) {
    ResTypeLoaded(&G(lb)->res, 0);
    Watch(G(lb));
    return lb;
  }

  GlyphSheet sheet_;
  int bars_ = 0;
};
