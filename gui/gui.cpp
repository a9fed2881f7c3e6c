#include "gui/gui.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <strings.h>

#include <vector>

#include "core/cvar.h"
#include "core/frame.h"
#include "core/log.h"
#include "core/system.h"
#include "core/xfile.h"
#include "gui/guilayer.h"
#include "media/animation.h"
#include "media/input.h"
#include "res/propfile.h"
#include "res/respool.h"
#include "res/restype.h"
#include "script/code.h"

i32 guiRoot = -1;
i32 guiLoadingParent = -1;
i32 guiActiveLayer = -1;
i32 guiHover = -1;
CVar *guiInputEnabled = NULL;
i32 guiMouseCaptured = 0;
i32 guiMouseReleasePending = 0;

const ResPropConst guiHAlignConsts[] = {{"LEFTOF", GUI_ALIGN_LEFTOF}, {"LEFT", GUI_ALIGN_LEFT},
                                        {"CENTER", GUI_ALIGN_CENTER}, {"RIGHT", GUI_ALIGN_RIGHT},
                                        {"RIGHTOF", GUI_ALIGN_RIGHTOF}, {NULL, 0}};
const ResPropConst guiVAlignConsts[] = {{"ABOVE", GUI_ALIGN_ABOVE}, {"TOP", GUI_ALIGN_TOP},
                                        {"MIDDLE", GUI_ALIGN_MIDDLE}, {"BOTTOM", GUI_ALIGN_BOTTOM},
                                        {"BELOW", GUI_ALIGN_BELOW}, {NULL, 0}};

namespace {

i32 guiTypeID = -1;
// Whether each type id derives from "Gui": every link of the tree is checked at each
// use, and the type chain walk would cost more than the rest of a visit. Types are
// only ever added, so the table is rebuilt when the registry has grown.
std::vector<u8> guiTypeCache;

bool RefreshGuiTypeCache(i32 type) {
  const i32 n = ResTypeCount();
  if (type < 0 || type >= n) return false;
  guiTypeCache.assign((size_t)n, 0);
  for (i32 t = 0; t < n; t++) guiTypeCache[(size_t)t] = ResTypeIsA(t, guiTypeID) ? 1 : 0;
  return guiTypeCache[(size_t)type] != 0;
}

inline bool TypeIsGui(i32 type) {
  if ((u32)type < guiTypeCache.size()) return guiTypeCache[(size_t)type] != 0;
  return RefreshGuiTypeCache(type);
}

// GuiByID for the walks of this module.
inline Gui *Lookup(i32 id) {
  Res *r = ResByID(id);
  return r && (r->rTypeID == guiTypeID || TypeIsGui(r->rTypeID)) ? (Gui *)r : NULL;
}
// Guis ever initialised: no walk of a loop-free tree can take more steps than
// twice this, so it bounds every walk without a pass over the tree.
u32 guiCreated = 0;

const u32 VISIT_MARK = 0x80000000u;

}  // namespace

// ---- Walks ----

Gui *GuiClimb::Up(const Gui *g) {
  steps.Take(g);
  return Lookup(g->gParentID);
}

namespace {

// GuiWalk::Next, inline where a send calls it: with how a constant there, its tests
// fold away in the engine's busiest loop.
__attribute__((always_inline)) inline Gui *WalkStep(GuiWalk &w, bool into) {
  Gui *g = w.cur;
  if (!g) return NULL;
  const u32 scope = w.how & GUI_WALK_SCOPE;
  const bool strict = (w.how & GUI_WALK_STALE_ENDS) != 0;
  if (scope == GUI_WALK_AROUND && g == w.start && w.startVisits > 1) return w.Arrive(NULL);
  if (into && g->gChildID != -1) {
    Gui *child = Lookup(g->gChildID);
    if (child || strict) {
      w.depth++;
      return w.Arrive(child);
    }
  }
  if (scope == GUI_WALK_SUBTREE && g == w.start) return w.Arrive(NULL);
  // A walk that goes on after a visitor released its gui (a top-level send) reads
  // nothing of it but the sibling recorded at the visit.
  if (strict ? g->gNextID != -1 : w.next != -1) {
    Gui *sibling = Lookup(w.next);
    if (sibling || strict) return w.Arrive(sibling);
  }
  for (const Gui *up = g;;) {
    if (scope == GUI_WALK_SIBLINGS && w.depth == 0) return w.Arrive(NULL);
    w.steps.Take(up);
    Gui *parent = Lookup(up->gParentID);
    if (!parent) {
      // The end of the tree, unless the walk goes round; a stale parent ends it.
      if (scope != GUI_WALK_AROUND || up->gParentID != -1 || ++w.wraps > 1) return w.Arrive(NULL);
      w.depth = 0;
      return w.Arrive(Lookup(guiRoot));
    }
    if (scope == GUI_WALK_SUBTREE && parent == w.start) return w.Arrive(NULL);
    if (w.depth) w.depth--;
    up = parent;
    if (up->gNextID != -1) {
      Gui *sibling = Lookup(up->gNextID);
      if (sibling || strict) return w.Arrive(sibling);
    }
  }
}

}  // namespace

Gui *GuiWalk::Next(bool into) { return WalkStep(*this, into); }

namespace {

// What the list says of each code: its label, the pre-label a tree send runs, the
// gate it asks and the result GuiEventProc gives after the label.
struct EventLabel {
  const char *label;     // NULL: the code runs none
  u32 bit;
  const char *preLabel;  // run by the tree send before the procedure
  u32 preBit;
  i32 result;
  i32 gate;              // -1: none
};

constexpr EventLabel eventLabels[GUI_EVENT_COUNT] = {
#define GUI_EVENT_ROW(name, bit, preBit, gate, handled) \
  {CodeEventLabelOf(bit), bit, CodeEventLabelOf(preBit), preBit, handled, gate},
    GUI_EVENT_LIST(GUI_EVENT_ROW)
#undef GUI_EVENT_ROW
};

constexpr bool EventLabelsResolve() {
  for (i32 code = 0; code < GUI_EVENT_COUNT; code++) {
    const EventLabel &e = eventLabels[code];
    // GuiEventProc's default runs the labels of the codes from ACTIVATE on.
    if (!e.label != (code < GUI_EVENT_ACTIVATE) || !e.label != !e.bit) return false;
    if (!e.preLabel != !e.preBit || e.gate >= GUI_EVENT_ACTIVATE) return false;
  }
  return true;
}
static_assert(EventLabelsResolve(),
              "the codes from ACTIVATE on each name a label of script/code.h, the others "
              "none; a gate is a code without a label");

static_assert((i32)FRAME_GUI_POSITION == GUI_EVENT_POSITION &&
                  (i32)FRAME_GUI_ANIMATE == GUI_EVENT_ANIMATE && (i32)FRAME_GUI_DRAW == GUI_EVENT_DRAW,
              "the frame sends these codes by number");

// The gate a tree send asks before a code, or -1.
i32 GateOf(i32 code) { return code >= 0 && code < GUI_EVENT_COUNT ? eventLabels[code].gate : -1; }

const char *NameOf(const Gui *g) { return g && g->res.rName ? g->res.rName : ""; }

// A gui without a Script runs no label: the per-frame codes skip the call.
int RunLabel(Gui *g, const char *label, u32 bit) {
  return label && g->res.rScriptID >= 0 ? ResParseEvent(&g->res, label, bit) : 0;
}

int RunLabel(Gui *g, i32 code) { return RunLabel(g, eventLabels[code].label, eventLabels[code].bit); }

i32 HiddenWithAncestors(const Gui *g) {
  GuiClimb climb;
  for (const Gui *p = g; p; p = climb.Up(p))
    if (p->gHidden) return 1;
  return 0;
}

// Out of line: the position pass seldom needs it (the frames answer), and inlined
// into GuiEventProc its registers cost every event.
__attribute__((noinline)) void ScreenWithAncestors(const Gui *g, i32 *x, i32 *y) {
  *x = *y = 0;
  GuiClimb climb;
  for (const Gui *p = g; p; p = climb.Up(p)) {
    *x = WrapAdd(*x, p->gX);
    *y = WrapAdd(*y, p->gY);
  }
}

// What a tree send has worked out about one gui of the path from its start down
// to the gui it visits: the results of the two climbs, each good while
// resChangeCount stands where it stood when it was taken. A gui's frame serves its
// children so that they need not climb: a child whose gParentID names the frame
// above its own takes the answer from it. A frame is only filled when the gui's own
// test asks (never by a climb the gui itself would not make), so a loop above a gui
// still stops the engine exactly where the climb would.
struct WalkFrame {
  i32 id;
  i32 hidden;            // the gui or one of its ancestors is hidden
  i32 x, y;              // gX and gY summed over the gui and its ancestors
  uint64_t hiddenAt;     // resChangeCount when hidden was taken; 0 never
  uint64_t screenAt;     // likewise for x and y
};

// Frames of all the sends in progress: one per level of each, the innermost send's
// above its outer one's. Guis deeper than this climb as they did without frames.
enum { WALK_FRAMES = 512 };
WalkFrame walkFrames[WALK_FRAMES];

// One tree send in progress.
struct Walk {
  Walk *outer;
  const Gui *cur;      // the gui being visited
  WalkFrame *first;    // the frame of the send's start
  WalkFrame *frame;    // cur's frame; NULL below the last one
  size_t room;         // frames from first to the end of walkFrames
};

Walk *walkCurrent = NULL;

// Makes g the visited gui at depth of the current send, knowing nothing about it yet.
void WalkVisit(Walk *w, const Gui *g, size_t depth) {
  w->cur = g;
  if (depth >= w->room) {
    w->frame = NULL;
    return;
  }
  WalkFrame *f = w->first + depth;
  BRUME_ASSERT(f >= walkFrames && f < walkFrames + WALK_FRAMES);
  f->id = g->res.rID;
  f->hiddenAt = f->screenAt = 0;
  w->frame = f;
}

// The frame of g when g is the gui the innermost send visits, else NULL; *parent
// the frame above it, or NULL at the send's start.
WalkFrame *FrameOf(const Gui *g, const WalkFrame **parent) {
  const Walk *w = walkCurrent;
  if (!w || w->cur != g || !w->frame) return NULL;
  *parent = w->frame != w->first ? w->frame - 1 : NULL;
  return w->frame;
}

// HiddenWithAncestors, from the parent's frame where it holds the answer.
i32 HiddenOnPath(const Gui *g) {
  const WalkFrame *parent;
  WalkFrame *f = FrameOf(g, &parent);
  if (!f) return HiddenWithAncestors(g);
  const uint64_t now = resChangeCount;
  if (f->hiddenAt == now) return f->hidden;
  if (g->gHidden) f->hidden = 1;
  else if (parent && parent->id == g->gParentID && parent->hiddenAt == now) f->hidden = parent->hidden;
  else f->hidden = HiddenWithAncestors(g);
  f->hiddenAt = now;
  return f->hidden;
}

// ScreenWithAncestors likewise.
void ScreenOnPath(const Gui *g, i32 *x, i32 *y) {
  const WalkFrame *parent;
  WalkFrame *f = FrameOf(g, &parent);
  if (!f) return ScreenWithAncestors(g, x, y);
  const uint64_t now = resChangeCount;
  if (f->screenAt != now) {
    if (parent && parent->id == g->gParentID && parent->screenAt == now) {
      f->x = WrapAdd(g->gX, parent->x);
      f->y = WrapAdd(g->gY, parent->y);
    } else {
      ScreenWithAncestors(g, &f->x, &f->y);
    }
    f->screenAt = now;
  }
  *x = f->x;
  *y = f->y;
}

// Enters a send for its whole life, also when a fatal stop unwinds it (the fuzz
// targets unwind), so the innermost send is always a live one.
struct WalkScope {
  Walk walk;
  WalkScope() {
    const Walk *outer = walkCurrent;
    // Past the outer send's frame; a send nested below the last frame gets none.
    WalkFrame *first = !outer ? walkFrames : outer->frame ? outer->frame + 1 : walkFrames + WALK_FRAMES;
    walk = {walkCurrent, NULL, first, NULL, (size_t)(walkFrames + WALK_FRAMES - first)};
    walkCurrent = &walk;
  }
  ~WalkScope() { walkCurrent = walk.outer; }
};

i32 DisabledWithAncestors(const Gui *g) {
  GuiClimb climb;
  for (const Gui *p = g; p; p = climb.Up(p))
    if (p->gDisabled) return 1;
  return 0;
}

// The layer of type GuiLayer that id names, or NULL.
GuiLayer *LayerByID(i32 id) {
  Res *r = ResByID(id);
  return r && ResTypeIsA(r->rTypeID, GuiLayerTypeID()) ? (GuiLayer *)r : NULL;
}

GuiLayer *AsLayer(Gui *g) { return g ? LayerByID(g->res.rID) : NULL; }

// Takes g out of the tree, handing guiRoot on as gui.h gives it for GuiUnlink and,
// when freed, GuiFreeProc.
void Unlink(Gui *g, bool freed) {
  if (g->res.rID == guiRoot) {
    if (g->gPrevID >= 0) guiRoot = g->gPrevID;
    else if (g->gNextID >= 0 || !freed) guiRoot = g->gNextID;
    else if (g->gParentID >= 0) guiRoot = g->gParentID;
    else guiRoot = g->gChildID;
  }
  ResChanged();
  Gui *parent = Lookup(g->gParentID);
  if (parent && parent->gChildID == g->res.rID) parent->gChildID = g->gNextID;
  Gui *prev = Lookup(g->gPrevID), *next = Lookup(g->gNextID);
  if (prev) prev->gNextID = g->gNextID;
  if (next) next->gPrevID = g->gPrevID;
  // The neighbours name each other now (unless data made g its own neighbour).
  BRUME_ASSERT(!prev || !next || prev == g || next == g ||
               (prev->gNextID == next->res.rID && next->gPrevID == prev->res.rID));
  g->gParentID = g->gPrevID = g->gNextID = -1;
}

int NextNonSpace(XFile *file) {
  int c = ResPropReadChar(file);
  while (isspace(c)) c = ResPropReadChar(file);
  return c;
}

BRUME_NORETURN void LoadFatal(const char *message) {
  Log(LOG_ERROR, "%s", message);
  SysExit(SYSEXIT_FATAL);
}

BRUME_NORETURN void LoadFatalAt(const char *format, XFile *file) {
  Log(LOG_ERROR, format, file->path, XFileLineNumber(file));
  SysExit(SYSEXIT_FATAL);
}

// Reads one child definition into slot of owner (the gui's "ChildID" or the last
// child's "NextID"), then puts the slot back: the child is linked by the caller,
// after it has been taken out of wherever it was. A child that is the gui itself
// or one of its ancestors would close a loop.
Gui *ReadChild(Gui *g, Res *owner, const char *slot, i32 *field, XFile *file, u32 loadFlags,
               const char *failure) {
  i32 kept = *field;
  guiLoadingParent = g->res.rID;
  ResPropReadResID(owner, slot, file, loadFlags | RES_LOAD_EMBEDDED, g->res.rName);
  guiLoadingParent = -1;
  i32 id = *field;
  *field = kept;
  Gui *child = Lookup(id);
  if (!child) LoadFatal(failure);
  if (GuiIsAncestor(child, g)) GuiCycleFatal(child);
  return child;
}

void SendCreate(Gui *child) {
  if (child->gEventProc) child->gEventProc(child, GUI_EVENT_CREATE, NULL);
}

// Takes child out of the place it had before g's list named it. A child already in
// g's own chain (the list read again, or a name given twice) moves alone, and so does
// a top-level gui, whose chain is the top level's; one that comes from anywhere else
// brings the siblings after it, which stay behind it.
void Detach(Gui *g, Gui *child) {
  bool own = child->gParentID == g->res.rID &&
             (g->gChildID == child->res.rID || Lookup(child->gPrevID));
  bool topLevel = child->res.rID == guiRoot || (child->gParentID < 0 && Lookup(child->gPrevID));
  if (own || topLevel) {
    GuiUnlink(child);
    return;
  }
  Gui *prev = Lookup(child->gPrevID);
  if (prev && prev->gNextID == child->res.rID) prev->gNextID = -1;
  Gui *parent = Lookup(child->gParentID);
  if (parent && parent->gChildID == child->res.rID) parent->gChildID = -1;
  child->gPrevID = -1;
}

// The siblings a child brought become children of g behind it, in their order.
// Returns the chain's end. A link that does not resolve is fatal with broken; a chain
// that loops or runs into one of g's ancestors is the cycle stop.
Gui *AdoptChain(Gui *g, Gui *child, const char *broken) {
  ResChanged();
  GuiSteps steps;
  Gui *end = child;
  while (end->gNextID >= 0) {
    Gui *next = Lookup(end->gNextID);
    if (!next) LoadFatal(broken);
    steps.Take(next);
    if (GuiIsAncestor(next, g)) GuiCycleFatal(next);
    next->gParentID = g->res.rID;
    next->gPrevID = end->res.rID;
    end = next;
  }
  return end;
}

i32 CanMove(Gui *g, const char *who) {
  if (g && (g->res.rFlags & RES_FLAG_LOADED)) return 1;
  Log(LOG_ERROR, "%s: gui '%s' cannot be moved (in draw order) until after its @loaded event.\n",
      who, NameOf(g));
  return 0;
}

// One swap forward or backward, without the loaded check.
Gui *Step(Gui *g, int forward) {
  Gui *other = Lookup(forward ? g->gNextID : g->gPrevID);
  if (!other) return NULL;
  GuiSwap(g, other);
  return other;
}

// Steps until the chain end, or until the step yields target.
void StepUntil(Gui *g, int forward, const Gui *target) {
  GuiSteps steps;
  for (Gui *other; (other = Step(g, forward)) != NULL && other != target;) steps.Take(g);
}

// Points the link of the neighbour id at to; a neighbour that must change and
// cannot be found means the chain is broken.
void Relink(i32 id, i32 Gui::*link, i32 to) {
  if (id == -1) return;
  Gui *g = Lookup(id);
  if (!g) {
    Log(LOG_ERROR, "GuiSwap: ID lookup failed! %d\n", id);
    SysExit(SYSEXIT_FATAL);
  }
  g->*link = to;
}

const ResPropConst autoSizeConsts[] = {{"NO", GUI_AUTOSIZE_NONE},
                                       {"NONE", GUI_AUTOSIZE_NONE},
                                       {"WIDTH", GUI_AUTOSIZE_WIDTH},
                                       {"HEIGHT", GUI_AUTOSIZE_HEIGHT},
                                       {"BOTH", GUI_AUTOSIZE_BOTH},
                                       {NULL, 0}};

ResProp guiProps[] = {
    ResPropInt("LastAnimatedFrame", RESPROP_AT(Gui, gLastAnimatedFrame), 0, RESPROP_FLAG_ENGINE),
    ResPropBool("PauseOnEdit", RESPROP_AT(Gui, gPauseOnEdit), 1, RESPROP_FLAG_STREAM),
    ResPropInt("ScreenX", RESPROP_AT(Gui, gScreenX), 0, RESPROP_FLAG_ENGINE),
    ResPropInt("ScreenY", RESPROP_AT(Gui, gScreenY), 0, RESPROP_FLAG_ENGINE),
    ResPropInt("X", RESPROP_AT(Gui, gX), 0, RESPROP_FLAG_STREAM),
    ResPropInt("Y", RESPROP_AT(Gui, gY), 0, RESPROP_FLAG_STREAM),
    ResPropInt("Width", RESPROP_AT(Gui, gWidth), 0, RESPROP_FLAG_STREAM),
    ResPropInt("Height", RESPROP_AT(Gui, gHeight), 0, RESPROP_FLAG_STREAM),
    ResPropBool("Disabled", RESPROP_AT(Gui, gDisabled), 0, RESPROP_FLAG_STREAM),
    ResPropBool("ActiveWhileHidden", RESPROP_AT(Gui, gActiveWhileHidden), 0, RESPROP_FLAG_STREAM),
    ResPropResID("ParentID", RESPROP_AT(Gui, gParentID), RESPROP_FLAG_ENGINE),
    ResPropResID("NextID", RESPROP_AT(Gui, gNextID), RESPROP_FLAG_ENGINE),
    ResPropResID("PrevID", RESPROP_AT(Gui, gPrevID), RESPROP_FLAG_ENGINE),
    ResPropBool("Hidden", RESPROP_AT(Gui, gHidden), 0, RESPROP_FLAG_STREAM).Hooks(GuiGetHidden, GuiSetHidden),
    ResPropInt("AutoSize", RESPROP_AT(Gui, gAutoSize), GUI_AUTOSIZE_BOTH,
               RESPROP_FLAG_STREAM | RESPROP_FLAG_CONSTS_ONLY)
        .Consts(autoSizeConsts),
    ResPropResID("ChildID", RESPROP_AT(Gui, gChildID),
                 RESPROP_FLAG_ENGINE | RESPROP_FLAG_STREAM | RESPROP_FLAG_ALLOW_EMBED)
        .Syntax(GuiLoadChildProp, GuiSaveChildProp),
    ResPropEnd(),
};

// An animation player whose run ends tells a gui owner through its event procedure.
int AnimationEndToGui(Res *owner) {
  if (!GuiIsGui(owner)) return 0;
  GuiCall((Gui *)owner, GUI_EVENT_ANIMATEEND, NULL);
  return 1;
}

}  // namespace

// ---- The type and the tree ----

i32 GuiTypeID(void) {
  // The registry can be rebuilt (tests start it afresh), so the cached id is checked.
  const i32 cached = guiTypeID;
  if (ResTypeFindCached(&guiTypeID, "Gui") == cached && cached >= 0) return guiTypeID;
  guiTypeCache.clear();
  if (guiTypeID >= 0) return guiTypeID;
  guiTypeID = ResTypeCreate("Gui", RESTYPE_FLAG_VIRTUAL, guiProps, GuiAllocProc, GuiFreeProc,
                            GuiInitProc, NULL, NULL, GuiCopyProc, -1);
  return guiTypeID;
}

void GuiRegister(void) {
  GuiTypeID();
  animationOwnerEventHook = AnimationEndToGui;
}

i32 GuiIsGui(const Res *r) {
  GuiTypeID();
  return r && TypeIsGui(r->rTypeID);
}

Gui *GuiByID(i32 id) { return Lookup(id); }

int64_t GuiWalkLimit(void) { return 2 * (int64_t)guiCreated + 2; }

void GuiCycleFatal(const Gui *g) {
  Log(LOG_ERROR,
      "Gui Cycle detected! Most likely caused by two gui's having the same name, check '%s'\n",
      NameOf(g));
  SysExit(SYSEXIT_FATAL);
}

Res *GuiAllocProc(const char *, i32, u32) {
  Gui *g = (Gui *)ResDataAlloc((i32)sizeof(Gui), (i32)alignof(Gui));
  memset(g, 0, sizeof *g);
  return &g->res;
}

void GuiInitProc(Res *r, u32 loadFlags) {
  Gui *g = (Gui *)r;
  if (!g) return;
  if (!g->gEventProc) g->gEventProc = GuiEventProc;
  ResInitProc(r, loadFlags);
  g->gParentID = guiLoadingParent;
  // Once: made again at every gui, it lost the flags given to it since.
  if (!guiInputEnabled) guiInputEnabled = CVarCreateInt("guiInputEnabled", 1, 0);
  guiCreated++;
  // A new gui may take the id a stale parent link names.
  ResChanged();
}

void GuiFreeProc(Res *r) {
  Gui *g = (Gui *)r;
  if (!g) return;
  // The freed layer itself comes back only when no other layer can take the focus.
  if (g->res.rID == guiActiveLayer) {
    Gui *next = GuiFocusNextLayer(g);
    guiActiveLayer = next && next != g ? next->res.rID : -1;
  }
  Unlink(g, true);
}

Res *GuiCopyProc(Res *r, const char *newName) {
  Gui *copy = (Gui *)ResDuplicate(r, newName);
  if (copy) copy->gParentID = copy->gChildID = copy->gNextID = copy->gPrevID = -1;
  ResChanged();
  return &copy->res;
}

void GuiUnlink(Gui *g) {
  if (g) Unlink(g, false);
}

i32 GuiIsHidden(const Gui *g) { return g ? HiddenOnPath(g) : 0; }

i32 GuiIsAncestor(const Gui *a, const Gui *b) {
  GuiClimb climb;
  for (const Gui *p = b; p; p = climb.Up(p))
    if (p == a) return 1;
  return 0;
}

i32 GuiAddChild(Res *parentRes, Res *childRes) {
  Gui *parent = GuiIsGui(parentRes) ? (Gui *)parentRes : NULL;
  Gui *child = GuiIsGui(childRes) ? (Gui *)childRes : NULL;
  if (!parent || !child) {
    Log(LOG_ERROR, "GuiAddChild: %s and %s must both be guis\n",
        parentRes && parentRes->rName ? parentRes->rName : "",
        childRes && childRes->rName ? childRes->rName : "");
    return 0;
  }
  if (GuiIsAncestor(child, parent)) {
    Log(LOG_ERROR, "GuiAddChild: %s cannot become a child of %s, it contains it\n",
        NameOf(child), NameOf(parent));
    return 0;
  }
  GuiUnlink(child);
  ResChanged();
  Gui *last = Lookup(parent->gChildID);
  if (!last) {
    parent->gChildID = child->res.rID;
    child->gParentID = parent->res.rID;
    return 1;
  }
  GuiWalkChain(last, [&last](Gui *c) { last = c; });
  last->gNextID = child->res.rID;
  child->gPrevID = last->res.rID;
  child->gParentID = last->gParentID;
  return 1;
}

int GuiLoadChildProp(Res *r, const char *name, XFile *file, u32 loadFlags) {
  Gui *g = (Gui *)r;
  if (NextNonSpace(file) != '{')
    LoadFatalAt("GuiLoadChildProp: %s:%d - ChildID property must start with a '{'\n", file);
  Gui *child = ReadChild(g, r, name, &g->gChildID, file, loadFlags,
                         "GuiReadChildProp: childID failed to load, should never happen!\n");
  Detach(g, child);
  ResChanged();
  g->gChildID = child->res.rID;
  child->gParentID = g->res.rID;
  SendCreate(child);
  Gui *last = AdoptChain(g, child, "GuiReadChildProp: nextID invalid, gui tree is screwed up!\n");
  int c = NextNonSpace(file);
  while (c == ',') {
    child = ReadChild(g, &last->res, "NextID", &last->gNextID, file, loadFlags,
                      "GuiReadChildProp: nextID failed to load, should never happen!\n");
    // A name used twice gives the same child again: it moves to the end of the chain.
    if (child == last) last = Lookup(child->gPrevID);
    Detach(g, child);
    if (last) {
      last->gNextID = child->res.rID;
      child->gPrevID = last->res.rID;
    } else {
      g->gChildID = child->res.rID;
    }
    child->gParentID = g->res.rID;
    ResChanged();
    SendCreate(child);
    last = AdoptChain(g, child, "GuiReadChildProp: nextID invalid, gui tree has lost its marbles\n");
    c = NextNonSpace(file);
  }
  if (c != '}')
    LoadFatalAt("GuiLoadChildProp: %s:%d - ChildID property must end with a '}'\n", file);
  if (NextNonSpace(file) != ';')
    LoadFatalAt("GuiLoadChildProp: %s:%d - property must end with a ';'\n", file);
  return 1;
}

int GuiSaveChildProp(Res *r, const ResProp *, XFile *file) {
  Gui *g = (Gui *)r;
  Gui *child = Lookup(g->gChildID);
  if (!child) {
    XFilePrintf(file, "{}");
    return 1;
  }
  // Children are written inside their parent's block: a child that is also one of
  // the gui's ancestors would nest without end.
  static int64_t depth = 0;
  if (++depth > GuiWalkLimit()) GuiCycleFatal(g);
  XFilePrintf(file, "{\n");
  XFileAddIndent(file, 2);
  const char *parentName = NameOf(g);
  size_t parentLength = strlen(parentName);
  int ok = 1;
  GuiWalkChain(child, [&](Gui *c) {
    if (c != Lookup(g->gChildID)) XFilePrintf(file, ",\n");
    const char *childName = NameOf(c);
    char shortName[1024];
    // Only a name that goes on below the parent's is written relative to it: "menu.glxyz"
    // under "menu.gl" is a name of its own.
    if (parentLength && strncasecmp(childName, parentName, parentLength) == 0 &&
        (childName[parentLength] == '/' || childName[parentLength] == '\\'))
      StrBoundedCopy(shortName, childName + parentLength + 1, sizeof shortName);
    else
      StrBoundedCopy(shortName, childName, sizeof shortName);
    ResType *type = ResTypeGet(c->res.rTypeID);
    XFilePrintf(file, "%s(\"%s\") ", type ? type->rtName : "Gui", shortName);
    if (!ResPropWrite(&c->res, file)) ok = 0;
  });
  XFileAddIndent(file, -2);
  XFilePrintf(file, "\n}");
  depth--;
  return ok;
}

int GuiSetHidden(Res *r, const char *, const void *in, i32 type) {
  Gui *g = (Gui *)r;
  if (!g || !in || type == RESPROP_TYPE_STR || type == RESPROP_TYPE_RESSTRPTR) return 0;
  i32 v = *(const i32 *)in;
  if (v == g->gHidden) return 1;
  if (v) {
    GuiSendEvent(g, GUI_EVENT_HIDE, NULL);
    g->gHidden = 1;
    ResChanged();
    return 1;
  }
  g->gHidden = 0;
  ResChanged();
  i32 frame = (i32)systemInfo.systemFrameCount;
  if (g->gLastAnimatedFrame < frame) g->gLastAnimatedFrame = frame - 1;
  GuiSendEvent(g, GUI_EVENT_SHOW, NULL);
  GuiSendEvent(g, GUI_EVENT_ANIMATE, NULL);
  return 1;
}

int GuiGetHidden(Res *r, const char *, void *out) {
  if (!r || !out) return 0;
  *(i32 *)out = ((Gui *)r)->gHidden;
  return 1;
}

int GuiReadHAlignProp(Res *r, const char *name, XFile *file, u32) {
  return ResPropReadIntWithConsts(r, name, file, guiHAlignConsts, 1);
}
int GuiWriteHAlignProp(Res *r, const ResProp *prop, XFile *file) {
  return ResPropWriteIntWithConsts(r, prop->propName, file, guiHAlignConsts, 1);
}
int GuiReadVAlignProp(Res *r, const char *name, XFile *file, u32) {
  return ResPropReadIntWithConsts(r, name, file, guiVAlignConsts, 1);
}
int GuiWriteVAlignProp(Res *r, const ResProp *prop, XFile *file) {
  return ResPropWriteIntWithConsts(r, prop->propName, file, guiVAlignConsts, 1);
}

void GuiCheckCycle(Gui *start) {
  for (int clear = 0; clear < 2; clear++)
    GuiWalkTree(start, GUI_WALK_ONWARD, [clear](Gui *g, size_t) {
      if (clear) {
        g->gVisitMark &= ~VISIT_MARK;
      } else {
        if (g->gVisitMark & VISIT_MARK) GuiCycleFatal(g);
        g->gVisitMark |= VISIT_MARK;
      }
      return GUI_WALK_INTO;
    });
}

// ---- Events ----

i32 GuiCall(Gui *g, i32 code, void *data) {
  return g && g->gEventProc ? g->gEventProc(g, code, data) : 0;
}

i32 GuiRunLabel(Gui *g, i32 code) {
  return g && code >= 0 && code < GUI_EVENT_COUNT ? RunLabel(g, code) : 0;
}

i32 GuiSendEvent(Gui *start, i32 code, void *data) {
  if (!start) return 0;
  ResIteratorScope held;
  Res **slot = held.slot;
  const i32 gate = GateOf(code);
  const EventLabel *pre = code >= 0 && code < GUI_EVENT_COUNT && eventLabels[code].preLabel
                              ? &eventLabels[code]
                              : NULL;
  // The depth only places frames: a tree whose links disagree makes frames that
  // name other guis than the children ask for, and the children climb.
  WalkScope scope;
  Walk *walk = &scope.walk;
  for (GuiWalk tree(start, GUI_WALK_SUBTREE | GUI_WALK_STALE_ENDS); Gui *cur = tree.cur;) {
    *slot = &cur->res;
    WalkVisit(walk, cur, tree.depth);
    i32 handled;
    if (gate >= 0 && !GuiCall(cur, gate, data)) {
      handled = 1;  // the gate keeps the whole subtree out
    } else if (pre && RunLabel(cur, pre->preLabel, pre->preBit)) {
      handled = 0;  // the pre-label stands in for the gui's own handling only
    } else {
      handled = GuiCall(cur, code, data);
    }
    if (!*slot) break;  // released by its own handler
    WalkStep(tree, !handled);
  }
  return 0;
}

void GuiSendTopLevel(i32 code, void *data) {
  GuiWalkChain(Lookup(guiRoot), [code, data](Gui *g) { GuiSendEvent(g, code, data); });
}

i32 GuiEventProc(Gui *g, i32 code, void *data) {
  if (!g) return 0;
  switch (code) {
    case GUI_EVENT_NEEDS_ANIMATE: {
      // The cheap tests first: the climb is needed only when they pass.
      const i32 frame = (i32)systemInfo.systemFrameCount;
      if (g->res.rLoadTicks > systemTime || g->gLastAnimatedFrame >= frame) return 0;
      if (!g->gActiveWhileHidden && HiddenOnPath(g)) return 0;
      g->gLastAnimatedFrame = frame;
      return 1;
    }
    case GUI_EVENT_IS_VISIBLE:
      return g->res.rLoadTicks <= systemTime && !HiddenOnPath(g);
    case GUI_EVENT_CAN_FOCUS:
    case GUI_EVENT_CAN_SELECT:
      return !g->gHidden && !g->gDisabled;
    case GUI_EVENT_WANTS_INPUT:
      return 1;
    case GUI_EVENT_POSITION: {
      i32 x, y;
      ScreenOnPath(g, &x, &y);
      g->gScreenX = x;
      g->gScreenY = y;
      return 0;
    }
    case GUI_EVENT_HIT_TEST: {
      if (g->gDisabled || g->gHidden) return 1;
      GuiHitTest *hit = (GuiHitTest *)data;
      // 64-bit sums: a box at the end of the int range must not wrap round to the point.
      if (hit && hit->x >= g->gScreenX && (int64_t)hit->x < (int64_t)g->gScreenX + g->gWidth &&
          hit->y >= g->gScreenY && (int64_t)hit->y < (int64_t)g->gScreenY + g->gHeight)
        hit->hitID = g->res.rID;
      return 0;
    }
    case GUI_EVENT_RADIO:
      return 0;
    case GUI_EVENT_HIDE:
    case GUI_EVENT_SHOW:
      if (g->gHidden) return 1;
      RunLabel(g, code);
      return 0;
    case GUI_EVENT_MOUSEDOWN:
      RunLabel(g, code);
      // The label may have released the gui.
      if (ResByID(g->res.rID) == &g->res && !DisabledWithAncestors(g))
        GuiCall(g, GUI_EVENT_ACTIVATE, NULL);
      return 1;
    default:
      if (code < GUI_EVENT_ACTIVATE || code >= GUI_EVENT_COUNT) return 0;
      RunLabel(g, code);
      return eventLabels[code].result;
  }
}

// ---- Input ----

namespace {

void SendDirect(i32 id, i32 code) {
  if (Gui *g = Lookup(id)) GuiCall(g, code, NULL);
}

i32 HitTest(const InputEvent *event) {
  GuiHitTest hit = {event->ieX, event->ieY, -1};
  GuiSendTopLevel(GUI_EVENT_HIT_TEST, &hit);
  return hit.hitID;
}

}  // namespace

int GuiInputHandler(InputEvent *event) {
  const bool mouse = event->ieType == INPUT_TYPE_MOUSE;
  const i32 code = event->ieCode;
  if (guiMouseCaptured && mouse && code == INPUT_MOUSE1) guiMouseReleasePending = 1;
  if (!guiInputEnabled || CVarGetInt(guiInputEnabled) == 0) return 0;
  if (guiMouseReleasePending) {
    SendDirect(guiHover, GUI_EVENT_MOUSEUP);
    guiMouseCaptured = 0;
    guiMouseReleasePending = 0;
  }
  if (!Lookup(guiRoot)) {
    guiHover = -1;
    return 0;
  }
  if (mouse && code == INPUT_MOUSE1 && (event->ieFlags & INPUT_FLAG_DOWN) && !guiMouseCaptured) {
    SendDirect(guiHover, GUI_EVENT_MOUSEDOWN);
    guiMouseCaptured = 1;
  }
  GuiSendTopLevel(GUI_EVENT_INPUT, event);
  if (!mouse) return 0;
  if (code == INPUT_MOUSEMOTION && !guiMouseCaptured) {
    const i32 hit = HitTest(event);
    if (hit == -1) {
      if (guiHover != -1) {
        SendDirect(guiHover, GUI_EVENT_MOUSELEAVE);
        guiHover = -1;
      }
    } else if (hit != guiHover) {
      SendDirect(guiHover, GUI_EVENT_MOUSELEAVE);
      guiHover = hit;
      SendDirect(guiHover, GUI_EVENT_MOUSEENTER);
    }
  } else if (code == INPUT_MOUSEACTIVE) {
    guiHover = HitTest(event);
    SendDirect(guiHover, GUI_EVENT_MOUSEENTER);
  } else if (code == INPUT_MOUSEINACTIVE && guiHover != -1) {
    const i32 former = guiHover;
    guiHover = -1;
    SendDirect(former, GUI_EVENT_MOUSELEAVE);
  }
  if (code == INPUT_MOUSEMOTION) SendDirect(guiHover, GUI_EVENT_MOUSEMOVE);
  return 1;
}

i32 GuiAlignX(i32 align, i32 x, i32 areaWidth, i32 width, i32 margin) {
  switch ((u32)align) {
    case GUI_ALIGN_LEFTOF: return WrapSub(WrapSub(x, width), margin);
    case GUI_ALIGN_CENTER: return WrapAdd(x, WrapSub(areaWidth, width) / 2);
    case GUI_ALIGN_RIGHT: return WrapSub(WrapSub(WrapAdd(x, areaWidth), width), margin);
    case GUI_ALIGN_RIGHTOF: return WrapAdd(WrapAdd(x, areaWidth), margin);
    default: return WrapAdd(x, margin);
  }
}

i32 GuiAlignY(i32 align, i32 y, i32 areaHeight, i32 height, i32 margin) {
  switch ((u32)align) {
    case GUI_ALIGN_ABOVE: return WrapSub(WrapSub(y, height), margin);
    case GUI_ALIGN_TOP: return WrapAdd(y, margin);
    case GUI_ALIGN_BOTTOM: return WrapSub(WrapSub(WrapAdd(y, areaHeight), height), margin);
    case GUI_ALIGN_BELOW: return WrapAdd(WrapAdd(y, areaHeight), margin);
    default: return WrapAdd(y, WrapSub(areaHeight, height) / 2);
  }
}

// ---- Focus ----

i32 GuiHasFocus(Gui *g) {
  GuiLayer *layer = LayerByID(guiActiveLayer);
  if (!layer) return 0;
  if (layer->gFocusID == -1) return g == NULL;
  return g && g->res.rID == layer->gFocusID;
}

void GuiSetFocus(Gui *g) {
  GuiClimb climb;
  for (Gui *p = g; p; p = climb.Up(p)) {
    if (GuiLayer *layer = AsLayer(p)) {
      layer->gFocusID = g->res.rID;
      guiActiveLayer = p->res.rID;
      return;
    }
  }
}

Gui *GuiFocusNextLayer(Gui *start) {
  if (!start) start = Lookup(guiRoot);
  if (!start) return NULL;
  // A start inside a hidden layer or a plain gui is never met again: the walk goes
  // round the tree once.
  Gui *found = NULL;
  bool leaving = true;  // the start is where the search leaves from, a candidate only at the end
  GuiWalkTree(start, GUI_WALK_AROUND | GUI_WALK_STALE_ENDS, [&](Gui *g, size_t) {
    GuiLayer *layer = AsLayer(g);
    const bool shown = layer && !g->gHidden;
    if (leaving) {
      leaving = false;
    } else if (shown) {
      Gui *focus = Lookup(layer->gFocusID);
      if (focus && !focus->gHidden) {
        found = g;
        return GUI_WALK_STOP;
      }
      Gui *focusable = GuiLayerFindFocusable();
      layer->gFocusID = focusable ? focusable->res.rID : -1;
    }
    return shown ? GUI_WALK_INTO : GUI_WALK_OVER;
  });
  return found;
}

Gui *GuiLayerFindFocusable(void) { return NULL; }

void GuiFocusSelect(void) {}
void GuiFocusNext(void) {}

// ---- Draw order ----

Gui *GuiMoveForward(Gui *g) { return CanMove(g, "GuiMoveForward") ? Step(g, 1) : NULL; }

Gui *GuiBackward(Gui *g) { return CanMove(g, "GuiBackward") ? Step(g, 0) : NULL; }

void GuiToFront(Gui *g) {
  if (CanMove(g, "GuiToFront")) StepUntil(g, 1, NULL);
}

void GuiToBack(Gui *g) {
  if (CanMove(g, "GuiToBack")) StepUntil(g, 0, NULL);
}

void GuiMoveFrontOf(Gui *g, Gui *target) {
  if (!CanMove(g, "GuiMoveFrontOf")) return;
  StepUntil(g, 0, NULL);
  StepUntil(g, 1, target);
}

void GuiBackFrontOf(Gui *g, Gui *target) {
  if (!CanMove(g, "GuiBackFrontOf")) return;
  StepUntil(g, 1, NULL);
  StepUntil(g, 0, target);
}

void GuiSwap(Gui *a, Gui *b) {
  if (!a || !b || a == b || a->gParentID != b->gParentID) return;
  const i32 idA = a->res.rID, idB = b->res.rID;
  i32 t = a->gPrevID;
  a->gPrevID = b->gPrevID;
  b->gPrevID = t;
  t = a->gNextID;
  a->gNextID = b->gNextID;
  b->gNextID = t;
  // Neighbours that were adjacent now point at themselves.
  if (a->gPrevID == idA) a->gPrevID = idB;
  if (a->gNextID == idA) a->gNextID = idB;
  if (b->gPrevID == idB) b->gPrevID = idA;
  if (b->gNextID == idB) b->gNextID = idA;
  Relink(b->gPrevID, &Gui::gNextID, idB);
  Relink(b->gNextID, &Gui::gPrevID, idB);
  Relink(a->gPrevID, &Gui::gNextID, idA);
  Relink(a->gNextID, &Gui::gPrevID, idA);
  if (guiRoot == idA) guiRoot = idB;
  else if (guiRoot == idB) guiRoot = idA;
  if (Gui *parent = Lookup(a->gParentID)) {
    if (parent->gChildID == idA) parent->gChildID = idB;
    else if (parent->gChildID == idB) parent->gChildID = idA;
  }
}
