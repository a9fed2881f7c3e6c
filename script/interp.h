// The interpreter: a stack machine that runs one CodeBlock for one resource.
// Runs nest (a built-in may fire another resource's event) and share the
// variable array, the value stack and the argument area. Those three have a
// fixed capacity chosen at start-up, so a handler's result cell and argument
// array and every cell's icRef stay valid across nested runs.
#pragma once

#include <cstdint>

#include "core/common.h"
#include "core/opentable.h"

struct Res;
struct SSTR;
struct Script;

enum {
  INTERP_MAX_DEPTH = 100,       // active runs
  INTERP_STACK_CELLS = 32768,   // value-stack capacity (its pointer is a signed 16-bit count)
  INTERP_ARG_SLOTS = 32768,     // argument-area capacity
  INTERP_LOCAL_SLOTS = 65536,   // variable-array capacity after the system variables
  INTERP_NAME_MAX = 127,        // characters of stName
};

// A typed value: an element of the variable array and of the argument area.
struct InterpVar {
  u8 ivType;          // CodeType of the value
  uintptr_t ivValue;  // an int (its 32 bits, zero-extended), an SSTR, a record or a resource id
};

// A value-stack cell.
struct InterpCell {
  InterpVar *icRef;   // the variable the value was pushed from, else NULL
  u8 icType;          // CodeType of the value
  uintptr_t icValue;  // the value
};

// One active run.
struct InterpState {
  char stName[INTERP_NAME_MAX + 1];  // resource name and label, filled by InterpStateName
  i32 stPC;                          // offset of the next instruction
  const u8 *stCode;                  // the block's bytes
  i32 stLocalCount;                  // locals of this run
  i32 stLocalOffset;                 // first local of this run, counted after the system variables
  i32 stArgOffset;                   // first argument slot of this run
  i32 stNamesPos;                    // offset of the names section; 7 when the block has none
  // SELF, CODE_THING, CODE_THING_TYPE and BLOCK_CMD at entry (pointer-wide for CODE_THING).
  uintptr_t stSavedSelf, stSavedCodeThing, stSavedCodeThingType, stSavedBlockCmd;
  i32 stAliasMark, stStrMark;        // the library's alias and string counts at entry
  i32 stTrace;                       // 1 while the run is traced
  i32 stCallerArgCount;              // argument count of the caller's call in progress, put back at exit
};

// What the script library above the interpreter installs: the handlers by
// built-in number with their return types, and the run-scope procedures.
typedef void (*InterpHandler)(InterpCell *result, InterpVar *args);
struct InterpFunction {
  InterpHandler handler;
  u8 returnType;  // CodeType preset in the result cell
};
// The event a call of the event built-in fires: its resource, its label (a public
// string) and the bit it is fired with.
struct InterpEventCall {
  Res *r;
  SSTR *label;
  u32 bit;
};
struct InterpLibrary {
  const InterpFunction *functions;  // NULL: every call stops the run
  i32 functionCount;
  void (*begin)(InterpState *state);   // opens the run's scope
  void (*end)(InterpState *state);     // closes it
  // The lengths of the two lists the scope keeps (its aliases and its strings),
  // while the library is started. The interpreter then sets a run's marks
  // (stAliasMark, stStrMark) to them itself, and calls begin only for an
  // outermost run while *filterCount is not 0 (the values that run empties),
  // and end only for a run that leaves either list another length than it
  // found, or the outermost one leaving strings: neither has more to do.
  const i32 *aliasCount;
  const i32 *strCount;
  void (*filterArgs)(InterpVar *args); // runs over the arguments before each handler
  const i32 *filterCount;              // when given, filterArgs is skipped while it is 0
  void (*logLocals)(InterpState *state);  // logs the locals of that run
  // The handler of the built-in that fires another resource's event. A call of it
  // whose event eventCall finds plain (sound arguments, and nothing of the caller's
  // to move around the event) runs in the loop that made the call, as a run stacked
  // on the caller's like any nested one: the handler itself then does not run, and
  // the call gives 1 when the run ends. Every other call runs the handler.
  InterpHandler eventHandler;
  bool (*eventCall)(InterpVar *args, InterpEventCall *call);
  // The handlers of the built-ins that give argument n (their one argument, an
  // int) of the event call that began the running run when it has the
  // built-in's return type. Fast mode answers a call of one whose argument is
  // there with that type itself; every other call runs the handler.
  InterpHandler callerArgHandlers[3];
  // The handler of the built-in that reads an int property of a resource by
  // name (its arguments: the resource id, the name). Fast mode answers a call of
  // it with a string constant for the name, when the property is a plain field,
  // by reading the field itself; every other call runs the handler.
  InterpHandler propGetIntHandler;
};
extern InterpLibrary interpLibrary;

// Active runs with stTrace set, and the indent of library trace lines (-2 outside runs).
extern i32 interpTraceCount;
extern i32 interpTraceIndent;
// The variable array: system variables first, then every active run's locals.
extern InterpVar *interpVars;

// Copies the system variables; maxInstr limits the instructions of one run.
void InterpInit(i32 maxInstr);
// Frees the interpreter's arrays.
void InterpUnInit(void);
// Runs block for r; 0 when it ran, 1 when block is no CodeBlock, 100 runs are
// active or the block needs more room than the arrays have. *blockCmd (when
// given) receives BLOCK_CMD at the end. label must stay as it is while the run
// lasts: the run is named from it when a message first needs the name.
int Interp(const char *label, SSTR *block, Res *r, i32 *blockCmd);
// Interp for a caller that has just found r's Script (CodeScriptOf(r), or NULL):
// the event dispatch, which saves the run looking it up again.
int InterpEvent(const char *label, SSTR *block, Res *r, i32 *blockCmd, const Script *script);
// The name of an active run (its resource's name and its label, as at its start),
// made on this first request; "" for NULL.
const char *InterpStateName(InterpState *st);
// Forgets what the interpreter kept about block; called as the string is released.
void InterpForgetBlock(const SSTR *block);
// The labels of the events fired by scripts whose element and block the
// interpreter keeps, by a few bits of the label's address. Each is a label the
// code module's label cache holds, which calls InterpForgetLabel as it drops
// one: when it makes room, and as the string is released (its record may come
// back with another text).
enum { INTERP_EVENT_MEMO_BITS = 6 };
extern const SSTR *interpEventLabels[1 << INTERP_EVENT_MEMO_BITS];
// Forgets what the interpreter kept about s as an event's label.
inline void InterpForgetLabel(const SSTR *s) {
  const SSTR *&slot = interpEventLabels[OpenHash((uintptr_t)s, INTERP_EVENT_MEMO_BITS)];
  if (slot == s) slot = nullptr;
}
// The active runs, oldest first, and their number: the top one is interpStates[interpDepth - 1].
extern InterpState interpStates[INTERP_MAX_DEPTH];
extern i32 interpDepth;
// Where argument paramNum of the event call that began run index lies in the
// argument area, below the run's own (stArgOffset): the call's resource id and
// event name come first.
// The same for the run whose state is state (not the outermost).
inline int64_t InterpCallerArgSlotOf(const InterpState *state, i32 paramNum) {
  return (int64_t)state[-1].stArgOffset + paramNum + 2;
}
inline int64_t InterpCallerArgSlot(i32 index, i32 paramNum) {
  return InterpCallerArgSlotOf(&interpStates[index], paramNum);
}
// The active runs, oldest first (NULL when none); *count receives their number.
inline InterpState *InterpGetStates(i32 *count) {
  if (count) *count = interpDepth;
  return interpDepth ? interpStates : nullptr;
}
// The zeroed record CODE_THING is pointed at once its resource's memory is released.
extern Res interpNullThing;
// Points CODE_THING, and the CODE_THING saved by every active run, at interpNullThing
// (CODE_THING_TYPE 0) when it lies in [from, to): memory a release has given back.
// Names every active run first, while the records its name comes from are intact.
void InterpForgetThings(const void *from, const void *to);
// The running (top) run, or NULL.
inline InterpState *InterpCurrent(void) { return interpDepth ? &interpStates[interpDepth - 1] : nullptr; }
// Pops the top run.
void InterpPopState(void);
// Makes room for more than stackCells value-stack cells, argSlots argument slots and
// nSys + localSlots variables; 0 when the arrays cannot hold that. The arrays have
// their full size from InterpInit on and never move: a handler's result cell and
// arguments and every cell's icRef stay valid across the runs it starts.
int InterpGrow(i32 stackCells, i32 argSlots, i32 localSlots);
// Number of system variables (nSys) as copied by InterpInit.
i32 InterpSysCount(void);
// Logs the script call stack at LOG_DEBUG with each run's locals.
void InterpDumpCallstack(void);
// Hex listing of s, 16 bytes a line, through CodeDebugPrintf with enable.
void InterpHexDump(SSTR *s, int enable);
