#include "script/interp.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/index.h"
#include "core/log.h"
#include "core/mem.h"
#include "core/platform.h"
#include "core/system.h"
#include "res/res.h"
#include "script/code.h"
#include "script/codeblock.h"
#include "script/script.h"
#include "script/sstr.h"
#include "script/sysvar.h"

i32 InterpTraceCount = 0;
i32 InterpTraceIndent = -2;
InterpVar *interpVars = nullptr;
InterpLibrary interpLibrary = {};

namespace {

DArray iStateStackDArray;
bool iStatesReady = false;
i32 iCurrent = -1;  // index of the run InterpCurrent names; moved only by the call-stack dump

InterpCell *iStack = nullptr;
InterpVar *iArgs = nullptr;
i32 iSp = 0;  // cells in use

i32 iNSys = 0;
i32 iMaxInstr = 0;
i32 iInstrCount = 0;
i32 iArgCount = 0;
double iFirstRunTime = 0;

InterpVar iDummy;  // stands for a system variable the table lacks
InterpVar *iCodeThing = &iDummy, *iCodeThingType = &iDummy, *iTime = &iDummy,
          *iBlockCmd = &iDummy, *iSelf = &iDummy;

size_t iVarBytes = 0;

// Truncating division and remainder; x / 0 is 0 and INT_MIN / -1 wraps instead of trapping.
inline u32 Div(u32 x, u32 y) {
  if (!y) return 0;
  if ((i32)y == -1) return 0u - x;
  return (u32)((i32)x / (i32)y);
}
inline u32 Mod(u32 x, u32 y) { return (i32)y == -1 ? 0 : (u32)((i32)x % (i32)y); }

inline bool Debug() { return (codeFlags & CODE_FLAG_DEBUG_INTERP) != 0; }

// The array holds InterpState elements only: indexed by their size as a constant.
inline InterpState *StateAt(i32 i) { return (InterpState *)iStateStackDArray.data + i; }

inline bool IsPointerType(u8 t) { return t == CODE_TYPE_STR || t == CODE_TYPE_THING; }

// A number written into a cell: a str or thing cell would then hold no valid
// reference, so it turns into an int cell.
inline void SetNum(InterpCell *c, u32 v) {
  c->icValue = v;
  if (IsPointerType(c->icType)) c->icType = CODE_TYPE_INT;
}
// The same for the cell and the variable it came from; a str or thing variable keeps its value.
inline void StoreNum(InterpCell *c, u32 v) {
  SetNum(c, v);
  if (c->icRef && !IsPointerType(c->icRef->ivType)) c->icRef->ivValue = v;
}

inline void PushInt(InterpCell *c, u32 v) {
  c->icRef = nullptr;
  c->icType = CODE_TYPE_INT;
  c->icValue = v;
}
inline void PushVar(InterpCell *c, InterpVar *var) {
  c->icRef = var;
  c->icType = var->ivType;
  c->icValue = var->ivValue;
}

// What OP_ASSIGN writes into a and its variable from b. A reference goes only
// where a reference of the same kind fits; a number written into a str or
// thing variable leaves it without one.
inline uintptr_t AssignedValue(const InterpCell *a, const InterpCell *b) {
  uintptr_t v = b->icValue;
  if (IsPointerType(a->icType) || IsPointerType(b->icType)) {
    u8 target = a->icRef ? a->icRef->ivType : a->icType;
    if (IsPointerType(target) && target != b->icType) v = 0;
    else if (!IsPointerType(target) && IsPointerType(b->icType)) v = (u32)v;
  }
  return v;
}

// Offset of a section with tag, or -1; the chain ends at tag 0.
i32 FindSection(const u8 *code, u32 len, int tag) { return CodeBlockFindSection(code, len, tag); }

// What the instruction loop reads of a block, the same for every run of it.
struct BlockRun {
  const u8 *code;
  i32 codeEnd;
  i32 localCount;
  i32 limit;
  i32 softLimit;  // fast mode goes on while the count at a jump is at most this
};

// What every run of a block reads from it before its first instruction. A
// compiled block never changes, so this is read once and kept beside the block
// (by its address) until the string is released.
struct BlockInfo {
  const char *text;  // the block it describes
  u32 len;
  i32 needStack, needLocals, needArgs;  // the room the block asks for
  // The sections a run sets itself up from, in chain order: REQ, TYPES, NAMES.
  struct Section {
    u8 tag;
    i32 pos, end;
  };
  std::vector<Section> sections;
  i32 codePos, codeEnd;  // the code section, codePos -1 without one
  i32 localCount;        // locals of the TYPES sections together
  // What the walk over the sections leaves in a run's state, so that an
  // untraced run need not walk them: the last whole REQ section's three
  // counts (before the previous run's are added), every TYPES byte in chain
  // order, and the last NAMES section's offset.
  bool hasReq;
  u16 reqStack, reqArgs, reqLocals;
  std::vector<u8> localTypes;
  i32 namesPos;
  // The whole-section check of fast mode and its copy of the code (see
  // CheckSection); made for the library and system variables of that time.
  int checked;  // 0 not yet made, 1 passed, -1 failed
  const InterpFunction *checkedFunctions;
  i32 checkedFunctionCount;
  std::vector<u8> ops;
  // The loop's view of the block, made with the check.
  BlockRun run;
  // Copies made for an earlier library, which a run begun then may still be in.
  std::vector<std::vector<u8>> retired;
};

// Never destroyed: shutdown empties it, and a process that ends without one (a fuzz
// target) still holds what it describes when the leak check runs after the destructors.
std::unordered_map<const SSTR *, BlockInfo *> &Blocks() {
  static auto *blocks = new std::unordered_map<const SSTR *, BlockInfo *>();
  return *blocks;
}
// The blocks run last, by a few bits of their address, in front of iBlocks;
// enough slots that a Script's few dozen labels seldom share one.
struct RecentBlock {
  const SSTR *block;
  BlockInfo *info;
};
enum { RECENT_BLOCK_BITS = 10, RECENT_BLOCKS = 1 << RECENT_BLOCK_BITS };
RecentBlock iRecent[RECENT_BLOCKS];
// Headers lie a few bytes apart in their pool: a multiplicative hash spreads them.
size_t RecentSlot(const SSTR *block) {
  return (size_t)(((uintptr_t)block * 0x9E3779B97F4A7C15ull) >> (64 - RECENT_BLOCK_BITS));
}

void ForgetAllBlocks() {
  auto &iBlocks = Blocks();
  for (auto &entry : iBlocks) delete entry.second;
  iBlocks.clear();
  memset(iRecent, 0, sizeof iRecent);
}

BlockInfo *ReadBlock(const SSTR *block) {
  BlockInfo *info = new BlockInfo();
  const u8 *code = (const u8 *)block->sText;
  const u32 len = block->sLen;
  info->text = block->sText;
  info->len = len;
  info->namesPos = CODE_FIRST_SECTION;
  i32 req = FindSection(code, len, CODE_SECTION_REQ);
  if (req >= 0 && (u32)req + 9 <= len) {
    info->needStack = CodeRead16(code + req + 3);
    info->needArgs = CodeRead16(code + req + 5);
  }
  i32 types = FindSection(code, len, CODE_SECTION_TYPES);
  if (types >= 0) info->needLocals = CodeBlockSectionEnd(code, len, types) - (types + 3);
  if (info->needLocals < 0) info->needLocals = 0;
  // The walk a run makes to set itself up: it goes on through damaged links
  // that FindSection gives up on, so it is kept apart from it.
  for (i32 pos = CODE_FIRST_SECTION; pos >= 0 && (u32)pos + CODE_SECTION_HEADER <= len && code[pos];) {
    i32 end = CodeBlockSectionEnd(code, len, pos);
    u8 tag = code[pos];
    if (tag == CODE_SECTION_REQ || tag == CODE_SECTION_TYPES || tag == CODE_SECTION_NAMES) {
      info->sections.push_back({tag, pos, end});
      if (tag == CODE_SECTION_TYPES && end > pos + 3) info->localCount += end - (pos + 3);
    }
    if (tag == CODE_SECTION_REQ && (u32)pos + 9 <= len) {
      info->hasReq = true;
      info->reqStack = (u16)CodeRead16(code + pos + 3);
      info->reqArgs = (u16)CodeRead16(code + pos + 5);
      info->reqLocals = (u16)CodeRead16(code + pos + 7);
    }
    if (tag == CODE_SECTION_TYPES)
      for (i32 p = pos + 3; p < end; p++) info->localTypes.push_back(code[p]);
    if (tag == CODE_SECTION_NAMES) info->namesPos = pos;
    if (end <= pos) break;
    pos = end;
  }
  info->codePos = FindSection(code, len, CODE_SECTION_CODE);
  info->codeEnd = info->codePos >= 0 ? CodeBlockSectionEnd(code, len, info->codePos) : 0;
  return info;
}

// The kept description of block when it is the one run last in its slot, else NULL.
inline BlockInfo *RecentInfo(const SSTR *block) {
  if (!block || block->sNum <= 0) return nullptr;
  const RecentBlock &recent = iRecent[RecentSlot(block)];
  return recent.block == block && recent.info->text == block->sText && recent.info->len == block->sLen
             ? recent.info
             : nullptr;
}

// The kept description of block, read now if it has none. Only interned
// blocks are kept, since their release runs CodeFreeHook, which forgets them;
// any other block is read for this run alone into owned.
BlockInfo *InfoOf(const SSTR *block, std::unique_ptr<BlockInfo> &owned) {
  if (block->sNum <= 0) {
    owned.reset(ReadBlock(block));
    return owned.get();
  }
  if (BlockInfo *info = RecentInfo(block)) return info;
  RecentBlock &recent = iRecent[RecentSlot(block)];
  auto &iBlocks = Blocks();
  auto it = iBlocks.find(block);
  if (it != iBlocks.end()) {
    BlockInfo *info = it->second;
    if (info->text != block->sText || info->len != block->sLen) {
      delete info;
      iBlocks.erase(it);
      it = iBlocks.end();
    }
  }
  BlockInfo *info = it != iBlocks.end() ? it->second : (iBlocks[block] = ReadBlock(block));
  recent = {block, info};
  return info;
}

// A run is named (resource name and label, cut to INTERP_NAME_MAX) only when a
// message, a trace line or the call-stack dump asks for it: most runs never
// are. Until then its state's stName is empty and this remembers what to use.
struct PendingName {
  const Res *r;
  const char *label;
  bool pending;
};
PendingName iNames[INTERP_MAX_DEPTH];

void NameNow(InterpState *st, PendingName &n) {
  snprintf(st->stName, sizeof st->stName, "%s%s", (n.r && n.r->rName) ? n.r->rName : "",
           n.label ? n.label : "");
  n.pending = false;
}

void AppendCell(std::string &out, const InterpCell &c) {
  char b[64];
  switch (c.icType) {
    case CODE_TYPE_INT: snprintf(b, sizeof b, " ^P%08X", (u32)c.icValue); break;
    case CODE_TYPE_STR: snprintf(b, sizeof b, " ^PS%p", (void *)c.icValue); break;
    case CODE_TYPE_THING: snprintf(b, sizeof b, " ^PT%p", (void *)c.icValue); break;
    case CODE_TYPE_RESID: snprintf(b, sizeof b, " ^PE%08X", (u32)c.icValue); break;
    case CODE_TYPE_EXIT: snprintf(b, sizeof b, " ^PX%p", (void *)c.icValue); break;
    case CODE_TYPE_NONE: snprintf(b, sizeof b, " ^P<NULL>"); break;
    default: snprintf(b, sizeof b, " ^P<type unknown>"); break;
  }
  out += b;
}

void TraceInstruction(i32 pc, int op) {
  char b[64];
  snprintf(b, sizeof b, "^G%04X^A: ^c%02X ^y% 3i", pc, op, iSp);
  std::string line = b;
  for (i32 i = 0; i < iSp; i++) AppendCell(line, iStack[i]);
  line += "\n";
  CodeDebugPrintf(1, nullptr, "%s", line.c_str());
}

void RecomputeCurrent() { iCurrent = iStateStackDArray.count - 1; }

// The trace lines of the interpreter; the format is not even looked at while
// the trace is off.
#define INTERP_DEBUG(...)                                   \
  do {                                                      \
    if (Debug()) CodeDebugPrintf(1, nullptr, __VA_ARGS__); \
  } while (0)

// The value a local of type t starts a run with.
inline uintptr_t InitialValue(u8 t) {
  return t == CODE_TYPE_STR ? (uintptr_t)sstrEmpty : t == CODE_TYPE_RESID ? (uintptr_t)(u32)-1 : 0;
}

// The state array's push and pop without a call while it has room: every run makes both.
inline i32 PushState() {
  DArray &d = iStateStackDArray;
  if (d.data && ((int64_t)d.count + 1) * (int64_t)sizeof(InterpState) < d.capacityBytes) return d.count++;
  return DArrayAdd(&d);
}
inline void PopState() {
  iNames[iStateStackDArray.count - 1].pending = false;
  iStateStackDArray.count--;
  RecomputeCurrent();
}

// The walk over the sections as the trace shows it; an untraced run takes what
// ReadBlock kept of the same walk.
void SetUpTraced(InterpState *st, const InterpState *prev, const u8 *code, u32 len, const BlockInfo *info) {
  for (const BlockInfo::Section &section : info->sections) {
    const i32 pos = section.pos, end = section.end;
    switch (section.tag) {
      case CODE_SECTION_REQ:
        if ((u32)pos + 9 <= len) {
          st->stMaxStack = (u16)(CodeRead16(code + pos + 3) + (prev ? prev->stMaxStack : 0));
          st->stMaxArgs = (u16)(CodeRead16(code + pos + 5) + (prev ? prev->stMaxArgs : 0));
          st->stLocalReq = (u16)(CodeRead16(code + pos + 7) + (prev ? prev->stLocalReq : 0));
        }
        break;
      case CODE_SECTION_TYPES: {
        INTERP_DEBUG("^ainterp: ^Cfound vars - initing\n");
        InterpVar *v = &interpVars[iNSys + st->stLocalOffset + st->stLocalCount];
        for (i32 p = pos + 3; p < end; p++, v++) {
          v->ivType = code[p];
          v->ivValue = InitialValue(code[p]);
          st->stLocalCount++;
        }
        INTERP_DEBUG("^wVariables: ^c%i system %i local\n", iNSys, st->stLocalCount);
        break;
      }
      case CODE_SECTION_NAMES:
        st->stNamesPos = pos;
        INTERP_DEBUG("^ainterp: ^Cfound var names - storing offset\n");
        break;
      default: break;
    }
  }
}

// False (nothing pushed) when the arrays cannot hold what the block asks for on top
// of the runs already active. script is r's Script, as the caller found it.
bool InterpBegin(const char *label, SSTR *block, Res *r, const BlockInfo *info, const Script *script) {
  const i32 prevIndex = iStateStackDArray.count - 1;
  InterpState *prev = prevIndex >= 0 ? StateAt(prevIndex) : nullptr;
  const i32 localOffset = prev ? prev->stLocalOffset + prev->stLocalCount : 0;
  const i32 argOffset = prev ? prev->stArgOffset + iArgCount : 0;
  if (!InterpGrow(iSp + info->needStack, argOffset + info->needArgs, localOffset + info->needLocals)) {
    Log(LOG_ERROR, "Interp: %s%s needs more room than the interpreter has - not run\n",
        (r && r->rName) ? r->rName : "", label ? label : "");
    return false;
  }
  SStrRef(block);
  const i32 index = PushState();
  InterpState *st = StateAt(index);
  // The push may have moved the array.
  prev = prevIndex >= 0 ? StateAt(prevIndex) : nullptr;
  // Every field is set below; the name waits for InterpStateName, the scope
  // marks for the library's begin.
  st->stName[0] = 0;
  st->stPC = st->stCodeEnd = 0;
  st->stAliasMark = st->stStrMark = 0;
  st->stTrace = 0;
  st->stLocalOffset = localOffset;
  st->stArgOffset = argOffset;
  st->stCallerArgCount = iArgCount;
  RecomputeCurrent();
  InterpTraceIndent += 2;
  if (script && (script->scEventMask & CODE_EVENT_SNOOP)) {
    st->stTrace = 1;
    InterpTraceCount++;
  }
  iNames[index] = {r, label, true};
  st->stSavedBlockCmd = iBlockCmd->ivValue;
  st->stSavedCodeThing = iCodeThing->ivValue;
  st->stSavedSelf = iSelf->ivValue;
  st->stSavedCodeThingType = iCodeThingType->ivValue;
  st->stCode = (const u8 *)block->sText;
  iInstrCount = 0;
  // Read at every run, as TIME promises the milliseconds of this run's start.
  double now = _timingSDL_getTime();
  if (iFirstRunTime == 0) iFirstRunTime = now;
  INTERP_DEBUG("^Cinterp: initializing local vars\n");
  iTime->ivValue = (u32)(i32)((now - iFirstRunTime) * 1000.0);
  iCodeThing->ivValue = (uintptr_t)r;
  iSelf->ivValue = r ? (u32)r->rID : (u32)-1;
  iBlockCmd->ivValue = 0;

  if (Debug()) {
    st->stMaxStack = st->stLocalReq = st->stMaxArgs = 0;
    st->stNamesPos = CODE_FIRST_SECTION;
    st->stLocalCount = 0;
    SetUpTraced(st, prev, st->stCode, block->sLen, info);
  } else {
    const bool req = info->hasReq;
    st->stMaxStack = req ? (u16)(info->reqStack + (prev ? prev->stMaxStack : 0)) : 0;
    st->stMaxArgs = req ? (u16)(info->reqArgs + (prev ? prev->stMaxArgs : 0)) : 0;
    st->stLocalReq = req ? (u16)(info->reqLocals + (prev ? prev->stLocalReq : 0)) : 0;
    InterpVar *v = &interpVars[iNSys + localOffset];
    for (u8 t : info->localTypes) {
      v->ivType = t;
      v->ivValue = InitialValue(t);
      v++;
    }
    st->stLocalCount = (i32)info->localTypes.size();
    st->stNamesPos = info->namesPos;
  }
  if (st->stLocalOffset + st->stLocalCount != st->stLocalReq) {
    Log(LOG_ERROR, "InterpBegin: %s, mismatched localnum %d + localoffset %d <> localreq %d - WTF?!?\n",
        InterpStateName(st), st->stLocalCount, st->stLocalOffset, st->stLocalReq);
    SysExit(SYSEXIT_FATAL);
  }
  if (interpLibrary.begin) interpLibrary.begin(st);
  return true;
}

inline void InterpEnd(SSTR *block) {
  InterpState *st = StateAt(iStateStackDArray.count - 1);
  if (interpLibrary.end) interpLibrary.end(st);
  st = StateAt(iStateStackDArray.count - 1);
  if (st->stTrace) InterpTraceCount--;
  InterpTraceIndent -= 2;
  iBlockCmd->ivValue = st->stSavedBlockCmd;
  iCodeThing->ivValue = st->stSavedCodeThing;
  iSelf->ivValue = st->stSavedSelf;
  iCodeThingType->ivValue = st->stSavedCodeThingType;
  iArgCount = st->stCallerArgCount;
  PopState();
  SStrDropRef(block);
  ResChanged();
  INTERP_DEBUG("^ainterp: ^Ccode finished - exiting\n");
}

// Stops the run with an error about a block that breaks the interpreter's assumptions.
void BadBlock(InterpState *st, i32 pc, const char *what) {
  Log(LOG_ERROR, "In %s:\n", InterpStateName(st));
  Log(LOG_ERROR, "Interp: %s at %04X - run stopped\n", what, pc);
}

// The instruction loop runs in one of three modes. Checked mode tests the
// instruction limit before every instruction and every operand as it comes.
// Trace mode is checked mode with a trace line per instruction. Fast mode runs
// a run whose code section was checked as a whole (every operand, every jump
// target) and tests the limit only at jumps and after built-in calls, where it
// hands back to checked mode while the limit is still out of reach; so both
// stop at the same instruction.
enum { MODE_CHECKED, MODE_FAST, MODE_TRACE };
// How a stretch of the loop ended: the run is over, or it goes on in the other mode.
enum { LOOP_DONE, LOOP_FAST, LOOP_CHECKED };
// Opcodes of fast mode's copy only; in code these numbers are no-ops, which the
// copy holds as OP_NOP. A pair runs as one dispatch and counts as two
// instructions; its second opcode stays in place for jumps that land on it.
enum : u8 {
  OP_FAST_POST_INC_POP = 69,    // OP_POST_INC, OP_POP
  OP_FAST_POST_DEC_POP = 70,    // OP_POST_DEC, OP_POP
  OP_FAST_ADD_ASSIGN_POP = 71,  // OP_ADD_ASSIGN, OP_POP
  OP_FAST_SUB_ASSIGN_POP = 72,  // OP_SUB_ASSIGN, OP_POP
  OP_FAST_ASSIGN_POP = 73,      // OP_ASSIGN, OP_POP
  OP_FAST_PUSHL_PUSHL = 74,     // OP_PUSHL, OP_PUSHL of two locals
  OP_FAST_PUSHSYS = 75,         // OP_PUSHL of a system variable
  // Groups of four or three, run as one dispatch and counted as they are long:
  OP_FAST_TEST_BRANCH = 76,     // OP_PUSHL local, OP_PUSHV*, a comparison, OP_WHILEZ or OP_IFZ
  OP_FAST_LOCAL_ADD_LOCAL = 77, // OP_PUSHL, OP_PUSHL (locals), OP_ADD_ASSIGN, OP_POP
  OP_FAST_LOCAL_SUB_LOCAL = 78, // the same with OP_SUB_ASSIGN
  OP_FAST_LOCAL_INC = 79,       // OP_PUSHL local, OP_POST_INC, OP_POP
  OP_FAST_LOCAL_DEC = 80,       // OP_PUSHL local, OP_POST_DEC, OP_POP
  OP_FAST_END = 255,            // follows the last instruction
};

// The run as the loop sees it: what every run of its block shares, and its own.
struct RunInfo {
  const BlockRun *block;
  i32 index;         // of the run's state
  i32 localOffset;
  bool fastAllowed;  // the block passed the whole-section check and this run may use it
  // Fast mode's copy of the block up to codeEnd (BlockInfo::ops) as the run
  // began: no-ops read OP_NOP, a local's number counts from the run's first
  // local, a system variable is pushed by OP_FAST_PUSHSYS, jumps out of the
  // section land on codeEnd, and OP_FAST_END follows. A check made for another
  // library while the run lasts retires it, and the run stays in it.
  const u8 *ops;
};

// The loop's registers, handed from one stretch to the next.
struct Regs {
  i32 pc;
  i32 count;
  int op;  // the last opcode executed
  i32 sp;
};

// Checks the whole code section for fast mode: every instruction with its
// operands lies inside it, every jump lands on an instruction or at the end,
// every variable number names a system variable or one of the block's locals,
// and every built-in number is known. Makes the copy fast mode runs
// (info.ops), which holds nothing of any one run.
bool CheckSection(const u8 *code, BlockInfo &info) {
  const i32 start = info.codePos + CODE_SECTION_HEADER, end = info.codeEnd;
  const i32 localCount = info.localCount;
  std::vector<u8> &ops = info.ops;
  ops.assign(code, code + end);
  ops.push_back(OP_FAST_END);
  std::vector<bool> at((size_t)end + 1, false);
  std::vector<i32> targets;  // operand offset, then target
  for (i32 pc = start; pc < end;) {
    at[(size_t)pc] = true;
    const u8 op = code[pc];
    i32 size = 0;
    switch (op) {
      case OP_EXEC:
      case OP_EXECR:
        if (pc + 3 > end || !interpLibrary.functions ||
            CodeRead16(code + pc + 1) >= (u32)interpLibrary.functionCount)
          return false;
        size = 2;
        break;
      case OP_PUSHV:
      case OP_PUSHV4:
      case OP_PUSHPT: size = 4; break;
      case OP_PUSHV1: size = 1; break;
      case OP_PUSHV2: size = 2; break;
      case OP_PUSHL: {
        if (pc + 3 > end) return false;
        i32 v = CodeRead16(code + pc + 1);
        if (v >= iNSys && v - iNSys >= localCount) return false;
        if (v >= iNSys) CodeWrite16(&ops[(size_t)pc + 1], (u32)(v - iNSys));
        size = 2;
        break;
      }
      case OP_GOTO:
      case OP_IFZ:
      case OP_WHILEZ:
        if (pc + 3 > end) return false;
        targets.push_back(pc + 1);
        targets.push_back(CodeRead16(code + pc + 1));
        size = 2;
        break;
      case OP_TEXT: {
        i32 p = pc + 1;
        while (p < end && code[p]) p++;
        if (p >= end) return false;
        size = p - pc;
        break;
      }
      default: break;
    }
    if (pc + 1 + size > end) return false;
    const bool acts = (op >= OP_STOP && op <= OP_POP) || (op >= OP_SHR_ASSIGN && op <= OP_MUL) ||
                      (op >= OP_POST_DEC && op <= OP_NOT);
    ops[(size_t)pc] = acts && op != OP_PUSHG && op != OP_PUSHP ? op : (u8)OP_NOP;
    if (op == OP_PUSHL && CodeRead16(code + pc + 1) < iNSys) ops[(size_t)pc] = OP_FAST_PUSHSYS;
    pc += 1 + size;
  }
  at[(size_t)end] = true;
  for (i32 pc = start; pc < end; pc++) {
    if (!at[(size_t)pc]) continue;
    const u8 op = code[pc];
    const u8 next = pc + 1 < end ? code[pc + 1] : 0;
    u8 pair = 0;
    if (next == OP_POP) {
      pair = op == OP_POST_INC     ? OP_FAST_POST_INC_POP
             : op == OP_POST_DEC   ? OP_FAST_POST_DEC_POP
             : op == OP_ADD_ASSIGN ? OP_FAST_ADD_ASSIGN_POP
             : op == OP_SUB_ASSIGN ? OP_FAST_SUB_ASSIGN_POP
             : op == OP_ASSIGN     ? OP_FAST_ASSIGN_POP
                                   : 0;
    } else if (op == OP_PUSHL && pc + 3 < end && code[pc + 3] == OP_PUSHL && at[(size_t)pc + 3] &&
               CodeRead16(code + pc + 1) >= iNSys && CodeRead16(code + pc + 4) >= iNSys) {
      pair = OP_FAST_PUSHL_PUSHL;
    }
    if (pair) ops[(size_t)pc] = pair;
    // Longer groups of a local: its test against a constant, "a += b;" of two
    // locals and "a++;". The instructions after the first keep their opcodes.
    if (op != OP_PUSHL || CodeRead16(code + pc + 1) < iNSys) continue;
    const i32 k = pc + 3;
    const u8 kop = k < end ? code[k] : 0;
    const i32 width = kop == OP_PUSHV1 ? 1 : kop == OP_PUSHV2 ? 2 : kop == OP_PUSHV4 || kop == OP_PUSHV ? 4 : 0;
    const i32 cmp = k + 1 + width;
    if (width && cmp + 4 <= end && code[cmp] >= OP_EQ && code[cmp] <= OP_LT &&
        (code[cmp + 1] == OP_WHILEZ || code[cmp + 1] == OP_IFZ)) {
      ops[(size_t)pc] = OP_FAST_TEST_BRANCH;
    } else if (kop == OP_PUSHL && k + 5 <= end && CodeRead16(code + k + 1) >= iNSys &&
               (code[k + 3] == OP_ADD_ASSIGN || code[k + 3] == OP_SUB_ASSIGN) && code[k + 4] == OP_POP) {
      ops[(size_t)pc] = code[k + 3] == OP_ADD_ASSIGN ? OP_FAST_LOCAL_ADD_LOCAL : OP_FAST_LOCAL_SUB_LOCAL;
    } else if ((kop == OP_POST_INC || kop == OP_POST_DEC) && k + 2 <= end && code[k + 1] == OP_POP) {
      ops[(size_t)pc] = kop == OP_POST_INC ? OP_FAST_LOCAL_INC : OP_FAST_LOCAL_DEC;
    }
  }
  for (size_t i = 0; i < targets.size(); i += 2) {
    const i32 t = targets[i + 1];
    if (t < start || (t < end && !at[(size_t)t])) return false;
    if (t > end) CodeWrite16(&ops[(size_t)targets[i]], (u32)end);
  }
  return true;
}

#if defined(__GNUC__)
#define INTERP_THREADED 1
#else
#define INTERP_THREADED 0
#endif
// Each opcode keeps its own dispatch jump, which g++ would otherwise merge into shared tails.
#if defined(__GNUC__) && !defined(__clang__)
#define INTERP_OWN_TAILS __attribute__((optimize("no-crossjumping")))
#else
#define INTERP_OWN_TAILS
#endif

template <int kMode>
INTERP_OWN_TAILS int Loop(RunInfo &ri, Regs &rg) {
  constexpr bool kFast = kMode == MODE_FAST;
  constexpr bool kTrace = kMode == MODE_TRACE;
  // Fast mode runs its own copy of the block, at the same offsets.
  const BlockRun &blk = *ri.block;
  const u8 *const code = kFast ? ri.ops : blk.code;
  const u8 *const end = code + blk.codeEnd;
  const i32 nSys = iNSys;
  const i32 off = ri.localOffset;
  const i32 localBase = nSys + off, localLimit = localBase + blk.localCount;
  const i32 limit = blk.limit;
  const i32 softLimit = blk.softLimit;
  InterpVar *const vars = interpVars;
  InterpVar *const locals = vars + localBase;  // fast mode's local numbers count from here
  InterpCell *const stack = iStack;
  const u8 *ip = code + rg.pc;
  i32 count = rg.count;
  int op = rg.op;
  InterpCell *top = stack + rg.sp;  // one past the top cell
  int outcome = LOOP_DONE;
  InterpCell *a, *b;
  u32 x, y;

  // Fast mode needs no end test per instruction: OP_FAST_END sits at codeEnd.
#define INTERP_FETCH()                                  \
  do {                                                  \
    if (!kFast && ip >= end) goto done;                 \
    if (!kFast && count > limit) goto limit_reached;    \
    count++;                                            \
    INTERP_DISPATCH();                                  \
  } while (0)
#define NEXT()                                          \
  do {                                                  \
    if (kTrace) {                                       \
      iSp = (i32)(top - stack);                         \
      TraceInstruction((i32)(ip - code), op);           \
    }                                                   \
    INTERP_FETCH();                                     \
  } while (0)
  // Fast mode at a jump: near the limit it goes on in checked mode.
#define JUMPED(code_)                                   \
  do {                                                  \
    if (kFast && count > softLimit) {                   \
      op = code_;                                       \
      outcome = LOOP_CHECKED;                           \
      goto done;                                        \
    }                                                   \
  } while (0)

#if INTERP_THREADED
#define OPCODE(x) L_##x:
// Fast mode keeps no opcode per instruction: it sets op where it leaves.
#define INTERP_DISPATCH() \
  do {                     \
    if (kFast) {           \
      goto *table[*ip++];  \
    } else {               \
      op = *ip++;          \
      goto *table[op];     \
    }                      \
  } while (0)
  static void *table[256];
  if (!table[0]) {
    for (int i = 0; i < 256; i++) table[i] = &&L_OP_NOP;
    table[OP_NULL] = &&L_OP_NULL;
    for (int i = 18; i <= 31; i++) table[i] = &&L_OP_NULL;
    table[OP_STOP] = &&L_OP_STOP;
    table[OP_EXEC] = &&L_OP_EXEC;
    table[OP_EXECR] = &&L_OP_EXECR;
    table[OP_PUSHV] = &&L_OP_PUSHV;
    table[OP_PUSHV1] = &&L_OP_PUSHV1;
    table[OP_PUSHV2] = &&L_OP_PUSHV2;
    table[OP_PUSHV4] = &&L_OP_PUSHV4;
    table[OP_PUSHL] = &&L_OP_PUSHL;
    table[OP_PUSHPT] = &&L_OP_PUSHPT;
    table[OP_GOTO] = &&L_OP_GOTO;
    table[OP_IFZ] = &&L_OP_IFZ;
    table[OP_WHILEZ] = &&L_OP_WHILEZ;
    table[OP_TEXT] = &&L_OP_TEXT;
    table[OP_POP] = &&L_OP_POP;
    table[OP_SHR_ASSIGN] = &&L_OP_SHR_ASSIGN;
    table[OP_SHL_ASSIGN] = &&L_OP_SHL_ASSIGN;
    table[OP_OR_ASSIGN] = &&L_OP_OR_ASSIGN;
    table[OP_XOR_ASSIGN] = &&L_OP_XOR_ASSIGN;
    table[OP_AND_ASSIGN] = &&L_OP_AND_ASSIGN;
    table[OP_SUB_ASSIGN] = &&L_OP_SUB_ASSIGN;
    table[OP_ADD_ASSIGN] = &&L_OP_ADD_ASSIGN;
    table[OP_MOD_ASSIGN] = &&L_OP_MOD_ASSIGN;
    table[OP_DIV_ASSIGN] = &&L_OP_DIV_ASSIGN;
    table[OP_MUL_ASSIGN] = &&L_OP_MUL_ASSIGN;
    table[OP_ASSIGN] = &&L_OP_ASSIGN;
    table[OP_LOG_OR] = &&L_OP_LOG_OR;
    table[OP_LOG_AND] = &&L_OP_LOG_AND;
    table[OP_OR] = &&L_OP_OR;
    table[OP_XOR] = &&L_OP_XOR;
    table[OP_AND] = &&L_OP_AND;
    table[OP_EQ] = &&L_OP_EQ;
    table[OP_NE] = &&L_OP_NE;
    table[OP_GE] = &&L_OP_GE;
    table[OP_GT] = &&L_OP_GT;
    table[OP_LE] = &&L_OP_LE;
    table[OP_LT] = &&L_OP_LT;
    table[OP_SHR] = &&L_OP_SHR;
    table[OP_SHL] = &&L_OP_SHL;
    table[OP_SUB] = &&L_OP_SUB;
    table[OP_ADD] = &&L_OP_ADD;
    table[OP_MOD] = &&L_OP_MOD;
    table[OP_DIV] = &&L_OP_DIV;
    table[OP_MUL] = &&L_OP_MUL;
    table[OP_POST_DEC] = &&L_OP_POST_DEC;
    table[OP_POST_INC] = &&L_OP_POST_INC;
    table[OP_PRE_DEC] = &&L_OP_PRE_DEC;
    table[OP_PRE_INC] = &&L_OP_PRE_INC;
    table[OP_COMPLEMENT] = &&L_OP_COMPLEMENT;
    table[OP_NEG] = &&L_OP_NEG;
    table[OP_NOT] = &&L_OP_NOT;
    table[OP_FAST_POST_INC_POP] = &&L_OP_FAST_POST_INC_POP;
    table[OP_FAST_POST_DEC_POP] = &&L_OP_FAST_POST_DEC_POP;
    table[OP_FAST_ADD_ASSIGN_POP] = &&L_OP_FAST_ADD_ASSIGN_POP;
    table[OP_FAST_SUB_ASSIGN_POP] = &&L_OP_FAST_SUB_ASSIGN_POP;
    table[OP_FAST_ASSIGN_POP] = &&L_OP_FAST_ASSIGN_POP;
    table[OP_FAST_PUSHL_PUSHL] = &&L_OP_FAST_PUSHL_PUSHL;
    table[OP_FAST_PUSHSYS] = &&L_OP_FAST_PUSHSYS;
    table[OP_FAST_TEST_BRANCH] = &&L_OP_FAST_TEST_BRANCH;
    table[OP_FAST_LOCAL_ADD_LOCAL] = &&L_OP_FAST_LOCAL_ADD_LOCAL;
    table[OP_FAST_LOCAL_SUB_LOCAL] = &&L_OP_FAST_LOCAL_SUB_LOCAL;
    table[OP_FAST_LOCAL_INC] = &&L_OP_FAST_LOCAL_INC;
    table[OP_FAST_LOCAL_DEC] = &&L_OP_FAST_LOCAL_DEC;
    table[OP_FAST_END] = &&L_OP_FAST_END;
  }
  INTERP_FETCH();
#else
#define OPCODE(x) case x:
#define INTERP_DISPATCH() \
  do {                     \
    op = *ip++;            \
    goto dispatch;         \
  } while (0)
  INTERP_FETCH();
dispatch:
  switch (op) {
#endif

  OPCODE(OP_STOP)
    if (kTrace) {
      iSp = (i32)(top - stack);
      CodeDebugPrintf(1, nullptr, "^G%04X^A: ^c%02X^a\ninterp: ^CTERM encountered - exiting.\n", (i32)(ip - code), 1);
    }
    goto done;

  OPCODE(OP_EXEC)
    op = OP_EXEC;
    goto exec;
  OPCODE(OP_EXECR)
    op = OP_EXECR;
  exec: {
    u32 fi = CodeRead16(ip);
    ip += 2;
    const i32 pc = (i32)(ip - code);
    InterpState *st = StateAt(ri.index);
    if (!kFast && (!interpLibrary.functions || fi >= (u32)interpLibrary.functionCount)) {
      BadBlock(st, pc, "call of an unknown built-in");
      goto done;
    }
    i32 n = (i16)(u16)(--top)->icValue;
    i32 sp = (i32)(top - stack);
    if (n < 0 || n > sp || st->stArgOffset + n >= INTERP_ARG_SLOTS) {
      BadBlock(st, pc, "bad argument count");
      goto done;
    }
    InterpVar *args = iArgs + st->stArgOffset;
    iArgCount = n;
    args[n].ivType = CODE_TYPE_NONE;
    args[n].ivValue = 0;
    for (i32 i = n - 1; i >= 0; i--) {
      --top;
      args[i].ivType = top->icType;
      args[i].ivValue = top->icValue;
    }
    const InterpFunction &f = interpLibrary.functions[fi];
    InterpCell *result = top;
    result->icType = f.returnType;
    result->icRef = nullptr;
    // The result cell counts as pushed while the handler runs, so that
    // runs the handler starts stack above it.
    iSp = (i32)(++top - stack);
    st->stPC = pc;
    iInstrCount = count;
    if (interpLibrary.filterArgs && (!interpLibrary.filterCount || *interpLibrary.filterCount))
      interpLibrary.filterArgs(args);
    if (f.handler) f.handler(result, args);
    top = stack + iSp;
    count = iInstrCount;
    if (op == OP_EXEC) top--;
    // A nested run may have moved the count either way.
    if (kFast && count > softLimit) {
      outcome = LOOP_CHECKED;
      goto done;
    }
    NEXT();
  }

  OPCODE(OP_PUSHV)
  OPCODE(OP_PUSHV4)
    PushInt(top++, CodeRead32(ip));
    ip += 4;
    NEXT();
  OPCODE(OP_PUSHV1)
    PushInt(top++, *ip++);
    NEXT();
  OPCODE(OP_PUSHV2)
    PushInt(top++, CodeRead16(ip));
    ip += 2;
    NEXT();
  OPCODE(OP_PUSHL) {
    i32 v = CodeRead16(ip);
    ip += 2;
    // In fast mode's copy every OP_PUSHL names a local, counted from the run's first.
    if (kFast) {
      PushVar(top, &locals[v]);
    } else {
      if (v >= nSys) {
        v = (u16)(v + off);
        if (v < localBase || v >= localLimit) {
          BadBlock(StateAt(ri.index), (i32)(ip - code), "variable number out of range");
          goto done;
        }
      }
      PushVar(top, &vars[v]);
    }
    top++;
    NEXT();
  }
  OPCODE(OP_FAST_PUSHSYS)
    if (kFast) {
      PushVar(top++, &vars[CodeRead16(ip)]);
      ip += 2;
    }
    NEXT();
  OPCODE(OP_PUSHPT) {
    SSTR *str = CodeStrGet(CodeRead32(ip));
    ip += 4;
    top->icRef = nullptr;
    top->icType = CODE_TYPE_STR;
    top->icValue = (uintptr_t)str;
    top++;
    NEXT();
  }
  OPCODE(OP_GOTO) {
    const u8 *at = ip - 1;
    ip = code + CodeRead16(ip);
    JUMPED(OP_GOTO);
    // A jump back means a loop: worth checking the section once to run it in fast mode.
    if (kMode == MODE_CHECKED && ip <= at && ri.fastAllowed && count <= softLimit && ip < end) {
      outcome = LOOP_FAST;
      goto done;
    }
    NEXT();
  }
#define BRANCH_OP(code_)                 \
  OPCODE(code_)                          \
    if ((--top)->icValue == 0)           \
      ip = code + CodeRead16(ip);        \
    else                                 \
      ip += 2;                           \
    JUMPED(code_);                       \
    NEXT();
  BRANCH_OP(OP_IFZ)
  BRANCH_OP(OP_WHILEZ)
#undef BRANCH_OP
  OPCODE(OP_TEXT)
    while (ip < end && *ip) ip++;
    ip++;
    NEXT();
  OPCODE(OP_POP)
    top--;
    NEXT();

#define BINARY_OPERANDS \
  b = --top;            \
  a = top - 1;          \
  x = (u32)a->icValue;  \
  y = (u32)b->icValue;
#define STORE_OP(code_, expr) \
  OPCODE(code_)               \
    BINARY_OPERANDS           \
    StoreNum(a, (u32)(expr)); \
    NEXT();
#define VALUE_OP(code_, expr) \
  OPCODE(code_)               \
    BINARY_OPERANDS           \
    SetNum(a, (u32)(expr));   \
    NEXT();
  STORE_OP(OP_SHR_ASSIGN, (i32)x >> (y & 31))
  STORE_OP(OP_SHL_ASSIGN, x << (y & 31))
  STORE_OP(OP_OR_ASSIGN, x | y)
  STORE_OP(OP_XOR_ASSIGN, x ^ y)
  STORE_OP(OP_AND_ASSIGN, x & y)
  STORE_OP(OP_SUB_ASSIGN, x - y)
  STORE_OP(OP_ADD_ASSIGN, x + y)
  STORE_OP(OP_MUL_ASSIGN, x * y)
  STORE_OP(OP_DIV_ASSIGN, Div(x, y))
  OPCODE(OP_MOD_ASSIGN)
    BINARY_OPERANDS
    if (y) StoreNum(a, Mod(x, y));
    NEXT();
  OPCODE(OP_ASSIGN) {
    b = --top;
    a = top - 1;
    uintptr_t v = AssignedValue(a, b);
    a->icValue = v;
    if (a->icRef) a->icRef->ivValue = v;
    NEXT();
  }
  VALUE_OP(OP_LOG_OR, (x || y) ? 1 : 0)
  VALUE_OP(OP_LOG_AND, (x && y) ? 1 : 0)
  VALUE_OP(OP_OR, x | y)
  VALUE_OP(OP_XOR, x ^ y)
  VALUE_OP(OP_AND, x & y)
  OPCODE(OP_EQ)
    b = --top;
    a = top - 1;
    a->icValue = a->icValue == b->icValue ? 1 : 0;
    a->icType = CODE_TYPE_INT;
    NEXT();
  OPCODE(OP_NE)
    b = --top;
    a = top - 1;
    a->icValue = a->icValue != b->icValue ? 1 : 0;
    a->icType = CODE_TYPE_INT;
    NEXT();
  VALUE_OP(OP_GE, (i32)x >= (i32)y)
  VALUE_OP(OP_GT, (i32)x > (i32)y)
  VALUE_OP(OP_LE, (i32)x <= (i32)y)
  VALUE_OP(OP_LT, (i32)x < (i32)y)
  VALUE_OP(OP_SHR, (i32)x >> (y & 31))
  VALUE_OP(OP_SHL, x << (y & 31))
  VALUE_OP(OP_SUB, x - y)
  VALUE_OP(OP_ADD, x + y)
  VALUE_OP(OP_MUL, x * y)
  VALUE_OP(OP_DIV, Div(x, y))
  VALUE_OP(OP_MOD, y ? Mod(x, y) : x)
#undef VALUE_OP
#undef STORE_OP
#undef BINARY_OPERANDS

  OPCODE(OP_POST_DEC)
    a = top - 1;
    if (a->icRef && !IsPointerType(a->icRef->ivType)) a->icRef->ivValue = (u32)((u32)a->icRef->ivValue - 1u);
    NEXT();
  OPCODE(OP_POST_INC)
    a = top - 1;
    if (a->icRef && !IsPointerType(a->icRef->ivType)) a->icRef->ivValue = (u32)((u32)a->icRef->ivValue + 1u);
    NEXT();
  OPCODE(OP_PRE_DEC)
    a = top - 1;
    StoreNum(a, (u32)a->icValue - 1u);
    NEXT();
  OPCODE(OP_PRE_INC)
    a = top - 1;
    StoreNum(a, (u32)a->icValue + 1u);
    NEXT();
  OPCODE(OP_COMPLEMENT)
    a = top - 1;
    SetNum(a, ~(u32)a->icValue);
    NEXT();
  OPCODE(OP_NEG)
    a = top - 1;
    SetNum(a, 0u - (u32)a->icValue);
    NEXT();
  OPCODE(OP_NOT)
    a = top - 1;
    SetNum(a, a->icValue ? 0 : 1);
    NEXT();
  // The pairs of fast mode's copy; in code their numbers do nothing.
#define FAST_PAIR(code_, body)  \
  OPCODE(code_)                 \
    if (kFast) {                \
      body                      \
      count++;                  \
    }                           \
    NEXT();
#define STORE_REF(cell, v)                                                       \
  if ((cell)->icRef && !IsPointerType((cell)->icRef->ivType)) (cell)->icRef->ivValue = (v);
  // The popped cell is never read again, so only the variable is written.
  FAST_PAIR(OP_FAST_POST_INC_POP, a = --top; STORE_REF(a, (u32)((u32)a->icRef->ivValue + 1u)) ip++;)
  FAST_PAIR(OP_FAST_POST_DEC_POP, a = --top; STORE_REF(a, (u32)((u32)a->icRef->ivValue - 1u)) ip++;)
  FAST_PAIR(OP_FAST_ADD_ASSIGN_POP, b = --top; a = --top; STORE_REF(a, (u32)((u32)a->icValue + (u32)b->icValue)) ip++;)
  FAST_PAIR(OP_FAST_SUB_ASSIGN_POP, b = --top; a = --top; STORE_REF(a, (u32)((u32)a->icValue - (u32)b->icValue)) ip++;)
  FAST_PAIR(OP_FAST_ASSIGN_POP, {
    b = --top;
    a = --top;
    if (a->icRef) a->icRef->ivValue = AssignedValue(a, b);
    ip++;
  })
  FAST_PAIR(OP_FAST_PUSHL_PUSHL, {
    PushVar(top, &locals[CodeRead16(ip)]);
    PushVar(top + 1, &locals[CodeRead16(ip + 3)]);
    top += 2;
    ip += 5;
  })
  // The groups leave no cells behind: the cells they would have pushed and
  // popped lie above the stack top, where nothing reads them.
  OPCODE(OP_FAST_TEST_BRANCH)
    if (kFast) {
      const uintptr_t value = locals[CodeRead16(ip)].ivValue;
      const u8 *k = ip + 3;
      u32 y;
      switch (ip[2]) {
        case OP_PUSHV1: y = *k++; break;
        case OP_PUSHV2: y = CodeRead16(k); k += 2; break;
        default: y = CodeRead32(k); k += 4; break;
      }
      const i32 x = (i32)(u32)value;
      bool holds;
      switch (*k) {
        case OP_EQ: holds = value == (uintptr_t)y; break;
        case OP_NE: holds = value != (uintptr_t)y; break;
        case OP_GE: holds = x >= (i32)y; break;
        case OP_GT: holds = x > (i32)y; break;
        case OP_LE: holds = x <= (i32)y; break;
        default: holds = x < (i32)y; break;
      }
      count += 3;
      ip = holds ? k + 4 : code + CodeRead16(k + 2);
      if (count > softLimit) {
        op = k[1];
        outcome = LOOP_CHECKED;
        goto done;
      }
    }
    NEXT();
#define FAST_GROUP(code_, extra, length, var, value)       \
  OPCODE(code_)                                           \
    if (kFast) {                                          \
      InterpVar *var = &locals[CodeRead16(ip)];           \
      if (!IsPointerType(var->ivType)) var->ivValue = (value); \
      count += (extra);                                   \
      ip += (length) - 1;                                 \
    }                                                     \
    NEXT();
  FAST_GROUP(OP_FAST_LOCAL_ADD_LOCAL, 3, 8, a, (u32)((u32)a->ivValue + (u32)locals[CodeRead16(ip + 3)].ivValue))
  FAST_GROUP(OP_FAST_LOCAL_SUB_LOCAL, 3, 8, a, (u32)((u32)a->ivValue - (u32)locals[CodeRead16(ip + 3)].ivValue))
  FAST_GROUP(OP_FAST_LOCAL_INC, 2, 5, a, (u32)((u32)a->ivValue + 1u))
  FAST_GROUP(OP_FAST_LOCAL_DEC, 2, 5, a, (u32)((u32)a->ivValue - 1u))
#undef FAST_GROUP
#undef STORE_REF
#undef FAST_PAIR
  OPCODE(OP_FAST_END)
    if (kFast) {
      // Not an instruction: the end of the section was reached.
      count--;
      ip--;
      goto done;
    }
    NEXT();
#if INTERP_THREADED
  L_OP_NULL:
#else
  case OP_NULL: case 18: case 19: case 20: case 21: case 22: case 23: case 24:
  case 25: case 26: case 27: case 28: case 29: case 30: case 31:
#endif
    CodeDebugPrintf(kTrace, nullptr, "^gOp-Code recieved: ^y%02X\n", op);
    NEXT();
#if INTERP_THREADED
  L_OP_NOP:
#else
  default:
#endif
    // OP_PUSHG, OP_PUSHP, OP_NOP and the unused numbers do nothing.
    NEXT();
#if !INTERP_THREADED
  }
#endif

limit_reached:
  CodeDebugPrintf(1, nullptr, "In %s: ^G%04X^A: ^c%02X^a\ninterp: ^CMax instruction limit %d exceeded  - exiting.\n",
                  InterpStateName(StateAt(ri.index)), (i32)(ip - code), op, limit);
done:
  rg.pc = (i32)(ip - code);
  rg.count = count;
  rg.op = op;
  rg.sp = (i32)(top - stack);
  return outcome;
#undef OPCODE
#undef INTERP_DISPATCH
#undef INTERP_FETCH
#undef NEXT
#undef JUMPED
}

// The instruction loop of the top run, over the code section of info.
void Run(BlockInfo *info) {
  RunInfo ri;
  ri.index = iStateStackDArray.count - 1;
  InterpState *st = StateAt(ri.index);
  const i32 pc = st->stPC;
  // The check holds for the built-ins it saw; a library swapped since is checked again.
  if (!info->checked || info->checkedFunctions != interpLibrary.functions ||
      info->checkedFunctionCount != interpLibrary.functionCount) {
    if (info->checked) info->retired.push_back(std::move(info->ops));
    info->checked = CheckSection(st->stCode, *info) ? 1 : -1;
    info->checkedFunctions = interpLibrary.functions;
    info->checkedFunctionCount = interpLibrary.functionCount;
    BlockRun &b = info->run;
    b.code = st->stCode;
    b.codeEnd = st->stCodeEnd;
    b.localCount = st->stLocalCount;
    b.limit = iMaxInstr;
    // Between two jumps fast mode runs at most one instruction per byte of the section.
    const int64_t soft = (int64_t)iMaxInstr - (b.codeEnd - pc);
    b.softLimit = soft < INT32_MIN ? INT32_MIN : (i32)soft;
  }
  ri.block = &info->run;
  ri.localOffset = st->stLocalOffset;
  ri.ops = info->ops.data();
  // Checked mode cuts a local's number to 16 bits; where that would make it
  // another variable, only checked mode may run.
  ri.fastAllowed = info->checked > 0 && (int64_t)iNSys + ri.localOffset + info->run.localCount <= 0xFFFF;
  Regs rg = {pc, iInstrCount, 0, iSp};
  if (Debug()) {
    Loop<MODE_TRACE>(ri, rg);
  } else {
    // Fast mode stops where checked mode would, so a checked block starts in it.
    int r = ri.fastAllowed && rg.count <= info->run.softLimit ? LOOP_FAST : LOOP_CHECKED;
    while (r != LOOP_DONE) r = r == LOOP_FAST ? Loop<MODE_FAST>(ri, rg) : Loop<MODE_CHECKED>(ri, rg);
  }
  StateAt(ri.index)->stPC = rg.pc;
  iSp = rg.sp;
  iInstrCount = rg.count;
}

}  // namespace

void InterpPopState(void) {
  if (!iStatesReady || iStateStackDArray.count <= 0) return;
  PopState();
}

int InterpGrow(i32 stackCells, i32 argSlots, i32 localSlots) {
  return stackCells >= 0 && argSlots >= 0 && localSlots >= 0 && stackCells < INTERP_STACK_CELLS &&
         argSlots < INTERP_ARG_SLOTS && localSlots < INTERP_LOCAL_SLOTS;
}

void InterpInit(i32 maxInstr) {
  // The kept fast-mode copies number the system variables of their time.
  ForgetAllBlocks();
  iMaxInstr = maxInstr;
  iInstrCount = 0;
  iArgCount = 0;
  iSp = 0;
  InterpTraceCount = 0;
  InterpTraceIndent = -2;
  iFirstRunTime = 0;
  if (iStatesReady) DArrayFree(&iStateStackDArray);
  DArrayInit(&iStateStackDArray, sizeof(InterpState), "iStateStackDArray");
  iStatesReady = true;
  iCurrent = -1;
  iNSys = CodeSysVarCount();
  if (interpVars) InterpUnInit();
  iVarBytes = sizeof(InterpVar) * (size_t)(iNSys + INTERP_LOCAL_SLOTS);
  interpVars = (InterpVar *)MemAlloc(iVarBytes);
  iStack = (InterpCell *)MemAlloc(sizeof(InterpCell) * (size_t)INTERP_STACK_CELLS);
  iArgs = (InterpVar *)MemAlloc(sizeof(InterpVar) * (size_t)INTERP_ARG_SLOTS);
  memset(interpVars, 0, iVarBytes);
  iCodeThing = iCodeThingType = iTime = iBlockCmd = iSelf = &iDummy;
  const cSysVar *table = CodeSysVarTable();
  for (i32 i = 0; i < iNSys; i++) {
    if (!table[i].cText[0]) continue;
    interpVars[i].ivType = (u8)table[i].cType;
    interpVars[i].ivValue = table[i].cData;
    const char *n = table[i].cText;
    if (!strcmp(n, "CODE_THING")) iCodeThing = &interpVars[i];
    else if (!strcmp(n, "CODE_THING_TYPE")) iCodeThingType = &interpVars[i];
    else if (!strcmp(n, "TIME")) iTime = &interpVars[i];
    else if (!strcmp(n, "BLOCK_CMD")) iBlockCmd = &interpVars[i];
    else if (!strcmp(n, "SELF")) iSelf = &interpVars[i];
  }
}

void InterpUnInit(void) {
  ForgetAllBlocks();
  if (iStatesReady) DArrayFree(&iStateStackDArray);
  iStatesReady = false;
  iCurrent = -1;
  if (interpVars) MemFree(interpVars, (int64_t)iVarBytes);
  if (iStack) MemFree(iStack, (int64_t)(sizeof(InterpCell) * INTERP_STACK_CELLS));
  if (iArgs) MemFree(iArgs, (int64_t)(sizeof(InterpVar) * INTERP_ARG_SLOTS));
  interpVars = nullptr;
  iStack = nullptr;
  iArgs = nullptr;
  iCodeThing = iCodeThingType = iTime = iBlockCmd = iSelf = &iDummy;
}

int Interp(const char *label, SSTR *block, Res *r, i32 *blockCmd) {
  return InterpEvent(label, block, r, blockCmd, CodeScriptOf(r));
}

int InterpEvent(const char *label, SSTR *block, Res *r, i32 *blockCmd, const Script *script) {
  // A block described before is a CodeBlock: only those are read, and their text never changes.
  BlockInfo *info = RecentInfo(block);
  if (!info && (!block || !CodeIsCodeBlock(block))) return 1;
  // A run may change any resource, by ways no count sees (built-ins that write
  // fields): what was worked out before it, or while it ran, is stale after it.
  ResChanged();
  if (!interpVars) return 1;
  if (iStateStackDArray.count >= INTERP_MAX_DEPTH) {
    Log(LOG_ERROR, "Interp: Tried to exceed maximum recursion depth of %d - cut it out\n", INTERP_MAX_DEPTH);
    return 1;
  }
  std::unique_ptr<BlockInfo> owned;
  if (!info) info = InfoOf(block, owned);
  if (!InterpBegin(label, block, r, info, script)) return 1;
  // A fatal stop ends the process. Where a harness unwinds it instead (the fuzz
  // targets do), the run ends here as a finished one would, so the interpreter's
  // stacks are whole for the next run.
  struct EndOnUnwind {
    SSTR *block;
    i32 sp;
    bool done;
    ~EndOnUnwind() {
      if (done) return;
      iSp = sp;
      InterpEnd(block);
    }
  } guard = {block, iSp, false};
  INTERP_DEBUG("^ainterp: ^Csearching for code\n");
  if (info->codePos < 0) {
    guard.done = true;
    InterpEnd(block);
    return 0;
  }
  InterpState *st = StateAt(iStateStackDArray.count - 1);
  st->stCodeEnd = info->codeEnd;
  st->stPC = info->codePos + 3;
  INTERP_DEBUG("^ainterp: ^Cfound code - running\n");
  Run(info);
  INTERP_DEBUG("^wInstructions executed: ^y%i\n", iInstrCount);
  if (blockCmd) *blockCmd = (i32)(u32)iBlockCmd->ivValue;
  // The last reference to the block may go here, and its description with it.
  guard.done = true;
  InterpEnd(block);
  return 0;
}

const char *InterpStateName(InterpState *st) {
  if (!st) return "";
  i32 count = iStatesReady ? iStateStackDArray.count : 0;
  i32 i = count ? (i32)(st - StateAt(0)) : -1;
  if (i >= 0 && i < count && iNames[i].pending) NameNow(st, iNames[i]);
  return st->stName;
}

void InterpForgetBlock(const SSTR *block) {
  auto &iBlocks = Blocks();
  if (iBlocks.empty()) return;
  auto it = iBlocks.find(block);
  if (it == iBlocks.end()) return;
  RecentBlock &recent = iRecent[RecentSlot(block)];
  if (recent.block == block) recent = {nullptr, nullptr};
  delete it->second;
  iBlocks.erase(it);
}

InterpState *InterpGetStates(i32 *count) {
  if (count) *count = iStatesReady ? iStateStackDArray.count : 0;
  return iStatesReady && iStateStackDArray.count ? StateAt(0) : nullptr;
}

InterpState *InterpCurrent(void) {
  return iStatesReady && iCurrent >= 0 && iCurrent < iStateStackDArray.count ? StateAt(iCurrent) : nullptr;
}

i32 InterpSysCount(void) { return iNSys; }

void InterpDumpCallstack(void) {
  Log(LOG_DEBUG, "Q7 Callstack:\n");
  if (!iStatesReady) {
    Log(LOG_DEBUG, "\n");
    return;
  }
  i32 saved = iCurrent;
  for (i32 i = iStateStackDArray.count - 1; i >= 0; i--) {
    iCurrent = i;
    InterpState *st = StateAt(i);
    Log(LOG_DEBUG, "%02d. %-30s (%08x)\n", i, InterpStateName(st), (u32)st->stPC);
    if (interpLibrary.logLocals) interpLibrary.logLocals();
  }
  Log(LOG_DEBUG, "\n");
  iCurrent = saved;
}

void InterpHexDump(SSTR *s, int enable) {
  u32 len = s ? s->sLen : 0;
  const u8 *text = s ? (const u8 *)s->sText : nullptr;
  u32 at = 0;
  do {
    std::string hex, chars;
    char b[16];
    u32 n = len - at < 16 ? len - at : 16;
    for (u32 i = 0; i < 16; i++) {
      if (i < n) {
        u8 c = text[at + i];
        snprintf(b, sizeof b, "%02X ", c);
        hex += b;
        chars += (c < 32 || c == 127) ? '.' : (char)c;
      } else {
        hex += "   ";
      }
    }
    CodeDebugPrintf(enable, nullptr, "^G%04X^A:  ^a%s  ^R%s\n", at, hex.c_str(), chars.c_str());
    at += 16;
  } while (at < len);
}

Res InterpNullThing;

void InterpForgetThings(const void *from, const void *to) {
  auto released = [&](uintptr_t v) { return v >= (uintptr_t)from && v < (uintptr_t)to; };
  // A run's name is read from its resource, which may lie in the given-back memory.
  for (i32 i = 0; iStatesReady && i < iStateStackDArray.count; i++)
    if (iNames[i].pending) NameNow(StateAt(i), iNames[i]);
  if (released(iCodeThing->ivValue)) {
    iCodeThing->ivValue = (uintptr_t)&InterpNullThing;
    iCodeThingType->ivValue = 0;
  }
  i32 n = iStatesReady ? iStateStackDArray.count : 0;
  for (i32 i = 0; i < n; i++) {
    InterpState *st = StateAt(i);
    if (!released(st->stSavedCodeThing)) continue;
    st->stSavedCodeThing = (uintptr_t)&InterpNullThing;
    st->stSavedCodeThingType = 0;
  }
}
