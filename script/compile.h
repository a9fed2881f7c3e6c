// The Q7 compiler: turns the source of one label into a CodeBlock in a single
// pass. A table-driven parser checks each token against the classes its state
// allows, emits code at once and keeps pending operators, jump positions and
// return states on a stack; there is no syntax tree.
#pragma once

#include "core/common.h"

struct SSTR;

enum {
  COMPILE_VAR_MAX = 512,       // entries of the variable table, system variables included
  COMPILE_VAR_NAME_MAX = 31,   // characters of a variable name
  COMPILE_DOMAIN_LOCAL = 1,
  COMPILE_DOMAIN_GLOBAL = 2,
  COMPILE_DOMAIN_PRIVATE = 3,
};

// One entry of the variable table.
struct CompileVar {
  char name[COMPILE_VAR_NAME_MAX + 1];
  u16 type;    // CodeType
  u16 domain;  // COMPILE_DOMAIN_
  u32 number;  // variable number in code
};

// One entry of the pending stack.
struct CompileStackEntry {
  u8 opcode;
  u32 value;
};

// A built-in as the compiler sees it.
struct CompileFunction {
  const char *name;
  int returnType;         // CodeType
  const u8 *paramTypes;   // CodeType per parameter, 0-terminated; CODE_TYPE_ETC last
};

// Installed by the script library, which lives above the compiler: the index of
// the built-in named name (compared without case) with its signature, or -1.
extern int (*compileFindFunction)(const char *name, CompileFunction *out);
// Installed with it: the built-in numbered index (as compiled code calls it) with its
// signature; 0 when there is none. The decompiler and disassembler name calls by it.
extern int (*compileFunctionAt)(i32 index, CompileFunction *out);

// Compiles the label body source into *outCode (an interned CodeBlock, NULL on
// failure). Returns 0, 1 for an error in the script, 2 for an unsupported
// construct or an internal error. enable lets errors and traces through
// CodeDebugPrintf, which alone receives context.
int Compile(SSTR *source, SSTR **outCode, int enable, void *context);
// Allocates the buffers and copies the system variables into the variable table.
void CompileInit(void);
// Frees the buffers.
void CompileUnInit(void);
// Reports message with the line and source excerpt of the current position.
void CompileError(const char *message);

// Emits one instruction (OP_PUSHV narrowed by its value) and updates the depth counters.
void CompileEmit(int opcode, i32 operand);
// Appends one byte to the code buffer.
void CompileEmitByte(u8 byte);
// Appends four bytes, little-endian.
void CompileEmitLong(u32 value);
// Appends OP_TEXT and text when comments are kept; otherwise warns.
void CompileEmitComment(const char *text);
// Appends text and its NUL.
void CompileEmitString(const char *text);

// Pushes onto the current frame of the pending stack.
void CompilePush(CompileStackEntry entry);
// Pops from the current frame; 2 (after reporting "stack underflow") when it is empty.
int CompilePop(CompileStackEntry *out);
// Pops an entry and emits its opcode; 2 on underflow.
int CompileEmitPop(void);
// Opens a frame.
void CompileUpStack(void);
// Closes the current frame (warning about entries left in it); 2 when closing frame 0.
int CompileDownStack(void);
// Empties the pending stack.
void CompileStackReset(void);
// The value of a string of decimal digits, wrapping in 32 bits.
i32 CompileAtoi(const char *text);
