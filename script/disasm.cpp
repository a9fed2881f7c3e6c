// The disassembler and the string walker: both read a block's code section and
// trust nothing in it, so every operand is checked against the section's end.
#include "script/disasm.h"

#include <cstdio>
#include <cstring>

#include "script/code.h"
#include "script/codeblock.h"
#include "script/compile.h"
#include "script/sstr.h"
#include "script/sysvar.h"

void CodeVarName(const SSTR *block, i32 index, char out[32]) {
  StrBoundedCopy(out, "???", 32);
  i32 nSys = CodeSysVarCount();
  if (index >= 0 && index < nSys) {
    StrBoundedCopy(out, CodeSysVarTable()[index].cText, 32);
    return;
  }
  const u8 *code = (const u8 *)block->sText;
  i32 pos = CodeBlockFindSection(code, block->sLen, CODE_SECTION_NAMES);
  // An index still below nSys here is negative, as the range from 0 was answered above.
  if (pos < 0 || index < nSys) return;
  i32 end = CodeBlockSectionEnd(code, block->sLen, pos);
  i32 slot = index - nSys;
  // Names lie back to back, each ended by a zero byte, and slot counts down to the one wanted.
  // With 40 system variables, index 42 is slot 2: two names are skipped and the third is copied.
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
  // Equal offsets are an empty section, which the walkers' loops pass over. A start beyond the end
  // is a section cut inside its header.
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

// The operand bytes as stored, in a column of 12: " ^a" and the bytes, or blanks without any.
static void ListBytes(const u8 *p, i32 n, int enable, void *context) {
  // Four bytes print as 11 characters, two for the first and three for each later one, which fits
  // with the terminator.
  char column[3 * 4 + 1];
  i32 at = 0;
  for (i32 i = 0; i < n; i++) at += snprintf(column + at, sizeof column - (size_t)at, i ? " %02X" : "%02X", p[i]);
  CodeDebugPrintf(enable, context, n ? " ^a%-12s" : " %-12s", column);
}

static void ListCall(const u8 *p, int enable, void *context) {
  CompileFunction fn;
  const bool known = compileFunctionAt && compileFunctionAt(CodeRead16(p), &fn);
  CodeDebugPrintf(enable, context, "%s(", known ? fn.name : "???");
  for (int i = 0; known && fn.paramTypes[i]; i++)
    CodeDebugPrintf(enable, context, "%s%s", i ? "^C," : "", ParamText(fn.paramTypes[i]));
  CodeDebugPrintf(enable, context, "^C)\n");
}

int Disassemble(SSTR *block, int enable, void *context) {
  if (!block || !CodeBlockIs((const u8 *)block->sText, block->sLen)) {
    CodeDebugPrintf(enable, context, "disassemble error: this is not a compiled program!\n");
    return 2;
  }
  i32 pc, end;
  // A compiled block without code lists nothing and still counts as success.
  if (!CodeSection(block, &pc, &end)) return 0;
  const u8 *code = (const u8 *)block->sText;
  CodeDebugPrintf(enable, context, "Disassemble: start=%04X, end=%04X\n", pc, end);
  static const char *const notHappen = " ^r<this should ^ynot^r happen>";
  while (pc < end) {
    const int op = code[pc];
    const char *word = codeOps.op[op].listed;
    CodeDebugPrintf(enable, context, "^G%04X^A:  ^a%02X", pc, op);
    // Unknown opcodes (and the refused global and private pushes) carry no operand here.
    const CodeOperand operand = word ? codeOps.op[op].operand : CODE_OPERAND_NONE;
    // An opcode without a listed word takes one byte, so the walk resumes at the very next byte.
    i32 size = word ? CodeOpOperandSize(code, pc, end) : 0;
    // Without a whole operand the next instruction's start is unknown, so the listing ends here,
    // still returning 0.
    if (size < 0) {
      CodeDebugPrintf(enable, context, "             ^C<truncated>%s\n", notHappen);
      break;
    }
    const u8 *p = code + pc + 1;
    char name[32];
    switch (operand) {
      case CODE_OPERAND_NONE:
        CodeDebugPrintf(enable, context, "             ^C%s%s\n", word ? word : "<unknown>",
                        !word || op == OP_NULL ? notHappen : "");
        break;
      case CODE_OPERAND_STRING: {
        // The operand is a number that stands for a string; the column shows the resolved pointer
        // instead of the stored bytes.
        SSTR *s = CodeStrGet(CodeRead32(p));
        CodeDebugPrintf(enable, context, "^a%8p     ^C%-7s^R\"%s\"\n", (void *)s, word, s ? s->sText : "");
        break;
      }
      case CODE_OPERAND_TEXT: CodeDebugPrintf(enable, context, " %-12s/*%s*/\n", word, (const char *)p); break;
      default:
        ListBytes(p, size, enable, context);
        CodeDebugPrintf(enable, context, "^C%-7s", word);
        switch (operand) {
          case CODE_OPERAND_FUNCTION: ListCall(p, enable, context); break;
          case CODE_OPERAND_VARIABLE:
            CodeVarName(block, CodeRead16(p), name);
            CodeDebugPrintf(enable, context, "^R%s\n", name);
            break;
          // Targets count from the block's first byte, like the offsets at the left, so the number
          // can be looked up there.
          case CODE_OPERAND_TARGET: CodeDebugPrintf(enable, context, "^G%04X\n", CodeRead16(p)); break;
          case CODE_OPERAND_I32: CodeDebugPrintf(enable, context, "%i\n", (int)(i32)CodeRead32(p)); break;
          // Short operands print unsigned, as the interpreter pushes them: a single FF is 255,
          // while four FF bytes above print -1.
          default: CodeDebugPrintf(enable, context, "%i\n", (int)(size == 1 ? p[0] : CodeRead16(p))); break;
        }
        break;
    }
    pc += 1 + size;
  }
  return 0;
}

void CodeFreeStrings(SSTR *block) {
  // The length test comes first because byte 6 is read next.
  if (!block || block->sLen < 8 || block->sText[6] != 0) return;
  i32 pc, end;
  if (!CodeSection(block, &pc, &end)) return;
  const u8 *code = (const u8 *)block->sText;
  while (pc < end) {
    int op = code[pc];
    // Every operand is stepped over whole, or a byte inside one could pass for OP_PUSHPT and drop
    // an unrelated string.
    i32 size = CodeOpOperandSize(code, pc, end);
    if (size < 0) return;
    // One reference goes per push in the code, whether or not it ever ran: a constant pushed in
    // two places is dropped twice. A second walk over the same block would drop them all again.
    if (op == OP_PUSHPT) CodeStrDrop(CodeRead32(code + pc + 1));
    pc += 1 + size;
  }
}
