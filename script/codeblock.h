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

// Opcodes. The numbers of the operators are also their precedence: the higher,
// the tighter. Stack effects in value cells.
enum CodeOp {
  OP_NULL = 0,           // never emitted
  OP_STOP = 1,           // ends the run
  OP_EXEC = 2,           // u16 function; drops arguments, count and result; never emitted
  OP_EXECR = 3,          // u16 function; arguments and count go, the result stays
  OP_PUSHV = 4,          // i32; narrowed to one of the next three when emitted
  OP_PUSHV1 = 5,         // u8 value, +1
  OP_PUSHV2 = 6,         // u16 value, +1
  OP_PUSHV4 = 7,         // i32 value, +1
  OP_PUSHL = 8,          // u16 variable number, +1
  OP_PUSHG = 9,          // u16, +1; global variables, whose labels are refused
  OP_PUSHP = 10,         // u16, +1; private variables, whose labels are refused
  OP_PUSHPT = 11,        // u32 string handle (CodeStrGet), +1
  OP_GOTO = 12,          // u16 absolute target
  OP_IFZ = 13,           // u16 absolute target, -1
  OP_WHILEZ = 14,        // u16 absolute target, -1
  OP_TEXT = 15,          // comment text and its NUL
  OP_POP = 16,           // -1
  OP_NOP = 17,           // never emitted
  OP_SHR_ASSIGN = 32,    // ">>="; 32 to 60 take two cells and leave one
  OP_SHL_ASSIGN = 33,    // "<<="
  OP_OR_ASSIGN = 34,     // "|="
  OP_XOR_ASSIGN = 35,    // "^="
  OP_AND_ASSIGN = 36,    // "&="
  OP_SUB_ASSIGN = 37,    // "-="
  OP_ADD_ASSIGN = 38,    // "+="
  OP_MOD_ASSIGN = 39,    // "%="
  OP_DIV_ASSIGN = 40,    // "/="
  OP_MUL_ASSIGN = 41,    // "*="
  OP_ASSIGN = 42,        // "="
  OP_LOG_OR = 43,        // "||"
  OP_LOG_AND = 44,       // "&&"
  OP_OR = 45,            // "|"
  OP_XOR = 46,           // a single backslash
  OP_AND = 47,           // "&"
  OP_EQ = 48,            // "=="
  OP_NE = 49,            // "!="
  OP_GE = 50,            // ">="
  OP_GT = 51,            // ">"
  OP_LE = 52,            // "<="
  OP_LT = 53,            // "<"
  OP_SHR = 54,           // ">>"
  OP_SHL = 55,           // "<<"
  OP_SUB = 56,           // "-"
  OP_ADD = 57,           // "+"
  OP_MOD = 58,           // "%"
  OP_DIV = 59,           // "/"
  OP_MUL = 60,           // "*"
  OP_POST_DEC = 62,      // "A--"; 62 to 68 leave the depth unchanged
  OP_POST_INC = 63,      // "A++"
  OP_PRE_DEC = 64,       // "B--"
  OP_PRE_INC = 65,       // "B++"
  OP_COMPLEMENT = 66,    // a grave accent
  OP_NEG = 67,           // "- (neg)"
  OP_NOT = 68,           // "!"
};

// True for the opcodes that exist (0-17, 32-60, 62-68).
int CodeOpIsValid(int op);
// Bytes of the operand of the instruction at code[pc] (its opcode byte excluded),
// within end; -1 when the operand runs past end. Unknown opcodes have none.
i32 CodeOpOperandSize(const u8 *code, i32 pc, i32 end);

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
