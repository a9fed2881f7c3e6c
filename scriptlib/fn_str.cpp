// The string built-ins and the string-table (Mangle) built-ins. String results
// are built in one working buffer of FUNCTION_SUBST_BYTES, so every copy is cut
// at 8191 characters, and handed to the run through FnStrNew.
#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/log.h"
#include "core/str.h"
#include "core/strtable.h"
#include "core/xfile.h"
#include "script/sstr.h"
#include "script/sysvar.h"
#include "scriptlib/function.h"

namespace {

const i32 kCopyLimit = FUNCTION_SUBST_BYTES - 1;
char work[FUNCTION_SUBST_BYTES];
const i32 kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000,
                             1000000000};

// The text of a str argument, NULL when it is missing (no reference, no text
// or, after the registry filter, not a str at all).
const char *Text(const InterpVar &a) {
  if (a.ivType != CODE_TYPE_STR || !a.ivValue) return nullptr;
  return ((const SSTR *)a.ivValue)->sText;
}

bool NoReference(const InterpVar &a) { return a.ivType != CODE_TYPE_STR || !a.ivValue; }

i32 Int(const InterpVar &a) { return (i32)(u32)a.ivValue; }

void SetInt(InterpCell *result, i32 v) { result->icValue = (u32)v; }

void SetStr(InterpCell *result, const char *text, i32 length) {
  // FnStrNew measures a length below 1 itself, so an empty cut must be "".
  result->icValue = (uintptr_t)(length > 0 ? FnStrNew(text, length) : FnStrNew("", 0));
}

void SetText(InterpCell *result, const char *text) { SetStr(result, text, (i32)strlen(text)); }

i32 Clamp(int64_t v, int64_t lo, int64_t hi) { return (i32)(v < lo ? lo : v > hi ? hi : v); }

i32 Sign(int c) { return c < 0 ? -1 : c > 0 ? 1 : 0; }

// Copies n bytes into the working buffer. Through the library's memmove: a memcpy
// of a size known to be bounded is expanded by the compiler into a string
// instruction that starts slowly, and appending copies strings of every length.
void PutWork(i32 at, const char *text, i32 n) { memmove(work + at, text, (size_t)n); }

// Copies text (cut at the copy limit) into the working buffer; returns its length.
i32 ToWork(const char *text) {
  i32 n = Clamp((int64_t)strlen(text), 0, kCopyLimit);
  PutWork(0, text, n);
  work[n] = 0;
  return n;
}

// The start of word number position (from 0) of text: words are runs of
// anything but the space character; past the last word, the end of the text.
const char *Word(const char *text, i32 position) {
  const char *p = text;
  while (*p == ' ') p++;
  for (i32 i = 0; i < position && *p; i++) {
    while (*p && *p != ' ') p++;
    while (*p == ' ') p++;
  }
  return p;
}

char *CapFirst(char *s) {
  s[0] = (char)toupper((unsigned char)s[0]);
  return s;
}

// Characters that cannot stand in a portable file name become "_".
char *FilenameChars(char *s) {
  for (char *p = s; *p; p++)
    if (strchr(" !\"'*./:<>?\\`~", *p)) *p = '_';
  return StrToLower(s);
}

// A copy of a str argument (cut at the copy limit) changed in place by fold;
// "" when the argument is missing.
void CopyFolded(InterpCell *result, const InterpVar &a, char *(*fold)(char *)) {
  const char *s = Text(a);
  if (!s) return SetText(result, "");
  i32 n = ToWork(s);
  fold(work);
  SetStr(result, work, n);
}

}  // namespace

void FnIntToStr(InterpCell *result, InterpVar *args) {
  char b[16];
  snprintf(b, sizeof b, "%d", Int(args[0]));
  SetText(result, b);
}

void FnIntToCommaStr(InterpCell *result, InterpVar *args) {
  i32 v = Int(args[0]);
  std::string groups;
  char b[32];
  while (v >= 1000) {
    snprintf(b, sizeof b, "%03d", v % 1000);
    groups = groups.empty() ? b : std::string(b) + "," + groups;
    v /= 1000;
  }
  if (groups.empty())
    snprintf(b, sizeof b, "%d", v);
  else
    snprintf(b, sizeof b, "%d,%s", v, groups.c_str());
  SetText(result, b);
}

void FnIntToDecimalStr(InterpCell *result, InterpVar *args) {
  i32 v = Int(args[0]);
  i32 precision = Int(args[1]);
  // No decimals can be formed against a zero divisor: the failure result.
  if (precision == 0) {
    SetText(result, "");
    return;
  }
  // One decimal fewer than the digits of the precision, counting it as 10 at least.
  int decimals = 1;
  while (decimals < 9 && precision >= kPowersOfTen[decimals + 1]) decimals++;
  // In 64 bits the most negative int over -1 cannot trap; the quotient then
  // wraps back to 32 bits as the engine's int arithmetic does.
  int64_t q64 = (int64_t)v / precision;
  int64_t r64 = (int64_t)v % precision;
  i32 quotient = (i32)(u32)(uint64_t)q64;
  bool negativeZero = quotient == 0 && v != 0 && ((v < 0) != (precision < 0));
  char b[48];
  snprintf(b, sizeof b, "%s%d.%0*lld", negativeZero ? "-" : "", quotient, decimals,
           (long long)(r64 < 0 ? -r64 : r64));
  SetText(result, b);
}

// Appending to the result of an append neither measures nor hashes again what
// was there: see SStrJoin.
void FnStrCat(InterpCell *result, InterpVar *args) {
  if (!Text(args[0]) || !Text(args[1])) {
    SetText(result, "");
    return;
  }
  const SSTR *a = (const SSTR *)args[0].ivValue, *b = (const SSTR *)args[1].ivValue;
  const i32 n = Clamp(SStrTextLength(a), 0, kCopyLimit);
  const i32 add = Clamp(SStrTextLength(b), 0, kCopyLimit - n);
  result->icValue = (uintptr_t)FnStrAdopt(SStrJoin(a, (u32)n, b->sText, (u32)add));
}

void FnStrFormatStr(InterpCell *result, InterpVar *args) {
  const char *format = Text(args[0]);
  if (!format) {
    SetText(result, "");
    return;
  }
  FnProcessStrSubstitute(work, FUNCTION_SUBST_BYTES, format, args + 1);
  SetText(result, work);
}

void FnStrCmp(InterpCell *result, InterpVar *args) {
  const char *a = Text(args[0]), *b = Text(args[1]);
  SetInt(result, a && b ? strcmp(a, b) : 1);
}

void FnStrICmp(InterpCell *result, InterpVar *args) {
  if (NoReference(args[0]) || NoReference(args[1])) return SetInt(result, 1);
  const char *a = Text(args[0]), *b = Text(args[1]);
  SetInt(result, a && b ? Sign(strcasecmp(a, b)) : 0);
}

void FnStrNCmp(InterpCell *result, InterpVar *args) {
  const char *a = Text(args[0]), *b = Text(args[1]);
  // The count is taken unsigned, as strncmp's size: a negative one compares everything.
  SetInt(result, a && b ? strncmp(a, b, (size_t)(u32)Int(args[2])) : 1);
}

void FnStrNICmp(InterpCell *result, InterpVar *args) {
  if (NoReference(args[0]) || NoReference(args[1])) return SetInt(result, 1);
  const char *a = Text(args[0]), *b = Text(args[1]);
  u32 n = (u32)Int(args[2]);
  SetInt(result, a && b && n ? Sign(strncasecmp(a, b, n)) : 0);
}

void FnStrLen(InterpCell *result, InterpVar *args) {
  const char *s = Text(args[0]);
  SetInt(result, s ? Clamp((int64_t)strlen(s), 0, INT_MAX) : 0);
}

void FnStrIn(InterpCell *result, InterpVar *args) {
  const char *s = Text(args[0]);
  i32 found = 0;
  if (s) {
    for (InterpVar *a = args + 1; a->ivType == CODE_TYPE_STR && a->ivValue; a++) {
      const char *sub = Text(*a);
      if (sub && StrFindNoCase(s, sub)) {
        found = 1;
        break;
      }
    }
  }
  SetInt(result, found);
}

void FnStrAt(InterpCell *result, InterpVar *args) {
  const char *sub = Text(args[0]), *s = Text(args[1]);
  SetInt(result, sub && s && strncasecmp(Word(s, Int(args[2])), sub, strlen(sub)) == 0);
}

void FnStrAtExact(InterpCell *result, InterpVar *args) {
  const char *sub = Text(args[0]), *s = Text(args[1]);
  if (!sub || !s) return SetInt(result, 0);
  const char *w = Word(s, Int(args[2]));
  size_t n = strlen(sub);
  // strncasecmp stops at the word's end, so a shorter rest never matches.
  SetInt(result, strncasecmp(w, sub, n) == 0 && (w[n] == ' ' || w[n] == 0));
}

void FnStrExact(InterpCell *result, InterpVar *args) {
  const char *a = Text(args[0]), *b = Text(args[1]);
  SetInt(result, a && b && (a == b || strcasecmp(a, b) == 0));
}

void FnStrGetChar(InterpCell *result, InterpVar *args) {
  const char *s = Text(args[0]);
  i32 position = Int(args[1]);
  if (!s || position < 0 || (size_t)position >= strlen(s)) return SetInt(result, 0);
  SetInt(result, (i32)(signed char)s[position]);
}

void FnStrToInt(InterpCell *result, InterpVar *args) {
  const char *s = Text(args[0]);
  // strtol saturates at the range of a 32-bit long; ours is wider, so clamp.
  SetInt(result, s ? Clamp(strtoll(s, nullptr, 10), INT_MIN, INT_MAX) : 0);
}

void FnStrToLower(InterpCell *result, InterpVar *args) { CopyFolded(result, args[0], StrToLower); }

void FnStrToUpper(InterpCell *result, InterpVar *args) { CopyFolded(result, args[0], StrToUpper); }

void FnStrCapFirst(InterpCell *result, InterpVar *args) { CopyFolded(result, args[0], CapFirst); }

void FnStrToFilename(InterpCell *result, InterpVar *args) {
  CopyFolded(result, args[0], FilenameChars);
}

void FnStrLeft(InterpCell *result, InterpVar *args) {
  const char *s = Text(args[0]);
  if (!s) return SetText(result, "");
  int64_t length = (int64_t)strlen(s);
  SetStr(result, s, Clamp(Clamp(Int(args[1]), 0, length), 0, kCopyLimit));
}

void FnStrRight(InterpCell *result, InterpVar *args) {
  const char *s = Text(args[0]);
  if (!s) return SetText(result, "");
  int64_t length = (int64_t)strlen(s);
  i32 start = Clamp(Int(args[1]), 0, length);
  SetStr(result, s + start, Clamp(length - start, 0, kCopyLimit));
}

void FnStrMid(InterpCell *result, InterpVar *args) {
  const char *s = Text(args[0]);
  if (!s) return SetText(result, "");
  int64_t length = (int64_t)strlen(s);
  i32 start = Clamp(Int(args[1]), 0, length);
  i32 num = Clamp(Int(args[2]), 0, length - start);
  SetStr(result, s + start, Clamp(num, 0, kCopyLimit));
}

void FnMangleLoadTable(InterpCell *, InterpVar *args) {
  const char *name = Text(args[0]);
  if (!name) return;
  // The table reader ends the engine on a file it cannot open; a script's
  // wrong name is only logged, as built-ins never stop the script.
  XFile *xf = nullptr;
  XFileStatus status = XFileOpen(&xf, name, XFILE_MODE_READ);
  if (status != XFILE_STATUS_OK) {
    Log(LOG_ERROR, "StrTableRead: %s - XFile error %s\n", name, XFileStatusText(status));
    return;
  }
  XFileClose(&xf);
  StrTableRead(name);
}

void FnMangleStrToStr(InterpCell *result, InterpVar *args) {
  const char *s = Text(args[0]);
  SetText(result, s ? s : "");
}

void FnMangleSIDToStr(InterpCell *result, InterpVar *args) {
  SetText(result, StrTableGet(Int(args[0])));
}

void FnMangleStrToSID(InterpCell *result, InterpVar *args) {
  const char *s = Text(args[0]);
  // A text already held answers with its slot, which is its id only where the
  // page base is 0; a new text answers with its id.
  i32 slot = StrTableFind(s);
  SetInt(result, slot >= 0 ? slot : StrTableAdd(s));
}

void FnMangleSIDToSID(InterpCell *result, InterpVar *args) { SetInt(result, Int(args[0])); }
