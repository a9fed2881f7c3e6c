// Stand-in for the GuiLayer module: the record, the type with its extension "gl",
// the property file read and the join of the layer chain with "@create", which the
// gui core, its focus and its tests need. The layer's own event behaviour (its size,
// its hit test) is not here: everything goes to GuiEventProc.
#include "gui/guilayer.h"

#include <cstddef>
#include <strings.h>

#include "res/propfile.h"
#include "res/respool.h"
#include "res/restype.h"

namespace {

i32 layerTypeID = -1;

ResProp layerProps[] = {
    {"FontID", (i32)offsetof(GuiLayer, gFontID), 4, NULL, NULL, NULL, NULL, RESPROP_TYPE_RESID,
     NULL, -1, RESPROP_FLAG_STREAM, 0},
    {"", 0, 0, NULL, NULL, NULL, NULL, RESPROP_TYPE_NULL, NULL, 0, 0, 0},
};

struct LayerStaticInit {
  LayerStaticInit() { GuiLayerTypeID(); }
} layerStaticInit;

}  // namespace

i32 GuiLayerTypeID(void) {
  ResType *t = ResTypeGet(layerTypeID);
  if (layerTypeID >= 0 && t && strcasecmp(t->rtName, "GuiLayer") == 0) return layerTypeID;
  layerTypeID = ResTypeFind("GuiLayer");
  if (layerTypeID >= 0) return layerTypeID;
  layerTypeID = ResTypeCreate("GuiLayer", RESTYPE_FLAG_VIRTUAL, layerProps, GuiLayerAllocProc,
                              GuiFreeProc, GuiLayerInitProc, GuiLayerLoadedProc, NULL, GuiCopyProc,
                              GuiTypeID());
  ResTypeExtRegister("gl", layerTypeID);
  return layerTypeID;
}

Res *GuiLayerAllocProc(const char *, i32, u32) {
  GuiLayer *layer = (GuiLayer *)ResDataAlloc((i32)sizeof(GuiLayer), (i32)alignof(GuiLayer));
  memset(layer, 0, sizeof *layer);
  return &layer->gui.res;
}

void GuiLayerInitProc(Res *r, u32 loadFlags) {
  GuiLayer *layer = (GuiLayer *)r;
  if (!layer->gui.gEventProc) layer->gui.gEventProc = GuiLayerEventProc;
  GuiInitProc(r, loadFlags);
  layer->gFontID = -1;
  layer->gFocusID = -1;
  if (!(loadFlags & RES_LOAD_EMBEDDED)) ResPropLoad(r, loadFlags);
}

void GuiLayerLoadedProc(Res *r, u32 loadFlags) {
  if (!r || (loadFlags & RES_LOAD_EMBEDDED)) return;
  Gui *layer = (Gui *)r;
  Gui *last = GuiByID(guiRoot);
  if (!last) {
    guiRoot = r->rID;
  } else {
    int64_t limit = GuiWalkLimit();
    for (Gui *next; (next = GuiByID(last->gNextID)) != NULL; last = next)
      if (--limit < 0) GuiCycleFatal(last);
    last->gNextID = r->rID;
    layer->gPrevID = last->res.rID;
  }
  GuiLayerEventProc(layer, GUI_EVENT_CREATE, NULL);
}

i32 GuiLayerEventProc(Gui *gui, i32 code, void *data) { return GuiEventProc(gui, code, data); }
