#include "script/interp.h"

#include <cstdio>
#include <cstring>
#include <string>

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

inline InterpState *StateAt(i32 i) { return (InterpState *)DArrayAt(&iStateStackDArray, i); }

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

// Offset of a section with tag, or -1; the chain ends at tag 0.
i32 FindSection(const u8 *code, u32 len, int tag) { return CodeBlockFindSection(code, len, tag); }

// The room a block needs: stack cells, locals, argument slots.
void BlockNeeds(const u8 *code, u32 len, i32 *stack, i32 *locals, i32 *args) {
  *stack = *locals = *args = 0;
  i32 req = FindSection(code, len, CODE_SECTION_REQ);
  if (req >= 0 && (u32)req + 9 <= len) {
    *stack = CodeRead16(code + req + 3);
    *args = CodeRead16(code + req + 5);
  }
  i32 types = FindSection(code, len, CODE_SECTION_TYPES);
  if (types >= 0) *locals = CodeBlockSectionEnd(code, len, types) - (types + 3);
  if (*locals < 0) *locals = 0;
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

void InterpBegin(const char *label, SSTR *block, Res *r) {
  SStrAlloc(block);
  i32 prevIndex = iStateStackDArray.count - 1;
  i32 index = DArrayAdd(&iStateStackDArray);
  InterpState *st = StateAt(index);
  memset(st, 0, sizeof *st);
  InterpState *prev = prevIndex >= 0 ? StateAt(prevIndex) : nullptr;
  if (prev) {
    st->stLocalOffset = prev->stLocalOffset + prev->stLocalCount;
    st->stArgOffset = prev->stArgOffset + iArgCount;
  }
  st->stCallerArgCount = iArgCount;
  RecomputeCurrent();
  InterpTraceIndent += 2;
  Script *script = CodeScriptOf(r);
  if (script && (script->scEventMask & CODE_EVENT_SNOOP)) {
    st->stTrace = 1;
    InterpTraceCount++;
  }
  snprintf(st->stName, sizeof st->stName, "%s%s", (r && r->rName) ? r->rName : "", label ? label : "");
  st->stSavedBlockCmd = iBlockCmd->ivValue;
  st->stSavedCodeThing = iCodeThing->ivValue;
  st->stSavedSelf = iSelf->ivValue;
  st->stSavedCodeThingType = iCodeThingType->ivValue;
  st->stCode = (const u8 *)block->sText;
  iInstrCount = 0;
  double now = _timingSDL_getTime();
  if (iFirstRunTime == 0) iFirstRunTime = now;
  CodeDebugPrintf(Debug(), nullptr, "^Cinterp: initializing local vars\n");
  iTime->ivValue = (u32)(i32)((now - iFirstRunTime) * 1000.0);
  iCodeThing->ivValue = (uintptr_t)r;
  iSelf->ivValue = r ? (u32)r->rID : (u32)-1;
  iBlockCmd->ivValue = 0;

  const u8 *code = st->stCode;
  u32 len = block->sLen;
  st->stNamesPos = CODE_FIRST_SECTION;
  st->stLocalCount = 0;
  for (i32 pos = CODE_FIRST_SECTION; pos >= 0 && (u32)pos + CODE_SECTION_HEADER <= len && code[pos];) {
    i32 end = CodeBlockSectionEnd(code, len, pos);
    switch (code[pos]) {
      case CODE_SECTION_REQ:
        if ((u32)pos + 9 <= len) {
          st->stMaxStack = (u16)(CodeRead16(code + pos + 3) + (prev ? prev->stMaxStack : 0));
          st->stMaxArgs = (u16)(CodeRead16(code + pos + 5) + (prev ? prev->stMaxArgs : 0));
          st->stLocalReq = (u16)(CodeRead16(code + pos + 7) + (prev ? prev->stLocalReq : 0));
        }
        break;
      case CODE_SECTION_TYPES:
        CodeDebugPrintf(Debug(), nullptr, "^ainterp: ^Cfound vars - initing\n");
        for (i32 p = pos + 3; p < end; p++) {
          InterpVar *v = &interpVars[iNSys + st->stLocalOffset + st->stLocalCount];
          v->ivType = code[p];
          v->ivValue = v->ivType == CODE_TYPE_STR     ? (uintptr_t)sstrEmpty
                       : v->ivType == CODE_TYPE_RESID ? (uintptr_t)(u32)-1
                                                      : 0;
          st->stLocalCount++;
        }
        CodeDebugPrintf(Debug(), nullptr, "^wVariables: ^c%i system %i local\n", iNSys, st->stLocalCount);
        break;
      case CODE_SECTION_NAMES:
        st->stNamesPos = pos;
        CodeDebugPrintf(Debug(), nullptr, "^ainterp: ^Cfound var names - storing offset\n");
        break;
      default: break;
    }
    if (end <= pos) break;
    pos = end;
  }
  if (st->stLocalOffset + st->stLocalCount != st->stLocalReq) {
    Log(LOG_ERROR, "InterpBegin: %s, mismatched localnum %d + localoffset %d <> localreq %d - WTF?!?\n",
        st->stName, st->stLocalCount, st->stLocalOffset, st->stLocalReq);
    SysExit(SYSEXIT_FATAL);
  }
  if (interpLibrary.begin) interpLibrary.begin(st);
}

void InterpEnd(SSTR *block) {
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
  DArrayShrink(&iStateStackDArray, iStateStackDArray.count - 1);
  RecomputeCurrent();
  SStrFree(block);
  CodeDebugPrintf(Debug(), nullptr, "^ainterp: ^Ccode finished - exiting\n");
}

// Stops the run with an error about a block that breaks the interpreter's assumptions.
void BadBlock(const InterpState *st, i32 pc, const char *what) {
  Log(LOG_ERROR, "In %s:\n", st->stName);
  Log(LOG_ERROR, "Interp: %s at %04X - run stopped\n", what, pc);
}

// The instruction loop of the top run.
void Run(i32 pc, i32 codeEnd) {
  i32 index = iStateStackDArray.count - 1;
  InterpState *st = StateAt(index);
  const u8 *code = st->stCode;
  const bool trace = Debug();
  const i32 localBase = iNSys + st->stLocalOffset;
  const i32 localLimit = localBase + st->stLocalCount;
  const i32 localOffset = st->stLocalOffset;
  InterpCell *stack = iStack;
  i32 sp = iSp;
  i32 count = iInstrCount;
  const i32 limit = iMaxInstr;
  int op = 0;
  while (pc < codeEnd) {
    if (count > limit) {
      CodeDebugPrintf(1, nullptr,
                      "In %s: ^G%04X^A: ^c%02X^a\ninterp: ^CMax instruction limit %d exceeded  - exiting.\n",
                      st->stName, pc, op, limit);
      break;
    }
    count++;
    op = code[pc++];
    InterpCell *a, *b;
    switch (op) {
      case OP_STOP:
        if (trace) {
          iSp = sp;
          CodeDebugPrintf(1, nullptr, "^G%04X^A: ^c%02X^a\ninterp: ^CTERM encountered - exiting.\n", pc, 1);
        }
        goto done;
      case OP_EXEC:
      case OP_EXECR: {
        u32 fi = CodeRead16(code + pc);
        pc += 2;
        if (!interpLibrary.functions || fi >= (u32)interpLibrary.functionCount) {
          BadBlock(st, pc, "call of an unknown built-in");
          goto done;
        }
        i32 n = (i16)(u16)stack[--sp].icValue;
        if (n < 0 || n > sp || st->stArgOffset + n >= INTERP_ARG_SLOTS) {
          BadBlock(st, pc, "bad argument count");
          goto done;
        }
        InterpVar *args = iArgs + st->stArgOffset;
        iArgCount = n;
        args[n].ivType = CODE_TYPE_NONE;
        args[n].ivValue = 0;
        for (i32 i = n - 1; i >= 0; i--) {
          --sp;
          args[i].ivType = stack[sp].icType;
          args[i].ivValue = stack[sp].icValue;
        }
        const InterpFunction &f = interpLibrary.functions[fi];
        InterpCell *result = &stack[sp];
        result->icType = f.returnType;
        result->icRef = nullptr;
        // The result cell counts as pushed while the handler runs, so that
        // runs the handler starts stack above it.
        iSp = ++sp;
        st->stPC = pc;
        iInstrCount = count;
        if (interpLibrary.filterArgs) interpLibrary.filterArgs(args);
        if (f.handler) f.handler(result, args);
        st = StateAt(index);
        sp = iSp;
        count = iInstrCount;
        if (op == OP_EXEC) sp--;
        break;
      }
      case OP_PUSHV:
      case OP_PUSHV4:
        stack[sp].icRef = nullptr;
        stack[sp].icType = CODE_TYPE_INT;
        stack[sp++].icValue = CodeRead32(code + pc);
        pc += 4;
        break;
      case OP_PUSHV1:
        stack[sp].icRef = nullptr;
        stack[sp].icType = CODE_TYPE_INT;
        stack[sp++].icValue = code[pc++];
        break;
      case OP_PUSHV2:
        stack[sp].icRef = nullptr;
        stack[sp].icType = CODE_TYPE_INT;
        stack[sp++].icValue = CodeRead16(code + pc);
        pc += 2;
        break;
      case OP_PUSHL: {
        i32 v = CodeRead16(code + pc);
        pc += 2;
        if (v >= iNSys) {
          v = (u16)(v + localOffset);
          if (v < localBase || v >= localLimit) {
            BadBlock(st, pc, "variable number out of range");
            goto done;
          }
        }
        InterpVar *var = &interpVars[v];
        stack[sp].icRef = var;
        stack[sp].icType = var->ivType;
        stack[sp++].icValue = var->ivValue;
        break;
      }
      case OP_PUSHPT: {
        SSTR *s = CodeStrGet(CodeRead32(code + pc));
        pc += 4;
        stack[sp].icRef = nullptr;
        stack[sp].icType = CODE_TYPE_STR;
        stack[sp++].icValue = (uintptr_t)s;
        break;
      }
      case OP_GOTO: pc = CodeRead16(code + pc); break;
      case OP_IFZ:
      case OP_WHILEZ:
        if (stack[--sp].icValue == 0)
          pc = CodeRead16(code + pc);
        else
          pc += 2;
        break;
      case OP_TEXT:
        while (pc < codeEnd && code[pc]) pc++;
        pc++;
        break;
      case OP_POP: sp--; break;

#define BINARY_OPERANDS \
  b = &stack[--sp];     \
  a = &stack[sp - 1];   \
  const u32 x = (u32)a->icValue, y = (u32)b->icValue;
#define STORE_OP(code_, expr) \
  case code_: {               \
    BINARY_OPERANDS           \
    StoreNum(a, (u32)(expr)); \
    break;                    \
  }
#define VALUE_OP(code_, expr) \
  case code_: {               \
    BINARY_OPERANDS           \
    SetNum(a, (u32)(expr));   \
    break;                    \
  }
        STORE_OP(OP_SHR_ASSIGN, (i32)x >> (y & 31))
        STORE_OP(OP_SHL_ASSIGN, x << (y & 31))
        STORE_OP(OP_OR_ASSIGN, x | y)
        STORE_OP(OP_XOR_ASSIGN, x ^ y)
        STORE_OP(OP_AND_ASSIGN, x & y)
        STORE_OP(OP_SUB_ASSIGN, x - y)
        STORE_OP(OP_ADD_ASSIGN, x + y)
        STORE_OP(OP_MUL_ASSIGN, x * y)
        STORE_OP(OP_DIV_ASSIGN, Div(x, y))
      case OP_MOD_ASSIGN: {
        BINARY_OPERANDS
        if (y) StoreNum(a, Mod(x, y));
        break;
      }
      case OP_ASSIGN: {
        b = &stack[--sp];
        a = &stack[sp - 1];
        uintptr_t v = b->icValue;
        // A reference goes only where a reference of the same kind fits; a
        // number written into a str or thing variable leaves it without one.
        if (IsPointerType(a->icType) || IsPointerType(b->icType)) {
          u8 target = a->icRef ? a->icRef->ivType : a->icType;
          if (IsPointerType(target) && target != b->icType) v = 0;
          else if (!IsPointerType(target) && IsPointerType(b->icType)) v = (u32)v;
        }
        a->icValue = v;
        if (a->icRef) a->icRef->ivValue = v;
        break;
      }
        VALUE_OP(OP_LOG_OR, (x || y) ? 1 : 0)
        VALUE_OP(OP_LOG_AND, (x && y) ? 1 : 0)
        VALUE_OP(OP_OR, x | y)
        VALUE_OP(OP_XOR, x ^ y)
        VALUE_OP(OP_AND, x & y)
      case OP_EQ:
      case OP_NE: {
        b = &stack[--sp];
        a = &stack[sp - 1];
        bool eq = a->icValue == b->icValue;
        a->icType = CODE_TYPE_INT;
        a->icValue = (op == OP_EQ) == eq ? 1 : 0;
        break;
      }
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

      case OP_POST_DEC:
      case OP_POST_INC: {
        a = &stack[sp - 1];
        if (a->icRef && !IsPointerType(a->icRef->ivType))
          a->icRef->ivValue = (u32)((u32)a->icRef->ivValue + (op == OP_POST_INC ? 1u : ~0u));
        break;
      }
      case OP_PRE_DEC:
      case OP_PRE_INC:
        a = &stack[sp - 1];
        StoreNum(a, (u32)a->icValue + (op == OP_PRE_INC ? 1u : ~0u));
        break;
      case OP_COMPLEMENT: a = &stack[sp - 1]; SetNum(a, ~(u32)a->icValue); break;
      case OP_NEG: a = &stack[sp - 1]; SetNum(a, 0u - (u32)a->icValue); break;
      case OP_NOT: a = &stack[sp - 1]; SetNum(a, a->icValue ? 0 : 1); break;
      default:
        if (op == OP_NULL || (op >= 18 && op <= 31)) {
          CodeDebugPrintf(trace, nullptr, "^gOp-Code recieved: ^y%02X\n", op);
        } else {
          // OP_PUSHG, OP_PUSHP, OP_NOP and the unused numbers do nothing.
        }
        break;
    }
    if (trace) {
      iSp = sp;
      TraceInstruction(pc, op);
    }
  }
done:
  st->stPC = pc;
  iSp = sp;
  iInstrCount = count;
}

}  // namespace

void InterpInit(i32 maxInstr) {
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
  if (!block || !CodeIsCodeBlock(block)) return 1;
  if (!interpVars) return 1;
  if (iStateStackDArray.count >= INTERP_MAX_DEPTH) {
    Log(LOG_ERROR, "Interp: Tried to exceed maximum recursion depth of %d - cut it out\n", INTERP_MAX_DEPTH);
    return 1;
  }
  const u8 *code = (const u8 *)block->sText;
  u32 len = block->sLen;
  i32 needStack, needLocals, needArgs;
  BlockNeeds(code, len, &needStack, &needLocals, &needArgs);
  i32 localsInUse = 0, argsInUse = 0;
  if (iStateStackDArray.count) {
    InterpState *top = StateAt(iStateStackDArray.count - 1);
    localsInUse = top->stLocalOffset + top->stLocalCount;
    argsInUse = top->stArgOffset + iArgCount;
  }
  if (iSp + needStack + 1 > INTERP_STACK_CELLS || localsInUse + needLocals > INTERP_LOCAL_SLOTS ||
      argsInUse + needArgs + 1 > INTERP_ARG_SLOTS) {
    Log(LOG_ERROR, "Interp: %s%s needs more room than the interpreter has - not run\n",
        (r && r->rName) ? r->rName : "", label ? label : "");
    return 1;
  }
  InterpBegin(label, block, r);
  CodeDebugPrintf(Debug(), nullptr, "^ainterp: ^Csearching for code\n");
  i32 pos = FindSection(code, len, CODE_SECTION_CODE);
  if (pos < 0) {
    InterpEnd(block);
    return 0;
  }
  InterpState *st = StateAt(iStateStackDArray.count - 1);
  st->stCodeEnd = CodeBlockSectionEnd(code, len, pos);
  st->stPC = pos + 3;
  CodeDebugPrintf(Debug(), nullptr, "^ainterp: ^Cfound code - running\n");
  Run(st->stPC, st->stCodeEnd);
  CodeDebugPrintf(Debug(), nullptr, "^wInstructions executed: ^y%i\n", iInstrCount);
  if (blockCmd) *blockCmd = (i32)(u32)iBlockCmd->ivValue;
  InterpEnd(block);
  return 0;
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
    Log(LOG_DEBUG, "%02d. %-30s (%08x)\n", i, st->stName, (u32)st->stPC);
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
