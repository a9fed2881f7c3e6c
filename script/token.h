// The Q7 tokenizer: splits the source text of one label into tokens for the
// compiler, one at a time, with a one-token hand-back between parser states.
#pragma once

#include "core/common.h"

// Token classes. A token's value is class * 256 plus the opcode of an operator
// (0 for every other class). The tokenizer returns 1 to 15; the compiler makes
// 16 to 19 out of identifiers.
enum TokenClass {
  TOKEN_EOF = 1,         // end of text
  TOKEN_OPERATOR = 2,    // operator, value 0x200 + opcode
  TOKEN_COMMENT = 3,     // "//" or "/*" comment, text without the marks
  TOKEN_COMMA = 4,       // ","
  TOKEN_LBRACKET = 6,    // "["
  TOKEN_RBRACKET = 7,    // "]"
  TOKEN_LBRACE = 8,      // "{"
  TOKEN_RBRACE = 9,      // "}"
  TOKEN_LPAREN = 10,     // "("
  TOKEN_RPAREN = 11,     // ")"
  TOKEN_STRING = 12,     // string constant, text with its escapes resolved
  TOKEN_SEMICOLON = 13,  // ";"
  TOKEN_NUMBER = 14,     // decimal number or character constant (as three digits)
  TOKEN_IDENT = 15,      // identifier as read
  TOKEN_RESERVED = 16,   // reserved word
  TOKEN_FUNCTION = 17,   // built-in function name
  TOKEN_VARIABLE = 18,   // known variable
  TOKEN_UNDEFINED = 19,  // any other identifier
  TOKEN_CLASS_COUNT = 20,
};

// Results of CompileGetToken.
enum {
  TOKEN_OK = 0,
  TOKEN_ERR_EOF = 1,       // end of text inside a comment or string
  TOKEN_ERR_SYNTAX = 2,    // a byte that starts no token
  TOKEN_ERR_OVERFLOW = 3,  // a comment, string, name or number longer than the buffer
};

enum {
  TOKEN_TEXT_MAX = 1000,  // characters of a token text; buffers hold one more for the NUL
};

// Texts of the hand-back faults, reported by the compiler with result 2.
extern const char *const tokenErrNoLastSrc;
extern const char *const tokenErrNoNextSrc;

// Position of the next token, the position before the last token, and the
// position after a token that was handed back (NULL when none is).
extern const char *cSrc;
extern const char *cLastSrc;
extern const char *cNextSrc;

// Starts reading src from its beginning and forgets any hand-back.
void CompileTokenStart(const char *src);
// Reads the next token: its value into *token and its text (at most size
// characters, buffer of size + 1 bytes) into text. Returns a TOKEN_ result;
// on an error text holds the error text.
int CompileGetToken(char *text, int *token, int size);
// Hands the last token back so that the next read returns it again; 2 without one.
int CompileUngetToken(void);
// Undoes a hand-back; 2 when nothing was handed back.
int CompileRegetToken(void);
// The description of a class in "%s is invalid here." messages, with "%s" for the text.
const char *CompileTokenDescription(int tokenClass);
