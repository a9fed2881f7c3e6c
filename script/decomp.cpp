// The decompiler keeps no syntax tree: a stack of text fragments, one per pending
// operand or statement, joined as the operators arrive, and a stack of the end
// offsets of the open if/else/while blocks. Offsets are 32-bit so that a long
// text cannot wrap them.
//
// Comments are text instructions at the place in the code where the compiler read
// them, so each is written where reading it back puts it between the same two
// instructions: after the operand it followed, inside parentheses where the operator
// before it would otherwise be emitted after it, after the ";" of a finished
// statement, and after an empty statement where an if without else has to end
// before it.
#include "script/decomp.h"

#include <cstring>
#include <string>
#include <vector>

#include "script/code.h"
#include "script/codeblock.h"
#include "script/compile.h"
#include "script/disasm.h"
#include "script/sstr.h"
#include "script/sysvar.h"

namespace {

enum {
  PREC_POST_DEC = 62,
  PREC_POST_INC = 63,
  PREC_PRE_DEC = 64,
  PREC_PRE_INC = 65,
  PREC_COMPLEMENT = 66,
  PREC_NEG = 67,
  PREC_NOT = 68,
  PREC_PRIMARY = 69,
  INDENT_MAX = 99,
};

// What a fragment is, for the comments and postfix operands that follow it.
enum {
  FRAG_DONE = 1,        // a finished statement, declaration, brace or else
  FRAG_IF_END = 2,      // the "}" of an if without else, which ends at the next statement
  FRAG_COMMENT = 4,     // comments standing between statements
  FRAG_POSTFIX_LEAD = 8,  // begins with a postfix operand, which only a level may begin with
};

enum { BLOCK_IF, BLOCK_ELSE, BLOCK_WHILE };

struct DecompState {
  std::string text;          // fragments one after another, each ended by a NUL
  std::vector<i32> starts;   // start of each fragment in text
  std::vector<u8> prec;      // precedence of each fragment
  std::vector<u8> kind;      // FRAG_* bits of each fragment
  std::vector<i32> at;       // offset of the instruction that pushed each fragment
  std::vector<i32> blocks;   // end offsets of the open blocks
  std::vector<u8> blockKinds;  // BLOCK_* of each open block
};

DecompState *decomp;
int dEnable;
void *dContext;
i32 dPc;  // the instruction being decompiled

void Push(const std::string &s, int p, int kind = 0) {
  decomp->starts.push_back((i32)decomp->text.size());
  decomp->prec.push_back((u8)p);
  decomp->kind.push_back((u8)kind);
  decomp->at.push_back(dPc);
  decomp->text += s;
  decomp->text += '\0';
}

// Text of the top fragment, without its NUL.
std::string Top() {
  i32 start = decomp->starts.back();
  return decomp->text.substr((size_t)start, decomp->text.size() - 1 - (size_t)start);
}

void SetTop(const std::string &s, int p) {
  decomp->text.resize((size_t)decomp->starts.back());
  decomp->text += s;
  decomp->text += '\0';
  decomp->prec.back() = (u8)p;
}

void Pop() {
  decomp->text.resize((size_t)decomp->starts.back());
  decomp->starts.pop_back();
  decomp->prec.pop_back();
  decomp->kind.pop_back();
  decomp->at.pop_back();
}

bool Underflow(size_t need) {
  // The first fragment is the opening brace; operands lie above it.
  if (decomp->starts.size() >= need + 1) return false;
  CodeDebugPrintf(dEnable, dContext,
                  "internal error (decomp): source marker underflow.\nThis shouldn't happen; it's an error in the "
                  "program. Contact your Sys Admin.\n");
  return true;
}

// The end offset of the innermost open block; 0, which no instruction has, when none is open.
i32 BlockTop() { return decomp->blocks.empty() ? 0 : decomp->blocks.back(); }

void BlockPush(i32 end, int kind) {
  decomp->blocks.push_back(end);
  decomp->blockKinds.push_back((u8)kind);
}

// The kind of the block popped through *kind.
bool BlockPop(int *kind = nullptr) {
  if (decomp->blocks.empty()) {
    CodeDebugPrintf(dEnable, dContext, "decompile error: Stack underflow\n");
    return false;
  }
  if (kind) *kind = decomp->blockKinds.back();
  decomp->blocks.pop_back();
  decomp->blockKinds.pop_back();
  return true;
}

std::string Paren(const std::string &s) { return "(" + s + ")"; }

// A comment is the last thing in s: the operator that takes s as its operand would be
// read after it.
bool EndsInComment(const std::string &s) { return !s.empty() && (s.back() == '/' || s.back() == '\n'); }

bool Binary(const char *op, int p) {
  if (Underflow(2)) return false;
  int rp = decomp->prec.back();
  bool rLead = decomp->kind.back() & FRAG_POSTFIX_LEAD;
  std::string r = Top();
  Pop();
  int lp = decomp->prec.back();
  bool lLead = decomp->kind.back() & FRAG_POSTFIX_LEAD;
  std::string l = Top();
  // Only an assignment's right side begins a level of its own, where a postfix operand may stand.
  if (p > rp || rp == OP_ASSIGN || rp == OP_EQ || rp == OP_NE || (rLead && p > OP_ASSIGN)) r = Paren(r);
  bool wrapL = p >= lp || lp == OP_ASSIGN || lp == OP_EQ || lp == OP_NE;
  if (wrapL) l = Paren(l);
  SetTop(l + op + r, p);
  decomp->kind.back() = lLead && !wrapL ? FRAG_POSTFIX_LEAD : 0;
  return true;
}

// A comment in the form that reads back to the same text: a line comment when the
// text holds the end of a block comment (it came from a line comment, so it holds no
// line break).
std::string Comment(const char *text) {
  if (strstr(text, "*/") && !strpbrk(text, "\r\n")) return std::string("//") + text + "\n";
  return std::string("/*") + text + "*/";
}

void AddComment(const char *text) {
  int kind = decomp->kind.back();
  if (kind & FRAG_DONE) {
    // An if without else ends at the next token that is not a comment: an empty
    // statement ends it before this comment.
    Push((kind & FRAG_IF_END ? ";" : "") + Comment(text), PREC_PRIMARY, FRAG_DONE | FRAG_COMMENT);
    return;
  }
  int p = decomp->prec.back();
  if (p >= OP_SHR_ASSIGN && p <= OP_MUL) {
    // The operator is emitted before the comment: parentheses close the operation first.
    SetTop(Paren(Top()) + Comment(text), PREC_PRIMARY);
    decomp->kind.back() = 0;
    return;
  }
  SetTop(Top() + Comment(text), p);
}

// Comments read between the start of a loop and its condition's first operand belong
// inside "while(", or the loop would jump back past them.
std::string LoopComments(const u8 *code, i32 target, i32 codeStart, i32 codeEnd) {
  if (target - 3 < codeStart || target > codeEnd || code[target - 3] != OP_GOTO) return "";
  i32 loop = CodeRead16(code + target - 2);
  size_t n = decomp->starts.size(), k = 0;
  while (n - k >= 3 && (decomp->kind[n - 2 - k] & FRAG_COMMENT) && decomp->at[n - 2 - k] >= loop) k++;
  if (!k) return "";
  std::string condition = Top();
  int p = decomp->prec.back();
  Pop();
  std::string comments;
  for (size_t i = n - 1 - k; i < n - 1; i++) {
    const char *c = decomp->text.c_str() + decomp->starts[i];
    comments += c[0] == ';' ? c + 1 : c;  // the loop's own word ends an if before it
  }
  for (size_t i = 0; i < k; i++) Pop();
  Push(condition, p);
  return comments;
}

std::string Quote(const char *s, u32 len) {
  std::string q = "\"";
  for (u32 i = 0; i < len; i++) {
    unsigned char c = (unsigned char)s[i];
    switch (c) {
      case '"': case '\'': case '\\': case '?': q += '\\'; q += (char)c; break;
      case 7: q += "\\a"; break;
      case 8: q += "\\b"; break;
      case 12: q += "\\f"; break;
      case 10: q += "\\n"; break;
      case 13: q += "\\r"; break;
      case 9: q += "\\t"; break;
      case 11: q += "\\v"; break;
      default: q += (char)c; break;
    }
  }
  return q + "\"";
}

void Indent(std::string &out, int depth) {
  int n = depth * 2;
  if (n > INDENT_MAX) n = INDENT_MAX;
  if (n > 0) out.append((size_t)n, ' ');
}

bool StartsWith(const char *s, const char *prefix) {
  while (*prefix)
    if (*s++ != *prefix++) return false;
  return true;
}

std::string Layout() {
  std::string t;
  for (size_t i = 0; i < decomp->starts.size(); i++) {
    const char *f = decomp->text.c_str() + decomp->starts[i];
    bool last = i + 1 == decomp->starts.size();
    // By length: a string constant may hold a NUL.
    size_t next = last ? decomp->text.size() : (size_t)decomp->starts[i + 1];
    t.append(f, next - 1 - (size_t)decomp->starts[i]);
    if (last) break;
    if (decomp->kind[i] & FRAG_COMMENT) {
      if (t.back() != '\n') t += '\n';  // a line comment ends its line itself
    } else if (f[0] == '{' || f[0] == '}') {
      t += '\n';
    } else if (StartsWith(f, "if(") || StartsWith(f, "while(") || std::string(f) == "else") {
      t += ' ';
    } else {
      t += ';';
    }
  }
  std::string out;
  int depth = 0;
  // After a line break: a closing brace comes out one level less deep.
  auto newLine = [&](size_t i) {
    if (i + 1 < t.size() && t[i + 1] == '}' && depth > 0) depth--;
    Indent(out, depth);
  };
  for (size_t i = 0; i < t.size(); i++) {
    char c = t[i];
    out += c;
    if (c == '"') {
      for (i++; i < t.size(); i++) {
        out += t[i];
        if (t[i] == '\\' && i + 1 < t.size()) out += t[++i];
        else if (t[i] == '"') break;
      }
    } else if (c == '/' && i + 1 < t.size() && (t[i + 1] == '*' || t[i + 1] == '/')) {
      // Comments are copied as they are: their braces, semicolons and quotes are text.
      size_t end = t[i + 1] == '*' ? t.find("*/", i + 2) : t.find('\n', i + 2);
      end = end == std::string::npos ? t.size() - 1 : end + (t[i + 1] == '*' ? 1 : 0);
      out.append(t, i + 1, end - i);
      bool line = t[i + 1] == '/';
      i = end;
      if (line) newLine(i);
    } else if (c == '{') {
      depth++;
    } else if (c == ';' || c == '\n') {
      if (c == ';') out += '\n';
      newLine(i);
    }
  }
  return out;
}

int Fail(int result, const char *message) {
  CodeDebugPrintf(dEnable, dContext, "%s", message);
  return result;
}

const char *const invalidNull =
    "decompile error: invalid NULL op-code encountered.\nThis shouldn't happen. Notify your Sys Admin of this error.\n";

}  // namespace

void DecompInit(void) {
  if (!decomp) decomp = new DecompState;
  decomp->text.reserve(8192);
}

void DecompUnInit(void) {
  delete decomp;
  decomp = nullptr;
}

int Decompile(SSTR *block, SSTR **out, int enable, void *context) {
  dEnable = enable;
  dContext = context;
  if (!block || !CodeBlockIs((const u8 *)block->sText, block->sLen))
    return Fail(2, "decompile error: this is not a compiled program!\n");
  if (!decomp) DecompInit();
  decomp->text.clear();
  decomp->starts.clear();
  decomp->prec.clear();
  decomp->kind.clear();
  decomp->at.clear();
  decomp->blocks.clear();
  decomp->blockKinds.clear();
  dPc = 0;
  const u8 *code = (const u8 *)block->sText;
  u32 len = block->sLen;
  bool debug = (codeFlags & CODE_FLAG_DEBUG_DECOMP) != 0;
  i32 nSys = CodeSysVarCount();
  char name[32];
  Push("{", PREC_PRIMARY, FRAG_DONE);

  i32 types = CodeBlockFindSection(code, len, CODE_SECTION_TYPES);
  if (types >= 0) {
    i32 end = CodeBlockSectionEnd(code, len, types);
    static const char *const typeNames[] = {"<unrecognized type> ", "int ", "str ", "thing ", "resid ", "exit "};
    for (i32 p = types + CODE_SECTION_HEADER, slot = 0; p < end; p++, slot++) {
      u8 type = code[p];
      if (slot > 0 && type == code[p - 1]) {
        decomp->text.back() = ',';
        decomp->text += " ";
        decomp->text += '\0';
      } else {
        Push(typeNames[type <= CODE_TYPE_EXIT ? type : 0], PREC_PRIMARY, FRAG_DONE);
      }
      CodeVarName(block, nSys + slot, name);
      SetTop(Top() + name, PREC_PRIMARY);
    }
  }

  i32 pc = 0, end = 0;
  i32 section = CodeBlockFindSection(code, len, CODE_SECTION_CODE);
  if (section >= 0) {
    pc = section + CODE_SECTION_HEADER;
    end = CodeBlockSectionEnd(code, len, section);
  }
  u16 lastNumber = 0;
  // False when a block was to close with none open: a damaged block (one without a
  // code section ends at 0, where an empty block stack's top lies).
  auto closeBlocks = [&](i32 at) {
    while (BlockTop() == at) {
      int kind = BLOCK_ELSE;
      if (!BlockPop(&kind)) return false;
      Push("}", PREC_PRIMARY, kind == BLOCK_IF ? FRAG_DONE | FRAG_IF_END : FRAG_DONE);
    }
    return true;
  };
  i32 codeStart = pc;
  while (pc < end) {
    int op = code[pc];
    dPc = pc;
    if (debug) CodeDebugPrintf(enable, context, "\n^G%04X^A: ^a%02X %04X^G", pc, op, (int)decomp->starts.size() - 1);
    if (!closeBlocks(pc)) return 1;
    if (!CodeOpIsValid(op) || op == OP_PUSHG || op == OP_PUSHP) {
      CodeDebugPrintf(enable, context,
                      "decompile error: unrecognized op-code: %02X\nThis shouldn't happen. Notify your Sys Admin of "
                      "this error.\n",
                      op);
      return 2;
    }
    i32 size = CodeOpOperandSize(code, pc, end);
    if (size < 0) return Fail(2, "decompile error: this is not a compiled program!\n");
    const u8 *p = code + pc + 1;
    i32 next = pc + 1 + size;
    switch (op) {
      case OP_NULL: return Fail(2, invalidNull);
      case OP_STOP: Push("stop", PREC_PRIMARY, FRAG_DONE); break;
      case OP_EXEC: case OP_EXECR: {
        CompileFunction fn;
        if (!compileFunctionAt || !compileFunctionAt(CodeRead16(p), &fn))
          return Fail(2, "decompile error: this is not a compiled program!\n");
        if (Underflow(1)) return 1;
        Pop();  // the argument count
        size_t n = lastNumber;
        if (n == 0) {
          Push(std::string(fn.name) + "()", PREC_PRIMARY);
        } else {
          if (Underflow(n)) return 1;
          std::string args;
          size_t first = decomp->starts.size() - n;
          for (size_t i = first; i < decomp->starts.size(); i++) {
            if (i > first) args += ',';
            args += decomp->text.c_str() + decomp->starts[i];
          }
          for (size_t i = 1; i < n; i++) Pop();
          SetTop(std::string(fn.name) + "(" + args + ")", PREC_PRIMARY);
          decomp->kind.back() = 0;
        }
        break;
      }
      case OP_PUSHV: case OP_PUSHV4: case OP_PUSHV1: case OP_PUSHV2: {
        u32 v = op == OP_PUSHV1 ? p[0] : op == OP_PUSHV2 ? CodeRead16(p) : CodeRead32(p);
        // Unsigned: a literal reads back through 32-bit wrap-around, and a minus sign
        // would be a negation or glue to an operator before it.
        Push(std::to_string(v), PREC_PRIMARY);
        lastNumber = (u16)v;
        break;
      }
      case OP_PUSHL: {
        i32 index = CodeRead16(p);
        CodeVarName(block, index, name);
        Push(name, PREC_PRIMARY);
        break;
      }
      case OP_PUSHPT: {
        SSTR *s = CodeStrGet(CodeRead32(p));
        if (!s) return Fail(2, "decompile error: this is not a compiled program!\n");
        Push(Quote(s->sText, s->sLen), PREC_PRIMARY);
        break;
      }
      case OP_GOTO: {
        i32 target = CodeRead16(p);
        // A target right after the operand is an empty else: it is written, so that the
        // text reads back with its jump.
        if (target >= next && BlockTop() == next) {
          Push("}", PREC_PRIMARY, FRAG_DONE);
          Push("else", PREC_PRIMARY, FRAG_DONE);
          Push("{", PREC_PRIMARY, FRAG_DONE);
          if (!BlockPop()) return 1;
          BlockPush(target, BLOCK_ELSE);
        }
        break;
      }
      case OP_IFZ: case OP_WHILEZ: {
        if (Underflow(1)) return 1;
        i32 target = CodeRead16(p);
        std::string comments = op == OP_WHILEZ ? LoopComments(code, target, codeStart, end) : "";
        BlockPush(target, op == OP_IFZ ? BLOCK_IF : BLOCK_WHILE);
        SetTop(std::string(op == OP_IFZ ? "if(" : "while(") + comments + Top() + ")", PREC_PRIMARY);
        decomp->kind.back() = 0;
        Push("{", PREC_PRIMARY, FRAG_DONE);
        break;
      }
      case OP_TEXT: AddComment((const char *)p); break;
      case OP_POP:
        decomp->kind.back() |= FRAG_DONE;
        break;
      case OP_NOP: break;
      case OP_POST_DEC: case OP_POST_INC:
        if (Underflow(1)) return 1;
        SetTop(Top() + CodeOpText(op) + " ", op == OP_POST_DEC ? PREC_POST_DEC : PREC_POST_INC);
        decomp->kind.back() = FRAG_POSTFIX_LEAD;
        break;
      case OP_PRE_DEC: case OP_PRE_INC:
        if (Underflow(1)) return 1;
        SetTop(" " + (CodeOpText(op) + Top()), op == OP_PRE_DEC ? PREC_PRE_DEC : PREC_PRE_INC);
        decomp->kind.back() = 0;
        break;
      case OP_COMPLEMENT: case OP_NEG: case OP_NOT: {
        if (Underflow(1)) return 1;
        int prec = op == OP_COMPLEMENT ? PREC_COMPLEMENT : op == OP_NEG ? PREC_NEG : PREC_NOT;
        std::string t = Top();
        // The operator is emitted right after its operand, before a comment that ends it.
        if (decomp->prec.back() < prec || EndsInComment(t)) t = Paren(t);
        SetTop((op == OP_NEG ? " " : "") + (CodeOpText(op) + t), prec);
        decomp->kind.back() = 0;
        break;
      }
      default:
        if (!CodeOpText(op) || !Binary(CodeOpText(op), op)) return CodeOpText(op) ? 1 : 2;
        break;
    }
    if (debug) {
      if (op == OP_POP) CodeDebugPrintf(enable, context, " %04X : ;", (int)decomp->starts.size() - 1);
      else CodeDebugPrintf(enable, context, " %04X : %s", (int)decomp->starts.size() - 1, Top().c_str());
    }
    pc = next;
  }
  dPc = end;
  if (!closeBlocks(end)) return 1;
  if (!decomp->blocks.empty()) return Fail(1, "decompile error: Stack non-zero after decompile.\n");
  Push("}", PREC_PRIMARY, FRAG_DONE);
  std::string text = Layout();
  // The explicit length keeps every byte: a "~" inside a string constant survives.
  *out = SStrNew(&text[0], (i32)text.size(), 1);
  return 0;
}
