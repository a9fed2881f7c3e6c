#include "script/interp.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/index.h"
#include "core/log.h"
#include "core/mem.h"
#include "core/opentable.h"
#include "core/platform.h"
#include "core/system.h"
#include "res/res.h"
#include "res/resprop.h"
#include "res/restype.h"
#include "script/code.h"
#include "script/codeblock.h"
#include "script/property.h"
#include "script/script.h"
#include "script/sstr.h"
#include "script/sysvar.h"

i32 interpTraceCount = 0;
i32 interpTraceIndent = -2;
InterpVar *interpVars = nullptr;
InterpLibrary interpLibrary = {};

namespace {

InterpCell *iStack = nullptr;
InterpVar *iArgs = nullptr;
InterpCell *iTop = nullptr;  // one past the top cell in use

i32 iNSys = 0;
i32 iMaxInstr = 0;
i32 iInstrCount = 0;
i32 iArgCount = 0;
int iLastOp = 0;  // the last opcode executed, handed from one stretch of the loop to the next
double iFirstRunTime = 0;
// Active runs whose code may read TIME, and one more until the first run's
// start is kept. TIME is left as it is after a run, so a run's start time stays
// visible to every run below it; while none of them, nor the new run, can read
// it, nothing can tell whether the clock was read.
i32 iTimeReaders = 1;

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

// A cell's type and value, from icType on, are laid out as a variable: an argument
// is copied from its cell in one piece.
static_assert(offsetof(InterpCell, icType) + sizeof(InterpVar) == sizeof(InterpCell) &&
                  offsetof(InterpCell, icValue) - offsetof(InterpCell, icType) == offsetof(InterpVar, ivValue),
              "a cell ends with a variable's layout");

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
// The variable of c alone, for a cell that is popped at once.
inline void StoreRef(InterpCell *c, u32 v) {
  if (c->icRef && !IsPointerType(c->icRef->ivType)) c->icRef->ivValue = v;
}
inline void BumpRef(InterpCell *c, u32 delta) {
  if (c->icRef && !IsPointerType(c->icRef->ivType)) c->icRef->ivValue = (u32)((u32)c->icRef->ivValue + delta);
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
inline void PushStr(InterpCell *c, SSTR *s) {
  c->icRef = nullptr;
  c->icType = CODE_TYPE_STR;
  c->icValue = (uintptr_t)s;
}

// What a value v of type becomes in a variable of type target. A reference goes
// only where a reference of the same kind fits; a number written into a str or
// thing variable leaves it without one.
inline uintptr_t AssignedTo(u8 target, u8 type, uintptr_t v) {
  if (IsPointerType(target)) return target == type ? v : 0;
  return IsPointerType(type) ? (u32)v : v;
}
// What OP_ASSIGN writes into a and its variable from b.
inline uintptr_t AssignedValue(const InterpCell *a, const InterpCell *b) {
  if (!IsPointerType(a->icType) && !IsPointerType(b->icType)) return b->icValue;
  return AssignedTo(a->icRef ? a->icRef->ivType : a->icType, b->icType, b->icValue);
}
inline void Assign(InterpCell *a, const InterpCell *b) {
  const uintptr_t v = AssignedValue(a, b);
  a->icValue = v;
  if (a->icRef) a->icRef->ivValue = v;
}
inline void Equal(InterpCell *a, const InterpCell *b, bool want) {
  a->icValue = (a->icValue == b->icValue) == want ? 1 : 0;
  a->icType = CODE_TYPE_INT;
}

// n variables copied; most runs have a few locals, most calls a few arguments,
// which cost less copied in place than by a call of memcpy.
inline void CopyVars(InterpVar *to, const InterpVar *from, i32 n) {
  switch (n) {
    case 4: memcpy(&to[3], &from[3], sizeof(InterpVar)); [[fallthrough]];
    case 3: memcpy(&to[2], &from[2], sizeof(InterpVar)); [[fallthrough]];
    case 2: memcpy(&to[1], &from[1], sizeof(InterpVar)); [[fallthrough]];
    case 1: memcpy(&to[0], &from[0], sizeof(InterpVar)); [[fallthrough]];
    case 0: break;
    default: memcpy(to, from, sizeof(InterpVar) * (size_t)n);
  }
}

// The value a local of type t starts a run with.
inline uintptr_t InitialValue(u8 t) {
  return t == CODE_TYPE_STR ? (uintptr_t)sstrEmpty : t == CODE_TYPE_RESID ? (uintptr_t)(u32)-1 : 0;
}

inline bool IsValuePush(u8 op) { return CodePushesInt(codeOps.op[op].kind, codeOps.op[op].operand); }

// ---- What a block is, read once --------------------------------------------------

// A call of the property read with a string constant for the name, which fast
// mode runs as one group (OP_FAST_PROP_GET_INT): the variable it pushes first,
// the built-in it calls, the name (which the block holds) and the property the
// name gave for a type.
struct PropSite {
  u16 var;   // a system variable's number, or a local's counted from the run's first
  bool sys;
  u16 function;
  const SSTR *name;
  ResPropKept kept;
};

struct BlockInfo;

// What an event fired from a script found last for its label: the label's
// element in the list of the Script with that id, and the kept description of
// the element's block. It holds while no list has changed since (a Script's
// release releases its elements) and that Script still heads its id's slot (a
// newer resource there hides it), and only while the label and the description
// are those it was found for: see its two keepers below.
struct EventMemo {
  i32 scriptID;
  uint64_t generation;  // propertyGeneration when found
  Script *script;
  PROPERTY *element;
  SSTR *block;  // element's block when found, described by info
  BlockInfo *info;
};
// Whether m, found for r's Script, still holds as to the lists and the id's slot.
inline bool MemoHolds(const EventMemo &m, const Res *r) {
  return m.scriptID == r->rScriptID && m.generation == propertyGeneration &&
         resIDTable[m.scriptID & RES_ID_SLOT_MASK] == &m.script->res;
}

// A call of the event built-in in fast mode (OP_FAST_EVENT_CALL): its argument
// count and built-in, and the string constant pushed last before it. The block
// holds that string, and a run of the block holds the block (or runs on its
// caller's hold of it), so a label equal to it stays that string for as long as
// the event lasts. What the event of that label found last is kept in memo,
// for as long as no description has been deleted since (epoch).
struct EventSite {
  u8 args;
  u16 function;
  SSTR *label;
  const char *labelText;  // label's, which names the runs it begins
  uint64_t epoch;  // iInfoEpoch when memo was found; 0: nothing kept
  u32 bit;         // the bit the event was fired with
  EventMemo memo;
};

// A run's view of its block, made by the whole-section check of fast mode
// (CheckSection) for the library and system variables of that time, and never
// changed after: a run keeps the plan it began with, also when a later library
// has the block checked again.
struct RunPlan {
  const InterpFunction *functions;  // the library it was made for
  i32 functionCount;
  const u8 *code;  // the block's bytes
  const u8 *ops;   // fast mode's copy of them, opsStore
  i32 codeEnd;
  i32 localCount;
  bool fast;       // the section passed the check
  i32 softLimit;   // fast mode goes on while the count at a jump is at most this
  // Checked mode cuts a local's number to 16 bits; where that would make it
  // another variable, only checked mode may run: fast mode may run a run whose
  // locals start at most here (-1 when the check failed).
  i32 fastLocalsAt;
  // The code may read TIME: it names that variable, or was not checked whole.
  bool readsTime;
  std::vector<u8> opsStore;
  std::vector<PropSite> sites;    // by the number in the operand of each OP_FAST_PROP_GET_INT
  std::vector<EventSite> events;  // by the number in the operand of each OP_FAST_EVENT_CALL
  // The locals' first values, made while sstrEmpty was empty.
  std::vector<InterpVar> locals;
  const SSTR *empty;
};

// What every run of a block reads from it before its first instruction. A
// compiled block never changes, so this is read once and kept beside the block
// (by its address) until the string is released.
struct BlockInfo {
  const char *text;  // the block it describes
  u32 len;
  // The sections a run sets itself up from (REQ, TYPES, NAMES), in chain order,
  // for the lines the trace writes of them.
  struct Section {
    u8 tag;
    i32 pos, end;
  };
  std::vector<Section> sections;
  i32 codePos, codeEnd;  // the code section, codePos -1 without one
  // What the sections give a run: the last whole REQ section's counts (the room
  // the block asks for, before the previous run's are added), every TYPES byte
  // in chain order (its locals) and the last NAMES section's offset.
  bool hasReq;
  u16 reqStack, reqArgs, reqLocals;
  std::vector<u8> localTypes;
  bool reqMatches;  // the REQ section asks for as many locals as the block has
  i32 namesPos;
  // The plans made for it, the current one last: a run begun with an earlier
  // one (for an earlier library) may still be in it.
  std::vector<std::unique_ptr<RunPlan>> plans;
  RunPlan *plan = nullptr;

  i32 localCount;  // localTypes' size, read by every run
  i32 LocalCount() const { return localCount; }
};

// One walk over the chain. A run sets itself up by a walk that goes on through
// damaged links; the code section is where CodeBlockFindSection finds it, the
// rule of the decompiler and disassembler, which agrees with this walk for as
// long as every link points past its own header: past the first that does not
// (and for a block without code), that walk is asked.
BlockInfo *ReadBlock(const SSTR *block) {
  BlockInfo *info = new BlockInfo();
  const u8 *code = (const u8 *)block->sText;
  const u32 len = block->sLen;
  info->text = block->sText;
  info->len = len;
  info->namesPos = CODE_FIRST_SECTION;
  info->codePos = -1;
  bool sound = true;
  for (i32 pos = CODE_FIRST_SECTION; pos >= 0 && (u32)pos + CODE_SECTION_HEADER <= len && code[pos];) {
    const i32 end = CodeBlockSectionEnd(code, len, pos);
    const u8 tag = code[pos];
    if (tag == CODE_SECTION_CODE && sound && info->codePos < 0) info->codePos = pos;
    if (tag == CODE_SECTION_REQ || tag == CODE_SECTION_TYPES || tag == CODE_SECTION_NAMES)
      info->sections.push_back({tag, pos, end});
    if (tag == CODE_SECTION_REQ && (u32)pos + CODE_SECTION_HEADER + CODE_REQ_BYTES <= len) {
      info->hasReq = true;
      info->reqStack = CodeRead16(code + pos + 3);
      info->reqArgs = CodeRead16(code + pos + 5);
      info->reqLocals = CodeRead16(code + pos + 7);
    }
    if (tag == CODE_SECTION_TYPES) info->localTypes.insert(info->localTypes.end(), code + pos + 3, code + (end > pos + 3 ? end : pos + 3));
    if (tag == CODE_SECTION_NAMES) info->namesPos = pos;
    if (CodeRead16(code + pos + 1) != end) sound = false;
    if (end <= pos) break;
    pos = end;
  }
  info->localCount = (i32)info->localTypes.size();
  info->reqMatches = info->hasReq && info->reqLocals == info->LocalCount();
  if (info->codePos < 0) info->codePos = CodeBlockFindSection(code, len, CODE_SECTION_CODE);
  info->codeEnd = info->codePos >= 0 ? CodeBlockSectionEnd(code, len, info->codePos) : 0;
  return info;
}

// Never destroyed: shutdown empties it, and a process that ends without one (a fuzz
// target) still holds what it describes when the leak check runs after the destructors.
std::unordered_map<const SSTR *, BlockInfo *> &Blocks() {
  static auto *blocks = new std::unordered_map<const SSTR *, BlockInfo *>();
  return *blocks;
}
// The blocks run last, by a few bits of their address, in front of Blocks();
// enough slots that a Script's few dozen labels seldom share one.
struct RecentBlock {
  const SSTR *block;
  BlockInfo *info;
};
enum { RECENT_BLOCK_BITS = 10, RECENT_BLOCKS = 1 << RECENT_BLOCK_BITS };
RecentBlock iRecent[RECENT_BLOCKS];
inline RecentBlock &RecentSlot(const SSTR *block) { return iRecent[OpenHash((uintptr_t)block, RECENT_BLOCK_BITS)]; }

// The memos of events fired from scripts by labels that are not a site's own, by a
// few bits of the label's address: each holds while its label in interpEventLabels
// is there, which the label's release clears.
EventMemo iEventMemo[1 << INTERP_EVENT_MEMO_BITS];  // beside its label in interpEventLabels
inline size_t EventMemoSlot(const SSTR *label) { return OpenHash((uintptr_t)label, INTERP_EVENT_MEMO_BITS); }
// Moves whenever a description is deleted; the memos of sites hold only in their epoch.
uint64_t iInfoEpoch = 1;
// A description is deleted: no memo may lead to it.
inline void ForgetEventMemos() {
  memset(interpEventLabels, 0, sizeof interpEventLabels);
  iInfoEpoch++;
}

void ForgetAllBlocks() {
  auto &blocks = Blocks();
  for (auto &entry : blocks) delete entry.second;
  blocks.clear();
  memset(iRecent, 0, sizeof iRecent);
  ForgetEventMemos();
}

// The kept description of block when it is the one run last in its slot, else NULL.
inline BlockInfo *RecentInfo(const SSTR *block) {
  if (!block || block->sNum <= 0) return nullptr;
  const RecentBlock &recent = RecentSlot(block);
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
  auto &blocks = Blocks();
  auto it = blocks.find(block);
  if (it != blocks.end() && (it->second->text != block->sText || it->second->len != block->sLen)) {
    ForgetEventMemos();
    delete it->second;
    blocks.erase(it);
    it = blocks.end();
  }
  BlockInfo *info = it != blocks.end() ? it->second : (blocks[block] = ReadBlock(block));
  RecentSlot(block) = {block, info};
  return info;
}

// The description of a block an event may run in place, or NULL when the event is
// to take the handler's way: a block that is none, or is not kept.
inline BlockInfo *KeptInfoOf(const SSTR *block) {
  if (BlockInfo *info = RecentInfo(block)) return info;
  if (!block || block->sNum <= 0 || !CodeIsCodeBlock(block)) return nullptr;
  std::unique_ptr<BlockInfo> none;
  return InfoOf(block, none);
}

// ---- The whole-section check of fast mode ----------------------------------------

// Instructions of fast mode's copy only, numbered in the range the opcode list
// leaves free; in a block those numbers do nothing. A pair runs as one dispatch
// and counts as two instructions; its second opcode stays in place for jumps
// that land on it. The longer groups count as they are long.
#define INTERP_FAST_OP_LIST(X)                                                                \
  X(OP_FAST_POST_INC_POP)    /* OP_POST_INC, OP_POP */                                        \
  X(OP_FAST_POST_DEC_POP)    /* OP_POST_DEC, OP_POP */                                        \
  X(OP_FAST_ADD_ASSIGN_POP)  /* OP_ADD_ASSIGN, OP_POP */                                      \
  X(OP_FAST_SUB_ASSIGN_POP)  /* OP_SUB_ASSIGN, OP_POP */                                      \
  X(OP_FAST_ASSIGN_POP)      /* OP_ASSIGN, OP_POP */                                          \
  X(OP_FAST_PUSHL_PUSHL)     /* OP_PUSHL, OP_PUSHL of two locals */                           \
  X(OP_FAST_PUSHSYS)         /* OP_PUSHL of a system variable */                              \
  X(OP_FAST_CALL)            /* OP_PUSHV1 of the argument count, OP_EXECR */                  \
  X(OP_FAST_CALLER_ARG)      /* the same, calling ParamInt, ParamStr or ParamResID */         \
  X(OP_FAST_EVENT_CALL)      /* the same, calling the event built-in */                       \
  X(OP_FAST_TEST_EQ_BRANCH)  /* OP_PUSHL local, OP_PUSHV*, OP_EQ, OP_WHILEZ or OP_IFZ */       \
  X(OP_FAST_TEST_NE_BRANCH)  /* the same with OP_NE, and in their order OP_GE, OP_GT, ... */ \
  X(OP_FAST_TEST_GE_BRANCH)                                                                  \
  X(OP_FAST_TEST_GT_BRANCH)                                                                  \
  X(OP_FAST_TEST_LE_BRANCH)                                                                  \
  X(OP_FAST_TEST_LT_BRANCH)                                                                  \
  X(OP_FAST_LOCAL_ADD_LOCAL) /* OP_PUSHL, OP_PUSHL (locals), OP_ADD_ASSIGN, OP_POP */         \
  X(OP_FAST_LOCAL_SUB_LOCAL) /* the same with OP_SUB_ASSIGN */                                \
  X(OP_FAST_LOCAL_INC)       /* OP_PUSHL local, OP_POST_INC, OP_POP */                        \
  X(OP_FAST_LOCAL_DEC)       /* OP_PUSHL local, OP_POST_DEC, OP_POP */                        \
  X(OP_FAST_LOCAL_ADD_CONST) /* OP_PUSHL local, OP_PUSHV*, OP_ADD */                          \
  X(OP_FAST_LOCAL_SUB_CONST) /* the same with OP_SUB */                                       \
  X(OP_FAST_PROP_GET_INT)    /* OP_PUSHL, OP_PUSHPT, OP_PUSHV1 2, OP_EXECR of the property read */ \
  X(OP_FAST_LOCAL_PROP_GET_INT) /* OP_PUSHL local, that group, OP_ASSIGN, OP_POP */            \
  X(OP_FAST_LOCAL_CALLER_ARG) /* OP_PUSHL local, OP_PUSHV*, OP_FAST_CALLER_ARG's two, OP_ASSIGN, OP_POP */ \
  X(OP_FAST_END)             /* follows the last instruction */
enum FastOp : u8 {
  OP_FAST_BEFORE_FIRST = CODE_OP_RESERVED_FIRST - 1,
#define INTERP_FAST_ENUM(name) name,
  INTERP_FAST_OP_LIST(INTERP_FAST_ENUM)
#undef INTERP_FAST_ENUM
};
static_assert((int)OP_FAST_END <= (int)CODE_OP_RESERVED_LAST, "fast mode's instructions stay in the reserved range");
static_assert(OP_FAST_TEST_LT_BRANCH - OP_FAST_TEST_EQ_BRANCH == OP_LT - OP_EQ && OP_LT - OP_EQ == 5,
              "a test's group is numbered as its comparison");

// The bytes of the property read's group: OP_PUSHL, OP_PUSHPT, OP_PUSHV1 2, OP_EXECR;
// with "a = " before and ";" after it, OP_PUSHL a before and OP_ASSIGN, OP_POP after.
enum { PROP_GET_BYTES = 13, LOCAL_PROP_GET_BYTES = 3 + PROP_GET_BYTES + 2 };

inline bool IsCallerArg(InterpHandler h) {
  const InterpHandler *k = interpLibrary.callerArgHandlers;
  return h && (h == k[0] || h == k[1] || h == k[2]);
}

// Checks the whole code section for fast mode: every instruction with its
// operands lies inside it, every jump lands on an instruction or at the end,
// every variable number names a system variable or one of the block's locals,
// and every built-in number is known. Makes the copy fast mode runs
// (plan.opsStore), which holds nothing of any one run: no-ops read OP_NOP, a
// local's number counts from the run's first local, a system variable is pushed
// by OP_FAST_PUSHSYS, jumps out of the section land on codeEnd, the fused groups
// stand in for their first instruction, and OP_FAST_END follows. Marks
// plan.readsTime where the code names TIME's variable.
bool CheckSection(const u8 *code, const BlockInfo &info, RunPlan &plan) {
  const i32 timeVar = iTime != &iDummy ? (i32)(iTime - interpVars) : -1;
  const i32 start = info.codePos + CODE_SECTION_HEADER, end = info.codeEnd;
  const i32 localCount = info.LocalCount();
  if (start > end) return false;  // a code section cut inside its header
  std::vector<u8> &ops = plan.opsStore;
  ops.assign(code, code + end);
  ops.push_back(OP_FAST_END);
  std::vector<bool> at((size_t)end + 1, false);
  std::vector<i32> targets;  // operand offset, then target
  for (i32 pc = start; pc < end;) {
    at[(size_t)pc] = true;
    const u8 op = code[pc];
    const CodeOperand operand = CodeOpRunOperand(op);
    i32 size = CodeOperandBytes(operand);
    if (operand == CODE_OPERAND_TEXT) {
      i32 p = pc + 1;
      while (p < end && code[p]) p++;
      if (p >= end) return false;
      size = p - pc;
    }
    if (pc + 1 + size > end) return false;
    if (operand == CODE_OPERAND_FUNCTION &&
        (!interpLibrary.functions || CodeRead16(code + pc + 1) >= (u32)interpLibrary.functionCount))
      return false;
    if (operand == CODE_OPERAND_VARIABLE) {
      const i32 v = CodeRead16(code + pc + 1);
      if (v >= iNSys && v - iNSys >= localCount) return false;
      if (v == timeVar) plan.readsTime = true;
      if (v >= iNSys) CodeWrite16(&ops[(size_t)pc + 1], (u32)(v - iNSys));
    }
    if (operand == CODE_OPERAND_TARGET) {
      targets.push_back(pc + 1);
      targets.push_back(CodeRead16(code + pc + 1));
    }
    const CodeOpKind kind = CodeOpKindOf(op);
    ops[(size_t)pc] = CodeOpIsValid(op) && kind != CODE_KIND_NEVER && kind != CODE_KIND_REFUSED ? op : (u8)OP_NOP;
    if (op == OP_PUSHL && CodeRead16(code + pc + 1) < iNSys) ops[(size_t)pc] = OP_FAST_PUSHSYS;
    pc += 1 + size;
  }
  at[(size_t)end] = true;
  SSTR *lastString = nullptr;  // of the last OP_PUSHPT so far
  for (i32 pc = start; pc < end; pc++) {
    if (!at[(size_t)pc]) continue;
    const u8 op = code[pc];
    if (op == OP_PUSHPT) lastString = CodeStrGet(CodeRead32(code + pc + 1));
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
    } else if (op == OP_PUSHV1 && pc + 2 < end && code[pc + 2] == OP_EXECR && at[(size_t)pc + 2]) {
      const u16 fi = CodeRead16(code + pc + 3);
      const InterpHandler handler = interpLibrary.functions[fi].handler;
      pair = code[pc + 1] == 1 && IsCallerArg(handler) ? OP_FAST_CALLER_ARG : OP_FAST_CALL;
      // Fewer arguments than the resource and the label: the call path finds the label in
      // no argument of its own, and the site none to compare.
      if (pair == OP_FAST_CALL && handler && handler == interpLibrary.eventHandler && lastString &&
          code[pc + 1] >= 2 && plan.events.size() <= 0xFF) {
        // The count moves into the site, whose number takes its place.
        pair = OP_FAST_EVENT_CALL;
        plan.events.push_back({code[pc + 1], fi, lastString, lastString->sText, 0, 0, {}});
        ops[(size_t)pc + 1] = (u8)(plan.events.size() - 1);
      }
    }
    if (pair) ops[(size_t)pc] = pair;
    // "ResPropGetInt(v, "Name")" of a variable v, and "a = ResPropGetInt(v, "Name");" of a local a.
    if (op == OP_PUSHL && pc + PROP_GET_BYTES <= end && code[pc + 3] == OP_PUSHPT && code[pc + 8] == OP_PUSHV1 &&
        code[pc + 9] == 2 && code[pc + 10] == OP_EXECR && plan.sites.size() <= 0xFFFF) {
      const u32 fi = CodeRead16(code + pc + 11);
      const SSTR *name = CodeStrGet(CodeRead32(code + pc + 4));
      if (name && name->sText && interpLibrary.propGetIntHandler &&
          interpLibrary.functions[fi].handler == interpLibrary.propGetIntHandler) {
        const i32 v = CodeRead16(code + pc + 1);
        CodeWrite16(&ops[(size_t)pc + 1], (u32)plan.sites.size());
        plan.sites.push_back({(u16)(v >= iNSys ? v - iNSys : v), v < iNSys, (u16)fi, name, {}});
        ops[(size_t)pc] = OP_FAST_PROP_GET_INT;
        // A local pushed before it goes alone, so that this group runs, or joins it as the
        // local its value is assigned to.
        if (pc >= start + 3 && at[(size_t)pc - 3] && code[pc - 3] == OP_PUSHL && CodeRead16(code + pc - 2) >= iNSys)
          ops[(size_t)pc - 3] = pc + PROP_GET_BYTES + 2 <= end && code[pc + PROP_GET_BYTES] == OP_ASSIGN &&
                                        code[pc + PROP_GET_BYTES + 1] == OP_POP
                                    ? (u8)OP_FAST_LOCAL_PROP_GET_INT
                                    : (u8)OP_PUSHL;
        continue;
      }
    }
    // Longer groups of a local: its test against a constant, "a += b;" of two
    // locals and "a++;". The instructions after the first keep their opcodes.
    if (op != OP_PUSHL || CodeRead16(code + pc + 1) < iNSys) continue;
    const i32 k = pc + 3;
    const u8 kop = k < end ? code[k] : 0;
    const i32 width = IsValuePush(kop) ? codeOps.op[kop].bytes : 0;
    const i32 cmp = k + 1 + width;
    if (width && cmp + 4 <= end && code[cmp] >= OP_EQ && code[cmp] <= OP_LT &&
        (code[cmp + 1] == OP_WHILEZ || code[cmp + 1] == OP_IFZ)) {
      ops[(size_t)pc] = (u8)(OP_FAST_TEST_EQ_BRANCH + (code[cmp] - OP_EQ));
    } else if (kop == OP_PUSHL && k + 5 <= end && CodeRead16(code + k + 1) >= iNSys &&
               (code[k + 3] == OP_ADD_ASSIGN || code[k + 3] == OP_SUB_ASSIGN) && code[k + 4] == OP_POP) {
      ops[(size_t)pc] = code[k + 3] == OP_ADD_ASSIGN ? OP_FAST_LOCAL_ADD_LOCAL : OP_FAST_LOCAL_SUB_LOCAL;
    } else if (width && cmp + 7 <= end && code[cmp] == OP_PUSHV1 && code[cmp + 1] == 1 && code[cmp + 2] == OP_EXECR &&
               IsCallerArg(interpLibrary.functions[CodeRead16(code + cmp + 3)].handler) &&
               code[cmp + 5] == OP_ASSIGN && code[cmp + 6] == OP_POP) {
      // "a = ParamInt(k);" and the like.
      ops[(size_t)pc] = OP_FAST_LOCAL_CALLER_ARG;
      if (pc >= 3 && ops[(size_t)pc - 3] == OP_FAST_PUSHL_PUSHL) ops[(size_t)pc - 3] = OP_PUSHL;
    } else if ((kop == OP_POST_INC || kop == OP_POST_DEC) && k + 2 <= end && code[k + 1] == OP_POP) {
      ops[(size_t)pc] = kop == OP_POST_INC ? OP_FAST_LOCAL_INC : OP_FAST_LOCAL_DEC;
    } else if (width && cmp < end && (code[cmp] == OP_ADD || code[cmp] == OP_SUB)) {
      ops[(size_t)pc] = code[cmp] == OP_ADD ? OP_FAST_LOCAL_ADD_CONST : OP_FAST_LOCAL_SUB_CONST;
      // "a = b + 1;": a local pushed before it goes alone, so that this group runs.
      if (pc >= 3 && ops[(size_t)pc - 3] == OP_FAST_PUSHL_PUSHL) ops[(size_t)pc - 3] = OP_PUSHL;
    }
  }
  for (size_t i = 0; i < targets.size(); i += 2) {
    const i32 t = targets[i + 1];
    if (t < start || (t < end && !at[(size_t)t])) return false;
    if (t > end) CodeWrite16(&ops[(size_t)targets[i]], (u32)end);
  }
  return true;
}

// Makes the plan of info for the library of now.
__attribute__((noinline)) RunPlan *MakePlan(BlockInfo &info, const u8 *code) {
  info.plans.push_back(std::make_unique<RunPlan>());
  RunPlan &plan = *info.plans.back();
  plan.functions = interpLibrary.functions;
  plan.functionCount = interpLibrary.functionCount;
  plan.code = code;
  plan.codeEnd = info.codeEnd;
  plan.localCount = info.LocalCount();
  plan.readsTime = false;
  plan.fast = CheckSection(code, info, plan);
  plan.readsTime |= !plan.fast;
  plan.ops = plan.opsStore.data();
  // Between two jumps fast mode runs at most one instruction per byte of the section.
  const int64_t soft = (int64_t)iMaxInstr - (info.codeEnd - (info.codePos + CODE_SECTION_HEADER));
  plan.softLimit = soft < INT32_MIN ? INT32_MIN : (i32)soft;
  plan.fastLocalsAt = plan.fast ? 0xFFFF - iNSys - plan.localCount : -1;
  plan.empty = sstrEmpty;
  for (u8 t : info.localTypes) plan.locals.push_back({t, InitialValue(t)});
  info.plan = &plan;
  return &plan;
}

// The plan holds for the built-ins it saw; a library swapped since makes another.
inline RunPlan *PlanOf(BlockInfo &info, const u8 *code) {
  RunPlan *plan = info.plan;
  if (!plan || plan->functions != interpLibrary.functions || plan->functionCount != interpLibrary.functionCount)
    plan = MakePlan(info, code);
  return plan;
}

// ---- Runs ---------------------------------------------------------------------------

// What the interpreter keeps of an active run beside its state, by the state's index.
struct Frame {
  // A run is named (resource name and label, cut to INTERP_NAME_MAX) only when a
  // message, a trace line or the call-stack dump asks for it: most runs never
  // are. Until then its state's stName is empty and this remembers what to use.
  const Res *nameRes;
  const char *nameLabel;
  bool namePending;
  SSTR *block;
  // The loop's view of the run, fixed for its length: the plan of its block it
  // began with (NULL for a block without code) and where its locals start in
  // interpVars. Its arguments start at its state's stArgOffset.
  RunPlan *plan;
  i32 softLimit;  // its plan's, beside the loop's other reads of the frame
  i32 localBase;
  bool fastAllowed;  // the block passed the check, and this run may use it
  bool readsTime;    // the run counts in iTimeReaders
  bool holdsBlock;   // the run holds a reference on its block (see Begin)
  // A run the loop began for a call of the event built-in (NULL for one begun by
  // Interp): the call's result cell, its opcode and the label held for it (NULL
  // where the caller's block holds it).
  InterpCell *callResult;
  u8 callOp;
  SSTR *callLabel;
};
Frame iFrames[INTERP_MAX_DEPTH];

void NameNow(InterpState *st, Frame &f) {
  snprintf(st->stName, sizeof st->stName, "%s%s", (f.nameRes && f.nameRes->rName) ? f.nameRes->rName : "",
           f.nameLabel ? f.nameLabel : "");
  f.namePending = false;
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

void TraceInstruction(i32 pc, int op, const InterpCell *top) {
  char b[64];
  snprintf(b, sizeof b, "^G%04X^A: ^c%02X ^y% 3i", pc, op, (i32)(top - iStack));
  std::string line = b;
  for (const InterpCell *c = iStack; c < top; c++) AppendCell(line, *c);
  line += "\n";
  CodeDebugPrintf(1, nullptr, "%s", line.c_str());
}

// The trace lines of the interpreter; the format is not even looked at while
// the trace is off.
#define INTERP_DEBUG(...)                                   \
  do {                                                      \
    if (Debug()) CodeDebugPrintf(1, nullptr, __VA_ARGS__); \
  } while (0)

// What the trace shows of a run's set-up, section by section.
void TraceSetUp(const BlockInfo &info) {
  i32 count = 0;
  for (const BlockInfo::Section &section : info.sections) {
    if (section.tag == CODE_SECTION_TYPES) {
      INTERP_DEBUG("^ainterp: ^Cfound vars - initing\n");
      count += section.end > section.pos + 3 ? section.end - (section.pos + 3) : 0;
      INTERP_DEBUG("^wVariables: ^c%i system %i local\n", iNSys, count);
    } else if (section.tag == CODE_SECTION_NAMES) {
      INTERP_DEBUG("^ainterp: ^Cfound var names - storing offset\n");
    }
  }
}

// Where the locals and the argument slots of a run begun now start: above the top run's.
struct Offsets {
  i32 locals, args;
};
inline Offsets NextOffsets() {
  if (!interpDepth) return {0, 0};
  const InterpState &prev = interpStates[interpDepth - 1];
  return {prev.stLocalOffset + prev.stLocalCount, prev.stArgOffset + iArgCount};
}

// Whether the arrays hold what a run of info asks for on top of the runs already active.
// top is the stack's top, at or above its start; the offsets are never negative. As
// InterpGrow, with the stack's room found from the pointers.
inline bool HasRoom(const BlockInfo &info, const InterpCell *top, Offsets at) {
  return (uintptr_t)top + info.reqStack * sizeof(InterpCell) < (uintptr_t)(iStack + INTERP_STACK_CELLS) &&
         at.args + info.reqArgs < INTERP_ARG_SLOTS && at.locals + info.LocalCount() < INTERP_LOCAL_SLOTS;
}
inline bool HasRoom(const BlockInfo &info, Offsets at) { return HasRoom(info, iTop, at); }

// A run the loop begins for a call of the event built-in: the call's result cell,
// its opcode and the label held for the run. Interp's runs have none.
struct EventCallSite {
  InterpCell *result;
  u8 op;
  SSTR *label;
};

// Begins a run of block for r on top of the runs already active, its locals and
// arguments at `at`: pushes its state and sets it and its frame up, once, from
// what was read of its block. The caller has found the depth and the room for
// it. script is r's Script, as the caller found it. st and f are the state and
// the frame at interpDepth. counted: the library keeps its counts, the run is
// not the outermost and r and script are given (a site's run), so that its begin
// has no work.
__attribute__((always_inline)) inline void Begin(InterpState *__restrict const st, Frame *__restrict const f,
                                                 const char *label, SSTR *block, Res *r, BlockInfo &info,
                                                 const Script *script, Offsets at, EventCallSite site,
                                                 bool counted = false) {
  BRUME_ASSERT(interpDepth >= 0 && interpDepth < INTERP_MAX_DEPTH && st == &interpStates[interpDepth] &&
               f == &iFrames[interpDepth]);
  interpDepth++;
  const bool outermost = !counted && st == interpStates;
  // The block must outlive the run, which may release its label's block. A run of the
  // block its caller runs (a label firing itself) has it held by the caller, which
  // outlives it.
  f->holdsBlock = outermost || f[-1].block != block;
  if (f->holdsBlock) SStrRef(block);
  const u8 *const code = (const u8 *)block->sText;
  const i32 localCount = info.LocalCount();
  // Every field is set below; the name waits for InterpStateName.
  st->stName[0] = 0;
  st->stLocalOffset = at.locals;
  st->stArgOffset = at.args;
  st->stCallerArgCount = iArgCount;
  st->stCode = code;
  st->stLocalCount = localCount;
  st->stNamesPos = info.namesPos;
  st->stTrace = 0;
  interpTraceIndent += 2;
  if ((counted || script) && (script->scEventMask & CODE_EVENT_SNOOP)) {
    st->stTrace = 1;
    interpTraceCount++;
  }
  f->nameRes = r;
  f->nameLabel = label;
  f->namePending = true;
  f->block = block;
  f->callResult = site.result;
  f->callOp = site.op;
  f->callLabel = site.label;
  st->stSavedBlockCmd = iBlockCmd->ivValue;
  st->stSavedCodeThing = iCodeThing->ivValue;
  st->stSavedSelf = iSelf->ivValue;
  st->stSavedCodeThingType = iCodeThingType->ivValue;
  f->localBase = iNSys + at.locals;
  // A block without code is never checked: it counts as one that may read TIME.
  RunPlan *plan = nullptr;
  f->readsTime = true;
  if (info.codePos >= 0) {
    // The loop's view, for a block it will run.
    plan = PlanOf(info, code);
    st->stPC = info.codePos + CODE_SECTION_HEADER;
    f->fastAllowed = at.locals <= plan->fastLocalsAt;
    f->softLimit = plan->softLimit;
    f->readsTime = plan->readsTime;
  } else {
    st->stPC = 0;
  }
  f->plan = plan;
  iInstrCount = 0;
  // TIME holds the milliseconds of this run's start wherever it can be read.
  iTimeReaders += f->readsTime;
  if (iTimeReaders) {
    const double now = _timingSDL_getTime();
    if (iFirstRunTime == 0) {
      iFirstRunTime = now;
      if (now != 0) iTimeReaders--;
    }
    iTime->ivValue = (u32)(i32)((now - iFirstRunTime) * 1000.0);
  }
  iCodeThing->ivValue = (uintptr_t)r;
  iSelf->ivValue = (counted || r) ? (u32)r->rID : (u32)-1;
  iBlockCmd->ivValue = 0;
  InterpVar *v = &interpVars[iNSys + at.locals];
  if (plan && plan->empty == sstrEmpty) {
    CopyVars(v, plan->locals.data(), localCount);
  } else {
    for (u8 t : info.localTypes) *v++ = {t, InitialValue(t)};
  }
  if (Debug()) {
    CodeDebugPrintf(1, nullptr, "^Cinterp: initializing local vars\n");
    TraceSetUp(info);
  }
  // The locals the REQ section asks for, added up over the active runs (a 16-bit
  // count), must be those the runs have: as every run below passed this, the
  // sum below this run's is where its locals start.
  if (!info.reqMatches) {
    const i32 localReq = info.hasReq ? (u16)(info.reqLocals + at.locals) : 0;
    if (at.locals + localCount != localReq) {
      Log(LOG_ERROR, "InterpBegin: %s, mismatched localnum %d + localoffset %d <> localreq %d - WTF?!?\n",
          InterpStateName(st), localCount, at.locals, localReq);
      SysExit(SYSEXIT_FATAL);
    }
  }
  const InterpLibrary &lib = interpLibrary;
  if (counted || lib.aliasCount) {
    st->stAliasMark = *lib.aliasCount;
    st->stStrMark = *lib.strCount;
    if (!counted && outermost && lib.begin && (!lib.filterCount || *lib.filterCount)) lib.begin(st);
  } else {
    st->stAliasMark = st->stStrMark = 0;
    if (lib.begin) lib.begin(st);
  }
}

// Ends the top run: the library closes its scope, the system variables get back
// what they held at its start, and its state is popped.
// st and f are the state and the frame of the top run.
__attribute__((always_inline)) inline void End(InterpState *const st, Frame *const f) {
  // The room a run needs was found before it began: its cells never pass the stack's end.
  BRUME_ASSERT(interpDepth > 0 && iTop >= iStack && iTop - iStack < INTERP_STACK_CELLS &&
               st == &interpStates[interpDepth - 1] && f == &iFrames[interpDepth - 1]);
  const InterpLibrary &lib = interpLibrary;
  if (lib.end && (!lib.aliasCount || *lib.aliasCount != st->stAliasMark || *lib.strCount != st->stStrMark ||
                  (st == interpStates && *lib.strCount)))
    lib.end(st);
  interpTraceCount -= st->stTrace;  // 0 or 1
  interpTraceIndent -= 2;
  iTimeReaders -= f->readsTime;
  iBlockCmd->ivValue = st->stSavedBlockCmd;
  iCodeThing->ivValue = st->stSavedCodeThing;
  iSelf->ivValue = st->stSavedSelf;
  iCodeThingType->ivValue = st->stSavedCodeThingType;
  iArgCount = st->stCallerArgCount;
  SSTR *const block = f->block;
  interpDepth--;
  if (f->holdsBlock) SStrDropRef(block);
  ResChanged();
  INTERP_DEBUG("^ainterp: ^Ccode finished - exiting\n");
}
inline void End() { End(&interpStates[interpDepth - 1], &iFrames[interpDepth - 1]); }

// Stops the run with an error about a block that breaks the interpreter's assumptions.
void BadBlock(i32 index, i32 pc, const char *what) {
  Log(LOG_ERROR, "In %s:\n", InterpStateName(&interpStates[index]));
  Log(LOG_ERROR, "Interp: %s at %04X - run stopped\n", what, pc);
}

// ---- Events run in the loop ---------------------------------------------------------

// Begins the event of a call of the event built-in as a run stacked on the
// caller's, for the loop to run in place of the handler: when the event is plain
// and its run would begin (a kept code block with code, room and depth for it).
// Otherwise nothing happens and the handler runs, which then meets whatever made
// the event not plain, with its own messages.
// The memo of a site for the call's arguments when it holds: the label is the
// site's own string, the resource's Script and the element's block are those it
// was found for, and the run has no aliases, which would make the event not plain.
inline const EventMemo *SiteMemo(const EventSite *site, const InterpVar *args, Res **r) {
  const InterpLibrary &lib = interpLibrary;
  if (!site || site->epoch != iInfoEpoch || args[1].ivType != CODE_TYPE_STR ||
      (const SSTR *)args[1].ivValue != site->label || args[0].ivType == CODE_TYPE_NONE || !lib.aliasCount ||
      *lib.aliasCount != interpStates[interpDepth - 1].stAliasMark)
    return nullptr;
  const EventMemo &m = site->memo;
  *r = ResByID((i32)(u32)args[0].ivValue);
  return *r && MemoHolds(m, *r) && m.element->pValue == m.block ? &m : nullptr;
}

// The memo of a fast-mode event call's site (its arguments in the cells from)
// when the call would begin its event's run as the call path does: the built-in
// is still the event one, no filter runs over the arguments, the memo holds and
// the event is fired, and the run has its depth and its room at `at` with the
// stack's top at newTop. *r receives the resource. NULL for whatever the call
// path must decide.
__attribute__((always_inline)) inline const EventMemo *SiteHit(EventSite &site, const InterpCell *from,
                                                               const InterpCell *stack, const InterpState &caller,
                                                               Offsets at, const InterpCell *newTop, Res **r) {
  const InterpLibrary &lib = interpLibrary;
  if (site.epoch != iInfoEpoch || from < stack || from[1].icType != CODE_TYPE_STR ||
      (const SSTR *)from[1].icValue != site.label || from[0].icType == CODE_TYPE_NONE || !lib.aliasCount ||
      *lib.aliasCount != caller.stAliasMark || (lib.filterArgs && (!lib.filterCount || *lib.filterCount)))
    return nullptr;
  const InterpHandler h = lib.functions[site.function].handler;
  if (!h || h != lib.eventHandler) return nullptr;
  const EventMemo &m = site.memo;
  Res *res = ResByID((i32)(u32)from[0].icValue);
  if (!res || !MemoHolds(m, res) || m.element->pValue != m.block ||
      (site.bit != CODE_EVENT_ALWAYS && !(m.script->scEventMask & site.bit)))
    return nullptr;
  const BlockInfo &info = *m.info;
  if (interpDepth >= INTERP_MAX_DEPTH || !HasRoom(info, newTop, at)) return nullptr;
  *r = res;
  return &m;
}

// Begins the event of a call of the event built-in as a run stacked on the
// caller's, for the loop to run in place of the handler: when the event is plain
// and its run would begin (a kept code block with code, room and depth for it).
// Otherwise nothing happens and the handler runs, which then meets whatever made
// the event not plain, with its own messages. site is the call's in fast mode,
// or NULL.
__attribute__((always_inline)) inline bool BeginEvent(InterpCell *result, InterpVar *args, u8 op, EventSite *site) {
  InterpEventCall call;
  Script *script = nullptr;
  PROPERTY *element;
  BlockInfo *info;
  SSTR *held = nullptr;  // the label, when the run must hold it
  if (const EventMemo *kept = SiteMemo(site, args, &call.r)) {
    if (site->bit != CODE_EVENT_ALWAYS && !(kept->script->scEventMask & site->bit)) return false;
    call.label = site->label;
    script = kept->script;
    element = kept->element;
    info = kept->info;
  } else {
    if (!interpLibrary.eventCall || !interpLibrary.eventCall(args, &call)) return false;
    const size_t slot = EventMemoSlot(call.label);
    EventMemo &m = iEventMemo[slot];
    if (interpEventLabels[slot] == call.label && MemoHolds(m, call.r)) {
      // What CodeEventLabel would find again, and its one test that does not hang on a list.
      if (call.bit != CODE_EVENT_ALWAYS && !(m.script->scEventMask & call.bit)) return false;
      script = m.script;
      element = m.element;
      const SSTR *block = element->pValue;
      info = block == m.block && m.info->text == block->sText && m.info->len == block->sLen
                 ? m.info
                 : KeptInfoOf(block);
    } else {
      element = CodeEventLabel(call.r, call.label, call.bit, &script);
      info = element ? KeptInfoOf(element->pValue) : nullptr;
      if (info) {
        interpEventLabels[slot] = call.label;
        m = {call.r->rScriptID, propertyGeneration, script, element, element->pValue, info};
      }
    }
    if (!info) return false;
    // A site keeps only a block with code: its memo's block is one to begin.
    if (site && call.label == site->label && info->codePos >= 0) {
      site->memo = {call.r->rScriptID, propertyGeneration, script, element, element->pValue, info};
      site->epoch = iInfoEpoch;
      site->bit = call.bit;
    } else {
      held = call.label;
    }
  }
  if (info->codePos < 0 || interpDepth >= INTERP_MAX_DEPTH) return false;
  const Offsets at = NextOffsets();
  if (!HasRoom(*info, at)) return false;
  // The event may drop the last string holding a label that is not the site's own
  // string: the run holds it.
  SSTR *label = held ? (held = SStrRef(held)) : call.label;
  ResChanged();
  Begin(&interpStates[interpDepth], &iFrames[interpDepth], label->sText, element->pValue, call.r, *info, script, at,
        {result, op, held});
  return true;
}

// Ends a run begun by BeginEvent, where the handler would have returned; the
// call gives 1, as the handler's does. st and f are the state and the frame of
// the top run.
__attribute__((always_inline)) inline void EndEvent(InterpState *st, Frame *f, InterpCell *top) {
  InterpCell *result = f->callResult;
  SSTR *label = f->callLabel;
  iTop = top;
  End(st, f);
  if (label) SStrDropRef(label);
  result->icValue = 1;
}

// ---- The instruction loop -----------------------------------------------------------

// The loop runs in one of three modes. Checked mode tests the instruction limit
// before every instruction and every operand as it comes. Trace mode is checked
// mode with a trace line per instruction. Fast mode runs a run whose code
// section was checked as a whole (every operand, every jump target) and tests
// the limit only at jumps and after built-in calls, where it hands over to
// checked mode while the limit is still out of reach; so both stop at the same
// instruction.
enum { MODE_CHECKED, MODE_FAST, MODE_TRACE };
// How a stretch of the loop ended: the run it began with is over, or the top
// run goes on in the other mode.
enum { LOOP_DONE, LOOP_FAST, LOOP_CHECKED };

// The variable of an OP_PUSHL operand in checked mode: a system variable or one
// of the run's own locals; NULL for any other number.
inline InterpVar *Variable(i32 v, const Frame &f) {
  if (v >= iNSys) {
    v = (u16)(v + (f.localBase - iNSys));
    if (v < f.localBase || v >= f.localBase + f.plan->localCount) return nullptr;
  }
  return &interpVars[v];
}

inline int ModeOf(const Frame &f, i32 count) {
  return f.fastAllowed && count <= f.plan->softLimit ? LOOP_FAST : LOOP_CHECKED;
}

// The constant a value push at k pushes; moves k past the push.
inline u32 PushedConstant(const u8 *&k) {
  const u8 op = *k++;
  u32 y;
  switch (op) {
    case OP_PUSHV1: y = *k++; break;
    case OP_PUSHV2: y = CodeRead16(k); k += 2; break;
    default: y = CodeRead32(k); k += 4; break;
  }
  return y;
}

// A fused local plus or minus a constant (OP_FAST_LOCAL_ADD_CONST or _SUB_CONST
// at ip - 1): the cell it leaves is the one the three instructions leave, the
// local's own with the number in it.
inline void LocalWithConstant(InterpCell *c, const u8 *&ip, InterpVar *locals, bool add) {
  InterpVar *var = &locals[CodeRead16(ip)];
  const u8 *k = ip + 2;
  const u32 y = PushedConstant(k);
  PushVar(c, var);
  SetNum(c, add ? (u32)var->ivValue + y : (u32)var->ivValue - y);
  ip = k + 1;
}

// A fused test of a local against a constant and its branch (OP_FAST_TEST_*_BRANCH
// at ip - 1): moves ip past the group or to the branch's target; returns where
// the branch's opcode lies.
template <int kCompare>
inline const u8 *TestBranch(const u8 *&ip, const u8 *code, const InterpVar *locals) {
  const uintptr_t value = locals[CodeRead16(ip)].ivValue;
  const u8 *k = ip + 2;
  const u32 y = PushedConstant(k);
  const i32 x = (i32)(u32)value;
  bool holds;
  switch (kCompare) {
    case OP_EQ: holds = value == (uintptr_t)y; break;
    case OP_NE: holds = value != (uintptr_t)y; break;
    case OP_GE: holds = x >= (i32)y; break;
    case OP_GT: holds = x > (i32)y; break;
    case OP_LE: holds = x <= (i32)y; break;
    default: holds = x < (i32)y; break;
  }
  ip = holds ? k + 4 : code + CodeRead16(k + 2);
  return k + 1;
}

// The argument of the event call that began the top run (its state st) that a
// caller's-argument built-in called with paramNum asks for, when it is there and
// of that type; NULL for anything the built-in itself must answer.
inline const InterpVar *CallerArg(const InterpState *st, i32 paramNum, u8 type) {
  if (st == interpStates) return nullptr;
  const int64_t slot = InterpCallerArgSlotOf(st, paramNum);
  if (paramNum < 0 || slot >= st->stArgOffset) return nullptr;
  const InterpVar *v = iArgs + slot;
  return v->ivType == type ? v : nullptr;
}

// What the property read's group (its site s, whose variable is var) gives, when
// the built-in it calls is still the property read, no filter runs over the
// arguments, and the resource and a plain field of it are there: the call's
// result type and the field's value. False for anything the built-in itself
// must answer, with its messages.
inline bool PropRead(PropSite &s, const InterpVar *var, u8 *type, i32 *value) {
  const InterpFunction &fn = interpLibrary.functions[s.function];
  if (!fn.handler || fn.handler != interpLibrary.propGetIntHandler) return false;
  if (interpLibrary.filterArgs && (!interpLibrary.filterCount || *interpLibrary.filterCount)) return false;
  const Res *r = ResByID((i32)(u32)var->ivValue);
  if (!r) return false;
  const ResProp *p = ResTypeFindPropKept(&s.kept, r->rTypeID, s.name->sText);
  if (!p || p->propGetProc) return false;
  *type = fn.returnType;
  return ResPropReadField(r, p, value);
}

// What a caller's-argument built-in gives for the argument v, and the cell it leaves.
inline uintptr_t CallerArgValue(u8 type, const InterpVar *v) {
  return type == CODE_TYPE_STR ? v->ivValue : (u32)v->ivValue;
}
inline void CallerArgResult(InterpCell *c, u8 type, const InterpVar *v) {
  c->icRef = nullptr;
  c->icType = type;
  c->icValue = CallerArgValue(type, v);
}

// A call's arguments go from the stack to the argument slots: an InterpVar is
// a cell's tail. Most calls have a few.
inline void CopyArgs(InterpVar *args, const InterpCell *from, i32 n) {
  switch (n) {
    case 4: memcpy(&args[3], &from[3].icType, sizeof(InterpVar)); [[fallthrough]];
    case 3: memcpy(&args[2], &from[2].icType, sizeof(InterpVar)); [[fallthrough]];
    case 2: memcpy(&args[1], &from[1].icType, sizeof(InterpVar)); [[fallthrough]];
    case 1: memcpy(&args[0], &from[0].icType, sizeof(InterpVar)); [[fallthrough]];
    case 0: break;
    default:
      for (i32 i = 0; i < n; i++) memcpy(&args[i], &from[i].icType, sizeof(InterpVar));
  }
}

// Hands a call's n argument cells below top to the argument slots args of the
// caller's run, ended by an empty slot, and makes the lowest of the cells the
// call's result cell, of type; top comes down to it.
__attribute__((always_inline)) inline InterpCell *PassArgs(InterpVar *args, InterpCell *&top, i32 n, u8 type) {
  iArgCount = n;
  top -= n;
  CopyArgs(args, top, n);
  args[n].ivType = CODE_TYPE_NONE;
  args[n].ivValue = 0;
  InterpCell *result = top;
  result->icType = type;
  result->icRef = nullptr;
  return result;
}

// Begins the run of a fast-mode event call's site (its n arguments below top, the
// call's code ending at pc of the caller's run st, f) as the call path would, when
// SiteHit finds it would; leaves iTop above the call's result cell. False, with
// nothing done, for whatever the call path must decide. Kept inline: the loop's
// registers spilled around a call of it cost more than the call saved.
__attribute__((always_inline)) inline bool BeginAtSite(EventSite &site, InterpCell *top, InterpState *st, Frame *f, i32 pc) {
  const i32 n = site.args;
  InterpState &caller = *st;
  const Offsets at = {caller.stLocalOffset + caller.stLocalCount, caller.stArgOffset + n};
  Res *r;
  const EventMemo *m = SiteHit(site, top - n, iStack, caller, at, top - n + 1, &r);
  if (!m) return false;
  InterpCell *result = PassArgs(iArgs + caller.stArgOffset, top, n, interpLibrary.functions[site.function].returnType);
  iTop = top + 1;
  caller.stPC = pc;
  ResChanged();
  // SiteHit found the element's block to be the memo's.
  Begin(st + 1, f + 1, site.labelText, m->block, r, *m->info, m->script, at,
        {result, (u8)OP_EXECR, nullptr}, true);
  return true;
}

#if defined(__GNUC__) && !defined(__clang__)
// Each opcode keeps its own dispatch jump, which g++ would otherwise merge into shared tails,
// and no loads hoisted across the dispatch by global common subexpressions, which leave
// too few registers for the locals' base (it went to the stack, a load per local op);
// nor are a run's fields packed into vector registers to be stored together, which
// costs more instructions than the stores it merges.
#define INTERP_OWN_TAILS __attribute__((optimize("no-crossjumping", "no-gcse", "no-tree-slp-vectorize")))
#else
#define INTERP_OWN_TAILS
#endif

// Runs the top run until it ends or another mode must go on, and the events its
// calls begin in place until they end. Everything it works on comes from and
// goes back to the state and the frame of the top run and the module's counters.
// The op of an OP_EXECR from an event call's site: only such a call reads the
// loop's site, so no other call need clear it.
constexpr int kAtSite = 0x100 | OP_EXECR;

template <int kMode>
INTERP_OWN_TAILS int Loop() {
  constexpr bool kFast = kMode == MODE_FAST;
  constexpr bool kTrace = kMode == MODE_TRACE;
  static void *table[256];
  if (!table[0]) {
    // Numbers the list leaves out act as OP_NULL below the operators and as no-ops above.
    for (int i = 0; i < 256; i++) table[i] = i < OP_SHR_ASSIGN ? &&L_OP_NULL : &&L_OP_NOP;
#define INTERP_LABEL(name, ...) table[name] = &&L_##name;
#define INTERP_FAST_LABEL(name) table[name] = &&L_##name;
    CODE_OP_LIST(INTERP_LABEL)
    if (kFast) { INTERP_FAST_OP_LIST(INTERP_FAST_LABEL) }
#undef INTERP_FAST_LABEL
#undef INTERP_LABEL
  }
  const i32 limit = iMaxInstr;
  // The top run's state and frame.
  InterpState *st = &interpStates[interpDepth - 1];
  Frame *f = &iFrames[interpDepth - 1];
  EventSite *site = nullptr;  // an event call's in fast mode, read only while op is kAtSite
  const u8 *code, *ip;
  const u8 *end = nullptr;  // checked mode's: fast mode needs it rarely
  InterpVar *locals;  // fast mode's local numbers count from here
  i32 count = iInstrCount;
  int op = iLastOp;
  InterpCell *top = iTop;  // one past the top cell
  int outcome = LOOP_DONE;
  InterpCell *a, *b;
  InterpVar *var;
  const u8 *at;
  u32 x, y;
  i32 n;  // the argument count of a call

  // Fast mode runs its own copy of the block, at the same offsets.
#define ENTER()                                  \
  do {                                           \
    code = kFast ? f->plan->ops : f->plan->code; \
    if (!kFast) end = code + f->plan->codeEnd;   \
    ip = code + st->stPC;                        \
    locals = interpVars + f->localBase;          \
  } while (0)
  // Fast mode needs no end test per instruction: OP_FAST_END sits at codeEnd.
#define FETCH()                                      \
  do {                                               \
    if (!kFast && ip >= end) goto run_over;          \
    if (!kFast && count > limit) goto limit_reached; \
    count++;                                         \
    if (kFast) goto *table[*ip++];                   \
    op = *ip++;                                      \
    goto *table[op];                                 \
  } while (0)
#define NEXT()                                                               \
  do {                                                                       \
    if (kTrace) TraceInstruction((i32)(ip - code), op, top);                \
    FETCH();                                                                 \
  } while (0)
  // Fast mode at a jump: near the limit it goes on in checked mode.
#define JUMPED(code_)                             \
  do {                                            \
    if (kFast && count > f->softLimit) {          \
      op = code_;                                 \
      outcome = LOOP_CHECKED;                     \
      goto leave;                                 \
    }                                             \
  } while (0)
  // Two cells to one: the left operand a stays as the top cell and takes the result.
#define BINARY(code_, set)                                          \
  OPCODE(code_) b = --top; a = top - 1; x = (u32)a->icValue; y = (u32)b->icValue; \
  set;                                                                    \
  NEXT();
#define OPCODE(name) L_##name:

  ENTER();
  FETCH();

  OPCODE(OP_NULL) CodeDebugPrintf(kTrace, nullptr, "^gOp-Code recieved: ^y%02X\n", op); NEXT();
  OPCODE(OP_NOP) OPCODE(OP_PUSHG) OPCODE(OP_PUSHP) NEXT();
  OPCODE(OP_STOP) goto stop;
  OPCODE(OP_EXEC) op = OP_EXEC; goto call;
  OPCODE(OP_EXECR) op = OP_EXECR; goto call;
  OPCODE(OP_PUSHV) OPCODE(OP_PUSHV4) PushInt(top++, CodeRead32(ip)); ip += 4; NEXT();
  OPCODE(OP_PUSHV1) PushInt(top++, *ip++); NEXT();
  OPCODE(OP_PUSHV2) PushInt(top++, CodeRead16(ip)); ip += 2; NEXT();
  OPCODE(OP_PUSHL) var = kFast ? &locals[CodeRead16(ip)] : Variable(CodeRead16(ip), *f); ip += 2; if (!var) goto bad_variable; PushVar(top++, var); NEXT();
  OPCODE(OP_PUSHPT) PushStr(top++, CodeStrGet(CodeRead32(ip))); ip += 4; NEXT();
  OPCODE(OP_GOTO) at = ip - 1; ip = code + CodeRead16(ip); JUMPED(OP_GOTO); if (kMode == MODE_CHECKED && ip <= at) goto backwards; NEXT();
  OPCODE(OP_IFZ) ip = (--top)->icValue == 0 ? code + CodeRead16(ip) : ip + 2; JUMPED(OP_IFZ); NEXT();
  OPCODE(OP_WHILEZ) ip = (--top)->icValue == 0 ? code + CodeRead16(ip) : ip + 2; JUMPED(OP_WHILEZ); NEXT();
  OPCODE(OP_TEXT) at = kFast ? code + f->plan->codeEnd : end; while (ip < at && *ip) ip++; ip++; NEXT();
  OPCODE(OP_POP) top--; NEXT();
  BINARY(OP_SHR_ASSIGN, StoreNum(a, (u32)((i32)x >> (y & 31))))
  BINARY(OP_SHL_ASSIGN, StoreNum(a, x << (y & 31)))
  BINARY(OP_OR_ASSIGN, StoreNum(a, x | y))
  BINARY(OP_XOR_ASSIGN, StoreNum(a, x ^ y))
  BINARY(OP_AND_ASSIGN, StoreNum(a, x & y))
  BINARY(OP_SUB_ASSIGN, StoreNum(a, x - y))
  BINARY(OP_ADD_ASSIGN, StoreNum(a, x + y))
  BINARY(OP_MUL_ASSIGN, StoreNum(a, x * y))
  BINARY(OP_DIV_ASSIGN, StoreNum(a, Div(x, y)))
  BINARY(OP_MOD_ASSIGN, if (y) StoreNum(a, Mod(x, y)))
  BINARY(OP_ASSIGN, Assign(a, b))
  BINARY(OP_LOG_OR, SetNum(a, (x || y) ? 1 : 0))
  BINARY(OP_LOG_AND, SetNum(a, (x && y) ? 1 : 0))
  BINARY(OP_OR, SetNum(a, x | y))
  BINARY(OP_XOR, SetNum(a, x ^ y))
  BINARY(OP_AND, SetNum(a, x & y))
  BINARY(OP_EQ, Equal(a, b, true))
  BINARY(OP_NE, Equal(a, b, false))
  BINARY(OP_GE, SetNum(a, (i32)x >= (i32)y))
  BINARY(OP_GT, SetNum(a, (i32)x > (i32)y))
  BINARY(OP_LE, SetNum(a, (i32)x <= (i32)y))
  BINARY(OP_LT, SetNum(a, (i32)x < (i32)y))
  BINARY(OP_SHR, SetNum(a, (u32)((i32)x >> (y & 31))))
  BINARY(OP_SHL, SetNum(a, x << (y & 31)))
  BINARY(OP_SUB, SetNum(a, x - y))
  BINARY(OP_ADD, SetNum(a, x + y))
  BINARY(OP_MOD, SetNum(a, y ? Mod(x, y) : x))
  BINARY(OP_DIV, SetNum(a, Div(x, y)))
  BINARY(OP_MUL, SetNum(a, x * y))
  OPCODE(OP_POST_DEC) BumpRef(top - 1, ~0u); NEXT();
  OPCODE(OP_POST_INC) BumpRef(top - 1, 1u); NEXT();
  OPCODE(OP_PRE_DEC) StoreNum(top - 1, (u32)top[-1].icValue - 1u); NEXT();
  OPCODE(OP_PRE_INC) StoreNum(top - 1, (u32)top[-1].icValue + 1u); NEXT();
  OPCODE(OP_COMPLEMENT) SetNum(top - 1, ~(u32)top[-1].icValue); NEXT();
  OPCODE(OP_NEG) SetNum(top - 1, 0u - (u32)top[-1].icValue); NEXT();
  OPCODE(OP_NOT) SetNum(top - 1, top[-1].icValue ? 0 : 1); NEXT();
  // Fast mode's own; the popped cell is never read again, so only the variable is written.
  OPCODE(OP_FAST_POST_INC_POP) BumpRef(--top, 1u); ip++; count++; NEXT();
  OPCODE(OP_FAST_POST_DEC_POP) BumpRef(--top, ~0u); ip++; count++; NEXT();
  OPCODE(OP_FAST_ADD_ASSIGN_POP) top -= 2; StoreRef(top, (u32)((u32)top[0].icValue + (u32)top[1].icValue)); ip++; count++; NEXT();
  OPCODE(OP_FAST_SUB_ASSIGN_POP) top -= 2; StoreRef(top, (u32)((u32)top[0].icValue - (u32)top[1].icValue)); ip++; count++; NEXT();
  OPCODE(OP_FAST_ASSIGN_POP) top -= 2; if (top->icRef) top->icRef->ivValue = AssignedValue(top, top + 1); ip++; count++; NEXT();
  OPCODE(OP_FAST_PUSHL_PUSHL) PushVar(top, &locals[CodeRead16(ip)]); PushVar(top + 1, &locals[CodeRead16(ip + 3)]); top += 2; ip += 5; count++; NEXT();
  OPCODE(OP_FAST_PUSHSYS) PushVar(top++, &interpVars[CodeRead16(ip)]); ip += 2; NEXT();
  // The count goes where OP_PUSHV1 would have put it: without arguments its cell is
  // the result's, which a handler that writes none leaves as it is.
  OPCODE(OP_FAST_CALL) n = *ip; top->icValue = (u32)n; ip += 2; count++; op = OP_EXECR; goto counted;
  // The same for the event built-in, whose count its site holds.
  // A site whose memo holds begins the event's run here, as the call below would.
  OPCODE(OP_FAST_EVENT_CALL) {
    site = &f->plan->events[*ip];
    n = site->args;
    top->icValue = (u32)n;
    ip += 2;
    count++;
    op = kAtSite;
    if (!BeginAtSite(*site, top, st, f, (i32)(ip + 2 - code))) goto counted;
    top = iTop;
    st++;
    f++;
    count = 0;
    op = 0;
    ENTER();
    if (!f->fastAllowed || count > f->softLimit) {
      outcome = LOOP_CHECKED;
      goto leave;
    }
    FETCH();
  }
  // What the built-in would give, with no call: its argument cell takes the result.
  OPCODE(OP_FAST_CALLER_ARG) {
    const InterpFunction &fn = interpLibrary.functions[CodeRead16(ip + 2)];
    const InterpCell *cell = top - 1;
    const InterpVar *v = IsCallerArg(fn.handler) && cell->icType == CODE_TYPE_INT
                             ? CallerArg(st, (i32)(u32)cell->icValue, fn.returnType)
                             : nullptr;
    if (v) {
      CallerArgResult(top - 1, fn.returnType, v);
      ip += 4;
      count++;
      NEXT();
    }
  }
  goto L_OP_FAST_CALL;
  // The groups leave no cells behind: the cells they would have pushed and
  // popped lie above the stack top, where nothing reads them.
#define INTERP_TEST_BRANCH(name, compare) \
  OPCODE(name) at = TestBranch<compare>(ip, code, locals); count += 3; if (count > f->softLimit) { op = *at; outcome = LOOP_CHECKED; goto leave; } NEXT();
  INTERP_TEST_BRANCH(OP_FAST_TEST_EQ_BRANCH, OP_EQ)
  INTERP_TEST_BRANCH(OP_FAST_TEST_NE_BRANCH, OP_NE)
  INTERP_TEST_BRANCH(OP_FAST_TEST_GE_BRANCH, OP_GE)
  INTERP_TEST_BRANCH(OP_FAST_TEST_GT_BRANCH, OP_GT)
  INTERP_TEST_BRANCH(OP_FAST_TEST_LE_BRANCH, OP_LE)
  INTERP_TEST_BRANCH(OP_FAST_TEST_LT_BRANCH, OP_LT)
#undef INTERP_TEST_BRANCH
  OPCODE(OP_FAST_LOCAL_ADD_LOCAL) var = &locals[CodeRead16(ip)]; if (!IsPointerType(var->ivType)) var->ivValue = (u32)((u32)var->ivValue + (u32)locals[CodeRead16(ip + 3)].ivValue); count += 3; ip += 7; NEXT();
  OPCODE(OP_FAST_LOCAL_SUB_LOCAL) var = &locals[CodeRead16(ip)]; if (!IsPointerType(var->ivType)) var->ivValue = (u32)((u32)var->ivValue - (u32)locals[CodeRead16(ip + 3)].ivValue); count += 3; ip += 7; NEXT();
  OPCODE(OP_FAST_LOCAL_INC) var = &locals[CodeRead16(ip)]; if (!IsPointerType(var->ivType)) var->ivValue = (u32)((u32)var->ivValue + 1u); count += 2; ip += 4; NEXT();
  OPCODE(OP_FAST_LOCAL_DEC) var = &locals[CodeRead16(ip)]; if (!IsPointerType(var->ivType)) var->ivValue = (u32)((u32)var->ivValue - 1u); count += 2; ip += 4; NEXT();
  OPCODE(OP_FAST_LOCAL_ADD_CONST) LocalWithConstant(top++, ip, locals, true); count += 2; NEXT();
  OPCODE(OP_FAST_LOCAL_SUB_CONST) LocalWithConstant(top++, ip, locals, false); count += 2; NEXT();
  // The call's result cell lies where the variable's would; the cells above it, which the
  // group does not write or writes only for itself, nothing reads.
  OPCODE(OP_FAST_PROP_GET_INT) {
    PropSite &site = f->plan->sites[CodeRead16(ip)];
    var = site.sys ? &interpVars[site.var] : &locals[site.var];
    u8 type;
    i32 value;
    if (PropRead(site, var, &type, &value)) {
      top->icRef = nullptr;
      top->icType = type;
      top->icValue = (u32)value;
      top++;
      ip += PROP_GET_BYTES - 1;
      count += 3;
      NEXT();
    }
    PushVar(top++, var);
    ip += 2;
    NEXT();
  }
  OPCODE(OP_FAST_LOCAL_PROP_GET_INT) {
    InterpVar *local = &locals[CodeRead16(ip)];
    PropSite &site = f->plan->sites[CodeRead16(ip + 3)];
    var = site.sys ? &interpVars[site.var] : &locals[site.var];
    u8 type;
    i32 value;
    if (PropRead(site, var, &type, &value)) {
      local->ivValue = AssignedTo(local->ivType, type, (u32)value);
      ip += LOCAL_PROP_GET_BYTES - 1;
      count += 6;
      NEXT();
    }
    PushVar(top++, local);
    ip += 2;
    NEXT();
  }
  OPCODE(OP_FAST_LOCAL_CALLER_ARG) {
    InterpVar *local = &locals[CodeRead16(ip)];
    const u8 *k = ip + 2;
    const i32 paramNum = (i32)PushedConstant(k);
    const InterpFunction &fn = interpLibrary.functions[CodeRead16(k + 3)];
    if (const InterpVar *v = IsCallerArg(fn.handler) ? CallerArg(st, paramNum, fn.returnType) : nullptr) {
      // The local's cell and the result's would be popped at once: only the local is written.
      local->ivValue = AssignedTo(local->ivType, fn.returnType, CallerArgValue(fn.returnType, v));
      ip = k + 7;
      count += 5;
      NEXT();
    }
    PushVar(top++, local);
    ip += 2;
    NEXT();
  }
  OPCODE(OP_FAST_END) count--; ip--; goto run_over;  // not an instruction: the end of the section

// What is not dispatch: calls, the ends of runs, and the hand-overs between modes.
call:
  if (!kFast && (!interpLibrary.functions || CodeRead16(ip) >= (u32)interpLibrary.functionCount)) {
    BadBlock((i32)(st - interpStates), (i32)(ip + 2 - code), "call of an unknown built-in");
    goto run_over;
  }
  n = (i16)(u16)(--top)->icValue;
counted : {
  const u32 fi = CodeRead16(ip);
  ip += 2;
  InterpState &caller = *st;
  // Stored at once, not kept: the handler and a bad count's message both read it.
  caller.stPC = (i32)(ip - code);
  if ((u32)n >= (u32)(INTERP_ARG_SLOTS - caller.stArgOffset) || top < iStack + n) {
    BadBlock((i32)(st - interpStates), caller.stPC, "bad argument count");
    goto run_over;
  }
  InterpVar *args = iArgs + caller.stArgOffset;
  const InterpFunction &fn = interpLibrary.functions[fi];
  InterpCell *result = PassArgs(args, top, n, fn.returnType);
  // The result cell counts as pushed while the handler runs, so that
  // runs the handler starts stack above it.
  iTop = ++top;
  iInstrCount = count;
  if (interpLibrary.filterArgs && (!interpLibrary.filterCount || *interpLibrary.filterCount))
    interpLibrary.filterArgs(args);
  if (!kTrace && fn.handler == interpLibrary.eventHandler && fn.handler && BeginEvent(result, args, (u8)op, op == kAtSite ? site : nullptr)) {
    st++;
    f++;
    count = 0;
    op = 0;
    ENTER();
    if (ModeOf(*f, count) != (kFast ? LOOP_FAST : LOOP_CHECKED)) {
      outcome = ModeOf(*f, count);
      goto leave;
    }
    FETCH();
  }
  if (fn.handler) fn.handler(result, args);
  top = iTop;
  count = iInstrCount;
  if (op == OP_EXEC) top--;
  // A nested run may have moved the count either way.
  if (kFast && count > f->softLimit) {
    outcome = LOOP_CHECKED;
    goto leave;
  }
  NEXT();
}

backwards:
  // A jump back means a loop: worth checking the section once to run it in fast mode.
  if (f->fastAllowed && count <= f->softLimit && ip < end) {
    outcome = LOOP_FAST;
    goto leave;
  }
  NEXT();

bad_variable:
  BadBlock((i32)(st - interpStates), (i32)(ip - code), "variable number out of range");
  goto run_over;

stop:
  if (kTrace) CodeDebugPrintf(1, nullptr, "^G%04X^A: ^c%02X^a\ninterp: ^CTERM encountered - exiting.\n", (i32)(ip - code), 1);
  goto run_over;

limit_reached:
  CodeDebugPrintf(1, nullptr, "In %s: ^G%04X^A: ^c%02X^a\ninterp: ^CMax instruction limit %d exceeded  - exiting.\n",
                  InterpStateName(st), (i32)(ip - code), op, limit);
run_over:
  // The run is over. One the loop began for a call hands its result to its caller,
  // which goes on where the handler would have returned.
  if (!f->callResult) goto leave;
  st->stPC = (i32)(ip - code);
  iInstrCount = count;
  op = f->callOp;
  EndEvent(st, f, top);
  top = iTop;
  if (op == OP_EXEC) top--;
  st--;
  f--;
  ENTER();
  if (kFast && (count > f->softLimit || !f->fastAllowed)) {
    outcome = LOOP_CHECKED;
    goto leave;
  }
  NEXT();

leave:
  st->stPC = (i32)(ip - code);
  iInstrCount = count;
  iTop = top;
  iLastOp = op;
  return outcome;
#undef OPCODE
#undef BINARY
#undef JUMPED
#undef NEXT
#undef FETCH
#undef ENTER
}

// Runs the top run, and the events it begins in place, until the top run ends.
void Run() {
  iLastOp = 0;
  if (Debug()) {
    Loop<MODE_TRACE>();
    return;
  }
  // Fast mode stops where checked mode would, so a checked block starts in it.
  int r = ModeOf(iFrames[interpDepth - 1], iInstrCount);
  while (r != LOOP_DONE) r = r == LOOP_FAST ? Loop<MODE_FAST>() : Loop<MODE_CHECKED>();
}

}  // namespace

InterpState interpStates[INTERP_MAX_DEPTH];
i32 interpDepth = 0;

void InterpPopState(void) {
  if (interpDepth <= 0) return;
  iFrames[--interpDepth].namePending = false;
  iTimeReaders -= iFrames[interpDepth].readsTime;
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
  interpTraceCount = 0;
  interpTraceIndent = -2;
  iFirstRunTime = 0;
  iTimeReaders = 1;
  iNSys = CodeSysVarCount();
  if (interpVars) InterpUnInit();
  iVarBytes = sizeof(InterpVar) * (size_t)(iNSys + INTERP_LOCAL_SLOTS);
  interpVars = (InterpVar *)MemAlloc(iVarBytes);
  iStack = (InterpCell *)MemAlloc(sizeof(InterpCell) * (size_t)INTERP_STACK_CELLS);
  iArgs = (InterpVar *)MemAlloc(sizeof(InterpVar) * (size_t)INTERP_ARG_SLOTS);
  iTop = iStack;
  interpDepth = 0;
  memset(iFrames, 0, sizeof iFrames);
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
  interpDepth = 0;
  if (interpVars) MemFree(interpVars, (int64_t)iVarBytes);
  if (iStack) MemFree(iStack, (int64_t)(sizeof(InterpCell) * INTERP_STACK_CELLS));
  if (iArgs) MemFree(iArgs, (int64_t)(sizeof(InterpVar) * INTERP_ARG_SLOTS));
  interpVars = nullptr;
  iStack = nullptr;
  iArgs = nullptr;
  iTop = nullptr;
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
  if (interpDepth >= INTERP_MAX_DEPTH) {
    Log(LOG_ERROR, "Interp: Tried to exceed maximum recursion depth of %d - cut it out\n", INTERP_MAX_DEPTH);
    return 1;
  }
  std::unique_ptr<BlockInfo> owned;
  if (!info) info = InfoOf(block, owned);
  const Offsets at = NextOffsets();
  if (!HasRoom(*info, at)) {
    Log(LOG_ERROR, "Interp: %s%s needs more room than the interpreter has - not run\n",
        (r && r->rName) ? r->rName : "", label ? label : "");
    return 1;
  }
  Begin(&interpStates[interpDepth], &iFrames[interpDepth], label, block, r, *info, script, at, {nullptr, 0, nullptr});
  // A fatal stop ends the process. Where a harness unwinds it instead (the fuzz
  // targets do), the run ends here as a finished one would, with the events the
  // loop began above it, so the interpreter's stacks are whole for the next run.
  struct EndOnUnwind {
    i32 depth;
    InterpCell *top;
    bool done;
    ~EndOnUnwind() {
      if (done) return;
      while (interpDepth > depth) EndEvent(&interpStates[interpDepth - 1], &iFrames[interpDepth - 1], iTop);
      iTop = top;
      End();
    }
  } guard = {interpDepth, iTop, false};
  INTERP_DEBUG("^ainterp: ^Csearching for code\n");
  if (info->codePos < 0) {
    guard.done = true;
    End();
    return 0;
  }
  INTERP_DEBUG("^ainterp: ^Cfound code - running\n");
  Run();
  // The runs it began in place have ended; its own is still the top one.
  BRUME_ASSERT(interpDepth == guard.depth);
  INTERP_DEBUG("^wInstructions executed: ^y%i\n", iInstrCount);
  if (blockCmd) *blockCmd = (i32)(u32)iBlockCmd->ivValue;
  // The last reference to the block may go here, and its description with it.
  guard.done = true;
  End();
  return 0;
}

const char *InterpStateName(InterpState *st) {
  if (!st) return "";
  if (st >= interpStates && st < interpStates + interpDepth && iFrames[st - interpStates].namePending) NameNow(st, iFrames[st - interpStates]);
  return st->stName;
}

const SSTR *interpEventLabels[1 << INTERP_EVENT_MEMO_BITS];

void InterpForgetBlock(const SSTR *block) {
  auto &blocks = Blocks();
  if (blocks.empty()) return;
  auto it = blocks.find(block);
  if (it == blocks.end()) return;
  RecentBlock &recent = RecentSlot(block);
  if (recent.block == block) recent = {nullptr, nullptr};
  ForgetEventMemos();
  delete it->second;
  blocks.erase(it);
}


i32 InterpSysCount(void) { return iNSys; }

void InterpDumpCallstack(void) {
  Log(LOG_DEBUG, "Q7 Callstack:\n");
  for (i32 i = interpDepth - 1; i >= 0; i--) {
    InterpState *st = &interpStates[i];
    Log(LOG_DEBUG, "%02d. %-30s (%08x)\n", i, InterpStateName(st), (u32)st->stPC);
    if (interpLibrary.logLocals) interpLibrary.logLocals(st);
  }
  Log(LOG_DEBUG, "\n");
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

Res interpNullThing;

void InterpForgetThings(const void *from, const void *to) {
  auto released = [&](uintptr_t v) { return v >= (uintptr_t)from && v < (uintptr_t)to; };
  const i32 n = interpDepth;
  // A run's name is read from its resource, which may lie in the given-back memory.
  for (i32 i = 0; i < n; i++)
    if (iFrames[i].namePending) NameNow(&interpStates[i], iFrames[i]);
  if (released(iCodeThing->ivValue)) {
    iCodeThing->ivValue = (uintptr_t)&interpNullThing;
    iCodeThingType->ivValue = 0;
  }
  for (i32 i = 0; i < n; i++) {
    InterpState *st = &interpStates[i];
    if (!released(st->stSavedCodeThing)) continue;
    st->stSavedCodeThing = (uintptr_t)&interpNullThing;
    st->stSavedCodeThingType = 0;
  }
}
