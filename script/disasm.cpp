// The disassembler and the string walker: both read a block's code section and
// trust nothing in it, so every operand is checked against the section's end.
#include "script/disasm.h"

#include <cstring>

#include "script/code.h"
#include "script/codeblock.h"
#include "script/sstr.h"
#include "script/sysvar.h"
#include "scriptlib/function.h"

static const char *const opTexts[] = {
    ">>=", "<<=", "|=", "^=", "&=", "-=", "+=", "%=", "/=", "*=", "=", "||", "&&", "|", "\\",
    "&",   "==",  "!=", ">=", ">", "<=", "<",  ">>", "<<", "-",  "+",  "%", "/",  "*"};

const char *CodeOpText(int op) {
  return op >= OP_SHR_ASSIGN && op <= OP_MUL ? opTexts[op - OP_SHR_ASSIGN] : nullptr;
}

void CodeVarName(const SSTR *block, i32 index, char out[32]) {
  StrBoundedCopy(out, "???", 32);
  i32 nSys = CodeSysVarCount();
  if (index >= 0 && index < nSys) {
    StrBoundedCopy(out, CodeSysVarTable()[index].cText, 32);
    return;
  }
  const u8 *code = (const u8 *)block->sText;
  i32 pos = CodeBlockFindSection(code, block->sLen, CODE_SECTION_NAMES);
  if (pos < 0 || index < nSys) return;
  i32 end = CodeBlockSectionEnd(code, block->sLen, pos);
  i32 slot = index - nSys;
  for (i32 p = pos + CODE_SECTION_HEADER; p < end; slot--) {
    const u8 *nul = (const u8 *)memchr(code + p, 0, (size_t)(end - p));
    if (!nul) return;
    if (slot == 0) {
      char name[32];
      size_t n = (size_t)(nul - (code + p));
      if (n > 31) n = 31;
      memcpy(name, code + p, n);
      name[n] = 0;
      StrBoundedCopy(out, name, 32);
      return;
    }
    p = (i32)(nul - code) + 1;
  }
}

// The code section's first instruction and end offset; false when the block has none.
static bool CodeSection(const SSTR *block, i32 *start, i32 *end) {
  const u8 *code = (const u8 *)block->sText;
  i32 pos = CodeBlockFindSection(code, block->sLen, CODE_SECTION_CODE);
  if (pos < 0) return false;
  *start = pos + CODE_SECTION_HEADER;
  *end = CodeBlockSectionEnd(code, block->sLen, pos);
  return *start <= *end;
}

static const char *ParamText(u8 type) {
  switch (type) {
    case CODE_TYPE_INT: return "^Rint";
    case CODE_TYPE_STR: return "^Rstr";
    case CODE_TYPE_THING: return "^Rthing";
    case CODE_TYPE_RESID: return "^Rresid";
    case CODE_TYPE_EXIT: return "^Rexit";
    case CODE_TYPE_ETC: return "^Retc...";
    default: return "^R???";
  }
}

static void ListExec(const u8 *p, int op, int enable, void *context) {
  u16 fn = CodeRead16(p);
  const char *name = fn < FUNCTION_COUNT ? FunctionTable[fn].name : "???";
  CodeDebugPrintf(enable, context, op == OP_EXEC ? " ^a%02X %02X       ^Cexec   %s("
                                                 : " ^a%02X %02X       ^Cexecr  %s(",
                  p[0], p[1], name);
  if (fn < FUNCTION_COUNT) {
    int n = FunctionParamCount(fn);
    for (int i = 0; i < n; i++)
      CodeDebugPrintf(enable, context, "%s%s", i ? "^C," : "", ParamText(FunctionTable[fn].paramTypes[i]));
  }
  CodeDebugPrintf(enable, context, "^C)\n");
}

int Disassemble(SSTR *block, int enable, void *context) {
  if (!block || !CodeBlockIs((const u8 *)block->sText, block->sLen)) {
    CodeDebugPrintf(enable, context, "disassemble error: this is not a compiled program!\n");
    return 2;
  }
  i32 pc, end;
  if (!CodeSection(block, &pc, &end)) return 0;
  const u8 *code = (const u8 *)block->sText;
  CodeDebugPrintf(enable, context, "Disassemble: start=%04X, end=%04X\n", pc, end);
  while (pc < end) {
    int op = code[pc];
    CodeDebugPrintf(enable, context, "^G%04X^A:  ^a%02X", pc, op);
    // Unknown opcodes (and the refused global and private pushes) carry no operand here.
    bool known = CodeOpIsValid(op) && op != OP_PUSHG && op != OP_PUSHP;
    i32 size = known ? CodeOpOperandSize(code, pc, end) : 0;
    if (size < 0) {
      CodeDebugPrintf(enable, context, "             ^C<truncated> ^r<this should ^ynot^r happen>\n");
      break;
    }
    const u8 *p = code + pc + 1;
    char name[32];
    switch (op) {
      case OP_NULL: CodeDebugPrintf(enable, context, "             ^Cnull ^r<this should ^ynot^r happen>\n"); break;
      case OP_STOP: CodeDebugPrintf(enable, context, "             ^Cstop\n"); break;
      case OP_EXEC: case OP_EXECR: ListExec(p, op, enable, context); break;
      case OP_PUSHV: case OP_PUSHV4:
        CodeDebugPrintf(enable, context,
                        op == OP_PUSHV ? " ^a%02X %02X %02X %02X ^Cpushv  %i\n" : " ^a%02X %02X %02X %02X ^Cpushv4 %i\n",
                        p[0], p[1], p[2], p[3], (int)(i32)CodeRead32(p));
        break;
      case OP_PUSHV1: CodeDebugPrintf(enable, context, " ^a%02X          ^Cpushv1 %i\n", p[0], (int)p[0]); break;
      case OP_PUSHV2:
        CodeDebugPrintf(enable, context, " ^a%02X %02X       ^Cpushv2 %i\n", p[0], p[1], (int)CodeRead16(p));
        break;
      case OP_PUSHL:
        CodeVarName(block, CodeRead16(p), name);
        CodeDebugPrintf(enable, context, " ^a%02X %02X       ^Cpushl  ^R%s\n", p[0], p[1], name);
        break;
      case OP_PUSHPT: {
        SSTR *s = CodeStrGet(CodeRead32(p));
        CodeDebugPrintf(enable, context, "^a%8p     ^Cpushpt ^R\"%s\"\n", (void *)s, s ? s->sText : "");
        break;
      }
      case OP_GOTO: case OP_IFZ: case OP_WHILEZ: {
        const char *fmt = op == OP_GOTO ? " ^a%02X %02X       ^Cgoto   ^G%04X\n"
                          : op == OP_IFZ ? " ^a%02X %02X       ^Cifz    ^G%04X\n"
                                         : " ^a%02X %02X       ^Cwhilez ^G%04X\n";
        CodeDebugPrintf(enable, context, fmt, p[0], p[1], CodeRead16(p));
        break;
      }
      case OP_TEXT: CodeDebugPrintf(enable, context, " <text>      /*%s*/\n", (const char *)p); break;
      case OP_POP: CodeDebugPrintf(enable, context, "             ^Cpop\n"); break;
      case OP_NOP: CodeDebugPrintf(enable, context, "             ^Cnop\n"); break;
      case OP_POST_DEC: CodeDebugPrintf(enable, context, "             ^CA--\n"); break;
      case OP_POST_INC: CodeDebugPrintf(enable, context, "             ^CA++\n"); break;
      case OP_PRE_DEC: CodeDebugPrintf(enable, context, "             ^CB--\n"); break;
      case OP_PRE_INC: CodeDebugPrintf(enable, context, "             ^CB++\n"); break;
      case OP_COMPLEMENT: CodeDebugPrintf(enable, context, "             ^C`\n"); break;
      case OP_NEG: CodeDebugPrintf(enable, context, "             ^C- (neg)\n"); break;
      case OP_NOT: CodeDebugPrintf(enable, context, "             ^C!\n"); break;
      default:
        if (CodeOpText(op)) {
          // "^=" is listed with a backslash, like plain exclusive or.
          CodeDebugPrintf(enable, context, "             ^C%s\n", op == OP_XOR_ASSIGN ? "\\=" : CodeOpText(op));
        } else {
          CodeDebugPrintf(enable, context, "             ^C<unknown> ^r<this should ^ynot^r happen>\n");
        }
        break;
    }
    pc += 1 + size;
  }
  return 0;
}

void CodeFreeStrings(SSTR *block) {
  if (!block || block->sLen < 8 || block->sText[6] != 0) return;
  i32 pc, end;
  if (!CodeSection(block, &pc, &end)) return;
  const u8 *code = (const u8 *)block->sText;
  while (pc < end) {
    int op = code[pc];
    i32 size = CodeOpOperandSize(code, pc, end);
    if (size < 0) return;
    if (op == OP_PUSHPT) CodeStrDrop(CodeRead32(code + pc + 1));
    pc += 1 + size;
  }
}
