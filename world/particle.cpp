#include "world/particle.h"

#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/log.h"
#include "core/system.h"
#include "media/animation.h"
#include "media/blit.h"
#include "media/image.h"
#include "media/video.h"
#include "res/propfile.h"
#include "res/respool.h"
#include "res/resprop.h"
#include "res/restype.h"

namespace {

i32 particleSystemTypeID = -1;

const ResPropConst kEmitterConsts[] = {
    {"POINT", PARTICLE_EMITTER_POINT},
    {"LINE_HORIZONTAL", PARTICLE_EMITTER_LINE_HORIZONTAL},
    {"LINE_VERTICAL", PARTICLE_EMITTER_LINE_VERTICAL},
    {"PLANE", PARTICLE_EMITTER_PLANE},
    {NULL, 0},
};

// The list's counters belong to the list: they are shown and written to property
// files, but a value read back from a file or set by a script must not reach it.
int GetListCounter(Res *r, const char *name, void *out) {
  const Deck &list = ((ParticleSystem *)r)->psList;
  i32 v;
  if (!strcmp(name, "SystemSize")) v = list.capacityBytes;
  else if (!strcmp(name, "SystemNum")) v = list.count;
  else v = list.freeCount;
  *(i32 *)out = v;
  return 1;
}

int RefuseListCounter(Res *, const char *, const void *, i32) { return 0; }

ResProp particleSystemProps[] = {
    ResPropInt("EmitterType", RESPROP_AT(ParticleSystem, EmitterType), 0, RESPROP_FLAG_STREAM).Consts(kEmitterConsts),
    ResPropInt("EmitterX", RESPROP_AT(ParticleSystem, EmitterX), 0, RESPROP_FLAG_STREAM),
    ResPropInt("EmitterY", RESPROP_AT(ParticleSystem, EmitterY), 0, RESPROP_FLAG_STREAM),
    ResPropInt("EmitterWidth", RESPROP_AT(ParticleSystem, EmitterWidth), 0, RESPROP_FLAG_STREAM),
    ResPropInt("EmitterHeight", RESPROP_AT(ParticleSystem, EmitterHeight), 0, RESPROP_FLAG_STREAM),
    ResPropResID("AnimationID", RESPROP_AT(ParticleSystem, AnimationID), RESPROP_FLAG_STREAM),
    ResPropInt("BirthRate", RESPROP_AT(ParticleSystem, BirthRate), 0, RESPROP_FLAG_STREAM),
    ResPropInt("BirthRateVariation", RESPROP_AT(ParticleSystem, BirthRateVariation), 0, RESPROP_FLAG_STREAM),
    ResPropInt("VelMX", RESPROP_AT(ParticleSystem, VelMX), 0, RESPROP_FLAG_STREAM),
    ResPropInt("VelMXVariation", RESPROP_AT(ParticleSystem, VelMXVariation), 0, RESPROP_FLAG_STREAM),
    ResPropInt("VelMY", RESPROP_AT(ParticleSystem, VelMY), 0, RESPROP_FLAG_STREAM),
    ResPropInt("VelMYVariation", RESPROP_AT(ParticleSystem, VelMYVariation), 0, RESPROP_FLAG_STREAM),
    ResPropInt("Life", RESPROP_AT(ParticleSystem, Life), 0, RESPROP_FLAG_STREAM),
    ResPropInt("LifeVariation", RESPROP_AT(ParticleSystem, LifeVariation), 0, RESPROP_FLAG_STREAM),
    ResPropInt("LeadTime", RESPROP_AT(ParticleSystem, LeadTime), 0, RESPROP_FLAG_STREAM),
    // The particle list's counters: read through the list, never set.
    ResPropInt("SystemSize", RESPROP_NOWHERE, 0, RESPROP_FLAG_ENGINE | RESPROP_FLAG_STREAM | RESPROP_FLAG_NO_DEFAULT)
        .Hooks(GetListCounter, RefuseListCounter),
    ResPropInt("SystemNum", RESPROP_NOWHERE, 0, RESPROP_FLAG_ENGINE | RESPROP_FLAG_STREAM | RESPROP_FLAG_NO_DEFAULT)
        .Hooks(GetListCounter, RefuseListCounter),
    ResPropInt("SystemFree", RESPROP_NOWHERE, 0, RESPROP_FLAG_ENGINE | RESPROP_FLAG_STREAM | RESPROP_FLAG_NO_DEFAULT)
        .Hooks(GetListCounter, RefuseListCounter),
    ResPropInt("DeathMinX", RESPROP_AT(ParticleSystem, DeathMinX), 0, RESPROP_FLAG_ENGINE | RESPROP_FLAG_STREAM),
    ResPropInt("DeathMaxX", RESPROP_AT(ParticleSystem, DeathMaxX), 0, RESPROP_FLAG_ENGINE | RESPROP_FLAG_STREAM),
    ResPropInt("DeathMinY", RESPROP_AT(ParticleSystem, DeathMinY), 0, RESPROP_FLAG_ENGINE | RESPROP_FLAG_STREAM),
    ResPropInt("DeathMaxY", RESPROP_AT(ParticleSystem, DeathMaxY), 0, RESPROP_FLAG_ENGINE | RESPROP_FLAG_STREAM),
    ResPropEnd(),
};

// The registry can be rebuilt (tests start it afresh), so a cached id is checked by name.
void RegisterType(void) {
  if (ResTypeFindCached(&particleSystemTypeID, "ParticleSystem") < 0)
    particleSystemTypeID = ResTypeCreate(
        "ParticleSystem", RESTYPE_FLAG_VIRTUAL, particleSystemProps, ParticleSystemAllocProc,
        ParticleSystemFreeProc, ParticleSystemInitProc, NULL, NULL, NULL, -1);
}

// rand() % divisor with the sign of the dividend. An emitter extent of -1 makes
// the divisor 0: such an emitter has no extent, and every particle starts at its edge.
i32 RandMod(int64_t divisor) {
  const int64_t r = rand();
  return divisor == 0 ? 0 : (i32)(r % divisor);
}

// 2v + 1 is odd, so never 0, whatever it wraps to.
i32 Spread(i32 base, i32 v) {
  const i32 divisor = (i32)(2u * (u32)v + 1u);
  return WrapAdd(WrapSub(base, v), RandMod(divisor));
}

void Emit(ParticleSystem *ps) {
  Particle *p = (Particle *)DeckPrepend(&ps->psList);
  i32 x = ps->EmitterX, y = ps->EmitterY;
  const int64_t spanX = (int64_t)ps->EmitterWidth + 1, spanY = (int64_t)ps->EmitterHeight + 1;
  switch (ps->EmitterType) {
    case PARTICLE_EMITTER_LINE_HORIZONTAL:
      x = WrapAdd(x, RandMod(spanX));
      break;
    case PARTICLE_EMITTER_LINE_VERTICAL:
      y = WrapAdd(y, RandMod(spanY));
      break;
    case PARTICLE_EMITTER_PLANE:
      x = WrapAdd(x, RandMod(spanX));
      y = WrapAdd(y, RandMod(spanY));
      break;
    default:
      break;
  }
  p->pMX = WrapMul(x, 1000);
  p->pMY = WrapMul(y, 1000);
  p->pDeathTick = WrapAdd(ps->psTick, Spread(ps->Life, ps->LifeVariation));
  p->pVelMX = Spread(ps->VelMX, ps->VelMXVariation);
  p->pVelMY = Spread(ps->VelMY, ps->VelMYVariation);
}

// A particle past its death tick widens the death box by its whole-pixel place
// and leaves the list; its node goes to the tail of the free list.
void Retire(ParticleSystem *ps, Particle *p) {
  const i32 x = p->pMX / 1000, y = p->pMY / 1000;
  if (x > ps->DeathMaxX) ps->DeathMaxX = x;
  if (y > ps->DeathMaxY) ps->DeathMaxY = y;
  if (x < ps->DeathMinX) ps->DeathMinX = x;
  if (y < ps->DeathMinY) ps->DeathMinY = y;
  DeckRemove(&ps->psList, p);
}

// p moved n times, in 32-bit wrapping arithmetic like n single moves.
void Move(Particle *p, u32 n) {
  p->pMX = (i32)((u32)p->pMX + n * (u32)p->pVelMX);
  p->pMY = (i32)((u32)p->pMY + n * (u32)p->pVelMY);
}

// Calls f on every live particle in the order of the node array, which reads
// memory in order where the list's order chases links. A step's work on one
// particle does not depend on any other: only the order in which the dead leave
// the list, and so the order of the free list and which node a later birth
// takes, follows the walk, and no property, draw or script can see that.
// f may retire the particle it is given.
template <typename F>
void ForEachInSlotOrder(Deck *list, F f) {
  const i32 slots = DeckSlotCount(list);
  if (!list->freeCount) {
    for (i32 i = 0; i < slots; i++) f((Particle *)DeckSlotElement(list, i));
    return;
  }
  static std::vector<uint64_t> freeSlots;
  freeSlots.assign(((size_t)slots + 63) / 64, 0);
  DeckMarkFreeSlots(list, freeSlots.data());
  for (i32 i = 0; i < slots; i++)
    if (!(freeSlots[(size_t)i / 64] >> (i % 64) & 1)) f((Particle *)DeckSlotElement(list, i));
}

// The steps at ticks psTick .. psTick + lead, the same as lead + 1 calls of
// ParticleSystemStep in far fewer operations: each particle moves and dies
// independently of the others, so its place after the steps, or at its death,
// is its velocity times the moves it makes, and it dies in the first step whose
// tick is past its death tick. The steps draw no random numbers. What the order
// of the steps decides is kept too: the death box takes in the same places (min
// and max do not care about order), and the dead leave the list in the order
// the steps would retire them (by the step they die in, and within a step in
// the order of the step's walk), so the free list, and with it the node every
// later birth takes, is the same. Only the time taken differs: the particles
// are visited once however long the lead.
void WarmUp(ParticleSystem *ps, i32 lead) {
  const int64_t first = ps->psTick, last = first + lead;
  struct Death {
    int64_t tick;
    Particle *p;
  };
  std::vector<Death> deaths;
  ForEachInSlotOrder(&ps->psList, [&](Particle *p) {
    const int64_t dies = std::max(first, (int64_t)p->pDeathTick + 1);
    if (dies > last) {
      Move(p, (u32)(last - first + 1));
      return;
    }
    Move(p, (u32)(dies - first + 1));
    deaths.push_back({dies, p});
  });
  std::stable_sort(deaths.begin(), deaths.end(),
                   [](const Death &a, const Death &b) { return a.tick < b.tick; });
  for (const Death &d : deaths) Retire(ps, d.p);
  ps->psTick = WrapAdd(ps->psTick, WrapAdd(lead, 1));
}

// A frame number in 0 .. n - 1 also when the tick sum has wrapped negative.
i32 FrameOf(const Particle *p, i32 psTick, i32 n) {
  const i32 m = WrapAdd(p->pDeathTick, psTick) % n;
  return m < 0 ? m + n : m;
}

void BlitAt(VideoSurface *display, const Image *image, i32 x, i32 y) {
  VideoSurface *s = image->Surface;
  VideoBlitClipped(s, 0, 0, s->vsWidth, s->vsHeight, display, WrapAdd(x, image->OffsetX),
                   WrapAdd(y, image->OffsetY));
}

// A frame that resolves to an Image with pixels, else NULL.
Image *FrameImage(const Animation *a, i32 i) {
  Res *r = i < a->FramesSize ? ResByID(a->Frames[i]) : NULL;
  Image *image = r && ResTypeIsA(r->rTypeID, ImageTypeID()) ? (Image *)r : NULL;
  return image && image->Surface ? image : NULL;
}

void DrawFrames(ParticleSystem *ps, const Animation *a, i32 originX, i32 originY) {
  if (a->FrameCount > PARTICLE_FRAME_CACHE_MAX) {
    Log(LOG_ERROR, "ParticleSystemDraw: Size of frame res* cache exceeded\n");
    SysExit(SYSEXIT_FATAL);
  }
  VideoSurface *display = VideoGetPrimary();
  // An Animation whose frames were all taken away shows nothing, rather than
  // dividing by its count of none.
  if (!display || a->FrameCount <= 0) return;
  // Frames are looked up once per draw, not once per particle.
  Image *frames[PARTICLE_FRAME_CACHE_MAX];
  for (i32 i = 0; i < a->FrameCount; i++) frames[i] = FrameImage(a, i);
  VideoBlitPass pass;  // one clock read around the system's blits, not two per particle
  for (Particle *p = (Particle *)DeckFirst(&ps->psList); p; p = (Particle *)DeckNext(p)) {
    if (const Image *image = frames[FrameOf(p, ps->psTick, a->FrameCount)])
      BlitAt(display, image, WrapAdd(p->pMX / 1000, originX), WrapAdd(p->pMY / 1000, originY));
  }
}

}  // namespace

i32 ParticleSystemTypeID(void) {
  RegisterType();
  return particleSystemTypeID;
}

void ParticleSystemInit(void) {}
void ParticleSystemUnInit(void) {}

Res *ParticleSystemAllocProc(const char *name, i32, u32) {
  ParticleSystem *ps =
      (ParticleSystem *)ResDataAlloc((i32)sizeof(ParticleSystem), (i32)alignof(ParticleSystem));
  memset(ps, 0, sizeof *ps);
  ps->DeathMinX = ps->DeathMinY = INT32_MAX;
  ps->DeathMaxX = ps->DeathMaxY = -1;
  ps->AnimationID = -1;
  char listName[RES_NAME_MAX + 32];
  snprintf(listName, sizeof listName, "%s.particleSystem->psList", name ? name : "");
  DeckInit(&ps->psList, listName, (i32)sizeof(Particle), PARTICLE_LIST_BYTES);
  return &ps->res;
}

void ParticleSystemInitProc(Res *r, u32 loadFlags) {
  ResInitProc(r, loadFlags);
  ResPropLoad(r, loadFlags);
}

void ParticleSystemFreeProc(Res *r) { DeckFree(&((ParticleSystem *)r)->psList); }

ParticleSystem *ParticleSystemByID(i32 id) {
  Res *r = ResByID(id);
  return r && ResTypeIsA(r->rTypeID, ParticleSystemTypeID()) ? (ParticleSystem *)r : NULL;
}

void ParticleSystemStep(ParticleSystem *ps) {
  const i32 tick = ps->psTick;
  ForEachInSlotOrder(&ps->psList, [&](Particle *p) {
    p->pMX = WrapAdd(p->pMX, p->pVelMX);
    p->pMY = WrapAdd(p->pMY, p->pVelMY);
    if (p->pDeathTick < tick) Retire(ps, p);
  });
  ps->psTick = WrapAdd(tick, 1);
}

void ParticleSystemUpdate(ParticleSystem *ps) {
  if (!ps) return;
  const i32 wanted = Spread(ps->BirthRate, ps->BirthRateVariation);
  // Unlike a plain birth loop, which would make every birth the rate asks for,
  // births stop at the cap, and those beyond it draw no random numbers: so no
  // setting can make an update take longer, or the list more memory, than a full
  // system does. Below the cap every birth is made and draws its numbers.
  const i32 room = PARTICLE_MAX - ps->psList.count;
  const i32 births = wanted > room ? room : wanted;
  if (wanted > room && !ps->psCapWarned) {
    ps->psCapWarned = 1;
    char name[RES_NAME_MAX + 16];
    if (ps->res.rName) snprintf(name, sizeof name, "%s", ps->res.rName);
    else snprintf(name, sizeof name, "system %d", ps->res.rID);
    Log(LOG_WARNING, "ParticleSystemUpdate: %s - BirthRate exceeds the cap of %d particles; "
        "births beyond it are skipped\n", name, PARTICLE_MAX);
  }
  for (i32 i = 0; i < births; i++) Emit(ps);
  // A negative lead time would leave the system at tick 0, so that every update
  // counted as the first and made no step: its particles would never move or die.
  if (ps->psTick == 0 && ps->LeadTime > 0) WarmUp(ps, ps->LeadTime);
  else ParticleSystemStep(ps);
}

void ParticleSystemDraw(ParticleSystem *ps, i32 originX, i32 originY) {
  if (!ps) return;
  Res *r = ResByID(ps->AnimationID);
  if (!r) return;
  if (r->rTypeID == AnimationTypeID()) {
    DrawFrames(ps, (Animation *)r, originX, originY);
    return;
  }
  if (r->rTypeID != ImageTypeID()) {
    // Other drawables keep the statistics of their own draw procedures.
    for (Particle *p = (Particle *)DeckFirst(&ps->psList); p; p = (Particle *)DeckNext(p))
      ResDraw(r, WrapAdd(p->pMX / 1000, originX), WrapAdd(p->pMY / 1000, originY), 0, 0);
    return;
  }
  VideoSurface *display = VideoGetPrimary();
  const Image *image = (Image *)r;
  if (!display || !image->Surface) return;
  VideoSurface *s = image->Surface;
  VideoBlitPass pass;
  VideoBlitRect at[64];
  i32 n = 0;
  for (Particle *p = (Particle *)DeckFirst(&ps->psList); p; p = (Particle *)DeckNext(p)) {
    at[n++] = {0, 0, s->vsWidth, s->vsHeight,
               WrapAdd(WrapAdd(p->pMX / 1000, originX), image->OffsetX),
               WrapAdd(WrapAdd(p->pMY / 1000, originY), image->OffsetY)};
    if (n == (i32)(sizeof at / sizeof at[0])) {
      VideoBlitClippedMany(s, at, n, display);
      n = 0;
    }
  }
  VideoBlitClippedMany(s, at, n, display);
}
