// Particle systems: a resource that emits small sprites from a point, a line or a
// rectangle with randomised rate, velocity and lifetime, moves them in straight
// lines in milli-pixels once per update and retires them, keeping the bounding box
// of the places where they died. A view advances a system once per tick with
// ParticleSystemUpdate and draws it every frame with ParticleSystemDraw, using the
// Image, Animation or other drawable resource named by "AnimationID".
//
// A spread v around a base is base - v + rand() % (2v + 1) in 32-bit wrapping
// arithmetic: uniform over base - v .. base + v for v >= 0. All randomness is rand's.
#pragma once

#include "core/common.h"
#include "core/deck.h"
#include "res/res.h"

// Values of "EmitterType"; any other value emits at (EmitterX, EmitterY) like a point.
enum {
  PARTICLE_EMITTER_POINT = 1,
  PARTICLE_EMITTER_LINE_HORIZONTAL = 2,  // EmitterX .. EmitterX + EmitterWidth
  PARTICLE_EMITTER_LINE_VERTICAL = 3,    // EmitterY .. EmitterY + EmitterHeight
  PARTICLE_EMITTER_PLANE = 4,            // the rectangle of both
};

enum {
  PARTICLE_LIST_BYTES = 8192,       // initial capacity of a system's particle list
  PARTICLE_FRAME_CACHE_MAX = 512,   // most Animation frames a system can draw
  // Most particles a system holds: births past it are skipped. A full system
  // takes about 2 MB and a few milliseconds a tick to update and draw.
  PARTICLE_MAX = 65536,
};

// One live particle, an element of psList.
struct Particle {
  i32 pVelMX, pVelMY;  // milli-pixels per tick
  i32 pMX, pMY;        // position in milli-pixels, relative to the drawing origin
  i32 pDeathTick;      // the value of psTick after which it dies
};

struct ParticleSystem {
  Res res;
  u16 EmitterType;                  // PARTICLE_EMITTER_*
  i32 EmitterX, EmitterY;           // pixels, relative to the drawing origin
  i32 EmitterWidth, EmitterHeight;  // pixels
  i32 AnimationID;                  // drawn for every particle; -1 none
  i32 BirthRate, BirthRateVariation;  // particles born per update, and the spread
  i32 VelMX, VelMXVariation;        // milli-pixels per tick, and the spread
  i32 VelMY, VelMYVariation;
  i32 Life, LifeVariation;          // ticks, and the spread
  i32 LeadTime;                     // extra motion steps of the first update (negative: none)
  i32 psTick;                       // motion steps made so far
  Deck psList;                      // Particle elements, newest first
  i32 DeathMinX, DeathMinY, DeathMaxX, DeathMaxY;  // pixels
  i32 psCapWarned;                  // 1 once births were first cut at PARTICLE_MAX
};

// Id of "ParticleSystem", registering it on first use (it is also registered at
// program start). Virtual, no file extension: made by scripts or as embedded blocks.
i32 ParticleSystemTypeID(void);
// Start-up and shutdown entry points; the module holds no state of its own.
void ParticleSystemInit(void);
void ParticleSystemUnInit(void);

// A zeroed record from the current pool with an empty particle list named
// "<name>.particleSystem->psList", no Animation and an inverted death box (the
// property defaults, applied after it, make the box 0, 0, 0, 0 unless a file sets it).
Res *ParticleSystemAllocProc(const char *name, i32 id, u32 loadFlags);
// ResInitProc, then the property file.
void ParticleSystemInitProc(Res *r, u32 loadFlags);
// Frees the particle list.
void ParticleSystemFreeProc(Res *r);

// The live ParticleSystem of that id (or of a type derived from it), else NULL.
ParticleSystem *ParticleSystemByID(i32 id);
// One tick: births, then one motion step (1 + LeadTime steps the first time), in
// which particles past their death tick widen the death box and are removed.
// Births stop at PARTICLE_MAX live particles, with one LOG_WARNING line the first
// time for each system. The lead steps take time by the particles, not by
// LeadTime. Nothing for NULL.
void ParticleSystemUpdate(ParticleSystem *system);
// One motion step, the one an update makes after its births: every particle
// moves, those past their death tick widen the death box and leave the list,
// and psTick goes up by one.
void ParticleSystemStep(ParticleSystem *system);
// Draws every particle, newest first, at its whole-pixel position plus the origin,
// clipped to the display's clip rectangle. Nothing for NULL or an unresolved
// "AnimationID"; an Animation of more than PARTICLE_FRAME_CACHE_MAX frames is fatal.
void ParticleSystemDraw(ParticleSystem *system, i32 originX, i32 originY);
