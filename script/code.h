// The code module: the door into the script engine. Event labels and their
// bits, firing an event of a resource, running the boot script, compiling and
// decompiling the labels of a Script, the "q7.ini" settings, start and stop of
// the whole script engine, and the trace output of compiler, interpreter and
// decompiler.
#pragma once

#include "core/common.h"
#include "script/sstr.h"

struct Res;
struct PROPERTY;
struct Script;

// Every event label, once, in the order of its bit: X(name, label, bit). A Script's
// scEventMask holds the bits of its labels that compiled; CODE_EVENT_name is the bit.
// The gui codes that run these labels are listed in gui/gui.h.
#define CODE_EVENT_LIST(X)                                                              \
  X(SNOOP, "@snoop", 0x1)                /* trace every run of the Script's resources */ \
  X(BOOT, "@boot", 0x2)                  /* start-up script, run by CodeRunBoot */        \
  X(LOADED, "@loaded", 0x4)              /* end of a resource load */                     \
  X(SETUP, "@setup", 0x8)                /* after a Script has been read */               \
  X(ACTIVATE, "@activate", 0x100)                                                       \
  X(ANIMATEEND, "@animateend", 0x200)                                                   \
  X(CREATE, "@create", 0x400)                                                           \
  X(FREE, "@free", 0x800)                                                               \
  X(HIDE, "@hide", 0x1000)                                                              \
  X(INPUT, "@input", 0x2000)                                                            \
  X(MOUSEDOWN, "@mousedown", 0x4000)                                                    \
  X(MOUSEENTER, "@mouseenter", 0x8000)                                                  \
  X(MOUSELEAVE, "@mouseleave", 0x10000)                                                 \
  X(MOUSEMOVE, "@mousemove", 0x20000)                                                   \
  X(MOUSEUP, "@mouseup", 0x40000)                                                       \
  X(SCROLL, "@scroll", 0x80000)                                                         \
  X(SELECT, "@select", 0x100000)                                                        \
  X(SHOW, "@show", 0x200000)                                                            \
  X(PREANIMATE, "@preanimate", 0x400000)  /* per frame */                               \
  X(ANIMATE, "@animate", 0x800000)        /* per frame */                               \
  X(PREDRAW, "@predraw", 0x1000000)       /* per frame */                               \
  X(DRAW, "@draw", 0x2000000)             /* per frame */                               \
  X(PREGAINFOCUS, "@pregainfocus", 0x4000000)                                           \
  X(GAINFOCUS, "@gainfocus", 0x8000000)                                                 \
  X(PRELOSEFOCUS, "@prelosefocus", 0x10000000)                                          \
  X(LOSEFOCUS, "@losefocus", 0x20000000)

enum {
  CODE_EVENT_ALWAYS = 0,  // not a bit: runs the label without looking at the mask
#define CODE_EVENT_BIT(name, label, bit) CODE_EVENT_##name = bit,
  CODE_EVENT_LIST(CODE_EVENT_BIT)
#undef CODE_EVENT_BIT
};

enum {
#define CODE_EVENT_ONE(...) +1
  CODE_EVENT_COUNT = 0 CODE_EVENT_LIST(CODE_EVENT_ONE),  // labels with a bit
#undef CODE_EVENT_ONE
};

// One label of the list and its bit.
struct CodeEvent {
  const char *label;  // as the engine fires it; compared without case
  u32 bit;
};
inline constexpr CodeEvent codeEvents[CODE_EVENT_COUNT] = {
#define CODE_EVENT_ROW(name, label, bit) {label, bit},
    CODE_EVENT_LIST(CODE_EVENT_ROW)
#undef CODE_EVENT_ROW
};

// The label whose bit is bit, or NULL (for CODE_EVENT_ALWAYS too); for tables made
// at compile time.
constexpr const char *CodeEventLabelOf(u32 bit) {
  for (const CodeEvent &e : codeEvents)
    if (bit && e.bit == bit) return e.label;
  return nullptr;
}

constexpr bool CodeEventBitsAreDistinct() {
  u32 seen = 0;
  for (const CodeEvent &e : codeEvents) {
    if (!e.bit || (e.bit & (e.bit - 1)) || (seen & e.bit)) return false;
    seen |= e.bit;
  }
  return true;
}
static_assert(CodeEventBitsAreDistinct(), "every label has a bit of its own");

// Bits of codeFlags, set from "q7.ini".
enum {
  CODE_FLAG_SAVE_COMMENT = 0x2,   // codeSaveComment: comments kept as text instructions
  CODE_FLAG_DEBUG_COMP = 0x4,     // codeDebugComp: compiler trace
  CODE_FLAG_DEBUG_INTERP = 0x8,   // codeDebugInterp: interpreter trace
  CODE_FLAG_DEBUG_DECOMP = 0x10,  // codeDebugDecomp: decompiler trace
};

enum {
  CODE_MAX_INSTR_DEFAULT = 0x80000,  // codeMaxInstr when "q7.ini" has none
};

// The settings read by CodeInit.
extern u32 codeFlags;
extern i32 codeMaxInstr;

// Start and stop of the script library (its built-in table), which lives above
// the script engine and installs these before CodeInit runs.
extern void (*codeLibraryInitHook)(void);
extern void (*codeLibraryUnInitHook)(void);

// r's Script: the live Script resource its rScriptID names, else NULL.
Script *CodeScriptOf(const Res *r);
// The bit of a label, compared without case; 0 when the label has none.
u32 CodeEventBit(const char *label);
// Fires label of r: returns the run's final BLOCK_CMD, or 0 when the label did
// not run. A failing run clears the label's bit (except for CODE_EVENT_ALWAYS) and logs.
int ResParseEvent(Res *r, const char *label, u32 bit);
// ResParseEvent of a label held as a shared string, with the same result and
// messages. The label's element is remembered by list and string until a list
// changes, so that firing it again does not look it up by name.
int CodeParseEvent(Res *r, SSTR *label, u32 bit);
// The steps of CodeParseEvent before the run: the element whose block the event
// of label (a public string) runs, or NULL when it runs none; *script receives
// r's Script.
PROPERTY *CodeEventLabel(Res *r, SSTR *label, u32 bit, Script **script);
// The first element named label (without regard to case), or NULL; walks the whole list.
PROPERTY *CodeFindLabel(PROPERTY *pList, const char *label);
// Runs the "@BOOT" label of r's Script when its bit is set; the final BLOCK_CMD or 0.
int CodeRunBoot(Res *r);
// Sets the bit of element's label in r's Script's mask.
void CodeEventSet(Res *r, PROPERTY *element);
// Clears the bit of element's label in r's Script's mask.
void CodeEventClear(Res *r, PROPERTY *element);
// Recomputes r's Script's mask from which labels hold a CodeBlock.
void CodeEventMaskRebuild(Res *r);
// True when element is an "@" label whose value is a CodeBlock.
int CodeIsCompiled(const PROPERTY *element);
// True when s has the shape of a CodeBlock: "<code>" and a NUL, 8 bytes or more.
// Inline: every run asks it.
inline int CodeIsCodeBlock(const SSTR *s) {
  return s && s->sText && s->sLen >= 8 && memcmp(s->sText, "<code>", 7) == 0;
}
// Compiles one label in place (name lower-cased); 0 on success or nothing to do,
// 1 for a name without "@", else the compiler's error code.
int CodeCompileProperty(PROPERTY *element, int enable, void *context);
// Decompiles one label back to source (name upper-cased); 0 on success or nothing to do.
int CodeDecompileProperty(PROPERTY *element, int enable, void *context);
// Compiles every "@" label of r's Script, counting into the optional counters.
void CodeCompileResource(Res *r, i32 *total, i32 *errors, i32 *ok, const char *name);
// Decompiles every "@" label of r's Script.
void CodeDecompileResource(Res *r, const char *name);
// Called by SStrFree before a string's storage goes: releases a CodeBlock's constants.
void CodeFreeHook(SSTR *s);
// When enable is set, logs the formatted text at LOG_Q7SNOOP without "^" colour codes.
void CodeDebugPrintf(int enable, void *context, const char *format, ...) BRUME_PRINTF(3, 4);
// Registers the script floor: its system-variable table (made again for a new start),
// the resource module's event hook and the Script type.
void CodeRegister(void);
// Reads "q7.ini", completes the system-variable table and starts compiler,
// interpreter, library and decompiler.
void CodeInit(void);
// Stops them again and frees the system-variable table.
void CodeUnInit(void);
