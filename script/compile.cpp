/*
 * Compiles the source text of one script label into a block of bytecode in a single pass. Compile
 * reads tokens and hands them to Dispatch, which works by a state and a stack of parse frames
 * instead of recursion. Code goes out while the text is read, and forward jumps are patched once
 * their target is known. Binary operators wait on a second stack with one frame per expression
 * level. It all shares the one global cc, which Reset prepares for each label, so one compile must
 * end before the next begins. The first error sets cc.result, which stops the loop.
 */
#include "script/compile.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/mem.h"
#include "script/code.h"
#include "script/codeblock.h"
#include "script/sstr.h"
#include "script/sysvar.h"
#include "script/token.h"

// Finds a built-in by name and returns its index, or a negative number if there is none. While it
// is null no name is classed as a function, so calls do not compile.
int (*compileFindFunction)(const char *name, CompileFunction *out) = nullptr;
int (*compileFunctionAt)(i32 index, CompileFunction *out) = nullptr;

namespace {

// Reserved words, in the order of the table the refusal messages come from.
enum WordKind {
  WORD_TYPE,       // starts a declaration
  WORD_DOMAIN,     // starts a declaration
  WORD_IF,
  WORD_ELSE,
  WORD_WHILE,
  WORD_STOP,       // "stop" and "return"
  WORD_REFUSED1,   // not supported, result 1, with the hint lines
  WORD_REFUSED2,   // not supported, result 2
};

struct ReservedWord {
  const char *text;
  WordKind kind;
  int value;  // CodeType of a type word, domain of a domain word
};

// Classify keeps a word's index into this table in cc.index, and the state functions read kind and
// value back through it. A changed or added word must still get a slot of its own in
// ReservedTable.
const ReservedWord reservedWords[] = {
    {"int", WORD_TYPE, CODE_TYPE_INT},
    {"str", WORD_TYPE, CODE_TYPE_STR},
    {"thing", WORD_TYPE, CODE_TYPE_THING},
    {"local", WORD_DOMAIN, COMPILE_DOMAIN_LOCAL},
    {"global", WORD_DOMAIN, COMPILE_DOMAIN_GLOBAL},
    {"private", WORD_DOMAIN, COMPILE_DOMAIN_PRIVATE},
    {"for", WORD_REFUSED2, 0},
    {"while", WORD_WHILE, 0},
    {"else", WORD_ELSE, 0},
    {"stop", WORD_STOP, 0},
    {"if", WORD_IF, 0},
    {"switch", WORD_REFUSED2, 0},
    {"break", WORD_REFUSED2, 0},
    {"case", WORD_REFUSED2, 0},
    {"goto", WORD_REFUSED2, 0},
    {"char", WORD_REFUSED1, 0},
    {"const", WORD_REFUSED1, 0},
    {"default", WORD_REFUSED2, 0},
    {"double", WORD_REFUSED1, 0},
    {"extern", WORD_REFUSED2, 0},
    {"float", WORD_REFUSED1, 0},
    {"asm", WORD_REFUSED2, 0},
    {"long", WORD_REFUSED1, 0},
    {"public", WORD_REFUSED1, 0},
    {"return", WORD_STOP, 0},
    {"short", WORD_REFUSED1, 0},
    {"signed", WORD_REFUSED1, 0},
    {"sizeof", WORD_REFUSED2, 0},
    {"struct", WORD_REFUSED1, 0},
    {"typedef", WORD_REFUSED1, 0},
    {"union", WORD_REFUSED1, 0},
    {"unsigned", WORD_REFUSED1, 0},
    {"void", WORD_REFUSED1, 0},
    {"resid", WORD_TYPE, CODE_TYPE_RESID},
    {"continue", WORD_REFUSED1, 0},
    {"exit", WORD_TYPE, CODE_TYPE_EXIT},
    {"prop", WORD_REFUSED2, 0},
    {"property", WORD_REFUSED2, 0},
};

const char *const msgInternal = "Record this message and your program, and notify your Sys Admin.\n";
const char *const msgContact = "Record your program and this message, and contact your Sys Admin.\n";

// Parser states; the number is printed in the codeDebugComp trace.
enum State {
  S_STMT = 1,        // a statement begins (or "}" closes the block)
  S_DECL_TYPE,       // after a domain word
  S_DECL_NAME,       // a new variable name
  S_DECL_SEP,        // "," or ";" after a declared name
  S_STOP,            // ";" after stop or return
  S_IF_LPAREN,       // "(" after if
  S_WHILE_LPAREN,    // "(" after while
  S_AFTER_IF,        // else, or anything that ends the if
  S_CALL_LPAREN,     // "(" after a function name
  S_OPERAND,         // an operand (or a prefix operator) is expected
  S_AFTER_OPERAND,   // a binary or postfix operator, or the end of the level
  S_END,             // the end of the text
};

enum FrameKind {
  F_TOP,     // the label's one statement
  F_BLOCK,   // "{" statements "}"
  F_IF,      // the statement of an if
  F_ELSE,    // the statement of an else
  F_WHILE,   // the body of a while
  F_CALL,    // the arguments of a call
  F_EXPR,    // one expression level
  F_DECL,    // a declaration: op holds the type, function the domain
};

enum ExprKind {
  E_STMT,     // an expression statement, ends at ";"
  E_IF,       // the condition of an if, ends at ")"
  E_WHILE,    // the condition of a while, ends at ")"
  E_PAREN,    // a parenthesised expression, ends at ")"
  E_ARG,      // a call argument, ends at "," or ")"
  E_ASSIGN,   // the right side of an assignment: ends where the enclosing level does
  E_EQUAL,    // the right side of "==" or "!=" between non-ints: likewise
};

// Type set and attributes of an operand, or of the running left side of a level.
struct Operand {
  // Joining two operands ANDs their sets, and an empty result is the type error. IsInt wants the
  // int bit alone.
  u32 types;  // bit CodeType per type
  // value is false for a level that closed without an operand; assignable marks a variable that no
  // operator has touched yet; call or effect is what lets an expression stand as a statement.
  bool value, assignable, call, effect;
};

// One open construct on cc.parse; the fields serve several kinds, and NewFrame zeroes them. A
// reference from Top() does not survive a push, nor the pop of its own frame, so code that goes on
// after either uses a copy or calls Top() again.
struct Frame {
  FrameKind kind;
  ExprKind expr;
  Operand left;              // F_EXPR: the running left side
  bool started;              // F_EXPR: an operand has been read
  std::vector<u8> unary;     // F_EXPR: prefix operators waiting for their operand
  u8 op;                     // E_ASSIGN, E_EQUAL: the operator
  u32 pos;                   // F_IF, F_ELSE, F_WHILE: jump operand to fix
  u32 loop;                  // F_WHILE: start of the condition
  i32 function;              // F_CALL: index of the built-in
  CompileFunction fn;        // F_CALL
  i32 args;                  // F_CALL: arguments read
};

// The whole state of the compiler. The buffers and the system variables outlive a label; Reset
// sets up the rest again.
struct Compiler {
  // Buffers that stay allocated between labels.
  u8 *code = nullptr;
  u32 codeCap = 0;
  u32 len = 0;
  CompileStackEntry *stack = nullptr;
  i32 stackCap = 0, stackLen = 0;
  // Operators at or above the last start belong to the innermost expression level; lower ones wait
  // for the levels around it.
  i32 *frames = nullptr;  // start of each frame in stack
  i32 frameCap = 0, frameLen = 0;

  // Counters of the label being compiled.
  i32 depth = 0, maxDepth = 0, maxArgs = 0, lastInt = 0;

  // System variables fill 0 to nSys - 1, with the constants below nConst, and the label's own
  // declarations follow up to nVars.
  CompileVar vars[COMPILE_VAR_MAX];
  i32 nVars = 0, nSys = 0, nConst = 0, nLocals = 0, nDeclared = 0;
  bool hasGlobal = false, hasPrivate = false;
  std::unordered_map<std::string, i32> sysIndex;

  const char *src = nullptr;
  int enable = 0;
  void *context = nullptr;
  std::vector<u32> handles;  // string constants put by this label
  std::vector<Frame> parse;
  State state = S_STMT;
  int result = 0;

  char text[TOKEN_TEXT_MAX + 1];
  // The token class is value >> 8; for an operator the low byte is its opcode.
  int value = 0;
  int cls = 0;
  // For a reserved word this is its index in reservedWords.
  i32 index = 0;  // function or variable index of the last identifier
  bool handedBack = false;
  bool anyToken = false;  // a token other than a comment has been read
};

Compiler cc;

Operand IntResult() { return {1u << CODE_TYPE_INT, true, false, false, false}; }
bool IsInt(const Operand &o) { return o.types == (1u << CODE_TYPE_INT); }

// Makes room for need elements by doubling, starting from 1: with room for 4 and a need of 5 it
// goes to 8.
void Grow(void **buf, i32 *cap, i32 need, size_t elem) {
  if (need <= *cap) return;
  i32 n = *cap ? *cap : 1;
  while (n < need) n *= 2;
  *buf = MemRealloc(*buf, (size_t)n * elem, (size_t)*cap * elem);
  *cap = n;
}

void Fail(int result, const char *format, ...) BRUME_PRINTF(2, 3);
// Keeps the first error: once cc.result is set, later calls print nothing and leave the result
// alone. The position shown is where reading stands at this moment, so call it before another
// token is read.
void Fail(int result, const char *format, ...) {
  if (cc.result) return;
  char message[2048];
  va_list ap;
  va_start(ap, format);
  vsnprintf(message, sizeof(message), format, ap);
  va_end(ap);
  CompileError(message);
  cc.result = result;
}

// The description of a token class is itself a format that takes the token's text.
void Invalid() {
  char what[TOKEN_TEXT_MAX + 64];
  snprintf(what, sizeof(what), CompileTokenDescription(cc.cls), cc.text);
  Fail(1, "compile error: %s is invalid here.\n", what);
}

// Fills in a jump operand or a section offset that was first written as zero. Targets too large
// for 16 bits are not caught here but by the length check in Finish.
void Patch16(u32 at, u32 v) {
  if (at + 2 <= cc.len) CodeWrite16(cc.code + at, v);
}

// Every identifier is looked up here, so the reserved words sit in a table of
// slots chosen by first byte, last byte and length, which leaves no two words
// in one slot: a look-up is one slot and one strcmp.
enum { RESERVED_SLOTS = 128 };

// Needs a len of at least 1, since it reads t[len - 1]. "int" gives 105 * 9 + 116 * 58 + 3 * 8 =
// 7697, which is slot 17; "if" gives 6877, slot 93.
u32 ReservedSlot(const char *t, size_t len) {
  return ((u32)(u8)t[0] * 9u + (u32)(u8)t[len - 1] * 58u + (u32)len * 8u) % RESERVED_SLOTS;
}

struct ReservedTable {
  int8_t word[RESERVED_SLOTS];
  // -1 marks an empty slot. The table is built at the first look-up, so two words in one slot stop
  // the program then, not at build time.
  ReservedTable() {
    memset(word, -1, sizeof word);
    for (size_t i = 0; i < sizeof reservedWords / sizeof reservedWords[0]; i++) {
      const char *t = reservedWords[i].text;
      int8_t &slot = word[ReservedSlot(t, strlen(t))];
      if (slot >= 0) abort();  // a new word needs new factors in ReservedSlot
      slot = (int8_t)i;
    }
  }
};

const ReservedWord *FindReserved(const char *t) {
  static const ReservedTable table;
  size_t len = strlen(t);
  if (!len) return nullptr;
  int8_t i = table.word[ReservedSlot(t, len)];
  return i >= 0 && strcmp(reservedWords[i].text, t) == 0 ? &reservedWords[i] : nullptr;
}

i32 FindVar(const char *t) {
  // Names declared by the label are few and searched one by one; system variables come from the
  // hash index. A name is declared only after Classify found it nowhere, so the two sets do not
  // overlap.
  for (i32 i = cc.nVars - 1; i >= cc.nSys; i--)
    if (strcmp(cc.vars[i].name, t) == 0) return i;
  auto it = cc.sysIndex.find(t);
  return it == cc.sysIndex.end() ? -1 : it->second;
}

// Turns an identifier into one of the classes 16 to 19.
void Classify() {
  // The order decides what a name means: reserved word, then built-in, then variable. A variable
  // named like a built-in could not be reached, and S_DECL_NAME refuses such a name.
  const ReservedWord *w = FindReserved(cc.text);
  if (w) {
    cc.cls = TOKEN_RESERVED;
    cc.index = (i32)(w - reservedWords);
    return;
  }
  CompileFunction fn;
  if (compileFindFunction && (cc.index = compileFindFunction(cc.text, &fn)) >= 0) {
    cc.cls = TOKEN_FUNCTION;
    return;
  }
  cc.index = FindVar(cc.text);
  cc.cls = cc.index >= 0 ? TOKEN_VARIABLE : TOKEN_UNDEFINED;
}

// Reads the next token, or takes back the one handed back. false on an error.
bool Read() {
  // cc.text, cc.value, cc.cls and cc.index still hold the token that was handed back, so only the
  // tokenizer has to be told.
  if (cc.handedBack) {
    cc.handedBack = false;
    if (CompileRegetToken()) {
      Fail(2, "%s", tokenErrNoNextSrc);
      return false;
    }
    return true;
  }
  int rc = CompileGetToken(cc.text, &cc.value, TOKEN_TEXT_MAX);
  switch (rc) {
    case TOKEN_OK: break;
    case TOKEN_ERR_EOF: Fail(1, "parse error (EOF): %s\n", cc.text); return false;
    case TOKEN_ERR_SYNTAX: Fail(1, "parse error (SYNTAX): %s\n", cc.text); return false;
    case TOKEN_ERR_OVERFLOW:
      Fail(1, "parse error (OVERFLOW): Comment or string way way too long!! I can't take it!\n");
      return false;
    default: Fail(1, "parse error (unknown): %s\n", cc.text); return false;
  }
  cc.cls = cc.value >> 8;
  if (cc.cls == TOKEN_IDENT) Classify();
  return true;
}

// Makes the next Read deliver the current token again, for a state that has seen it but must leave
// it to another state. One token is the limit, as handedBack is a single flag.
void HandBack() {
  if (CompileUngetToken()) {
    Fail(2, "%s", tokenErrNoLastSrc);
    return;
  }
  cc.handedBack = true;
}

Frame &Top() { return cc.parse.back(); }

Frame NewFrame(FrameKind kind) {
  Frame f{};
  f.kind = kind;
  return f;
}

// Opens an expression level: a parse frame for its types and an operator frame that keeps its
// operators apart from those of the level around it. The two are closed together, in LevelEnd or
// at an empty argument list, and must stay paired.
void PushExpr(ExprKind kind) {
  Frame f = NewFrame(F_EXPR);
  f.expr = kind;
  cc.parse.push_back(f);
  CompileUpStack();
  cc.state = S_OPERAND;
}

void StatementDone();

// Applies the level's waiting prefix operators to operand x, then joins x to
// the running left side.
void OperandDone(Operand x) {
  Frame &lvl = Top();
  // The operator read last goes out first: `- ++x` emits the increment, then the negation. Each
  // one clears assignable, so `++ -x` fails when its ++ comes to be applied.
  while (!lvl.unary.empty()) {
    u8 op = lvl.unary.back();
    lvl.unary.pop_back();
    if ((op == OP_PRE_INC || op == OP_PRE_DEC) && !x.assignable) {
      Fail(1, "compile error: modifiable lvalue (ie a variable) is needed to use ++ or --\n");
      return;
    }
    CompileEmit(op, 0);
    x.assignable = x.call = false;
    x.effect = true;
  }
  if (!lvl.started) {
    lvl.left = x;
    lvl.started = true;
  } else {
    lvl.left.types &= x.types;
    if (!lvl.left.types) {
      Fail(1, "compile error: incompatible data types.\n");
      return;
    }
    lvl.left.value = true;
    // A joined result is a plain value: `a - b` can neither be assigned to nor stand as a
    // statement.
    lvl.left.assignable = lvl.left.call = lvl.left.effect = false;
  }
  cc.state = S_AFTER_OPERAND;
}

bool EndsLevel(const std::vector<Frame> &p, size_t i, int cls) {
  // Walks outwards past assignment and equality levels to the level that decides. In `f(a = 1, 2)`
  // the comma ends the E_ASSIGN level because the E_ARG level under it ends there. Those two kinds
  // are pushed straight onto an expression frame, so p[i] is one at each step.
  for (;; i--) {
    switch (p[i].expr) {
      case E_STMT: return cls == TOKEN_SEMICOLON;
      case E_IF: case E_WHILE: case E_PAREN: return cls == TOKEN_RPAREN;
      case E_ARG: return cls == TOKEN_RPAREN || cls == TOKEN_COMMA;
      case E_ASSIGN: case E_EQUAL: break;  // ends where the enclosing level ends
    }
    if (i == 0) return false;
  }
}

void ArgDone(Frame &call, const Operand &x) {
  // The type list ends at a zero or after 22 entries. A last type of CODE_TYPE_ETC takes further
  // arguments of whatever type: with {int, ETC}, argument 0 must be an int, while 1, 2 and later
  // ones are not checked.
  const u8 *types = call.fn.paramTypes;
  int n = 0;
  while (n < 22 && types[n]) n++;
  i32 i = call.args;
  bool etc = n > 0 && types[n - 1] == CODE_TYPE_ETC && i >= n - 1;
  if (n == 0) {
    Fail(1, "compile error: this function expects no parameters!\n");
  } else if (!etc && i >= n) {
    Fail(1, "compile error: But Gus, there's too many parameters passed to this function!\n");
  } else if (!etc && !(x.types & (1u << types[i]))) {
    Fail(1, "compile error: data type of parameter to function is incorrect.\n");
  }
  call.args++;
}

void CallEnd() {
  // A copy, since pop_back ends the frame and OperandDone then works on the level that holds the
  // call.
  Frame call = Top();
  cc.parse.pop_back();
  const u8 *types = call.fn.paramTypes;
  int n = 0;
  while (n < 22 && types[n]) n++;
  // The place of CODE_TYPE_ETC may stay empty: with {int, ETC} one argument is enough and none is
  // too few.
  if (call.args < n && types[call.args] != CODE_TYPE_ETC) {
    Fail(1,
         "compile error: Mort, while I agree that, in time, our band will be\n"
         "           most triumphant, there's too few parameters passed to this function.\n");
    return;
  }
  // The count must go out directly before OP_EXECR: EmitAs reads it back from cc.lastInt to know
  // how many values the call takes.
  CompileEmit(OP_PUSHV, call.args);
  CompileEmit(OP_EXECR, call.function);
  Operand x = {1u << (call.fn.returnType & 31), true, false, true, false};
  OperandDone(x);
}

// Ends the top expression level at the current token (",", ")" or ";").
void LevelEnd() {
  // Closes as many levels as the token ends. In `a = b = 3;` the semicolon ends the inner
  // assignment, then the outer one, then the statement. Each turn emits the level's pending
  // operators before the operator that joins it to the level below.
  for (;;) {
    if (cc.result) return;
    if (!EndsLevel(cc.parse, cc.parse.size() - 1, cc.cls)) {
      Invalid();
      return;
    }
    Frame lvl = Top();
    cc.parse.pop_back();
    while (cc.stackLen > cc.frames[cc.frameLen - 1])
      if (CompileEmitPop()) return;
    if (CompileDownStack()) return;
    // A level closed before its first operand, as in `if ()`, yields an operand without type or
    // value, which the cases below refuse.
    Operand x = lvl.started ? lvl.left : Operand{0, false, false, false, false};
    switch (lvl.expr) {
      case E_STMT:
        if (!x.call && !x.effect) {
          Fail(1, "compile error: this is not a valid assignment or function call.\n");
          return;
        }
        // The expression leaves one value that nothing uses. Popping it brings the depth back to
        // where the statement began, so a loop does not fill the stack.
        CompileEmit(OP_POP, 0);
        StatementDone();
        return;
      case E_IF:
      case E_WHILE:
        if (!x.value) {
          Fail(1, lvl.expr == E_IF ? "compile error: empty `if' (nothing to evaluate)\n"
                                   : "compile error: empty `while' (nothing to evaluate)\n");
          return;
        }
        if (!IsInt(x)) {
          Fail(1, "compile error: `if' must have integer expression!\n");
          return;
        }
        // Top() is now the F_IF or F_WHILE frame under the condition. The operand starts one byte
        // after the opcode: with the jump at 40, pos is 41 and the body starts at 43.
        Top().pos = cc.len + 1;
        CompileEmit(lvl.expr == E_IF ? OP_IFZ : OP_WHILEZ, 0);
        cc.state = S_STMT;
        return;
      case E_PAREN:
        // Parentheses keep the type and the effect but drop these two, so `(a) = 1` and the
        // statement `(f());` are refused.
        x.assignable = x.call = false;
        OperandDone(x);
        return;
      case E_ARG:
        ArgDone(Top(), x);
        if (cc.result) return;
        if (cc.cls == TOKEN_COMMA) {
          PushExpr(E_ARG);
        } else {
          CallEnd();
        }
        return;
      case E_ASSIGN: {
        Frame &p = Top();
        if (!x.value) {
          Fail(1, "compile error: invalid rvalue in expression <lvalue>=<rvalue>\n");
          return;
        }
        if (x.types != p.left.types) {
          Fail(1, "compile error: assignment involves incompatible data types.\n");
          return;
        }
        CompileEmit(lvl.op, 0);
        // The result has a value and an effect, so it can be assigned on or end a statement, but
        // it cannot be a target itself.
        p.left = {x.types, true, false, false, true};
        break;  // the enclosing level ends here too
      }
      case E_EQUAL: {
        Frame &p = Top();
        if (x.types != p.left.types) {
          Fail(1, "compile error: equality involves incompatible data types.\n");
          return;
        }
        if (!x.value) {
          Fail(1, "compile error: invalid rvalue in expression <lvalue>=<rvalue>\n");
          return;
        }
        CompileEmit(lvl.op, 0);
        p.left = IntResult();
        break;
      }
    }
  }
}

// The statement just read is complete: continue in the construct around it.
void StatementDone() {
  // Loops because the end of an else or while body also ends that construct, which is itself a
  // statement of the one around it.
  for (;;) {
    Frame &f = Top();
    switch (f.kind) {
      case F_TOP: cc.state = S_END; return;
      case F_BLOCK: cc.state = S_STMT; return;
      // Whether an else follows is known only at the next token, so the jump stays unpatched until
      // S_AFTER_IF.
      case F_IF: cc.state = S_AFTER_IF; return;
      case F_ELSE:
        Patch16(f.pos, cc.len);
        cc.parse.pop_back();
        continue;
      case F_WHILE:
        // The exit jump must clear the 3 bytes of the OP_GOTO emitted next: if the body ends at
        // 53, the exit goes to 56 and the OP_GOTO at 53 leads back to the condition.
        Patch16(f.pos, cc.len + 3);
        CompileEmit(OP_GOTO, (i32)f.loop);
        cc.parse.pop_back();
        continue;
      default:
        Fail(2, "internal error (compile): Unknown state 0x%08X\n%s", (u32)cc.state, msgInternal);
        return;
    }
  }
}

// Appends a variable that stays known to the end of the label, since closing a block removes
// nothing from vars.
void Declare(int type, int domain) {
  if (strlen(cc.text) > COMPILE_VAR_NAME_MAX) {
    Fail(1, "compile error: variable name `%s' exceeds length limit of %i chars.\n", cc.text,
         COMPILE_VAR_NAME_MAX + 1);
    return;
  }
  if (cc.nVars >= COMPILE_VAR_MAX) {
    Fail(2, "compile error: variable table full. You've got too many variables!\n");
    return;
  }
  CompileVar &v = cc.vars[cc.nVars++];
  StrBoundedCopy(v.name, cc.text, sizeof(v.name));
  v.type = (u16)type;
  v.domain = (u16)domain;
  // Numbers go on after the system variables: with nSys at 100 the first declared variable gets
  // 100, the next 101. Globals and privates use up numbers too, but Finish refuses a label that
  // has them.
  v.number = (u32)(cc.nSys + cc.nDeclared++);
  switch (domain) {
    case COMPILE_DOMAIN_LOCAL: cc.nLocals++; break;
    case COMPILE_DOMAIN_GLOBAL: cc.hasGlobal = true; break;
    case COMPILE_DOMAIN_PRIVATE: cc.hasPrivate = true; break;
    default:
      Fail(2, "compile error: unrecognized domain for `%s'. This shouldn't happen.\n%s", v.name,
           msgContact);
      return;
  }
}

void PushVariable() {
  const CompileVar &v = cc.vars[cc.index];
  // Also keeps the shift by v.type below within the known types.
  if (v.type > CODE_TYPE_EXIT) {
    Fail(2, "internal error (compile): Unknown variable type for `%s'.\n"
            "This shouldn't happen. Notify your Sys Admin.\n", v.name);
    return;
  }
  int op;
  switch (v.domain) {
    case COMPILE_DOMAIN_LOCAL: op = OP_PUSHL; break;
    case COMPILE_DOMAIN_GLOBAL: op = OP_PUSHG; break;
    case COMPILE_DOMAIN_PRIVATE: op = OP_PUSHP; break;
    default:
      Fail(2, "internal error (compile): Unknown domain for `%s'.\n"
              "This shouldn't happen. Notify your Sys Admin.\n", v.name);
      return;
  }
  CompileEmit(op, (i32)v.number);
  // System variables from nConst on may be assigned, those before it may not. Declared variables
  // are assignable from the start.
  bool assignable = cc.index >= cc.nSys || cc.index >= cc.nConst;
  OperandDone({1u << v.type, true, assignable, false, false});
}

void StateStatement() {
  switch (cc.cls) {
    case TOKEN_RESERVED: {
      const ReservedWord &w = reservedWords[cc.index];
      switch (w.kind) {
        case WORD_TYPE:
          cc.parse.push_back(NewFrame(F_DECL));
          cc.parse.back().op = (u8)w.value;
          // A declaration without a domain word is local.
          cc.parse.back().function = COMPILE_DOMAIN_LOCAL;
          cc.state = S_DECL_NAME;
          return;
        case WORD_DOMAIN:
          if (w.value != COMPILE_DOMAIN_LOCAL && w.value != COMPILE_DOMAIN_GLOBAL &&
              w.value != COMPILE_DOMAIN_PRIVATE) {
            Fail(2, "compile error: unrecognized variable domain. This should not happen.\n%s", msgContact);
            return;
          }
          cc.parse.push_back(NewFrame(F_DECL));
          cc.parse.back().function = w.value;
          cc.state = S_DECL_TYPE;
          return;
        case WORD_IF: cc.state = S_IF_LPAREN; return;
        case WORD_WHILE: cc.state = S_WHILE_LPAREN; return;
        case WORD_STOP: cc.state = S_STOP; return;
        case WORD_ELSE:
          Fail(1, "compile error: reserved word `%s' is invalid here.\n", cc.text);
          return;
        case WORD_REFUSED1:
          Fail(1, "compile error: reserved word `%s' not supported.\n"
                  "Only `str', `int', `thing', `local', `global', and `private' are valid\n"
                  "variable types.\n", cc.text);
          return;
        case WORD_REFUSED2:
          Fail(2, "compile error: reserved word `%s' not supported\n", cc.text);
          return;
      }
      return;
    }
    case TOKEN_FUNCTION:
    case TOKEN_VARIABLE:
    case TOKEN_OPERATOR:
    case TOKEN_LPAREN:
      // The token belongs to the expression, so the level is opened first and the token then read
      // again as its first operand or prefix operator.
      PushExpr(E_STMT);
      HandBack();
      return;
    case TOKEN_LBRACE:
      cc.parse.push_back(NewFrame(F_BLOCK));
      return;
    case TOKEN_RBRACE:
      // `{ if (a) }` is refused here, because the F_IF on top still waits for its statement.
      if (Top().kind != F_BLOCK) break;
      cc.parse.pop_back();
      StatementDone();
      return;
    case TOKEN_SEMICOLON:
      // A lone semicolon is an empty statement, so `while (f());` has an empty body.
      StatementDone();
      return;
    case TOKEN_EOF:
      // Comments do not set anyToken, so a label made up of comments alone ends here too.
      if (!cc.anyToken) {
        Fail(1, "compile error: nothing to compile\n");
        return;
      }
      break;
  }
  Invalid();
}

void StateOperand() {
  Frame &lvl = Top();
  switch (cc.cls) {
    case TOKEN_NUMBER:
      // CompileAtoi reads no sign. The minus of `-5` comes as a prefix operator, so the code is a
      // push of 5 followed by OP_NEG.
      CompileEmit(OP_PUSHV, CompileAtoi(cc.text));
      OperandDone(IntResult());
      return;
    case TOKEN_STRING: {
      SSTR *s = SStrNew(cc.text, -1, 1);
      u32 h = CodeStrPut(s);
      // Recorded so that DropHandles can give the constant back if the compile fails or an equal
      // block already exists.
      cc.handles.push_back(h);
      CompileEmit(OP_PUSHPT, (i32)h);
      OperandDone({1u << CODE_TYPE_STR, true, false, false, false});
      return;
    }
    case TOKEN_VARIABLE:
      PushVariable();
      return;
    case TOKEN_FUNCTION: {
      Frame f = NewFrame(F_CALL);
      // Looked up again because Classify kept the index but not the signature. The hook is set at
      // this point, since a name is classed as a function only through it.
      f.function = compileFindFunction(cc.text, &f.fn);
      cc.parse.push_back(f);
      cc.state = S_CALL_LPAREN;
      return;
    }
    case TOKEN_LPAREN:
      PushExpr(E_PAREN);
      return;
    case TOKEN_OPERATOR: {
      int op = cc.value & 0xFF;
      // The same token serves two meanings: where an operand is expected, the binary minus and the
      // postfix ++ and -- become their prefix forms.
      if (op == OP_SUB) op = OP_NEG;
      else if (op == OP_POST_INC) op = OP_PRE_INC;
      else if (op == OP_POST_DEC) op = OP_PRE_DEC;
      if (op != OP_NEG && op != OP_NOT && op != OP_COMPLEMENT && op != OP_PRE_INC &&
          op != OP_PRE_DEC) {
        Fail(1, "compile error: unexpected operator.\n");
        return;
      }
      lvl.unary.push_back((u8)op);
      return;
    }
    case TOKEN_COMMA:
    case TOKEN_RPAREN:
    case TOKEN_SEMICOLON: {
      // Only a level that has not begun may end empty; a call's first
      // argument closing at once is a call without arguments.
      if (lvl.started || !lvl.unary.empty()) break;
      if (lvl.expr == E_ARG) {
        Frame &call = cc.parse[cc.parse.size() - 2];
        // The frame under the argument level is its F_CALL. `f()` passes; `f(1,)` does not, as one
        // argument has already been counted.
        if (cc.cls != TOKEN_RPAREN || call.args != 0) break;
        cc.parse.pop_back();
        // LevelEnd does not run for this level, so the operator frame opened by PushExpr is closed
        // here.
        if (CompileDownStack()) return;
        CallEnd();
        return;
      }
      if (lvl.expr == E_PAREN) break;
      // LevelEnd then either gives the message for an empty condition or right side, or calls the
      // token invalid if it does not end this level.
      LevelEnd();
      return;
    }
  }
  Invalid();
}

void StateAfterOperand() {
  Frame &lvl = Top();
  switch (cc.cls) {
    case TOKEN_OPERATOR: {
      int op = cc.value & 0xFF;
      if (op == OP_POST_INC || op == OP_POST_DEC) {
        if (!IsInt(lvl.left)) {
          Fail(1, "compile error: can only use this operator on `int' types.\n");
        } else if (!lvl.left.assignable) {
          Fail(1, "compile error: modifiable lvalue (ie a variable) is needed to use ++ or --\n");
        } else {
          CompileEmit(op, 0);
          lvl.left.assignable = lvl.left.call = false;
          lvl.left.effect = true;
        }
        return;
      }
      if (op == OP_NOT || op == OP_COMPLEMENT) {
        Fail(1, "compile error: unexpected operator.\n");
        return;
      }
      // The left side must be a bare variable, which also means that no operator of this level is
      // pending when the right side opens its own level.
      if (CodeOpKindOf((u8)op) == CODE_KIND_ASSIGN) {
        if (!lvl.left.assignable) {
          Fail(1, "compile error: invalid lvalue in expression <lvalue>=<rvalue>\n");
          return;
        }
        if (op != OP_ASSIGN && !IsInt(lvl.left)) {
          Fail(1, "compile error: can only use this operator on `int' types.\n");
          return;
        }
        PushExpr(E_ASSIGN);
        // Top() and not lvl: the push may have moved the frames in memory.
        Top().op = (u8)op;
        return;
      }
      // Between non-ints the right side is a level that runs to the end of the enclosing one. With
      // str variables, `s == t - 1` is refused because the minus meets t on its left; `(s == t) -
      // 1` compiles, as a closed comparison is an int.
      if ((op == OP_EQ || op == OP_NE) && !IsInt(lvl.left)) {
        PushExpr(E_EQUAL);
        Top().op = (u8)op;
        return;
      }
      if (!IsInt(lvl.left)) {
        Fail(1, "compile error: can only use this operator on `int' types.\n");
        return;
      }
      // Tighter pending operators go out first; equal ones stay, so that
      // operators of one level group to the right.
      while (cc.stackLen > cc.frames[cc.frameLen - 1] && cc.stack[cc.stackLen - 1].opcode > op)
        if (CompileEmitPop()) return;
      // Waits for its right operand. Opcode numbers serve as precedence in the test above, so
      // renumbering opcodes changes how expressions group. `8 - 4 - 2` holds both OP_SUB until the
      // end and means 8 - (4 - 2) = 6.
      CompilePush({(u8)op, 0});
      cc.state = S_OPERAND;
      return;
    }
    case TOKEN_COMMA:
    case TOKEN_RPAREN:
    case TOKEN_SEMICOLON:
      LevelEnd();
      return;
  }
  Invalid();
}

void Dispatch() {
  switch (cc.state) {
    case S_STMT: StateStatement(); return;
    case S_DECL_TYPE:
      if (cc.cls == TOKEN_RESERVED) {
        const ReservedWord &w = reservedWords[cc.index];
        if (w.kind != WORD_TYPE) {
          Fail(2, "compile error: unrecognized variable type `%s'. This should not happen.\n%s", cc.text,
               msgContact);
          return;
        }
        Top().op = (u8)w.value;
        cc.state = S_DECL_NAME;
        return;
      }
      break;
    case S_DECL_NAME:
      // The name must be unknown in each role: reserved words and built-ins end in Invalid below.
      if (cc.cls == TOKEN_UNDEFINED) {
        Declare(Top().op, Top().function);
        cc.state = S_DECL_SEP;
        return;
      }
      if (cc.cls == TOKEN_VARIABLE) {
        Fail(1, "compile error: variable `%s' is already defined!\n", cc.text);
        return;
      }
      break;
    case S_DECL_SEP:
      if (cc.cls == TOKEN_COMMA) {
        // The F_DECL frame stays open and keeps type and domain, so in `int a, b;` both names are
        // declared alike.
        cc.state = S_DECL_NAME;
        return;
      }
      if (cc.cls == TOKEN_SEMICOLON) {
        cc.parse.pop_back();
        StatementDone();
        return;
      }
      break;
    case S_STOP:
      if (cc.cls == TOKEN_SEMICOLON) {
        // `return` is the same as `stop` and takes no value: the next token must be the semicolon.
        CompileEmit(OP_STOP, 0);
        StatementDone();
        return;
      }
      break;
    case S_IF_LPAREN:
    case S_WHILE_LPAREN:
      if (cc.cls == TOKEN_LPAREN) {
        Frame f = NewFrame(cc.state == S_IF_LPAREN ? F_IF : F_WHILE);
        // The condition's code starts here. A while jumps back to this offset, so the condition is
        // tested again on each round.
        f.loop = cc.len;
        cc.parse.push_back(f);
        PushExpr(cc.state == S_IF_LPAREN ? E_IF : E_WHILE);
        return;
      }
      break;
    case S_AFTER_IF: {
      Frame &f = Top();
      // An else goes to the nearest open if, since that frame is on top.
      if (cc.cls == TOKEN_RESERVED && reservedWords[cc.index].kind == WORD_ELSE) {
        // The false jump must land behind the OP_GOTO that ends the first branch. If that branch
        // ends at 60, the jump is patched to 63, the OP_GOTO stands at 60 and its operand, the new
        // pos, at 61.
        Patch16(f.pos, cc.len + 3);
        f.kind = F_ELSE;
        f.pos = cc.len + 1;
        CompileEmit(OP_GOTO, 0);
        cc.state = S_STMT;
        return;
      }
      Patch16(f.pos, cc.len);
      cc.parse.pop_back();
      // The token belongs to whatever comes after the if, so it is read again in the state
      // StatementDone chooses.
      HandBack();
      StatementDone();
      return;
    }
    case S_CALL_LPAREN:
      if (cc.cls == TOKEN_LPAREN) {
        PushExpr(E_ARG);
        return;
      }
      break;
    case S_OPERAND: StateOperand(); return;
    case S_AFTER_OPERAND: StateAfterOperand(); return;
    case S_END:
      // A label holds one statement: once it is complete, further tokens are refused, so a longer
      // program needs braces.
      if (cc.cls == TOKEN_EOF) return;
      break;
    default:
      Fail(2, "internal error (compile): Unknown state 0x%08X\n%s", (u32)cc.state, msgInternal);
      return;
  }
  Invalid();
}

// Writes a tag and a zero 16-bit field for the offset of the next section, and returns the place
// of the tag. The caller patches at + 1 when the section is complete.
u32 BeginSection(int tag) {
  u32 at = cc.len;
  CompileEmitByte((u8)tag);
  CompileEmitByte(0);
  CompileEmitByte(0);
  return at;
}

void EmitShort(u32 v) {
  CompileEmitByte((u8)v);
  CompileEmitByte((u8)(v >> 8));
}

// Emits an opcode of kind K with its operand of form O, counting the depth and
// the calls: one case for each opcode of the list (CompileEmit).
template <CodeOpKind K, CodeOperand O>
inline void EmitAs(u8 opcode, i32 operand) {
  // A call takes its arguments off the stack, and lastInt is the count pushed just before it. For
  // `f(1, 2)` the pushes raise depth by 3, count included; the call takes 2 off, and the slot left
  // is the result's.
  if constexpr (K == CODE_KIND_CALL) {
    cc.depth -= cc.lastInt;
    if (cc.lastInt > cc.maxArgs) cc.maxArgs = cc.lastInt;
  }
  if constexpr (CodePushesInt(K, O)) cc.lastInt = operand;
  if constexpr (K == CODE_KIND_PUSH || K == CODE_KIND_REFUSED) cc.depth++;
  // A branch uses up its condition; an assignment or binary operator turns two values into one.
  if constexpr (K == CODE_KIND_BRANCH || K == CODE_KIND_POP || K == CODE_KIND_ASSIGN || K == CODE_KIND_BINARY)
    cc.depth--;
  CompileEmitByte(opcode);
  constexpr i32 bytes = CodeOperandBytes(O);
  if constexpr (bytes == 1) CompileEmitByte((u8)operand);
  if constexpr (bytes == 2) EmitShort((u32)operand);
  if constexpr (bytes == 4) CompileEmitLong((u32)operand);
}

// Writes the sections after the code; the block's bytes are then complete.
bool Finish() {
  // The code has its final length now, so the offset that Compile left at zero in the code section
  // can be set.
  Patch16(CODE_FIRST_SECTION + 1, cc.len);
  if (cc.nLocals > 0) {
    u32 at = BeginSection(CODE_SECTION_TYPES);
    for (i32 i = cc.nSys; i < cc.nVars; i++) {
      switch (cc.vars[i].domain) {
        case COMPILE_DOMAIN_LOCAL: CompileEmitByte((u8)cc.vars[i].type); break;
        case COMPILE_DOMAIN_GLOBAL:
        case COMPILE_DOMAIN_PRIVATE: break;
        default:
          Fail(2, "compile error: unrecognized variable domain `%s'. This should not happen.\n%s",
               cc.vars[i].name, msgContact);
          return false;
      }
    }
    Patch16(at + 1, cc.len);
    at = BeginSection(CODE_SECTION_NAMES);
    // Names go out in the same order as the type bytes, so the entries of the two sections pair up
    // by position.
    for (i32 i = cc.nSys; i < cc.nVars; i++)
      if (cc.vars[i].domain == COMPILE_DOMAIN_LOCAL) CompileEmitString(cc.vars[i].name);
    Patch16(at + 1, cc.len);
  }
  // Tested after the whole text has been read, so a syntax error is reported ahead of this one.
  if (cc.hasGlobal) {
    Fail(2, "compile error: global variables unsupported.\n");
    return false;
  }
  if (cc.hasPrivate) {
    Fail(2, "compile error: private variables unsupported.\n");
    return false;
  }
  // What a run needs: the deepest stack, the largest argument count and the number of locals. No
  // opcode follows, so the counters are final.
  u32 at = BeginSection(CODE_SECTION_REQ);
  EmitShort((u32)cc.maxDepth);
  EmitShort((u32)cc.maxArgs);
  EmitShort((u32)cc.nLocals);
  Patch16(at + 1, cc.len);
  CompileEmitByte(CODE_SECTION_END);
  // Offsets are 16-bit and read as signed: a longer block would wrap.
  if (cc.len > CODE_BLOCK_MAX) {
    Fail(2, "compile error: program too long; a compiled label must stay below %i bytes.\n",
         CODE_BLOCK_MAX + 1);
    return false;
  }
  return true;
}

// Makes one drop for each put, so a string used twice in the label is given back twice.
void DropHandles() {
  for (u32 h : cc.handles) CodeStrDrop(h);
  cc.handles.clear();
}

// cc.src points into source, which must therefore stay alive until the compile ends. The code
// buffer and the stacks are rewound, not freed.
void Reset(SSTR *source, int enable, void *context) {
  cc.len = 0;
  for (int i = 0; i < CODE_PREFIX_LEN; i++) CompileEmitByte((u8)codePrefix[i]);
  cc.depth = cc.maxDepth = cc.maxArgs = cc.lastInt = 0;
  // Forgets the declarations of the previous label and keeps the system variables.
  cc.nVars = cc.nSys;
  cc.nLocals = cc.nDeclared = 0;
  cc.hasGlobal = cc.hasPrivate = false;
  cc.handles.clear();
  cc.parse.clear();
  cc.parse.push_back(NewFrame(F_TOP));
  CompileStackReset();
  cc.state = S_STMT;
  cc.result = 0;
  cc.handedBack = false;
  cc.anyToken = false;
  cc.text[0] = 0;
  cc.cls = 0;
  cc.src = source && source->sText ? source->sText : "";
  cc.enable = enable;
  cc.context = context;
  CompileTokenStart(cc.src);
}

}  // namespace

void CompileInit(void) {
  // The buffers are made once, but the system variables are read again on each call, so calling
  // this after the table has changed brings names and indexes up to date.
  if (!cc.code) {
    cc.code = (u8 *)MemAlloc(8);
    cc.codeCap = 8;
    Grow((void **)&cc.stack, &cc.stackCap, 1, sizeof(CompileStackEntry));
    Grow((void **)&cc.frames, &cc.frameCap, 2, sizeof(i32));
  }
  const cSysVar *table = CodeSysVarTable();
  i32 n = CodeSysVarCount();
  if (n > COMPILE_VAR_MAX) n = COMPILE_VAR_MAX;
  cc.sysIndex.clear();
  for (i32 i = 0; i < n; i++) {
    CompileVar &v = cc.vars[i];
    StrBoundedCopy(v.name, table[i].cText, sizeof(v.name));
    v.type = table[i].cType;
    // System variables are pushed with OP_PUSHL like locals and share one numbering with them.
    v.domain = COMPILE_DOMAIN_LOCAL;
    v.number = (u32)i;
    if (v.name[0]) cc.sysIndex.emplace(v.name, i);  // the first of equal names wins
  }
  cc.nSys = cc.nVars = n;
  // CodeInit appends the variables after every constant, "BLOCK_CMD" first.
  auto it = cc.sysIndex.find("BLOCK_CMD");
  cc.nConst = it == cc.sysIndex.end() ? n : it->second;
}

void CompileUnInit(void) {
  // MemFree is given the allocated size, so the capacities are cleared afterwards. The null code
  // pointer makes the next Compile run CompileInit again.
  if (cc.code) MemFree(cc.code, cc.codeCap);
  if (cc.stack) MemFree(cc.stack, (int64_t)cc.stackCap * (int64_t)sizeof(CompileStackEntry));
  if (cc.frames) MemFree(cc.frames, (int64_t)cc.frameCap * (int64_t)sizeof(i32));
  cc.code = nullptr;
  cc.stack = nullptr;
  cc.frames = nullptr;
  cc.codeCap = 0;
  cc.stackCap = cc.frameCap = cc.stackLen = cc.frameLen = 0;
  cc.sysIndex.clear();
  cc.nSys = cc.nVars = 0;
}

// Returns 0 and hands the block to the caller, or returns 1 or 2 with *outCode null. With a null
// outCode the block is freed again, which leaves a plain check of the source.
int Compile(SSTR *source, SSTR **outCode, int enable, void *context) {
  if (outCode) *outCode = nullptr;
  if (!cc.code) CompileInit();
  Reset(source, enable, context);
  // The code section starts at once; its next offset is written at the end.
  BeginSection(CODE_SECTION_CODE);
  bool trace = (codeFlags & CODE_FLAG_DEBUG_COMP) != 0;
  for (;;) {
    if (!Read()) break;
    if (trace)
      CodeDebugPrintf(enable, context, "^a  0x%08X : %04X `%s'\n",
                      ((u32)cc.state << 8) | (u32)cc.cls, (u32)cc.value, cc.text);
    // Comments are handled here at whatever point they come, so the states do not have to allow
    // for them.
    if (cc.cls == TOKEN_COMMENT) {
      CompileEmitComment(cc.text);
      continue;
    }
    Dispatch();
    cc.anyToken = true;
    if (cc.result) break;
    // Tested after Dispatch, because the end of the text may itself complete an if that was
    // waiting for an else.
    if (cc.state == S_END && cc.cls == TOKEN_EOF) break;
  }
  if (!cc.result && Finish()) {
    // The count leaves out the section end tag, the last byte Finish wrote.
    SSTR *block = SStrNew((char *)cc.code, (i32)(cc.len - 1), 1);
    // An equal block already existed and owns its constants: give ours back.
    if (block->sNum > 1) DropHandles();
    cc.handles.clear();
    if (outCode) *outCode = block;
    else SStrFree(block);
    return 0;
  }
  // Without a block, nothing would own the constants this label put.
  DropHandles();
  return cc.result ? cc.result : 2;
}

// With enable at 0 nothing is printed, while Fail still sets the result.
void CompileError(const char *message) {
  if (!cc.enable) return;
  const char *src = cc.src ? cc.src : "";
  const char *pos = cSrc && cSrc >= src ? cSrc : src;
  int line = 1;
  for (const char *p = src; p < pos; p++)
    if (*p == '\n') line++;
  // From the start of the line before the error's line up to the position...
  const char *from = pos;
  int breaks = 0;
  while (from > src) {
    if (from[-1] == '\n' && ++breaks == 2) break;
    from--;
  }
  // ...and from the position to the end of the following line.
  const char *to = pos;
  breaks = 0;
  while (*to) {
    if (*to == '\n' && ++breaks == 2) break;
    to++;
  }
  char header[64];
  snprintf(header, sizeof(header), "^wError at line %i:\n", line);
  std::string before(from, (size_t)(pos - from));
  std::string after(pos, (size_t)(to - pos));
  CodeDebugPrintf(cc.enable, cc.context, "%s^a%s ^r<<*ERROR*\n^a", header, before.c_str());
  CodeDebugPrintf(cc.enable, cc.context, "%s\n", after.c_str());
  CodeDebugPrintf(cc.enable, cc.context, "^w%s^a", message);
}

void CompileEmitByte(u8 byte) {
  // Growing may move cc.code, which is why places in the code are kept as offsets and not as
  // pointers.
  if (cc.len >= cc.codeCap) {
    u32 n = cc.codeCap ? cc.codeCap * 2 : 8;
    cc.code = (u8 *)MemRealloc(cc.code, n, cc.codeCap);
    cc.codeCap = n;
  }
  cc.code[cc.len++] = byte;
}

void CompileEmitLong(u32 value) {
  for (int i = 0; i < 4; i++) CompileEmitByte((u8)(value >> (8 * i)));
}

void CompileEmitString(const char *text) {
  for (const char *p = text ? text : ""; *p; p++) CompileEmitByte((u8)*p);
  CompileEmitByte(0);
}

void CompileEmitComment(const char *text) {
  // The bytes go out without CompileEmit, so a comment changes neither depth nor lastInt.
  if (codeFlags & CODE_FLAG_SAVE_COMMENT) {
    CompileEmitByte(OP_TEXT);
    CompileEmitString(text);
    return;
  }
  CodeDebugPrintf(cc.enable, cc.context, "compile warning: comments are turf'd.\n");
}

void CompileEmit(int opcode, i32 operand) {
  // The value picks the form: 127 goes out as OP_PUSHV1, 128 as OP_PUSHV2, and 40000 or -1 as
  // OP_PUSHV4.
  if (opcode == OP_PUSHV) {
    if (operand >= 0 && operand <= 127) opcode = OP_PUSHV1;
    else if (operand >= 128 && operand <= 32767) opcode = OP_PUSHV2;
    else opcode = OP_PUSHV4;
  }
  switch (opcode) {
// Kind and operand form become template arguments, so each case of the switch holds just the steps
// its opcode needs.
#define EMIT_CASE(name, number, listed, source, operand_, kind)          \
  case name:                                                             \
    if constexpr (kind != CODE_KIND_NEVER && kind != CODE_KIND_COMMENT) { \
      EmitAs<kind, operand_>(name, operand);                             \
      break;                                                             \
    }                                                                    \
    [[fallthrough]];
    CODE_OP_LIST(EMIT_CASE)
#undef EMIT_CASE
    default:
      CodeDebugPrintf(cc.enable, cc.context,
                      "internal warning (compile): compiler passed illegal instruction.\n"
                      "This may cause your program to compile incorrectly. Notify your Sys "
                      "Admin.\n");
      return;
  }
  // Checked after each opcode, so it records the highest point the stack reaches.
  if (cc.depth > cc.maxDepth) cc.maxDepth = cc.depth;
}

void CompilePush(CompileStackEntry entry) {
  if (cc.frameLen == 0) CompileUpStack();
  Grow((void **)&cc.stack, &cc.stackCap, cc.stackLen + 1, sizeof(CompileStackEntry));
  cc.stack[cc.stackLen++] = entry;
}

int CompilePop(CompileStackEntry *out) {
  // The floor is the start of the innermost frame, so a level cannot take operators that belong to
  // the one around it.
  if (cc.frameLen == 0 || cc.stackLen <= cc.frames[cc.frameLen - 1]) {
    Fail(2, "compile error: stack underflow\n");
    return 2;
  }
  *out = cc.stack[--cc.stackLen];
  return 0;
}

int CompileEmitPop(void) {
  CompileStackEntry e;
  if (CompilePop(&e)) return 2;
  CompileEmit(e.opcode, 0);
  return 0;
}

void CompileUpStack(void) {
  Grow((void **)&cc.frames, &cc.frameCap, cc.frameLen + 1, sizeof(i32));
  cc.frames[cc.frameLen++] = cc.stackLen;
}

int CompileDownStack(void) {
  // Frame 0 must remain, as other code reads frames[frameLen - 1] without a test.
  if (cc.frameLen <= 1) {
    Fail(2, "compile error: stack frame underflow\n");
    return 2;
  }
  i32 lost = cc.stackLen - cc.frames[cc.frameLen - 1];
  if (lost > 0)
    CodeDebugPrintf(cc.enable, cc.context,
                    "internal warning (compile): %i %s on stack lost with CompileDownStack().\n"
                    "This may cause your program to compile incorrectly. Notify your Sys Admin.\n",
                    lost, lost == 1 ? "datum" : "data");
  // Cuts the stack back to where the level began, which also discards what the warning counted.
  cc.stackLen = cc.frames[--cc.frameLen];
  return 0;
}

void CompileStackReset(void) {
  cc.stackLen = 0;
  cc.frameLen = 0;
  CompileUpStack();  // frame 0 stays open for the whole label
}

i32 CompileAtoi(const char *text) {
  // Unsigned arithmetic wraps where signed would overflow: 4294967295 gives -1 and 4294967296
  // gives 0. Reading stops at the first character that is no digit; null or empty text gives 0.
  u32 v = 0;
  for (const char *p = text ? text : ""; *p >= '0' && *p <= '9'; p++) v = v * 10u + (u32)(*p - '0');
  return (i32)v;
}
