/*
 * Registers a widget type derived from Gui and handles its tick and frame events, leaving every
 * other event to the base procedure. The widget holds only the id of its particle system and looks
 * it up afresh on each tick and draw, so no pointer is kept between events. While that lookup
 * finds nothing, both events return 0 without reaching GuiEventProc.
 */
#include "world/guiparticle.h"

#include <cstddef>

#include "media/blit.h"
#include "media/video.h"
#include "res/respool.h"
#include "res/restype.h"
#include "script/code.h"
#include "world/particle.h"

namespace {

i32 particleViewTypeID = -1;

ResProp viewProps[] = {
    ResPropResID("ParticleSystemID", RESPROP_AT(GuiParticleSystem, gParticleSystemID), RESPROP_FLAG_STREAM),
    ResPropInt("ScrollX", RESPROP_AT(GuiParticleSystem, gScrollX), 0, RESPROP_FLAG_STREAM),
    ResPropInt("ScrollY", RESPROP_AT(GuiParticleSystem, gScrollY), 0, RESPROP_FLAG_STREAM),
    ResPropEnd(),
};

// False once the id names no record or a different one.
bool Alive(const Gui *g) { return ResByID(g->res.rID) == &g->res; }

i32 Draw(Gui *g, GuiParticleSystem *view, void *data) {
  ResParseEvent(&g->res, "@draw", CODE_EVENT_DRAW);
  if (!Alive(g)) return 0;
  // Looked up after "@draw" has run, so a ParticleSystemID the script changes there already counts
  // in this frame.
  ParticleSystem *system = ParticleSystemByID(view->gParticleSystemID);
  VideoSurface *display = VideoGetPrimary();
  VideoClipGuard clip;
  // The clip is inclusive: this one is a pixel wider and taller than the widget.
  VideoClipGuardBegin(&clip, display, g->gScreenX, g->gScreenY, WrapAdd(g->gScreenX, g->gWidth),
                      WrapAdd(g->gScreenY, g->gHeight), 1);
  if (system) ParticleSystemDraw(system, g->gScreenX, g->gScreenY);
  // Restored with or without a system, and before GuiEventProc, whose drawing is therefore not
  // held to this clip.
  VideoSetClipRect(display, clip.cgClip, NULL);
  return system ? GuiEventProc(g, GUI_EVENT_DRAW, data) : 0;
}

}  // namespace

i32 GuiParticleSystemTypeID(void) {
  // The cached id is returned only if the lookup confirms it; otherwise the type is registered
  // again.
  if (ResTypeFindCached(&particleViewTypeID, "GuiParticleSystem") >= 0) return particleViewTypeID;
  particleViewTypeID = ResTypeCreate("GuiParticleSystem", RESTYPE_FLAG_VIRTUAL, viewProps,
                                     GuiParticleSystemAllocProc, GuiFreeProc,
                                     GuiParticleSystemInitProc, GuiParticleSystemLoadedProc, NULL,
                                     NULL, GuiTypeID());
  return particleViewTypeID;
}

Res *GuiParticleSystemAllocProc(const char *, i32, u32) {
  GuiParticleSystem *view =
      (GuiParticleSystem *)ResDataAlloc((i32)sizeof(GuiParticleSystem), (i32)alignof(GuiParticleSystem));
  // Leaves gEventProc null, which GuiParticleSystemInitProc takes as none installed.
  memset(view, 0, sizeof *view);
  return &view->gui.res;
}

void GuiParticleSystemInitProc(Res *r, u32 loadFlags) {
  GuiParticleSystem *view = (GuiParticleSystem *)r;
  if (!view) return;
  if (!view->gui.gEventProc) view->gui.gEventProc = GuiParticleSystemEventProc;
  GuiInitProc(r, loadFlags);
}

void GuiParticleSystemLoadedProc(Res *, u32) {}

i32 GuiParticleSystemEventProc(Gui *g, i32 code, void *data) {
  if (!g) return 0;
  GuiParticleSystem *view = (GuiParticleSystem *)g;
  switch (code) {
    case GUI_EVENT_ANIMATE: {
      ParticleSystem *system = ParticleSystemByID(view->gParticleSystemID);
      if (!system) return 0;
      // The particles move before the base handles the tick.
      ParticleSystemUpdate(system);
      return GuiEventProc(g, code, data);
    }
    case GUI_EVENT_DRAW:
      return Draw(g, view, data);
    default:
      return GuiEventProc(g, code, data);
  }
}
