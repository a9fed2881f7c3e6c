/*
 * Reads and writes resources as text blocks of "name = value;" entries in braces. ResPropRead
 * takes one entry at a time, looks the property up and passes the value to the reader for its
 * type; a resource-valued property may hold a whole block, so ReadEmbedded and ResPropRead call
 * each other, with blockDepth limiting how far. The value readers work one character ahead and
 * must end just past the closing ';', where the next name begins. Writing goes the other way
 * through ResPropWrite, WriteProperty and WriteResID, into a temporary file that takes the
 * target's place only if the whole save went well. Malformed input ends the run, while failed
 * saves are logged and reported to the caller.
 */
#include "res/propfile.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "core/log.h"
#include "core/mem.h"
#include "core/strtable.h"
#include "core/system.h"
#include "res/restype.h"

// The do/while makes the macro a single statement, so it can stand under an if without braces.
// Callers have no fallback after it and count on SysExit not coming back.
#define PROP_FATAL(...)        \
  do {                         \
    Log(LOG_ERROR, __VA_ARGS__); \
    SysExit(SYSEXIT_FATAL);    \
  } while (0)

// Expands to two arguments, the path and the line number, to match the "%s:%d" in the messages.
#define AT(file) (file)->path, XFileLineNumber(file)

// The temporary file a save writes before it is renamed over the target.
static const char kTempSuffix[] = ".tmp";

// Nesting of embedded blocks (the character reader passes its own depth along).
static i32 blockDepth = 0;

// Gives the next byte, or -1 at the end of the file, with each style of line end turned into a
// single 10. Bytes 13 10 give one 10, while 10 10 give two, because the second is not the partner
// of the first and is put back. Stepping back one byte after a 10 lands on a line end byte again,
// so the next read returns 10 once more.
int ResPropReadRaw(XFile *file) {
  u8 b;
  if (XFileRead(file, &b, 1, NULL) != 1) return -1;
  if (b != 13 && b != 10) return b;
  u8 pair = b == 13 ? 10 : 13, next;
  if (XFileRead(file, &next, 1, NULL) == 1 && next != pair) XFileSeek(file, -1, 1);
  return 10;
}

// The end of the file is fatal here, which is why the loops in ReadCharAt and SkipBlockComment
// need no test for it.
static int ReadByte(XFile *file) {
  int c = ResPropReadRaw(file);
  if (c < 0) PROP_FATAL("ResPropReadChar: %s - Unexpected end of file\n", file->path);
  return c;
}

static int ReadCharAt(XFile *file, i32 depth);

// Comment text is read with the reader itself, which is what makes comments nest.
static void SkipBlockComment(XFile *file, i32 depth) {
  i32 open = 1;
  int c = ReadCharAt(file, depth);
  for (;;) {
    if (c == '/') {
      c = ReadCharAt(file, depth);
      if (c == '*') {
        open++;
        c = ReadCharAt(file, depth);
      }
    } else if (c == '*') {
      c = ReadCharAt(file, depth);
      if (c == '/') {
        if (--open == 0) return;
        c = ReadCharAt(file, depth);
      }
    } else {
      c = ReadCharAt(file, depth);
    }
  }
}

static int ReadCharAt(XFile *file, i32 depth) {
  // Each level is a '/' or a comment opening of the file, so only a broken file gets deep.
  if (depth > RESPROP_NESTING_MAX * 16)
    PROP_FATAL("ResPropReadChar: %s:%d - Comments nested too deeply\n", AT(file));
  // Loops because one comment may follow another directly; the first character outside them is
  // returned. The line feed that ends a // comment is swallowed with it.
  for (;;) {
    int c = ReadByte(file);
    if (c != '/') return c;
    int next = ReadCharAt(file, depth + 1);
    if (next == '/') {
      while (ReadCharAt(file, depth + 1) != 10) {
      }
    } else if (next == '*') {
      SkipBlockComment(file, depth + 1);
    } else {
      // Not a comment after all: the character looked at is put back and the slash stands for
      // itself, so a/b is read as three characters.
      XFileSeek(file, -1, 1);
      return '/';
    }
  }
}

int ResPropReadCharSlow(XFile *file) { return ReadCharAt(file, 0); }

// blockDepth goes down only on ReadEmbedded's normal way out, so a read left midway would keep it
// raised; this sets it back to zero.
void ResPropReadReset(void) { blockDepth = 0; }

// Takes a character that was already read and returns the first one that is not white space, which
// is then consumed as well. Use it where a value reader has read one ahead, and NextNonSpace where
// it has not.
static int SkipSpace(XFile *file, int c) {
  while (isspace(c)) c = ResPropReadChar(file);
  return c;
}

static int NextNonSpace(XFile *file) { return SkipSpace(file, ResPropReadChar(file)); }

// Leaves the character just read for the next read.
static void Unread(XFile *file) { XFileSeek(file, -1, 1); }

// Decimal or hexadecimal digits after an optional sign, in 64 bits and clamped to 32;
// false when no digit is there.
static bool ParseNumber(const char *text, bool hex, i32 *out) {
  const char *p = text;
  bool negative = false;
  // Hexadecimal text takes no sign. A sign with no digit after it leaves any false, and the call
  // fails.
  if (!hex && (*p == '+' || *p == '-')) negative = *p++ == '-';
  int64_t v = 0;
  bool any = false;
  // The decimal cap is one above INT32_MAX so that -2147483648 can be reached, while +2147483648
  // is brought down to 2147483647 at the end. Capping after each digit also keeps v far from the
  // 64-bit limit however many digits follow.
  const int64_t cap = hex ? (int64_t)UINT32_MAX : (int64_t)INT32_MAX + 1;
  for (; *p; p++) {
    int d;
    if (isdigit((unsigned char)*p)) d = *p - '0';
    else if (hex && isxdigit((unsigned char)*p)) d = tolower((unsigned char)*p) - 'a' + 10;
    else break;
    any = true;
    v = v * (hex ? 16 : 10) + d;
    if (v > cap) v = cap;
  }
  if (!any) return false;
  // Hexadecimal values fill all 32 bits, so FFFFFFFF comes out as -1.
  if (hex) *out = (i32)(u32)v;
  else if (negative) *out = (i32)-v;
  else *out = v > INT32_MAX ? INT32_MAX : (i32)v;
  return true;
}

// The grammar shared by ResPropReadInt and ResPropReadIntWithConsts: terms joined by '|'
// or ',', OR-ed, stored at the ';'.
static int ReadIntTerms(Res *r, const char *name, XFile *file, const ResPropConst *table,
                        bool allowIntegers, bool hex, const char *directMessage) {
  // Terms are collected unsigned and OR-ed: "1 | #10;" gives 1 | 16 = 17.
  u32 value = 0;
  for (;;) {
    int c = NextNonSpace(file);
    bool hexTerm = hex && (c == '#' || c == '$');
    if (isdigit(c) || c == '+' || c == '-' || hexTerm) {
      // directMessage is a format string and must take the path, the line number and the property
      // name in that order.
      if (!allowIntegers) PROP_FATAL(directMessage, AT(file), name);
      char text[RESPROP_NAME_MAX + 1];
      i32 n = 0;
      text[n++] = (char)c;
      c = ResPropReadChar(file);
      while (hexTerm ? isxdigit(c) : isdigit(c)) {
        if (n == RESPROP_NAME_MAX)
          PROP_FATAL("ResPropReadIntWithConst: %s:%d - Integer to big\n", AT(file));
        text[n++] = (char)c;
        c = ResPropReadChar(file);
      }
      text[n] = 0;
      c = SkipSpace(file, c);
      i32 term;
      // The '#' or '$' in text[0] only marks the base and is stepped over.
      if (!ParseNumber(hexTerm ? text + 1 : text, hexTerm, &term))
        PROP_FATAL("ResPropReadIntWithConst: %s:%d - Integer conversion error\n", AT(file));
      value |= (u32)term;
    } else {
      if (!table)
        PROP_FATAL("ResPropReadIntWithConst: %s:%d - Integer conversion error\n", AT(file));
      char text[1024];
      i32 n = 0;
      // The first character is taken whatever it is, so the name looked up is not empty and a
      // stray separator shows up in the error message.
      while (!isspace(c) && (n == 0 || (c != ';' && c != '|' && c != ','))) {
        if (n == (i32)sizeof text - 1)
          PROP_FATAL("ResPropReadIntWithConsts - %s:%d constant too big\n", AT(file));
        text[n++] = (char)c;
        c = ResPropReadChar(file);
      }
      text[n] = 0;
      i32 i = EnumLookup(text, table, (i32)sizeof(ResPropConst));
      if (i < 0)
        PROP_FATAL("ResPropReadIntWithConsts - %s:%d unknown constant '%s'\n", AT(file), text);
      value |= (u32)table[i].value;
    }
    if (c == ';') {
      ResPropSetInt(r, name, (i32)value);
      return 1;
    }
    if (c != '|' && c != ',')
      PROP_FATAL("ResPropReadIntWithConsts: %s:%d - property '%s' must end in ';'\n", AT(file),
                 name);
  }
}

// Uses the constants of the property's own table and accepts hexadecimal terms;
// RESPROP_FLAG_CONSTS_ONLY shuts out plain numbers.
int ResPropReadInt(Res *r, const char *name, XFile *file) {
  const ResProp *p = r ? ResPropFind(r, name) : NULL;
  if (!p) PROP_FATAL("ResPropReadInt: %s:%d - propName %s not found\n", AT(file), name);
  return ReadIntTerms(r, name, file, p->propConsts, !(p->propFlags & RESPROP_FLAG_CONSTS_ONLY),
                      true,
                      "ResPropReadInt: %s:%d - direct integer input not allowed for property %s\n");
}

// For read procs that bring their own constant table. Hexadecimal is off here, so a term starting
// with '#' or '$' is looked up as a constant.
int ResPropReadIntWithConsts(Res *r, const char *name, XFile *file, const ResPropConst *table,
                             i32 allowIntegers) {
  return ReadIntTerms(
      r, name, file, table, allowIntegers != 0, false,
      "ResPropReadIntWithConsts: %s:%d - direct integer input not allowed for property %s\n");
}

int ResPropReadBool(Res *r, const char *name, XFile *file) {
  int c = NextNonSpace(file);
  // Only the first character counts: "true", "yes" and "1" give 1, and "false" or "on" give 0. The
  // rest is skipped up to the ';'.
  ResPropSetInt(r, name, (c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y') ? 1 : 0);
  while (ResPropReadChar(file) != ';') {
  }
  return 1;
}

// The letters after the 'M' of "Mangle"; false when another word is there.
static bool ReadMangleRest(XFile *file) {
  // A mismatch stops with the wrong character already consumed, so the callers treat false as
  // fatal instead of trying another reading.
  for (const char *p = "angle"; *p; p++)
    if (ResPropReadChar(file) != *p) return false;
  return true;
}

// Quoted text read raw (no comments); two double quotes stand for one. The opening quote
// has been read; the character after the closing one is left for the next read.
// Reaching capacity is fatal, each read past the end counting as one character.
static i32 ReadQuotedRaw(XFile *file, char *buffer, i32 capacity, const char *name) {
  i32 n = 0;
  for (;;) {
    int c = ResPropReadRaw(file);
    if (c == '"') {
      // One character of lookahead tells the closing quote from a doubled one. For a doubled quote
      // the code falls through and stores a single one, so a""b is kept as a"b.
      int next = ResPropReadRaw(file);
      if (next != '"') {
        if (next >= 0) Unread(file);
        break;
      }
    }
    // One place is held back for the NUL: a capacity of 8 takes 7 characters, and the eighth is
    // fatal.
    if ((int64_t)n + 1 >= capacity)
      PROP_FATAL("ResPropReadStr: %s:%d = property %s string too large (size %d)\n", AT(file),
                 name, n + 1);
    if (c >= 0) buffer[n] = (char)c;
    else buffer[n] = 0;
    n++;
  }
  buffer[n] = 0;
  return n;
}

static void CopyCut(char *target, i32 capacity, const char *text) {
  // A zero or negative capacity must not reach the cast to size_t, where a negative one would turn
  // huge.
  if (capacity <= 0) return;
  StrBoundedCopy(target, text ? text : "", (size_t)capacity);
}

// Accepts "text", SIZE : "text", Mangle("text") and Mangle(number), the last taking its text from
// the string table. Whether the property already holds a string decides where the text goes:
// without one, a new ResStr of the declared size is filled in place; with one, the text passes
// through scratch and the declared size has no effect.
int ResPropReadStr(Res *r, const char *name, XFile *file) {
  ResStr current = NULL;
  ResPropGetStr(r, name, &current);
  int c = NextNonSpace(file);
  int64_t size = 0;
  if (isdigit(c)) {
    while (isdigit(c)) {
      size = size * 10 + (c - '0');
      // Clamped at each digit, so a long run of digits cannot overflow and the size stays a little
      // under the i32 limit.
      if (size > INT32_MAX - 8) size = INT32_MAX - 8;
      c = ResPropReadChar(file);
    }
    c = SkipSpace(file, c);
    if (c != ':')
      PROP_FATAL("ResPropReadStr: %s:%d = property %s string size must be followed by ':' ie "
                 "<SIZE> : \"text\"\n",
                 AT(file), name);
    c = NextNonSpace(file);
  }
  ResStr fresh = NULL;
  char *target;
  i32 capacity;
  // Not reentrant: no other string is read while this one is.
  static char scratch[RESPROP_STR_BUFFER];
  if (!current) {
    // The declared size is the capacity including the NUL, so 64 leaves room for 63 characters. A
    // missing size or 0 means the default.
    capacity = size > 0 ? (i32)size : RESPROP_STR_DEFAULT;
    fresh = ResStrAlloc(capacity);
    target = fresh;
  } else {
    capacity = RESPROP_STR_BUFFER;
    target = scratch;
  }
  target[0] = 0;
  if (c == 'M') {
    if (!ReadMangleRest(file) || NextNonSpace(file) != '(')
      PROP_FATAL("ResPropReadStr: %s:%d error reading Mangle for property %s.\n", AT(file), name);
    c = NextNonSpace(file);
    if (isdigit(c)) {
      int64_t n = 0;
      bool digits = true;
      // Reads up to the ')' and stops counting at the first character that is not a digit, so "12
      // )" still gives 12. The test on n keeps it from growing without limit before it is clamped.
      while (c != ')') {
        digits = digits && isdigit(c);
        if (digits && n < INT32_MAX) n = n * 10 + (c - '0');
        c = ResPropReadChar(file);
      }
      if (n > INT32_MAX) n = INT32_MAX;
      // An id of 0 names no text here: c is then ')', and the quote check below ends the read.
      if (n > 0) {
        CopyCut(target, capacity, StrTableGet((i32)n));
        if (NextNonSpace(file) != ';')
          PROP_FATAL("ResPropReadStr: %s:%d = property %s missing ;\n", AT(file), name);
        goto store;
      }
    }
  }
  if (c != '"')
    PROP_FATAL("ResPropReadStr: %s:%d = property %s string must be enclosed in \"'s\n", AT(file),
               name);
  ReadQuotedRaw(file, target, capacity, name);
  c = NextNonSpace(file);
  // This is the ')' that closes Mangle("text"); plain quoted text goes straight to the ';'.
  if (c == ')') c = NextNonSpace(file);
  if (c != ';') PROP_FATAL("ResPropReadStr: %s:%d = property %s missing ;\n", AT(file), name);
store:
  // scratch is overwritten by the next string read, so its text goes in through ResPropCopyStr,
  // while the newly allocated string is handed over as it is.
  if (fresh) ResPropSetResStr(r, name, fresh);
  else ResPropCopyStr(r, name, scratch);
  return 1;
}

// Accepts a number or quoted text, either of them plain or inside Mangle( ). Text becomes an id
// through the string table. Both branches leave c on the character after the value, which the
// checks for ')' and ';' rely on.
int ResPropReadStrID(Res *r, const char *name, XFile *file) {
  int c = NextNonSpace(file);
  bool mangle = c == 'M';
  if (mangle) {
    if (!ReadMangleRest(file))
      PROP_FATAL("ResPropReadStrID: %s:%d - Mangle misspelled?\n", AT(file));
    if (NextNonSpace(file) != '(')
      PROP_FATAL("ResPropReadStrID: %s:%d - Missing '(' after Mangle.\n", AT(file));
    c = NextNonSpace(file);
  }
  StrId value;
  if (c == '"') {
    // Read raw so that a text holding "//" or "/*" comes back as it was written.
    char text[1023];
    i32 n = 0;
    for (;;) {
      c = ResPropReadRaw(file);
      if (c < 0) PROP_FATAL("ResPropReadChar: %s - Unexpected end of file\n", file->path);
      if (c == '"') {
        // The second quote of a pair is stored as text; another character means the text has
        // ended, and c then holds one character too many.
        c = ResPropReadRaw(file);
        if (c != '"') break;
      }
      if (n == (i32)sizeof text - 1)
        PROP_FATAL("ResPropReadStrID: %s:%d - string to big\n", AT(file));
      text[n++] = (char)c;
    }
    text[n] = 0;
    if (c < 0) PROP_FATAL("ResPropReadChar: %s - Unexpected end of file\n", file->path);
    // The character after the closing quote was read raw. Putting it back and reading it with the
    // character reader lets a comment stand between the text and the ';'.
    Unread(file);
    c = ResPropReadChar(file);
    // A layout loaded again (a game's menu, every time it comes back) would add its
    // texts each time, until the page is full and its captions read as nothing.
    value = StrTableIntern(text);
  } else {
    if (!isdigit(c) && c != '+' && c != '-')
      PROP_FATAL("ResPropReadStrID: %s:%d - Invalid Integer\n", AT(file));
    char text[RESPROP_NAME_MAX + 1];
    i32 n = 0;
    text[n++] = (char)c;
    c = ResPropReadChar(file);
    while (isdigit(c)) {
      if (n == RESPROP_NAME_MAX) PROP_FATAL("ResPropReadStrID: %s:%d - Integer to big\n", AT(file));
      text[n++] = (char)c;
      c = ResPropReadChar(file);
    }
    text[n] = 0;
    if (!ParseNumber(text, false, &value))
      PROP_FATAL("ResPropReadStrID: %s:%d - Integer conversion error\n", AT(file));
  }
  if (mangle) {
    // c already holds the next character, so SkipSpace starts from it; NextNonSpace would lose a
    // ')' that directly follows the value.
    if (SkipSpace(file, c) != ')')
      PROP_FATAL("ResPropReadStrID: %s:%d - forgot ')' after Mangle call?\n", AT(file));
    c = ResPropReadChar(file);
  }
  if (SkipSpace(file, c) != ';') PROP_FATAL("ResPropReadStrID: %s:%d - forgot ';'?\n", AT(file));
  ResPropSetStrID(r, name, value);
  return 1;
}

// A resource name up to the closing double quote, read with the character reader.
static void ReadQuotedName(XFile *file, char *out, i32 size) {
  i32 n = 0;
  for (int c = ResPropReadChar(file); c != '"'; c = ResPropReadChar(file)) {
    // The longest name is size - 2 characters. Quotes are not doubled here: the first one ends the
    // name.
    if (n == size - 2)
      PROP_FATAL("ResPropRead: %s:%d - ResName too long (forget to close \"?)\n", AT(file));
    out[n++] = (char)c;
  }
  out[n] = 0;
}

// Type name, optional name in parentheses, block, optional ';'.
static int ReadEmbedded(Res *r, const char *name, XFile *file, u32 loadFlags,
                        const char *namePrefix, int c) {
  // On entry c is the first character of the type name, which the caller has already read.
  char typeName[RESTYPE_NAME_MAX + 1];
  i32 n = 0;
  while (!isspace(c) && c != '(' && c != '{') {
    if (n == RESTYPE_NAME_MAX)
      PROP_FATAL("ResPropRead: %s:%d - ResType name too long\n", AT(file));
    typeName[n++] = (char)c;
    c = ResPropReadChar(file);
  }
  typeName[n] = 0;
  if (n < 2) PROP_FATAL("ResPropRead: %s:%d - No ResType Name %s\n", AT(file), typeName);
  i32 type = ResTypeFind(typeName);
  if (type < 0)
    PROP_FATAL("ResPropRead: %s:%d - No ResType by the name of '%s'\n", AT(file), typeName);
  c = SkipSpace(file, c);
  char resName[RES_NAME_MAX + 1] = "";
  if (c == '(') {
    // given is the name as written, and resName is the one registered: with the prefix menu, a
    // given name ok becomes menu/ok.
    char given[RES_NAME_MAX + 1] = "";
    c = NextNonSpace(file);
    if (c == '"') {
      ReadQuotedName(file, given, (i32)sizeof given);
      while (ResPropReadChar(file) != ')') {
      }
    } else if (c != ')') {
      i32 k = 0;
      for (; c != ')'; c = ResPropReadChar(file)) {
        if (k == (i32)sizeof given - 2)
          PROP_FATAL("ResPropRead: %s:%d - ResName too long\n", AT(file));
        given[k++] = (char)c;
      }
      given[k] = 0;
    }
    if (namePrefix) {
      int len = snprintf(resName, sizeof resName, "%s/%s", namePrefix, given);
      if (len < 0 || len >= (int)sizeof resName)
        PROP_FATAL("ResPropRead: %s:%d - ResName too long\n", AT(file));
    } else {
      StrBoundedCopy(resName, given, sizeof resName);
    }
  } else if (c == '{') {
    // ResPropRead expects to read the '{' itself, so it is put back. After a name in parentheses
    // it has not been read yet.
    Unread(file);
  } else {
    PROP_FATAL("ResPropRead: %s:%d - ResTypeName no followed by '(' or '{'\n", AT(file));
  }
  if (++blockDepth > RESPROP_NESTING_MAX)
    PROP_FATAL("ResPropRead: %s:%d - Embedded resources nested too deeply\n", AT(file));
  // A named resource that already exists is read into again instead of being created a second
  // time. Without a name there is nothing to look up, and a new one is made.
  Res *child = resName[0] ? ResByName(resName, RES_LOAD_FIND_ONLY) : NULL;
  if (!child)
    child = ResCreateWithPropFileByTypeID(type, loadFlags | RES_LOAD_EMBEDDED,
                                          resName[0] ? resName : NULL, NULL);
  // RES_FLAG_EMBEDDED makes WriteResID write the child inline on a save, and RES_FLAG_PROPFILE
  // lets ResPropSave write it on its own.
  child->rFlags |= RES_FLAG_PROPFILE | RES_FLAG_EMBEDDED;
  // The result is only remembered here. The child's block has to be read even if the property
  // refuses the id, or the parent would go on in the middle of it.
  int stored = ResPropSetResID(r, name, child->rID) ? 1 : 0;
  ResTypeReadProc proc = ResTypeGetReadProc(child->rTypeID);
  if (proc) proc(child, r, file);
  else ResPropRead(child, file, loadFlags);
  blockDepth--;
  if (NextNonSpace(file) != ';') Unread(file);
  return stored;
}

int ResPropReadResID(Res *r, const char *name, XFile *file, u32 loadFlags,
                     const char *namePrefix) {
  // Three forms are told apart by the first character: -1 for no resource, a quoted name for a
  // reference, and otherwise a type name that opens an embedded block. The ';' is optional after
  // the first and the last, but required after a quoted name.
  int c = NextNonSpace(file);
  if (c == '-') {
    c = NextNonSpace(file);
    if (c == '1') {
      if (NextNonSpace(file) != ';') Unread(file);
      return ResPropSetResID(r, name, -1) ? 1 : 0;
    }
    Log(LOG_ERROR, "ResPropReadResID: prop '%s' started with a '-' but wasn't followed by a 1.\n",
        name);
  }
  if (c != '"') return ReadEmbedded(r, name, file, loadFlags, namePrefix, c);
  char resName[RES_NAME_MAX + 1];
  ReadQuotedName(file, resName, (i32)sizeof resName);
  if (NextNonSpace(file) != ';')
    PROP_FATAL("ResPropRead: %s:%d - property declaration not terminated by a ';'\n", AT(file));
  Res *target = ResByName(resName, 0);
  // A name that leads to no resource is not fatal: the property keeps its value and 0 is returned,
  // with the entry already read to its end.
  if (!target) return 0;
  return ResPropSetResID(r, name, target->rID) ? 1 : 0;
}

int ResPropRead(Res *r, XFile *file, u32 loadFlags) {
  if (NextNonSpace(file) != '{')
    PROP_FATAL("ResPropRead: %s:%d - Propertes must begin with a '{'\n", AT(file));
  for (;;) {
    int c = NextNonSpace(file);
    if (c == '}') {
      // The closing brace is the point where the values are complete, so the type is told here and
      // not by ResPropLoad, which would repeat it.
      ResTypeLoaded(r, loadFlags);
      return 1;
    }
    char name[RESPROP_NAME_MAX + 1];
    i32 n = 0;
    // The name may touch its '=', as in "x=1;". In that case c already holds the '=' and the check
    // further down must not read another.
    while (!isspace(c) && c != '=' && c != ';') {
      if (n == RESPROP_NAME_MAX)
        PROP_FATAL("ResPropRead: %s:%d - Property name to large\n", AT(file));
      name[n++] = (char)c;
      c = ResPropReadChar(file);
    }
    name[n] = 0;
    const ResProp *p = r ? ResPropFind(r, name) : NULL;
    if (!p) PROP_FATAL("ResPropRead: %s:%d - Property '%s' doesn't exist\n", AT(file), name);
    if (!(p->propFlags & RESPROP_FLAG_STREAM))
      PROP_FATAL("ResPropRead: %s:%d - Property '%s' isn't streamable\n", AT(file), name);
    if (c != '=' && NextNonSpace(file) != '=')
      PROP_FATAL("ResPropRead: %s:%d - Property '%s' not followed by an '='\n", AT(file), name);
    if (p->propReadProc) {
      // A property's own reader takes the place of the switch and has to consume the ';' as well,
      // since the loop goes straight on to the next name.
      p->propReadProc(r, name, file, loadFlags);
      continue;
    }
    switch (p->propType) {
      case RESPROP_TYPE_INT: ResPropReadInt(r, name, file); break;
      case RESPROP_TYPE_STR: ResPropReadStr(r, name, file); break;
      case RESPROP_TYPE_STRID: ResPropReadStrID(r, name, file); break;
      case RESPROP_TYPE_RESID: ResPropReadResID(r, name, file, loadFlags, NULL); break;
      case RESPROP_TYPE_BOOL: ResPropReadBool(r, name, file); break;
      case RESPROP_TYPE_UNDEFINED: break;
      default: Log(LOG_ERROR, "Uncoded case in %s:%d\n", "resprop", __LINE__); break;
    }
  }
}

int ResPropLoad(Res *r, u32 loadFlags) {
  XFile *file = NULL;
  if (r && r->rName && r->rName[0] && ResPropOpenForRead(r, &file) == XFILE_STATUS_OK) {
    // Marks the resource as one that came from a property file; ResPropSave passes over those
    // without the mark.
    r->rFlags |= RES_FLAG_PROPFILE;
    int result = ResPropRead(r, file, loadFlags);
    XFileClose(&file);
    return result;
  }
  // With no name or no property file there is no closing brace to announce the end of loading, so
  // the type is told from here.
  ResTypeLoaded(r, loadFlags);
  return 0;
}

// The property file is the resource name with .p added: gfx/ship is read from gfx/ship.p. A path
// that does not fit the buffer is reported as not found, and *out is NULL on these early failures.
XFileStatus ResPropOpenForRead(Res *r, XFile **out) {
  if (out) *out = NULL;
  if (!r || !r->rName || !r->rName[0] || !out) return XFILE_STATUS_FILENOTFOUND;
  char path[XFILE_PATH_SIZE];
  int len = snprintf(path, sizeof path, "%s.p", r->rName);
  if (len < 0 || len >= (int)sizeof path) return XFILE_STATUS_FILENOTFOUND;
  XFileStatus status = XFileOpen(out, path, XFILE_MODE_READ);
  if (status == XFILE_STATUS_OK) XFileSkipBOM(*out);
  return status;
}

// ---- Writing ----

static i32 LastComponentLength(const char *path) {
  // Both kinds of slash separate components, so ui/menu.p gives 6, the length of menu.p.
  const char *last = path;
  for (const char *p = path; *p; p++)
    if (*p == '/' || *p == '\\') last = p + 1;
  return (i32)strlen(last);
}

// Opens path's temporary twin for writing. A final name over the 31-character rule is
// refused here, before anything is written, instead of stopping the engine.
static XFileStatus OpenTemp(XFile **out, const char *path, u32 mode, const char *who) {
  *out = NULL;
  if (!(mode & XFILE_MODE_NONAMECHECK) && LastComponentLength(path) > XFILE_NAME_COMPONENT_MAX) {
    Log(LOG_ERROR, "%s: %s - file name longer than %d characters\n", who, path,
        XFILE_NAME_COMPONENT_MAX);
    return XFILE_STATUS_ERROR;
  }
  char temp[XFILE_PATH_SIZE];
  int len = snprintf(temp, sizeof temp, "%s%s", path, kTempSuffix);
  if (len < 0 || len >= (int)sizeof temp) {
    Log(LOG_ERROR, "%s: %s - path too long\n", who, path);
    return XFILE_STATUS_ERROR;
  }
  // The name check is switched off for the opening because the suffix does not count: a final name
  // of 31 characters is allowed although its temporary one has 35.
  return XFileOpenReplacement(out, path, kTempSuffix, mode | XFILE_MODE_INDENT | XFILE_MODE_NONAMECHECK);
}

// Whether target is the file r's type reads its data from (an image, a sound, a CSV):
// a property file written there would replace the data for good. A type with a writer
// of its own (a Script) writes its data back, which is the point of saving it.
static bool IsOwnDataFile(const Res *r, const char *target) {
  if (!r->rName || !r->rName[0] || ResTypeGetWriteProc(r->rTypeID)) return false;
  // Located, not loaded; an archive member is no file a write could replace.
  XFile *source = NULL;
  if (XFileOpen(&source, r->rName, XFILE_MODE_READ | XFILE_MODE_NOIMAGE) != XFILE_STATUS_OK)
    return false;
  struct stat a, b;
  // Device and inode are compared instead of the paths, so two spellings of a path or a link to
  // the same file still match. A target that does not exist yet fails stat and cannot be the data
  // file.
  bool same = !(source->mode & XFILE_MODE_ARCHIVE) && stat(source->path, &a) == 0 &&
              stat(target, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  XFileClose(&source);
  return same;
}

XFileStatus ResPropOpenPathForWrite(XFile **out, const char *path, const char *who) {
  if (!out) return XFILE_STATUS_NULLARG;
  *out = NULL;
  if (!path || !path[0]) return XFILE_STATUS_NULLARG;
  return OpenTemp(out, path, 0, who ? who : "ResPropOpenPathForWrite");
}

// Closes a file opened by OpenTemp and puts it in place of the target if ok is set and the stream
// shows no error. Returns 1 only when the replacement took place; *file must not be used
// afterwards.
int ResPropCloseForWrite(XFile **file, int ok) {
  if (!file || !*file) return 0;
  XFile *xf = *file;
  char target[XFILE_PATH_SIZE];
  bool good = ok != 0 && xf->file != NULL;
  if (xf->file) {
    // A failed entry is taken back by seeking; what lay past the end must not survive.
    long end = ftell(xf->file);
    // The flush comes before the cut, because buffered bytes written later would make the file
    // longer again. If a last entry started at byte 100 and 40 bytes were taken back, end is 100
    // and bytes 100 to 139 are removed.
    if (fflush(xf->file) != 0 || ferror(xf->file) || end < 0 ||
        ftruncate(fileno(xf->file), (off_t)end) != 0)
      good = false;
  }
  // The target's path is copied out while the file is open, since the messages after closing need
  // it. A file without a replacement target is just closed.
  if (!XFileReplacementTarget(xf, target, sizeof target)) {
    XFileClose(file);
    return 0;
  }
  if (XFileCloseReplacement(file, good)) return 1;
  if (!good) Log(LOG_ERROR, "ResPropCloseForWrite: %s - write failed, file left unchanged\n", target);
  else Log(LOG_ERROR, "ResPropCloseForWrite: %s - %s\n", target, strerror(errno));
  return 0;
}

// Picks a name beside the existing file so that neither the .p nor the data is overwritten. If
// ship.p is found as game/ship.p, the result is game/ship.p.new; if only the data file game/ship
// is found, it is game/ship.p.new too; if neither is found, the resource name itself gets .p.new.
XFileStatus ResPropOpenForWrite(Res *r, XFile **out) {
  if (out) *out = NULL;
  if (!r || !r->rName || !r->rName[0] || !out) return XFILE_STATUS_FILENOTFOUND;
  char name[XFILE_PATH_SIZE], found[XFILE_PATH_SIZE], path[XFILE_PATH_SIZE];
  const char *suffix = ".p.new";
  int len = snprintf(name, sizeof name, "%s.p", r->rName);
  if (len >= 0 && len < (int)sizeof name &&
      XFileFindPath(name, found, (i32)sizeof found) == XFILE_STATUS_OK) {
    suffix = ".new";
  } else if (XFileFindPath(r->rName, found, (i32)sizeof found) != XFILE_STATUS_OK) {
    StrBoundedCopy(found, r->rName, sizeof found);
  }
  len = snprintf(path, sizeof path, "%s%s", found, suffix);
  if (len < 0 || len >= (int)sizeof path) {
    Log(LOG_ERROR, "ResPropOpenForWrite: %s - path too long\n", found);
    return XFILE_STATUS_ERROR;
  }
  Log(LOG_DEBUG, "ResPropOpenForWrite: %s\n", path);
  XFileStatus status = OpenTemp(out, path, 0, "ResPropOpenForWrite");
  if (status != XFILE_STATUS_OK) Log(LOG_ERROR, "ResPropOpenForWrite: %s\n", XFileStatusText(status));
  return status;
}

int ResPropWriteIntWithConsts(Res *r, const char *name, XFile *file, const ResPropConst *table,
                              i32 allowIntegers) {
  i32 value;
  if (!ResPropGetInt(r, name, &value)) return 0;
  // The first constant with exactly this value wins; flags are not taken apart. A 3 that was read
  // as two constants 1 and 2 is written as 3 unless the table has an entry for 3. Only the value
  // is printed, since WriteProperty adds the name and the ';' around a write proc.
  for (const ResPropConst *c = table; c && c->name; c++) {
    if (c->value == value) {
      XFilePrintf(file, "%s", c->name);
      return 1;
    }
  }
  if (!allowIntegers)
    Log(LOG_ERROR,
        "ResPropWriteIntWithConsts: value dosn't match a constanst. Resource %s, property %s\n",
        r && r->rName ? r->rName : "", name);
  XFilePrintf(file, "%d", value);
  return 1;
}

static const char *NameOf(const Res *r) { return r && r->rName ? r->rName : ""; }

// Reserved flag: set on a resource while it is written inline, so a reference cycle is
// written by name instead of recursing without end.
static const u32 kWritingInline = RES_FLAG_RESERVED;

static int WriteResID(Res *r, const ResProp *p, XFile *file, i32 id) {
  XFilePrintf(file, "%s = ", p->propName);
  Res *target = ResByID(id);
  int ok = 1;
  // A target is written inline when it was embedded to begin with, or when a script created r and
  // the property allows embedding. Otherwise a quoted name is enough.
  bool byName = target && !(target->rFlags & RES_FLAG_EMBEDDED) &&
                (!(r->rFlags & RES_FLAG_SCRIPT_CREATED) || !(p->propFlags & RESPROP_FLAG_ALLOW_EMBED));
  if (target && (target->rFlags & kWritingInline)) byName = true;
  if (!target) {
    XFilePrintf(file, "-1");
  } else if (byName) {
    // An unnamed target cannot be found again by name.
    if (target->rName) XFilePrintf(file, "\"%s\"", target->rName);
    else XFilePrintf(file, "-1");
  } else {
    ResType *type = ResTypeGet(target->rTypeID);
    XFilePrintf(file, "%s", type ? type->rtName : "Res");
    if (target->rName) XFilePrintf(file, "(\"%s\")", target->rName);
    XFilePrintf(file, " ");
    // The flag is up only while the target's block is being written. If that block leads back to
    // the same target, the inner reference is written by name; once the flag is cleared, a later
    // reference can be inline again.
    target->rFlags |= kWritingInline;
    ok = ResPropWrite(target, file);
    target->rFlags &= ~RES_FLAG_RESERVED;
  }
  XFilePrintf(file, ";\n");
  return ok;
}

// One entry; 0 after logging when the property cannot be written (the save then fails).
static int WriteProperty(Res *r, const ResProp *p, XFile *file) {
  const char *name = p->propName;
  i32 value = 0;
  if (p->propWriteProc) {
    // A reference to no resource leaves no entry at all, and the save still counts as good.
    if (p->propType == RESPROP_TYPE_RESID && (!ResPropGetResID(r, name, &value) || value < 0))
      return 1;
    // The position and the line-start state are both kept, because the name is printed before the
    // write proc can fail. On failure the two are restored together, or the indentation of the
    // next entry would be wrong.
    i32 mark = XFileTell(file);
    u32 atLineStart = file->atLineStart;
    XFilePrintf(file, "%s = ", name);
    if (p->propWriteProc(r, p, file)) {
      XFilePrintf(file, ";\n");
    } else {
      XFileSeek(file, mark, 0);
      file->atLineStart = atLineStart;
      Log(LOG_WARNING,
          "ResPropWriteProperty: resource %s, property %s, failed to write to property file.\n",
          NameOf(r), name);
    }
    return 1;
  }
  switch (p->propType) {
    case RESPROP_TYPE_INT: {
      if (!ResPropGetInt(r, name, &value)) {
        Log(LOG_ERROR, "_ResPropWriteProperty: ResPropGetInt failed! Resource '%s', property '%s'\n",
            NameOf(r), name);
        return 0;
      }
      const ResPropConst *match = NULL;
      for (const ResPropConst *c = p->propConsts; c && c->name; c++)
        if (c->value == value) {
          match = c;
          break;
        }
      // ResPropReadInt refuses plain numbers for such a property, so writing one would produce a
      // file that cannot be loaded; the save fails instead.
      if (!match && p->propConsts && (p->propFlags & RESPROP_FLAG_CONSTS_ONLY)) {
        Log(LOG_ERROR,
            "ResPropWriteIntWithConsts: value dosn't match a constanst. Resource %s, property %s\n",
            NameOf(r), name);
        return 0;
      }
      if (match) XFilePrintf(file, "%s = %s;\n", name, match->name);
      else XFilePrintf(file, "%s = %d;\n", name, value);
      return 1;
    }
    case RESPROP_TYPE_STR: {
      ResStr s = NULL;
      if (!ResPropGetStr(r, name, &s)) {
        Log(LOG_ERROR, "_ResPropWriteProperty: ResPropGetStr failed! Resource '%s', property '%s'\n",
            NameOf(r), name);
        return 0;
      }
      // The size goes in front of the text in the SIZE:"text" form, so ResPropReadStr can allocate
      // the same capacity for a property that holds no string yet.
      XFilePrintf(file, "%s = %u:", name, ResStrSize(s));
      if (s) XFileWriteQuoted(file, s);
      XFilePrintf(file, ";\n");
      return 1;
    }
    case RESPROP_TYPE_STRID:
      if (ResPropGetStrID(r, name, &value) && value >= 0) {
        const char *text = StrTableGet(value);
        // The text is written, not the id, because the id belongs to the running string table;
        // ResPropReadStrID interns the text again when it is read. Negative ids leave no entry.
        XFilePrintf(file, "%s = Mangle(", name);
        XFileWriteQuoted(file, text ? text : "");
        XFilePrintf(file, ");\n");
      }
      return 1;
    case RESPROP_TYPE_RESID:
      if (ResPropGetResID(r, name, &value)) return WriteResID(r, p, file, value);
      return 1;
    case RESPROP_TYPE_BOOL:
      if (!ResPropGetInt(r, name, &value)) {
        Log(LOG_ERROR, "_ResPropWriteProperty: ResPropGetInt failed! Resource '%s', property '%s'\n",
            NameOf(r), name);
        return 0;
      }
      // ResPropReadBool tells the two words apart by their first letter.
      XFilePrintf(file, "%s = %s;\n", name, value ? "true" : "false");
      return 1;
    case RESPROP_TYPE_UNDEFINED: return 1;
    default: Log(LOG_ERROR, "Uncoded case in %s:%d\n", "resprop", __LINE__); return 1;
  }
}

int ResPropWrite(Res *r, XFile *file) {
  if (!r || !file) return 0;
  ResTypeWriteProc proc = ResTypeGetWriteProc(r->rTypeID);
  // A type with its own writer produces the whole output, braces included if it wants them, and
  // its result is not checked here.
  if (proc) {
    proc(r, file);
    return 1;
  }
  int ok = 1;
  XFilePrintf(file, "{\n");
  XFileAddIndent(file, 2);
  // Walks from the resource's own type up through its parents. The guard allows no more steps than
  // there are types, so parents that form a ring cannot keep the loop going.
  i32 guard = ResTypeCount();
  for (ResType *t = ResTypeGet(r->rTypeID); t && guard-- > 0; t = ResTypeGet(t->rtParentID)) {
    // The heading is a comment, which the character reader skips when the file is read back.
    XFilePrintf(file, "/* --- %s Props --- */\n", t->rtName);
    for (const ResProp *p = t->rtProps; p && p->propType != RESPROP_TYPE_NULL && p->propName[0];
         p++)
      if ((p->propFlags & RESPROP_FLAG_STREAM) && !WriteProperty(r, p, file)) ok = 0;
    if (t->rtParentID < 0) break;
  }
  XFileAddIndent(file, -2);
  XFilePrintf(file, "}");
  return ok;
}

// Writes r, its final line end and closes, replacing the target only when all went well.
static int WriteWhole(Res *r, XFile **file) {
  // The status of the many prints inside ResPropWrite is not looked at; errors from them are left
  // to the stream check in ResPropCloseForWrite.
  int ok = ResPropWrite(r, *file);
  if (XFilePrintf(*file, "\n") != XFILE_STATUS_OK) ok = 0;
  return ResPropCloseForWrite(file, ok);
}

int ResPropSave(Res *r) {
  // Having nothing to save counts as success, so NULL and resources without a property file give
  // 1.
  if (!r || !(r->rFlags & RES_FLAG_PROPFILE)) return 1;
  XFile *file = NULL;
  if (ResPropOpenForWrite(r, &file) != XFILE_STATUS_OK) return 0;
  return WriteWhole(r, &file);
}

int ResSaveAs(Res *r, const char *path, u32 mode) {
  if (!r || !path || !path[0]) return 0;
  // The name as given, without the game paths, is what the script's ResSaveAsAbs asks for.
  const char *who = (mode & XFILE_MODE_NOSEARCH) ? "ResSaveAsAbs" : "ResSaveAs";
  XFile *file = NULL;
  XFileStatus status = OpenTemp(&file, path, mode, who);
  if (status != XFILE_STATUS_OK) {
    if (mode & XFILE_MODE_NOSEARCH) Log(LOG_ERROR, "%s: %s - %s\n", who, path, XFileStatusText(status));
    Log(LOG_ERROR, "ResSaveAs: %s - %s\n", path, XFileStatusText(status));
    return 0;
  }
  char temp[XFILE_PATH_SIZE], target[XFILE_PATH_SIZE];
  // The temporary path is copied because the file has to be closed before it is removed.
  StrBoundedCopy(temp, file->path, sizeof temp);
  // The check waits until the file is open, as only then is the real target known. Nothing has
  // been written over the target yet, so closing and removing the temporary file undoes the
  // attempt.
  if (XFileReplacementTarget(file, target, sizeof target) && IsOwnDataFile(r, target)) {
    Log(LOG_ERROR,
        "ResSaveAs: %s - refused: that is the data file of %s (its properties belong in %s.p)\n",
        path, r->rName, r->rName);
    XFileClose(&file);
    remove(temp);
    return 0;
  }
  return WriteWhole(r, &file);
}

int ResLoadAs(const char *typeName, const char *resName, const char *path) {
  XFile *file = NULL;
  // Opened before anything is looked up or created, so a missing file leaves no half-made resource
  // behind.
  if (!path || XFileOpen(&file, path, XFILE_MODE_READ) != XFILE_STATUS_OK) return 0;
  XFileSkipBOM(file);
  Res *r = resName && resName[0] ? ResByName(resName, RES_LOAD_FIND_ONLY) : NULL;
  if (!r) {
    // The type name is needed only to create: an existing resource of that name is read into as it
    // is, and typeName is then ignored.
    i32 type = typeName ? ResTypeFind(typeName) : -1;
    if (type < 0) {
      XFileClose(&file);
      return 0;
    }
    r = ResCreateWithPropFileByTypeID(type, 0, resName, NULL);
  }
  ResPropRead(r, file, 0);
  XFileClose(&file);
  return 1;
}
