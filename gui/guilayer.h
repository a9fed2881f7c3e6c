// GuiLayer: a top-level gui, the root of one widget tree, loaded by name from a
// ".gl" property file. Loaded layers join the chain from guiRoot along gNextID, each
// new one in front of those before it. A layer holds the focus gui of its tree and
// the default font of the widgets inside it.
#pragma once

#include "core/common.h"
#include "gui/gui.h"

struct GuiLayer {
  Gui gui;
  i32 gFontID;   // "FontID": font of the widgets that name none; -1 none
  i32 gFocusID;  // the gui of this layer with the keyboard focus; -1 none; not a property
};

// Id of the type "GuiLayer" (extension "gl", parent "Gui"), registered on first use.
i32 GuiLayerTypeID(void);
Res *GuiLayerAllocProc(const char *name, i32 id, u32 loadFlags);
// Installs the layer's procedure unless one is set, then GuiInitProc; no font, no
// focus; reads the property file unless embedded.
void GuiLayerInitProc(Res *r, u32 loadFlags);
// Joins the layer chain at its end and runs "@create"; nothing for an embedded layer.
void GuiLayerLoadedProc(Res *r, u32 loadFlags);
// The layer's event procedure; what it does not take over goes to GuiEventProc.
i32 GuiLayerEventProc(Gui *gui, i32 code, void *data);
