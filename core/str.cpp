/*
 * Reads tokens from console text, tests and edits strings, and splits or builds paths, all in
 * memory the caller provides. The public functions share a few local helpers: Out and CopySpan
 * keep writes within a buffer's size, EqualNoCaseN does the caseless comparisons, and FindLast and
 * MapSeparators deal with separators. Nothing is remembered between calls; order matters only
 * inside functions such as PathJoin, which converts separators before it appends.
 */
#include "core/str.h"

#include <cctype>
#include <cstdio>

namespace {

int IsBlank(char c) { return isspace((unsigned char)c); }
int Lower(char c) { return tolower((unsigned char)c); }
int IsSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

// Bounded writer into a caller buffer: keeps at most size - 1 characters.
struct Out {
  char *buf;
  size_t size, len;
  void Put(char c) {
    if (buf && len + 1 < size) buf[len++] = c;
  }
  void End() {
    if (buf && size) buf[len] = 0;
  }
};

void CopySpan(char *out, size_t size, const char *begin, size_t n) {
  if (!out || !size) return;
  if (n >= size) n = size - 1;
  memcpy(out, begin, n);
  out[n] = 0;
}

// Stops at the first difference, so a may end before n: its NUL differs from b's character there.
// b must have n characters before its own NUL.
int EqualNoCaseN(const char *a, const char *b, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (Lower(a[i]) != Lower(b[i])) return 0;
  return 1;
}

// Walks the blank-separated words of list; 1 when one matches word, as a
// prefix when prefixOnly.
int WordListMatch(const char *word, const char *list, int prefixOnly) {
  if (!word || !*word || !list || !*list) return 0;
  size_t wordLen = strlen(word);
  const char *p = list;
  for (;;) {
    while (*p && IsBlank(*p)) p++;
    if (!*p) return 0;
    const char *begin = p;
    while (*p && !IsBlank(*p)) p++;
    size_t len = (size_t)(p - begin);
    // For word "gi" and list "give all", length 4 passes the prefix test (4 >= 2) but not the
    // whole-word test (4 == 2).
    if ((prefixOnly ? len >= wordLen : len == wordLen) && EqualNoCaseN(begin, word, wordLen)) return 1;
  }
}

// The last position of c in s, or NULL; the last separator when c is 0.
const char *FindLast(const char *s, char c) {
  const char *found = nullptr;
  for (; *s; s++)
    if (c ? *s == c : IsSeparator(*s)) found = s;
  return found;
}

void MapSeparators(char *path, int includeSlash, char to) {
  if (!path) return;
  for (; *path; path++)
    if (*path == ':' || *path == '\\' || (includeSlash && *path == '/')) *path = to;
}

}  // namespace

const char *StrGetToken(const char *src, char *out, size_t outSize) {
  if (!src) return nullptr;
  Out o{out, outSize, 0};
  const char *p = src;
  while (*p && IsBlank(*p)) p++;
  int quoted = 0;
  // Only the quote that opens the token is dropped; a quote opening later is
  // kept, which is how values with quotes in them are written.
  if (*p == '"') {
    quoted = 1;
    p++;
  }
  // The scan goes on when out is full or NULL, so the returned position is past the whole token. A
  // closing quote does not end the token: "a b"c d yields a bc and returns at d.
  for (; *p; p++) {
    if (quoted) {
      if (*p == '"') quoted = 0;
      else o.Put(*p);
    } else {
      if (IsBlank(*p)) break;
      if (*p == '"') quoted = 1;
      o.Put(*p);
    }
  }
  o.End();
  while (*p && IsBlank(*p)) p++;
  return p;
}

char *StrCopyWord(const char *src, char *dst, size_t dstSize) {
  if (!src || !dst) return nullptr;
  size_t n = 0;
  while (src[n] && !IsBlank(src[n]) && src[n] != '/') n++;
  CopySpan(dst, dstSize, src, n);
  return dst;
}

int StrWordListHasPrefix(const char *word, const char *list) { return WordListMatch(word, list, 1); }

int StrWordListHas(const char *word, const char *list) { return WordListMatch(word, list, 0); }

int StrInList(const char *text, const char *list) {
  if (!text || !list || !*list) return 0;
  size_t textLen = strlen(text);
  const char *p = list;
  for (;;) {
    const char *end = strchr(p, '|');
    size_t len = end ? (size_t)(end - p) : strlen(p);
    if (len == 0 || len > STR_LIST_ITEM_MAX) return 0;
    if (len == textLen && EqualNoCaseN(p, text, len)) return 1;
    if (!end) return 0;
    p = end + 1;
  }
}

char *StrCopyEllipsis(char *dst, const char *src, size_t size) {
  if (!dst || !size) return dst;
  if (!src) src = "";
  int whole = StrBoundedCopy(dst, src, size);
  size_t copied = strlen(dst);
  // With size 6, "abcdefgh" is first cut to "abcde" and then becomes "abc..".
  if (!whole && copied >= 3) dst[copied - 1] = dst[copied - 2] = '.';
  return dst;
}

const char *StrFindNoCase(const char *haystack, const char *needle) {
  if (!haystack || !needle || !*haystack) return nullptr;
  size_t n = strlen(needle);
  for (const char *p = haystack; *p; p++)
    if (EqualNoCaseN(p, needle, n)) return p;
  return n == 0 ? haystack : nullptr;
}

int StrEndsWithNoCase(const char *text, const char *suffix) {
  if (!text || !suffix) return 0;
  size_t textLen = strlen(text), suffixLen = strlen(suffix);
  if (suffixLen > textLen) return 0;
  return EqualNoCaseN(text + textLen - suffixLen, suffix, suffixLen);
}

char *StrToLower(char *s) {
  if (s)
    for (char *p = s; *p; p++) *p = (char)tolower((unsigned char)*p);
  return s;
}

char *StrToUpper(char *s) {
  if (s)
    for (char *p = s; *p; p++) *p = (char)toupper((unsigned char)*p);
  return s;
}

i32 StrCountLines(const char *s) {
  if (!s) return 0;
  i32 lines = 1;
  for (; *s; s++)
    if (*s == '\n') lines++;
  return lines;
}

char *StrRemoveEscapes(char *s) {
  if (!s) return s;
  char *w = s;
  for (const char *r = s; *r; r++) {
    if (*r == '$') {
      // Stepping over the "$" copies the next character untested, so "$$" leaves one "$". A "$" at
      // the very end is dropped without reading beyond the NUL.
      r++;
      if (!*r) break;
    }
    *w++ = *r;
  }
  *w = 0;
  return s;
}

int StrIsInt(const char *s) {
  if (!s || !*s) return 0;
  if (*s == '-') s++;
  for (; *s; s++)
    if (!isdigit((unsigned char)*s)) return 0;
  return 1;
}

int StrIsFloat(const char *s) {
  if (!s || !*s) return 0;
  if (*s == '-') s++;
  int points = 0;
  for (; *s; s++) {
    if (*s == '.') points++;
    else if (!isdigit((unsigned char)*s)) return 0;
  }
  return points == 1;
}

int StrIsAlpha(const char *s) {
  if (!s) return 0;
  for (; *s; s++)
    if (!isalpha((unsigned char)*s)) return 0;
  return 1;
}

int StrIsAlnum(const char *s) {
  if (!s) return 0;
  for (; *s; s++)
    if (!isalnum((unsigned char)*s)) return 0;
  return 1;
}

i32 StrToIntN(const char *s, i32 n) {
  if (!s) return 0;
  // Saturates as a 32-bit long would; once there it stays there.
  int64_t value = 0;
  for (i32 i = 0; i < n && s[i]; i++) {
    // "12x4" with n = 4 gives 1204, and "-5" gives 5, since the sign is just another zero digit.
    value = value * 10 + (isdigit((unsigned char)s[i]) ? s[i] - '0' : 0);
    if (value > INT32_MAX) return INT32_MAX;
  }
  return (i32)value;
}

// The result may point past the start of s, so whoever owns the memory must keep s itself.
char *StrTrim(char *s) {
  if (!s) return s;
  size_t len = strlen(s);
  while (len && (s[len - 1] == ' ' || s[len - 1] == '\t' || s[len - 1] == '\r' || s[len - 1] == '\n'))
    s[--len] = 0;
  while (*s == ' ' || *s == '\t') s++;
  return s;
}

void StrStripNewline(char *s) {
  if (!s) return;
  size_t len = strlen(s);
  while (len && (s[len - 1] == '\r' || s[len - 1] == '\n')) s[--len] = 0;
}

char *StrSplitLine(char *s) {
  if (!s) return s;
  char *nl = strchr(s, '\n');
  // Without a newline the result may lie outside the buffer, so a caller looping over lines must
  // compare it with the buffer's end before reading.
  if (!nl) return s + strlen(s) + 1;
  *nl = 0;
  return nl + 1;
}

void PathGetDir(const char *path, char *out, size_t size) {
  if (!out || !size) return;
  if (!path) path = "";
  // "maps/e1/a.txt" gives "maps/e1"; a path without a separator gives an empty directory.
  const char *sep = FindLast(path, 0);
  CopySpan(out, size, path, sep ? (size_t)(sep - path) : 0);
}

void PathGetBaseName(const char *path, char *out, size_t size) {
  if (!out || !size) return;
  if (!path) path = "";
  const char *sep = FindLast(path, 0);
  const char *begin = sep ? sep + 1 : path;
  const char *dot = strchr(begin, '.');
  CopySpan(out, size, begin, dot ? (size_t)(dot - begin) : strlen(begin));
}

const char *PathGetExtension(const char *path, char *out, size_t size) {
  if (!path) {
    if (out && size) out[0] = 0;
    return path;
  }
  const char *dot = FindLast(path, '.');
  const char *ext = dot ? dot + 1 : path + strlen(path);
  if (out) StrBoundedCopy(out, ext, size);
  return ext;
}

// ext must not point into path, as a result of PathGetExtension would, because snprintf may not
// read the memory it writes.
void PathSetExtension(char *path, const char *ext, size_t size) {
  if (!path || !size) return;
  if (!ext) ext = "";
  size_t len = strnlen(path, size);
  if (len >= size) return;  // not a terminated string within its buffer
  char *dot = (char *)FindLast(path, '.');
  char *at = dot ? dot : path + len;
  // The size passed is the room from the dot on: for "a.txt" in 6 bytes it is 5, just enough for
  // ".cfg" and its NUL. A longer extension is cut.
  snprintf(at, size - (size_t)(at - path), ".%s", ext);
}

int PathHasExtension(const char *path, const char *list) {
  if (!list || !*list) return 1;
  if (!path) return 0;
  // A path without an extension yields "", which StrInList never matches, so it passes only when
  // there is no list.
  return StrInList(PathGetExtension(path, nullptr, 0), list);
}

void PathToUnix(char *path) { MapSeparators(path, 0, '/'); }

void PathToNative(char *path) { MapSeparators(path, 1, PATH_NATIVE_SEPARATOR); }

char *PathAppend(char *dst, size_t size, const char *part) {
  if (!dst || size < 1 || !part || !*part) return dst;
  size_t len = strnlen(dst, size);
  if (len >= size) dst[len = size - 1] = 0;
  if (IsSeparator(*part)) part++;
  Out o{dst, size, len};
  // An empty dst gets the slash too: "" and "a" give "/a", while "data/" and "/maps" give
  // "data/maps".
  if (len == 0 || dst[len - 1] != '/') o.Put('/');
  for (; *part; part++) o.Put(*part);
  o.End();
  return dst;
}

char *PathJoin(char *dst, size_t size, const char *a, const char *b) {
  if (!dst || size < 1) return dst;
  StrBoundedCopy(dst, a ? a : "", size);
  // Must come before PathAppend, which looks only for "/" at the end of dst; a trailing backslash
  // would otherwise be followed by a second separator.
  PathToUnix(dst);
  PathAppend(dst, size, b);
  PathToNative(dst);
  return dst;
}

void PathStripLast(char *path) {
  if (!path) return;
  size_t len = strlen(path);
  // "a/b/c/" loses its last slash, then "c", then the slash before it, leaving "a/b". Only "/"
  // counts here, so other separators need PathToUnix first.
  if (len && path[len - 1] == '/') len--;
  while (len && path[len - 1] != '/') len--;
  if (len) len--;
  path[len] = 0;
}
