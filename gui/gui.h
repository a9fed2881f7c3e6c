// The base of every widget: the Gui record that starts every widget record, the
// resource type "Gui", the tree of guis linked by resource id, the gui event codes
// with the tree send and the default event procedure, and the input router that
// keeps the gui under the mouse, the mouse capture and the focus of each layer.
//
// Tree: the top-level guis form one sibling chain from guiRoot along gNextID; the
// children of a gui form a chain from its gChildID along gNextID, each naming the
// parent in gParentID and its predecessor in gPrevID. Chain order is draw order:
// earlier is further back. Links are ids, looked up again at every use, so a
// released gui reads as none; -1 is none and 0 is a valid id. Every walk of the tree
// goes through the walker or the climb below, which are bounded: a tree that loops
// ends the engine with the cycle message (314).
//
// The tree sends remember, for each gui on the path from their start, what the climb
// from it gave (hidden with an ancestor, the summed position), and trust it while
// resChangeCount (res/res.h) stands still. That is sound only while every write of a
// field the climbs read (gX, gY, gHidden, gParentID) calls ResChanged: a property set
// does, and so do GuiStore and the tree functions of this module; a direct write that
// does not lets the rest of a send see the tree as it was.
#pragma once

#include "core/common.h"
#include "res/res.h"
#include "res/resprop.h"

struct CVar;
struct Gui;
struct InputEvent;
struct XFile;

// An event procedure: nonzero when the gui handled the code; in a tree send that
// also keeps the gui's children from seeing it. data is 0 where a code carries none.
typedef i32 (*GuiEventProcType)(Gui *gui, i32 code, void *data);

struct Gui {
  Res res;
  i32 gParentID;            // parent gui; -1 at top level
  i32 gChildID;             // first child, the back-most one; -1 none
  i32 gNextID;              // next sibling, drawn after (in front of) this one; -1 none
  i32 gPrevID;              // previous sibling; -1 none
  i32 gScreenX, gScreenY;   // display position, recomputed by GUI_EVENT_POSITION
  i32 gX, gY;               // position relative to the parent
  i32 gWidth, gHeight;
  GuiEventProcType gEventProc;  // the most derived type's procedure
  i32 gHidden;              // the gui and its subtree are not drawn
  i32 gActiveWhileHidden;   // keeps animating while hidden
  i32 gDisabled;            // not hit, no activation
  i32 gAutoSize;            // GUI_AUTOSIZE_*; stored only
  i32 gPauseOnEdit;         // stored only
  i32 gLastAnimatedFrame;   // systemFrameCount when the gui last passed the animate gate
  u32 gVisitMark;           // bit 31: visited by GuiCheckCycle
};

// Every event code, once, in code order: X(name, bit, preBit, gate, handled). bit is the
// CODE_EVENT_ bit of the label the code runs (0: none; script/code.h holds the labels),
// preBit the label a tree send runs before the procedure, gate the code a tree send
// asks first (-1: none), handled what GuiEventProc answers after the label.
#define GUI_EVENT_LIST(X)                                                                   \
  X(NEEDS_ANIMATE, 0, 0, -1, 0)  /* gate of ANIMATE */                                      \
  X(IS_VISIBLE, 0, 0, -1, 0)     /* gate of DRAW */                                         \
  X(CAN_FOCUS, 0, 0, -1, 0)      /* gate of GAINFOCUS */                                    \
  X(WANTS_INPUT, 0, 0, -1, 0)    /* gate of INPUT */                                        \
  X(CAN_SELECT, 0, 0, -1, 0)     /* gate of SELECT */                                       \
  X(POSITION, 0, 0, -1, 0)       /* recompute gScreenX/Y; tree, before every draw */        \
  X(HIT_TEST, 0, 0, -1, 0)       /* data: GuiHitTest; tree */                               \
  X(RADIO, 0, 0, -1, 0)          /* data: the button group; tree */                         \
  X(ACTIVATE, CODE_EVENT_ACTIVATE, 0, -1, 1)                                                \
  X(ANIMATEEND, CODE_EVENT_ANIMATEEND, 0, -1, 1)  /* the gui's animation player ended */    \
  X(CREATE, CODE_EVENT_CREATE, 0, -1, 1)                                                    \
  X(FREE, CODE_EVENT_FREE, 0, -1, 1)                                                        \
  X(HIDE, CODE_EVENT_HIDE, 0, -1, 0)              /* tree */                                \
  X(INPUT, CODE_EVENT_INPUT, 0, GUI_EVENT_WANTS_INPUT, 0)  /* data: the InputEvent; tree */ \
  X(MOUSEDOWN, CODE_EVENT_MOUSEDOWN, 0, -1, 1)    /* then ACTIVATE unless disabled */       \
  X(MOUSEENTER, CODE_EVENT_MOUSEENTER, 0, -1, 1)                                            \
  X(MOUSELEAVE, CODE_EVENT_MOUSELEAVE, 0, -1, 1)                                            \
  X(MOUSEMOVE, CODE_EVENT_MOUSEMOVE, 0, -1, 1)                                              \
  X(MOUSEUP, CODE_EVENT_MOUSEUP, 0, -1, 1)                                                  \
  X(SCROLL, CODE_EVENT_SCROLL, 0, -1, 1)          /* data: the scroll bar */                \
  X(SELECT, CODE_EVENT_SELECT, 0, GUI_EVENT_CAN_SELECT, 1)                                  \
  X(SHOW, CODE_EVENT_SHOW, 0, -1, 0)              /* tree */                                \
  X(ANIMATE, CODE_EVENT_ANIMATE, CODE_EVENT_PREANIMATE, GUI_EVENT_NEEDS_ANIMATE, 0)  /* tree, every tick */ \
  X(DRAW, CODE_EVENT_DRAW, CODE_EVENT_PREDRAW, GUI_EVENT_IS_VISIBLE, 0)  /* tree, every drawn frame */      \
  X(GAINFOCUS, CODE_EVENT_GAINFOCUS, CODE_EVENT_PREGAINFOCUS, GUI_EVENT_CAN_FOCUS, 1)        \
  X(LOSEFOCUS, CODE_EVENT_LOSEFOCUS, CODE_EVENT_PRELOSEFOCUS, -1, 1)

enum {
#define GUI_EVENT_ENUM(name, ...) GUI_EVENT_##name,
  GUI_EVENT_LIST(GUI_EVENT_ENUM)
#undef GUI_EVENT_ENUM
  GUI_EVENT_COUNT,
};

// The data of GUI_EVENT_HIT_TEST: each gui that takes the point overwrites hitID,
// so the last one in draw order wins. The sender sets hitID to -1.
struct GuiHitTest {
  i32 x, y;   // display pixels
  i32 hitID;
};

// Values of "AutoSize".
enum {
  GUI_AUTOSIZE_NONE = 0,
  GUI_AUTOSIZE_WIDTH = 1,
  GUI_AUTOSIZE_HEIGHT = 2,
  GUI_AUTOSIZE_BOTH = 3,
};

// Alignment values of the widgets' alignment properties and GuiAlignX/GuiAlignY.
enum {
  GUI_ALIGN_LEFTOF = 0, GUI_ALIGN_LEFT = 1, GUI_ALIGN_CENTER = 2, GUI_ALIGN_RIGHT = 3,
  GUI_ALIGN_RIGHTOF = 4,
};
enum {
  GUI_ALIGN_ABOVE = 0, GUI_ALIGN_TOP = 1, GUI_ALIGN_MIDDLE = 2, GUI_ALIGN_BOTTOM = 3,
  GUI_ALIGN_BELOW = 4,
};

// The constant tables of the alignment properties.
extern const ResPropConst guiHAlignConsts[];
extern const ResPropConst guiVAlignConsts[];

// State of the tree and the router; ids are -1 for none.
extern i32 guiRoot;                 // first top-level gui
extern i32 guiLoadingParent;        // the gui whose "ChildID" is being read
extern i32 guiActiveLayer;          // the GuiLayer that holds the keyboard focus
extern i32 guiHover;                // the gui under the mouse
extern CVar *guiInputEnabled;       // "guiInputEnabled", made by the first gui; NULL before
extern i32 guiMouseCaptured;        // MOUSE1 went down, its release not yet delivered
extern i32 guiMouseReleasePending;  // a MOUSE1 event came during the capture

// ---- The type and the tree ----

// Id of the type "Gui", registered on first use (virtual, parent "Res").
i32 GuiTypeID(void);
// Registers the type and the hook by which an animation player tells its gui owner
// that its run ended.
void GuiRegister(void);
// 1 when r is a live record of type Gui or a type derived from it.
i32 GuiIsGui(const Res *r);
// The live gui of that id, or NULL (none, stale, or not a gui).
Gui *GuiByID(i32 id);
// AllocProc of "Gui": a zeroed record from the current pool.
Res *GuiAllocProc(const char *name, i32 id, u32 loadFlags);
// InitProc of "Gui", called by every widget InitProc after it set its own procedure:
// GuiEventProc unless one is set, parent from guiLoadingParent (the other links start
// as their rows' none); the first one finds or creates "guiInputEnabled" (int, default
// 1, no flags).
void GuiInitProc(Res *r, u32 loadFlags);
// FreeProc of every gui type: moves the focus off it, then takes it out of the tree as
// GuiUnlink does, except that the only top-level gui hands guiRoot on to its parent,
// else to its first child: they stay in the tree when it goes.
void GuiFreeProc(Res *r);
// CopyProc of every gui type: a property copy under newName, linked nowhere.
Res *GuiCopyProc(Res *r, const char *newName);
// Takes the gui out of its chain (parent's first child, neighbours); its own children
// stay with it. A root hands guiRoot on to the previous top-level gui, else the next,
// else to none: its children move with it, and its parent may be where it moves to.
void GuiUnlink(Gui *gui);
// 1 when the gui or one of its ancestors is hidden.
i32 GuiIsHidden(const Gui *gui);
// 1 when a is b or one of b's ancestors.
i32 GuiIsAncestor(const Gui *a, const Gui *b);
// Appends child as parent's last child, unlinking it first. Refused (logged, 0) when
// either is not a gui or the child is the parent or one of its ancestors; else 1.
i32 GuiAddChild(Res *parent, Res *child);
// ReadProc of "ChildID": a brace list of child definitions, each linked at the end
// of the chain and sent GUI_EVENT_CREATE as soon as it is read. Errors are fatal.
int GuiLoadChildProp(Res *r, const char *name, XFile *file, u32 loadFlags);
// WriteProc of "ChildID": every child, named relative to this gui where its name is
// this gui's, "/" (or "\\") and more; otherwise by its full name.
int GuiSaveChildProp(Res *r, const ResProp *prop, XFile *file);
// Hooks of "Hidden": setting a new value sends GUI_EVENT_HIDE before hiding, or
// GUI_EVENT_SHOW and GUI_EVENT_ANIMATE after showing; the same value sends nothing.
int GuiSetHidden(Res *r, const char *name, const void *in, i32 type);
int GuiGetHidden(Res *r, const char *name, void *out);
// Read and write hooks for integer properties that take the alignment names or numbers.
int GuiReadHAlignProp(Res *r, const char *name, XFile *file, u32 loadFlags);
int GuiWriteHAlignProp(Res *r, const ResProp *prop, XFile *file);
int GuiReadVAlignProp(Res *r, const char *name, XFile *file, u32 loadFlags);
int GuiWriteVAlignProp(Res *r, const ResProp *prop, XFile *file);
// Walks the tree in pre-order from gui (and on past its subtree) marking each gui;
// a gui met twice is fatal with the cycle message. A second walk clears the marks.
void GuiCheckCycle(Gui *gui);
// Stores value in one of the fields that the tree sends carry down from a gui to its
// subtree (gX, gY, gHidden, gParentID): C++ code that writes them directly, not as
// properties, goes through here so that a send looks at the tree again.
inline void GuiStore(i32 *field, i32 value) {
  if (*field == value) return;
  *field = value;
  ResChanged();
}

// ---- Walks ----

// The fatal stop of a tree that loops, naming the gui where it was seen (314).
BRUME_NORETURN void GuiCycleFatal(const Gui *gui);
// More steps than any walk of a loop-free tree can take: a walk that exceeds it has
// met a loop and ends in GuiCycleFatal.
int64_t GuiWalkLimit(void);

// The steps one walk may take.
struct GuiSteps {
  int64_t left = GuiWalkLimit();
  // One step, taken at the gui named if the walk must stop there.
  void Take(const Gui *at) {
    if (--left < 0) GuiCycleFatal(at);
  }
};

// A climb from a gui through its ancestors.
struct GuiClimb {
  GuiSteps steps;
  // The parent of g, one step up; NULL at the top or where the parent link names no gui.
  Gui *Up(const Gui *g);
};

// What a walk covers, in pre-order (a gui, then its children back to front, then its
// next sibling; past the last sibling, the next sibling of the nearest ancestor that
// has one, climbing through gParentID), and how it takes a link that names no gui.
enum {
  GUI_WALK_SUBTREE = 0,     // the start and its subtree, never the start's siblings
  GUI_WALK_SIBLINGS = 1,    // the start, its later siblings and their subtrees
  GUI_WALK_ONWARD = 2,      // the start and all that follows it, to the end of the top level
  GUI_WALK_AROUND = 3,      // as ONWARD, then on from guiRoot (once) until the start comes round
  GUI_WALK_SCOPE = 3,       // the mask of the four above
  GUI_WALK_STALE_ENDS = 4,  // a link that is set but names no gui ends the walk; else it is none
};
// A visitor's answer: on past the gui's children, into them, or the walk ends.
enum { GUI_WALK_OVER = 0, GUI_WALK_INTO = 1, GUI_WALK_STOP = 2 };

// One walk in progress. After a gui it goes on to the sibling the gui had when it was
// reached, so a visitor may move the gui it visits; whether the gui has children and
// whatever the climb meets are read when the walk gets there. A visitor that releases
// the gui it visits ends the walk, except at the start's level of GUI_WALK_SIBLINGS
// (the top-level sends), where only the sibling recorded at the visit is looked at.
struct GuiWalk {
  GuiWalk(Gui *first, u32 walkHow)
      : cur(NULL), depth(0), start(first), how(walkHow), next(-1), startVisits(0), wraps(0) {
    Arrive(first);
  }
  // The gui after cur, entering cur's children when into; NULL when the walk is over.
  Gui *Next(bool into);
  // Makes g (NULL: none, the walk is over) the gui visited; Next's last step.
  Gui *Arrive(Gui *g) {
    cur = g;
    if (!g) return NULL;
    steps.Take(g);
    next = g->gNextID;
    if ((how & GUI_WALK_SCOPE) == GUI_WALK_AROUND && g == start) startVisits++;
    return g;
  }

  Gui *cur;            // the gui being visited; NULL once the walk is over
  size_t depth;        // levels below the start; never below 0
  Gui *start;
  u32 how;             // GUI_WALK_*
  i32 next;            // cur's gNextID when it was reached
  int startVisits;     // GUI_WALK_AROUND: arrivals at the start
  int wraps;           // GUI_WALK_AROUND: arrivals at guiRoot from the end of the tree
  GuiSteps steps;
};

// Walks from start (none for NULL), calling visit(gui, depth) at each gui reached; visit
// answers one of GUI_WALK_OVER, GUI_WALK_INTO and GUI_WALK_STOP.
template <typename Visit>
void GuiWalkTree(Gui *start, u32 how, Visit visit) {
  for (GuiWalk walk(start, how); walk.cur;) {
    const i32 answer = visit(walk.cur, walk.depth);
    if (answer == GUI_WALK_STOP) return;
    walk.Next(answer == GUI_WALK_INTO);
  }
}

// Calls visit(gui) for each gui of the sibling chain from first along gNextID.
template <typename Visit>
void GuiWalkChain(Gui *first, Visit visit) {
  GuiWalkTree(first, GUI_WALK_SIBLINGS, [&visit](Gui *g, size_t) {
    visit(g);
    return GUI_WALK_OVER;
  });
}

// ---- Events ----

// Sends code to gui and its subtree in pre-order (parent first, children back to
// front), never to gui's siblings; gated codes skip subtrees that answer 0. A gui
// released by its own handler ends the send. Nothing for NULL.
i32 GuiSendEvent(Gui *gui, i32 code, void *data);
// GuiSendEvent to every top-level gui, from guiRoot along gNextID; the next one is
// read before each send.
void GuiSendTopLevel(i32 code, void *data);
// The event procedure of type "Gui": the gates, positions, hit tests and labels that
// every widget procedure ends in.
i32 GuiEventProc(Gui *gui, i32 code, void *data);
// Calls the gui's own procedure with code; 0 for a gui without one.
i32 GuiCall(Gui *gui, i32 code, void *data);
// Runs only the label of code (none for a gui without a Script), for widgets that
// replace what GuiEventProc does after it; ResParseEvent's result, 0 when not run.
i32 GuiRunLabel(Gui *gui, i32 code);

// ---- Input, focus and draw order ----

// The input handler above the key bindings: routes mouse events to the guis and
// consumes them while a root exists and "guiInputEnabled" is set; every event also
// goes to the top-level guis as GUI_EVENT_INPUT. Keyboard events are never consumed.
int GuiInputHandler(InputEvent *event);
// Left edge of a box of width aligned in an area starting at x (GUI_ALIGN_LEFTOF..RIGHTOF).
i32 GuiAlignX(i32 align, i32 x, i32 areaWidth, i32 width, i32 margin);
// Top edge likewise (GUI_ALIGN_ABOVE..BELOW); out of range acts as MIDDLE.
i32 GuiAlignY(i32 align, i32 y, i32 areaHeight, i32 height, i32 margin);
// 1 when gui has the focus of the active layer (NULL: the layer has no focus gui).
i32 GuiHasFocus(Gui *gui);
// Makes gui the focus of its layer (the first GuiLayer from gui up) and that layer active.
void GuiSetFocus(Gui *gui);
// The first visible layer after start in pre-order (NULL: from guiRoot), wrapping
// around, whose focus gui is visible; start itself only when no other one is; NULL
// when none. Visible layers whose focus gui is gone or hidden lose it on the way.
Gui *GuiFocusNextLayer(Gui *start);
// Finds nothing: always NULL.
Gui *GuiLayerFindFocusable(void);
// Bodies of the console commands "guifocusselect" and "guifocusnext": nothing.
void GuiFocusSelect(void);
void GuiFocusNext(void);
// Draw-order moves among siblings; refused (logged) before the gui's "@LOADED".
// One step forward (later in the chain): the sibling swapped with, or NULL.
Gui *GuiMoveForward(Gui *gui);
// One step backward: the sibling swapped with, or NULL.
Gui *GuiBackward(Gui *gui);
// To the front (end) of the chain.
void GuiToFront(Gui *gui);
// To the back (start) of the chain.
void GuiToBack(Gui *gui);
// Right in front of target; to the front when target is not a sibling.
void GuiMoveFrontOf(Gui *gui, Gui *target);
// Right behind target; to the back when target is not a sibling.
void GuiBackFrontOf(Gui *gui, Gui *target);
// Exchanges the places of two siblings; nothing unless both share one parent.
void GuiSwap(Gui *a, Gui *b);
