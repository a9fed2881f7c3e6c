/*
 * Registers the type for the roots of widget trees, links loaded ones together and sizes them. A
 * layer is zeroed on allocation, then initialised, and at loading it is appended to the sibling
 * chain that starts at guiRoot, the state loaded layers share. The event procedure answers hit
 * tests and scroll notices itself; for positioning it first works out the layer's size and then
 * leaves the rest to GuiEventProc.
 */
#include "gui/guilayer.h"

#include <cstddef>

#include "core/log.h"
#include "core/system.h"
#include "res/propfile.h"
#include "res/respool.h"
#include "res/restype.h"

namespace {

i32 layerTypeID = -1;

ResProp layerProps[] = {
    ResPropResID("FontID", RESPROP_AT(GuiLayer, gFontID), RESPROP_FLAG_STREAM),
    ResPropEnd(),
};

// A layer about to join the chain must be linked nowhere yet.
void SanityCheck(const Gui *layer) {
  const char *message = NULL;
  // Any id of 0 or more counts as a link, and the first one found is reported. Appending a layer
  // that still had a neighbour would overwrite its gPrevID and leave the old chain inconsistent.
  if (layer->gParentID >= 0)
    message = "GuiLayerLoadedProc: Sanity check failed: (Gui(guiLayer)->gParentID>=0) Res: %s\n";
  else if (layer->gNextID >= 0)
    message = "GuiLayerLoadedProc: Sanity check failed: (Gui(guiLayer)->gNextID>=0) Res: %s\n";
  else if (layer->gPrevID >= 0)
    message = "GuiLayerLoadedProc: Sanity check failed: (Gui(guiLayer)->gPrevID>=0) Res: %s\n";
  if (!message) return;
  Log(LOG_ERROR, message, layer->res.rName ? layer->res.rName : "");
  SysExit(SYSEXIT_FATAL);
}

}  // namespace

i32 GuiLayerTypeID(void) {
  if (ResTypeFindCached(&layerTypeID, "GuiLayer") >= 0) return layerTypeID;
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
  if (!layer) return;
  if (!layer->gui.gEventProc) layer->gui.gEventProc = GuiLayerEventProc;
  GuiInitProc(r, loadFlags);
  // Set by hand because no property covers it, and the 0 left by the allocation would read as a
  // resource id.
  layer->gFocusID = -1;
  if (!(loadFlags & RES_LOAD_EMBEDDED)) ResPropLoad(r, loadFlags);
}

void GuiLayerLoadedProc(Res *r, u32 loadFlags) {
  if (!r || (loadFlags & RES_LOAD_EMBEDDED)) return;
  Gui *layer = (Gui *)r;
  SanityCheck(layer);
  Gui *last = GuiByID(guiRoot);
  if (!last) {
    guiRoot = r->rID;
  } else {
    // The walk leaves last at the tail. Both directions are then linked: after layers 5 and 8, a
    // new layer 9 becomes the next of 8 and gets 8 as its previous.
    GuiWalkChain(last, [&last](Gui *g) { last = g; });
    last->gNextID = r->rID;
    layer->gPrevID = last->res.rID;
  }
  // Straight to the layer's own procedure, whatever a derived type installed.
  GuiLayerEventProc(layer, GUI_EVENT_CREATE, NULL);
}

void GuiLayerChildExtent(Gui *first, i32 *width, i32 *height) {
  GuiWalkChain(first, [width, height](Gui *g) {
    // A child at X 10 with Width 100 reaches 110 and raises a width of 1 to 110; one at X -50 with
    // Width 30 ends at -20 and changes nothing.
    const i32 right = WrapAdd(g->gX, g->gWidth), bottom = WrapAdd(g->gY, g->gHeight);
    if (right > *width) *width = right;
    if (bottom > *height) *height = bottom;
  });
}

i32 GuiLayerEventProc(Gui *g, i32 code, void *data) {
  if (!g) return 0;
  switch (code) {
    case GUI_EVENT_HIT_TEST:
      return g->gHidden || g->gDisabled ? 1 : 0;
    case GUI_EVENT_SCROLL:
      return 1;
    case GUI_EVENT_POSITION:
      if (Gui *child = GuiByID(g->gChildID)) {
        g->gWidth = g->gHeight = 1;
        GuiLayerChildExtent(child, &g->gWidth, &g->gHeight);
      } else {
        // The position of the last pass: a layer placed anew grows to its new size
        // one pass later.
        g->gWidth = WrapSub(GUI_LAYER_DEFAULT_WIDTH, g->gScreenX);
        g->gHeight = WrapSub(GUI_LAYER_DEFAULT_HEIGHT, g->gScreenY);
      }
      return GuiEventProc(g, code, data);
    default:
      return GuiEventProc(g, code, data);
  }
}
