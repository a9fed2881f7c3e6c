/*
 * Turns script text into tokens, each cut by ReadToken from the bytes at cSrc: it skips blanks,
 * then tries comments, strings, character constants, operators and words, in that order. The
 * operator lists it searches are built at compile time from the opcode list and the punctuation.
 * Three global pointers carry the position between calls, so only one text can be read at a time.
 * CompileTokenStart must come before the first read, because cSrc begins as NULL and a read
 * dereferences it.
 */
#include "script/token.h"

#include <cstdio>
#include <cstring>

#include "script/codeblock.h"

const char *cSrc = nullptr;
const char *cLastSrc = nullptr;
const char *cNextSrc = nullptr;

const char *const tokenErrNoLastSrc =
    "internal error (compile): cLastSrc is NULL. This should not happen.\n"
    "Record this message and your program, and notify your Sys Admin.\n";
const char *const tokenErrNoNextSrc =
    "internal error (compile): cNextSrc is NULL. This should not happen.\n"
    "Record this message and your program, and notify your Sys Admin.\n";

namespace {

struct OperatorEntry {
  const char *text;
  int value;  // token value
};

// The punctuation; the operators come from the opcode list.
constexpr OperatorEntry punctuation[] = {
    {"{", TOKEN_LBRACE * 256},   {"}", TOKEN_RBRACE * 256},    {"(", TOKEN_LPAREN * 256},
    {")", TOKEN_RPAREN * 256},   {";", TOKEN_SEMICOLON * 256}, {",", TOKEN_COMMA * 256},
    {"[", TOKEN_LBRACKET * 256}, {"]", TOKEN_RBRACKET * 256},
};

// Indexed by token class, so the order must follow TokenClass. No class has the number 0 or 5;
// their null entries make CompileTokenDescription fall back to its general phrase.
const char *const descriptions[TOKEN_CLASS_COUNT] = {
    nullptr,
    "EOF",
    "operator",
    "comment `%s'",
    "comma (,)",
    nullptr,
    "bracket `['",
    "bracket `]'",
    "brace `{'",
    "brace `}'",
    "parenthesis `('",
    "parenthesis `)'",
    "string constant \"%s\"",
    "semicolon (;)",
    "use of constant `%s'",
    "unrecognized label `%s'",
    "use of reserved word `%s'",
    "call to function `%s'",
    "reference to variable `%s'",
    "undefined label `%s' ",
};

// Used in place of strlen, which standard C++ does not make constexpr, because OperatorsMake runs
// at compile time.
constexpr size_t TextLength(const char *s) {
  size_t n = 0;
  while (s[n]) n++;
  return n;
}
constexpr bool SameText(const char *a, const char *b) {
  while (*a && *a == *b) a++, b++;
  return *a == *b;
}

// The texts beginning with each byte, longest first, so that a token tries only
// those and the longest one wins (at most four share one: "<<=", "<=", "<<", "<").
// An operator text belongs to the lowest opcode that has it ("-" is OP_SUB, the
// compiler making OP_NEG of it where it stands alone).
enum { OPERATORS_PER_BYTE = 4 };
struct OperatorsByByte {
  OperatorEntry entries[CODE_OP_COUNT + sizeof punctuation / sizeof punctuation[0]] = {};
  u8 first[256][OPERATORS_PER_BYTE] = {};  // 1 + the index of an entry, 0 ending the list
  int crowded = 0;                         // texts that found their byte's list full
};
constexpr OperatorsByByte OperatorsMake() {
  OperatorsByByte t;
  int n = 0;
  for (int op = 0; op < 256; op++) {
    const char *text = codeOps.op[op].source;
    bool taken = false;
    for (int i = 0; text && i < n; i++) taken |= SameText(t.entries[i].text, text);
    if (text && !taken) t.entries[n++] = {text, TOKEN_OPERATOR * 256 + op};
  }
  for (const OperatorEntry &p : punctuation) t.entries[n++] = p;
  // Inserts each text into the list of its first byte, keeping longer texts in front. If "<" is in
  // slot 0 when "<=" arrives, k stays 0 because 1 < 2, "<" moves to slot 1 and "<=" takes slot 0.
  for (int i = 0; i < n; i++) {
    u8 *slot = t.first[(u8)t.entries[i].text[0]];
    const size_t length = TextLength(t.entries[i].text);
    int k = 0;
    while (k < OPERATORS_PER_BYTE && slot[k] && TextLength(t.entries[slot[k] - 1].text) >= length) k++;
    // Counts both a text that finds no slot and one whose insertion would push the last entry out;
    // either stops the build at the assertion below.
    if (k == OPERATORS_PER_BYTE || slot[OPERATORS_PER_BYTE - 1]) t.crowded++;
    if (k == OPERATORS_PER_BYTE) continue;
    for (int j = OPERATORS_PER_BYTE - 1; j > k; j--) slot[j] = slot[j - 1];
    slot[k] = (u8)(i + 1);
  }
  return t;
}
constexpr OperatorsByByte operatorsByByte = OperatorsMake();
static_assert(sizeof operatorsByByte.entries / sizeof operatorsByByte.entries[0] < 256 && !operatorsByByte.crowded,
              "an entry's index fits a byte, and no byte begins more texts than its list holds");

int IsLetter(u8 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
int IsDigit(u8 c) { return c >= '0' && c <= '9'; }

u8 EscapeByte(u8 c) {
  switch (c) {
    case 'a': return 7;
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    default: return c;
  }
}

// Reads one token at p; *end receives the position after it.
int ReadToken(const u8 *p, char *text, int *token, int size, const u8 **end) {
  int n = 0;
  text[0] = 0;
  while (*p >= 0x01 && *p <= 0x20) p++;
  *end = p;
  // The end position stays on the NUL, so reading again at the end gives TOKEN_EOF again.
  if (*p == 0) {
    *token = TOKEN_EOF * 256;
    return TOKEN_OK;
  }
  if (p[0] == '/' && p[1] == '/') {
    p += 2;
    // The line break is left unread; the next call skips it as a blank.
    while (*p && *p != '\n' && *p != '\r') {
      // Stopping at size characters keeps the last byte of the size + 1 buffer for the NUL.
      if (n >= size) return TOKEN_ERR_OVERFLOW;
      text[n++] = (char)*p++;
    }
    text[n] = 0;
    *token = TOKEN_COMMENT * 256;
    *end = p;
    return TOKEN_OK;
  }
  if (p[0] == '/' && p[1] == '*') {
    p += 2;
    while (!(p[0] == '*' && p[1] == '/')) {
      if (*p == 0) {
        snprintf(text, (size_t)size + 1, "'/*' comment missing matching '*/' before EOF");
        return TOKEN_ERR_EOF;
      }
      if (n >= size) return TOKEN_ERR_OVERFLOW;
      text[n++] = (char)*p++;
    }
    text[n] = 0;
    *token = TOKEN_COMMENT * 256;
    *end = p + 2;
    return TOKEN_OK;
  }
  if (*p == '"') {
    p++;
    for (;;) {
      u8 c = *p;
      // A backslash just before the NUL counts as end of text too; the two-byte step for an escape
      // would otherwise jump over the terminator.
      if (c == 0 || (c == '\\' && p[1] == 0)) {
        snprintf(text, (size_t)size + 1, "Unexpected EOF! You are missing a final \" to your quote!");
        return TOKEN_ERR_EOF;
      }
      if (c == '"') break;
      if (c == '\\') {
        c = EscapeByte(p[1]);
        p += 2;
      } else {
        p++;
      }
      // Checked after the escape is resolved, so \n uses one character of the limit, not two.
      if (n >= size) return TOKEN_ERR_OVERFLOW;
      text[n++] = (char)c;
    }
    text[n] = 0;
    *token = TOKEN_STRING * 256;
    *end = p + 1;
    return TOKEN_OK;
  }
  // 'A' gives the number text "065". Escapes are not resolved here: '\n' fails the test because
  // its third byte is n, not a quote.
  if (p[0] == '\'' && p[1] != 0 && p[2] == '\'') {
    snprintf(text, (size_t)size + 1, "%03d", p[1]);
    *token = TOKEN_NUMBER * 256;
    *end = p + 3;
    return TOKEN_OK;
  }
  const u8 *candidates = operatorsByByte.first[*p];
  for (int i = 0; i < OPERATORS_PER_BYTE && candidates[i]; i++) {
    const OperatorEntry *op = &operatorsByByte.entries[candidates[i] - 1];
    size_t len = strlen(op->text);
    if (strncmp((const char *)p, op->text, len) == 0) {  // stops at the end of the text
      memcpy(text, op->text, len);
      text[len] = 0;
      *token = op->value;
      *end = p + len;
      return TOKEN_OK;
    }
  }
  if (IsDigit(*p) || IsLetter(*p)) {
    // The first byte decides the kind: "a1" is one identifier, while "12ab" gives the number 12
    // and then the identifier ab.
    int number = IsDigit(*p);
    while (number ? IsDigit(*p) : (IsLetter(*p) || IsDigit(*p))) {
      if (n >= size) return TOKEN_ERR_OVERFLOW;
      text[n++] = (char)*p++;
    }
    text[n] = 0;
    *token = (number ? TOKEN_NUMBER : TOKEN_IDENT) * 256;
    *end = p;
    return TOKEN_OK;
  }
  // The unknown byte is consumed, so a further read continues behind it.
  snprintf(text, (size_t)size + 1, "I don't recognize this character: %c", *p);
  *end = p + 1;
  return TOKEN_ERR_SYNTAX;
}

}  // namespace

void CompileTokenStart(const char *src) {
  cSrc = src ? src : "";
  cLastSrc = nullptr;
  cNextSrc = nullptr;
}

int CompileGetToken(char *text, int *token, int size) {
  if (size < 0) size = 0;
  const u8 *end = (const u8 *)cSrc;
  *token = 0;
  int rc = ReadToken((const u8 *)cSrc, text, token, size, &end);
  // Set after a failed read as well, and to the position before any skipped blanks.
  cLastSrc = cSrc;
  cSrc = (const char *)end;
  return rc;
}

// After "a" is read from "a b", cSrc is at offset 1 and cLastSrc at 0; handing back puts cSrc at 0
// and cNextSrc at 1. Clearing cLastSrc makes a second hand-back in a row return 2.
int CompileUngetToken(void) {
  if (!cLastSrc) return 2;
  cNextSrc = cSrc;
  cSrc = cLastSrc;
  cLastSrc = nullptr;
  return 0;
}

// Continuing that example, cSrc returns to 1 and cLastSrc to 0, so the token can be handed back
// once more.
int CompileRegetToken(void) {
  if (!cNextSrc) return 2;
  cLastSrc = cSrc;
  cSrc = cNextSrc;
  cNextSrc = nullptr;
  return 0;
}

const char *CompileTokenDescription(int tokenClass) {
  if (tokenClass <= 0 || tokenClass >= TOKEN_CLASS_COUNT || !descriptions[tokenClass])
    return "this operation";
  return descriptions[tokenClass];
}
