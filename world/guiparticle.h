// GuiParticleSystem: the widget that shows a ParticleSystem. Each tick it advances
// the system once (a system shown by two widgets advances twice); each frame it
// draws the particles from the widget's top-left corner, clipped to the widget.
// "ScrollX" and "ScrollY" are kept and streamed but move nothing.
#pragma once

#include "core/common.h"
#include "gui/gui.h"

struct GuiParticleSystem {
  Gui gui;
  i32 gParticleSystemID;   // "ParticleSystemID": the system shown; -1 none
  i32 gScrollX, gScrollY;  // stored only
};

// Id of "GuiParticleSystem" (virtual, parent "Gui", no extension), registered on first use.
i32 GuiParticleSystemTypeID(void);
// A zeroed record from the current pool.
Res *GuiParticleSystemAllocProc(const char *name, i32 id, u32 loadFlags);
// Installs GuiParticleSystemEventProc unless a procedure is set, then GuiInitProc; no
// system is the row's default.
void GuiParticleSystemInitProc(Res *r, u32 loadFlags);
// Nothing to do.
void GuiParticleSystemLoadedProc(Res *r, u32 loadFlags);
// The event procedure: the update on ANIMATE, the particles on DRAW between two runs
// of "@draw".
i32 GuiParticleSystemEventProc(Gui *gui, i32 code, void *data);
