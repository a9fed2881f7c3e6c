// The byte format of a compiled label (a CodeBlock): the "<code>" prefix, the
// chain of tagged sections and the instruction set. The compiler writes it;
// the interpreter, decompiler and disassembler read it through these helpers.
//
// Layout (16-bit values little-endian):
//   0   "<code>" and a NUL
//   7   sections: u8 tag, u16 absolute offset of the next tag, data
//   the chain ends with tag 0, which is also the SSTR's terminating NUL.
#pragma once

#include "core/common.h"

struct SSTR;

enum {
  CODE_PREFIX_LEN = 7,      // "<code>" and its NUL
  CODE_FIRST_SECTION = 7,   // offset of the first section's tag
  CODE_SECTION_HEADER = 3,  // tag and next offset
  CODE_BLOCK_MAX = 32767,   // positions are signed 16-bit: a block stays below 32768 bytes
};

extern const char codePrefix[CODE_PREFIX_LEN + 1];

// Section tags.
enum CodeSection {
  CODE_SECTION_END = 0,    // ends the chain; no data
  CODE_SECTION_TYPES = 1,  // one CodeType byte per local, in declaration order
  CODE_SECTION_NAMES = 2,  // each local's name and its NUL, in declaration order
  CODE_SECTION_CODE = 3,   // the instructions
  CODE_SECTION_REQ = 4,    // u16 greatest stack depth, u16 greatest argument count, u16 locals
};

enum {
  CODE_REQ_BYTES = 6,  // the data of a CODE_SECTION_REQ section
};

// What follows an opcode byte.
enum CodeOperand : u8 {
  CODE_OPERAND_NONE,
  CODE_OPERAND_U8,        // a value, zero-extended
  CODE_OPERAND_U16,       // a value, zero-extended
  CODE_OPERAND_I32,       // a value
  CODE_OPERAND_VARIABLE,  // u16 variable number
  CODE_OPERAND_FUNCTION,  // u16 built-in number
  CODE_OPERAND_TARGET,    // u16 absolute offset in the block
  CODE_OPERAND_STRING,    // u32 string handle (CodeStrGet)
  CODE_OPERAND_TEXT,      // text and its NUL
};

// Bytes of an operand; -1 for a text, which its NUL ends.
constexpr i32 CodeOperandBytes(CodeOperand operand) {
  return operand == CODE_OPERAND_NONE                                     ? 0
         : operand == CODE_OPERAND_U8                                     ? 1
         : operand == CODE_OPERAND_I32 || operand == CODE_OPERAND_STRING ? 4
         : operand == CODE_OPERAND_TEXT                                   ? -1
                                                                          : 2;
}
static_assert(CodeOperandBytes(CODE_OPERAND_STRING) == sizeof(u32), "a string constant is a 32-bit handle");

// What an opcode does to the value stack, which also says how the compiler
// emits it and how the interpreter, decompiler and disassembler treat it.
enum CodeOpKind : u8 {
  CODE_KIND_NEVER,    // never emitted; does nothing
  CODE_KIND_PLAIN,    // the opcode alone; depth unchanged
  CODE_KIND_CALL,     // the arguments and their count go (the result stays for OP_EXECR)
  CODE_KIND_PUSH,     // +1
  CODE_KIND_REFUSED,  // +1 as emitted, only in labels the compiler refuses; runs and is
                      // listed as a one-byte no-op
  CODE_KIND_JUMP,     // depth unchanged
  CODE_KIND_BRANCH,   // -1
  CODE_KIND_COMMENT,  // emitted only as a kept comment; skipped
  CODE_KIND_POP,      // -1
  CODE_KIND_ASSIGN,   // takes two cells, leaves one and stores into the variable
  CODE_KIND_BINARY,   // takes two cells, leaves one
  CODE_KIND_UNARY,    // changes the top cell (and its variable for the increments)
};

// An instruction that pushes the integer its operand holds.
constexpr bool CodePushesInt(CodeOpKind kind, CodeOperand operand) {
  return kind == CODE_KIND_PUSH &&
         (operand == CODE_OPERAND_U8 || operand == CODE_OPERAND_U16 || operand == CODE_OPERAND_I32);
}

// Every opcode, once: X(name, number, listed, source, operand, kind). "listed" is
// the disassembler's word (NULL: it lists the opcode as unknown); "source" is
// the operator as a script writes it, which the tokenizer reads as the lowest
// opcode that has it and the decompiler writes back. The numbers of the
// operators are also their precedence: the higher, the tighter.
#define CODE_OP_LIST(X)                                                                    \
  X(OP_NULL, 0, "null", nullptr, CODE_OPERAND_NONE, CODE_KIND_NEVER)                       \
  X(OP_STOP, 1, "stop", nullptr, CODE_OPERAND_NONE, CODE_KIND_PLAIN)                       \
  X(OP_EXEC, 2, "exec", nullptr, CODE_OPERAND_FUNCTION, CODE_KIND_CALL) /* never emitted */ \
  X(OP_EXECR, 3, "execr", nullptr, CODE_OPERAND_FUNCTION, CODE_KIND_CALL)                  \
  X(OP_PUSHV, 4, "pushv", nullptr, CODE_OPERAND_I32, CODE_KIND_PUSH) /* emitted narrowed */ \
  X(OP_PUSHV1, 5, "pushv1", nullptr, CODE_OPERAND_U8, CODE_KIND_PUSH)                      \
  X(OP_PUSHV2, 6, "pushv2", nullptr, CODE_OPERAND_U16, CODE_KIND_PUSH)                     \
  X(OP_PUSHV4, 7, "pushv4", nullptr, CODE_OPERAND_I32, CODE_KIND_PUSH)                     \
  X(OP_PUSHL, 8, "pushl", nullptr, CODE_OPERAND_VARIABLE, CODE_KIND_PUSH)                  \
  X(OP_PUSHG, 9, nullptr, nullptr, CODE_OPERAND_VARIABLE, CODE_KIND_REFUSED) /* globals */  \
  X(OP_PUSHP, 10, nullptr, nullptr, CODE_OPERAND_VARIABLE, CODE_KIND_REFUSED) /* privates */ \
  X(OP_PUSHPT, 11, "pushpt", nullptr, CODE_OPERAND_STRING, CODE_KIND_PUSH)                 \
  X(OP_GOTO, 12, "goto", nullptr, CODE_OPERAND_TARGET, CODE_KIND_JUMP)                     \
  X(OP_IFZ, 13, "ifz", nullptr, CODE_OPERAND_TARGET, CODE_KIND_BRANCH)                     \
  X(OP_WHILEZ, 14, "whilez", nullptr, CODE_OPERAND_TARGET, CODE_KIND_BRANCH)               \
  X(OP_TEXT, 15, "<text>", nullptr, CODE_OPERAND_TEXT, CODE_KIND_COMMENT)                  \
  X(OP_POP, 16, "pop", nullptr, CODE_OPERAND_NONE, CODE_KIND_POP)                          \
  X(OP_NOP, 17, "nop", nullptr, CODE_OPERAND_NONE, CODE_KIND_NEVER)                        \
  X(OP_SHR_ASSIGN, 32, ">>=", ">>=", CODE_OPERAND_NONE, CODE_KIND_ASSIGN)                  \
  X(OP_SHL_ASSIGN, 33, "<<=", "<<=", CODE_OPERAND_NONE, CODE_KIND_ASSIGN)                  \
  X(OP_OR_ASSIGN, 34, "|=", "|=", CODE_OPERAND_NONE, CODE_KIND_ASSIGN)                     \
  X(OP_XOR_ASSIGN, 35, "\\=", "^=", CODE_OPERAND_NONE, CODE_KIND_ASSIGN)                   \
  X(OP_AND_ASSIGN, 36, "&=", "&=", CODE_OPERAND_NONE, CODE_KIND_ASSIGN)                    \
  X(OP_SUB_ASSIGN, 37, "-=", "-=", CODE_OPERAND_NONE, CODE_KIND_ASSIGN)                    \
  X(OP_ADD_ASSIGN, 38, "+=", "+=", CODE_OPERAND_NONE, CODE_KIND_ASSIGN)                    \
  X(OP_MOD_ASSIGN, 39, "%=", "%=", CODE_OPERAND_NONE, CODE_KIND_ASSIGN)                    \
  X(OP_DIV_ASSIGN, 40, "/=", "/=", CODE_OPERAND_NONE, CODE_KIND_ASSIGN)                    \
  X(OP_MUL_ASSIGN, 41, "*=", "*=", CODE_OPERAND_NONE, CODE_KIND_ASSIGN)                    \
  X(OP_ASSIGN, 42, "=", "=", CODE_OPERAND_NONE, CODE_KIND_ASSIGN)                          \
  X(OP_LOG_OR, 43, "||", "||", CODE_OPERAND_NONE, CODE_KIND_BINARY)                        \
  X(OP_LOG_AND, 44, "&&", "&&", CODE_OPERAND_NONE, CODE_KIND_BINARY)                       \
  X(OP_OR, 45, "|", "|", CODE_OPERAND_NONE, CODE_KIND_BINARY)                              \
  X(OP_XOR, 46, "\\", "\\", CODE_OPERAND_NONE, CODE_KIND_BINARY)                           \
  X(OP_AND, 47, "&", "&", CODE_OPERAND_NONE, CODE_KIND_BINARY)                             \
  X(OP_EQ, 48, "==", "==", CODE_OPERAND_NONE, CODE_KIND_BINARY)                            \
  X(OP_NE, 49, "!=", "!=", CODE_OPERAND_NONE, CODE_KIND_BINARY)                            \
  X(OP_GE, 50, ">=", ">=", CODE_OPERAND_NONE, CODE_KIND_BINARY)                            \
  X(OP_GT, 51, ">", ">", CODE_OPERAND_NONE, CODE_KIND_BINARY)                              \
  X(OP_LE, 52, "<=", "<=", CODE_OPERAND_NONE, CODE_KIND_BINARY)                            \
  X(OP_LT, 53, "<", "<", CODE_OPERAND_NONE, CODE_KIND_BINARY)                              \
  X(OP_SHR, 54, ">>", ">>", CODE_OPERAND_NONE, CODE_KIND_BINARY)                           \
  X(OP_SHL, 55, "<<", "<<", CODE_OPERAND_NONE, CODE_KIND_BINARY)                           \
  X(OP_SUB, 56, "-", "-", CODE_OPERAND_NONE, CODE_KIND_BINARY)                             \
  X(OP_ADD, 57, "+", "+", CODE_OPERAND_NONE, CODE_KIND_BINARY)                             \
  X(OP_MOD, 58, "%", "%", CODE_OPERAND_NONE, CODE_KIND_BINARY)                             \
  X(OP_DIV, 59, "/", "/", CODE_OPERAND_NONE, CODE_KIND_BINARY)                             \
  X(OP_MUL, 60, "*", "*", CODE_OPERAND_NONE, CODE_KIND_BINARY)                             \
  X(OP_POST_DEC, 62, "A--", "--", CODE_OPERAND_NONE, CODE_KIND_UNARY)                      \
  X(OP_POST_INC, 63, "A++", "++", CODE_OPERAND_NONE, CODE_KIND_UNARY)                      \
  X(OP_PRE_DEC, 64, "B--", "--", CODE_OPERAND_NONE, CODE_KIND_UNARY)                       \
  X(OP_PRE_INC, 65, "B++", "++", CODE_OPERAND_NONE, CODE_KIND_UNARY)                       \
  X(OP_COMPLEMENT, 66, "`", "`", CODE_OPERAND_NONE, CODE_KIND_UNARY)                       \
  X(OP_NEG, 67, "- (neg)", "-", CODE_OPERAND_NONE, CODE_KIND_UNARY)                        \
  X(OP_NOT, 68, "!", "!", CODE_OPERAND_NONE, CODE_KIND_UNARY)

enum CodeOp {
#define CODE_OP_ENUM(name, number, ...) name = number,
  CODE_OP_LIST(CODE_OP_ENUM)
#undef CODE_OP_ENUM
};

// What the list says of one opcode number; the numbers it leaves out have kind
// CODE_KIND_NEVER and no name.
struct CodeOpInfo {
  const char *name;    // "OP_ADD"; NULL for a number the list leaves out
  const char *listed;
  const char *source;
  CodeOperand operand;
  CodeOpKind kind;
  int8_t bytes;  // CodeOperandBytes(operand)
};
struct CodeOpTable {
  CodeOpInfo op[256];
};
constexpr CodeOpTable CodeOpTableMake() {
  CodeOpTable t{};
#define CODE_OP_ROW(name, number, listed, source, operand, kind) t.op[number] = {#name, listed, source, operand, kind, (int8_t)CodeOperandBytes(operand)};
  CODE_OP_LIST(CODE_OP_ROW)
#undef CODE_OP_ROW
  return t;
}
inline constexpr CodeOpTable codeOps = CodeOpTableMake();

enum {
#define CODE_OP_COUNT_ONE(...) +1
  CODE_OP_COUNT = 0 CODE_OP_LIST(CODE_OP_COUNT_ONE),
#undef CODE_OP_COUNT_ONE
  // Numbers the list leaves free for the interpreter's own instructions (its fast
  // mode's fused groups), which a block never holds.
  CODE_OP_RESERVED_FIRST = 0xC0,
  CODE_OP_RESERVED_LAST = 0xFF,
};

constexpr bool CodeOpListFitsBelow(int first) {
  int listed = 0;
  for (int i = 0; i < 256; i++)
    if (codeOps.op[i].name) {
      if (i >= first) return false;
      listed++;
    }
  return listed == CODE_OP_COUNT;  // else two rows share a number
}
static_assert(CodeOpListFitsBelow(CODE_OP_RESERVED_FIRST),
              "every opcode has its own number below the reserved range");
static_assert(codeOps.op[OP_SHR_ASSIGN].kind == CODE_KIND_ASSIGN && codeOps.op[OP_MUL].kind == CODE_KIND_BINARY,
              "the operators bind by their numbers, the assignments loosest");

// True for the opcodes of the list.
inline int CodeOpIsValid(int op) { return op >= 0 && op < 256 && codeOps.op[op].name != nullptr; }
inline CodeOpKind CodeOpKindOf(u8 op) { return codeOps.op[op].kind; }
// The operand a runner reads after op: none for the refused pushes and unknown numbers.
inline CodeOperand CodeOpRunOperand(u8 op) {
  return codeOps.op[op].kind == CODE_KIND_REFUSED ? CODE_OPERAND_NONE : codeOps.op[op].operand;
}
// Bytes of the operand of the instruction at code[pc] (its opcode byte excluded),
// within end; -1 when the operand runs past end. Unknown opcodes have none; the
// refused pushes have the two bytes they were emitted with.
i32 CodeOpOperandSize(const u8 *code, i32 pc, i32 end);
// The operator as a script writes it (opcodes 32 to 68), or NULL.
inline const char *CodeOpText(int op) { return op >= 0 && op < 256 ? codeOps.op[op].source : nullptr; }

// Reads a little-endian u16 / u32 at p.
inline u16 CodeRead16(const u8 *p) { return (u16)(p[0] | (p[1] << 8)); }
inline u32 CodeRead32(const u8 *p) {
  return (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24);
}
inline void CodeWrite16(u8 *p, u32 v) {
  p[0] = (u8)v;
  p[1] = (u8)(v >> 8);
}

// True when the len bytes at code have the shape of a CodeBlock (prefix, len >= 8).
int CodeBlockIs(const u8 *code, u32 len);
// Offset of the first section with tag, walking the chain from offset 7 within
// len bytes; -1 when the chain ends (or breaks) before one.
i32 CodeBlockFindSection(const u8 *code, u32 len, int tag);
// Offset where the section at pos ends (its next-section offset), bounded by len.
i32 CodeBlockSectionEnd(const u8 *code, u32 len, i32 pos);

// String constants of code blocks. An OP_PUSHPT operand is a 32-bit handle so
// that the bytes stay 4 wide on a 64-bit machine. A handle owns one reference
// of its string per use: CodeStrPut takes over one reference of s and returns
// its handle (the same handle for every put of the same string), CodeStrDrop
// gives one back with SStrFree; a handle whose uses reach 0 is forgotten.
u32 CodeStrPut(SSTR *s);
// The strings by handle (handle h at index h - 1, NULL while not in use) and their
// number, which CodeStrPut keeps: read only through CodeStrGet.
extern SSTR **codeStrByHandle;
extern u32 codeStrHandleCount;
// The string of a handle, or NULL for a handle not in use; inline, as every
// OP_PUSHPT the interpreter runs asks it.
inline SSTR *CodeStrGet(u32 handle) {
  return handle && handle <= codeStrHandleCount ? codeStrByHandle[handle - 1] : nullptr;
}
// Drops one use of handle (SStrFree of its string); unknown handles are ignored.
void CodeStrDrop(u32 handle);
// Number of handles in use (for leak checks).
i32 CodeStrCount(void);
