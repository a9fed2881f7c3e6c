// Shared strings: immutable, reference-counted texts. Public strings are
// interned in one hash table, which grows with them, so equal texts share one
// record and one count.
#pragma once

#include "core/common.h"

// States of sNum; a public string holds its reference count (1 or more) there.
enum {
  SSTR_PRIVATE = -1,   // header sharing the text of a public string; not hashed
  SSTR_UNHASHED = -2,  // copy with one owner; not hashed
  SSTR_WRAPPER = -3,   // header around a caller's C string; nothing copied
  SSTR_FREED = -4,     // released header; using it again is fatal
};

struct SSTR {
  char *sText;  // sLen bytes and a NUL; a CodeBlock holds NUL bytes inside
  u32 sLen;     // length without the NUL
  i32 sNum;     // reference count, or one of the states above
  const void *sJoin;  // NULL, or where the last joins keep how far this text is hashed
};

// The interned empty string, made by SStrInit.
extern SSTR *sstrEmpty;

// Logs the header size, empties the hash, creates the header pool and sstrEmpty.
void SStrInit(void);
// Frees sstrEmpty and the header pool; logs "SStrUnInit: UnInitialization complete".
void SStrUnInit(void);
// A string of text (NULL is ""). length -1: measures and normalises text in place
// (CR LF, LF CR, lone CR -> LF; every '~' dropped). hashed: interned, else an unhashed copy.
SSTR *SStrNew(char *text, i32 length, int hashed);
// A new reference to the text of s (NULL gives NULL); may return another record.
SSTR *SStrAlloc(SSTR *s);
// Drops one reference, releasing the record at the last one; always returns NULL.
SSTR *SStrFree(SSTR *s);
// SStrAlloc and SStrFree with their common case inline, for the paths that take
// and drop a reference on every run: a public string with other references
// left. Every other case goes through the two calls.
inline SSTR *SStrRef(SSTR *s) {
  if (s && s->sNum > 0 && s->sNum < INT32_MAX) {
    s->sNum++;
    return s;
  }
  return SStrAlloc(s);
}
inline void SStrDropRef(SSTR *s) {
  if (s && s->sNum > 1) s->sNum--;
  else SStrFree(s);
}
// A wrapper header around text, which the caller keeps alive and frees.
SSTR *SStrWrap(const char *text);
// A private header standing for a reference the caller already holds on s.
SSTR *SStrPrivate(SSTR *s);
// The public string behind a private header; any other string is returned as it is.
SSTR *SStrGetPublic(SSTR *s);
// The public string of the first aLength bytes of a's text followed by the first
// bLength bytes of b, with a reference: SStrNew of the joined text. Neither part
// holds a NUL. A text built by joins, each onto the result of one of the last,
// is hashed only where it grew; the whole of it is passed over once, to copy it
// into a new string or to compare it with the string that has it already.
SSTR *SStrJoin(const SSTR *a, u32 aLength, const char *b, u32 bLength);
// strlen of s's text (0 for NULL), which one of the last joins gives without counting.
u32 SStrTextLength(const SSTR *s);
// Unlinks a public string from its bucket; fatal when the hash does not hold it.
void SStrHashFree(SSTR *s);
// Moves a public string whose text was shortened in place to the bucket of its new length.
void SStrRehash(SSTR *s, u32 length);
