// GuiLayer: a top-level gui, the root of one widget tree, loaded by name from a
// ".gl" property file. Loaded layers join the chain from guiRoot along gNextID, each
// new one in front of those before it. A layer holds the focus gui of its tree and
// the default font of the widgets inside it. At every positioning it takes the size
// of the rectangle from its origin that covers its direct children (at least 1 by
// 1), or without children the rest of a 640 x 480 screen from where it was last
// placed. The layer itself is never hit; a hidden or disabled layer keeps the hit
// test out of its whole tree.
#pragma once

#include "core/common.h"
#include "gui/gui.h"

struct GuiLayer {
  Gui gui;
  i32 gFontID;   // "FontID": font of the widgets that name none; -1 none
  i32 gFocusID;  // the gui of this layer with the keyboard focus; -1 none; not a property
};

enum {
  GUI_LAYER_DEFAULT_WIDTH = 640,  // the screen a childless layer fills, whatever the display
  GUI_LAYER_DEFAULT_HEIGHT = 480,
};

// Id of the type "GuiLayer" (extension "gl", parent "Gui"), registered on first use.
i32 GuiLayerTypeID(void);
// A zeroed record from the pool.
Res *GuiLayerAllocProc(const char *name, i32 id, u32 loadFlags);
// Installs the layer's procedure unless one is set, then GuiInitProc; no
// focus (no font is the row's default); reads the property file unless embedded.
void GuiLayerInitProc(Res *r, u32 loadFlags);
// Joins the layer chain at its end and runs "@create"; nothing for an embedded layer.
// A layer that already has a parent or a neighbour stops the engine (314).
void GuiLayerLoadedProc(Res *r, u32 loadFlags);
// The layer's event procedure: its size, its hit test and its scroll notice; what
// it does not take over goes to GuiEventProc.
i32 GuiLayerEventProc(Gui *gui, i32 code, void *data);
// Raises *width to X + Width and *height to Y + Height of every gui of the sibling
// chain from first (until -1 or a stale id) where these are larger.
void GuiLayerChildExtent(Gui *first, i32 *width, i32 *height);
