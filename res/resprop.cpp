/*
 * Reads and writes resource fields by property name, and converts between enum words and table
 * indexes. An accessor finds the property through the resource's type and lets its get or set proc
 * answer if it has one; otherwise it copies bytes at propOffset. It returns 0 when the property is
 * missing or its size or type does not suit. The enum helpers share one table form: records of
 * stride bytes that begin with a name pointer, ended by a null or empty name.
 */
#include "res/resprop.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <strings.h>
#include <zlib.h>

#include "core/log.h"
#include "core/system.h"
#include "res/restype.h"

// The spare room lets longer text fit later, because ResPropCopyStr writes into an existing string
// and does not replace it.
static const size_t RESSTR_NEW_MIN = 256;  // a string made for a copy holds at least this much
static const u32 RESSTR_CAP_MAX = 65535;   // above this a field cannot hold a pool string

// Adler-32 over the exact bytes, so case matters. A null name hashes like an empty one, giving 1;
// "a" gives 0x00620062.
u32 ResPropNameHash(const char *name) {
  if (!name) name = "";
  return (u32)adler32(adler32(0L, Z_NULL, 0), (const Bytef *)name, (uInt)strlen(name));
}

const ResProp *ResPropFind(const Res *r, const char *name) {
  if (!r || !name) return NULL;
  return ResTypeFindProp(r->rTypeID, name);
}

// The field lies propOffset bytes from the record's start (below it for
// script-defined properties). Fields are copied bytewise: offsets need not be aligned.
static u8 *Field(Res *r, const ResProp *p) { return (u8 *)r + p->propOffset; }

int ResPropGetInt(Res *r, const char *name, i32 *out) {
  const ResProp *p = ResPropFind(r, name);
  if (!p || !out) return 0;
  if (p->propGetProc) return p->propGetProc(r, name, out);
  return ResPropReadField(r, p, out);
}

int ResPropSetInt(Res *r, const char *name, i32 value) {
  const ResProp *p = ResPropFind(r, name);
  if (!p) return 0;
  ResChanged();
  // The proc receives the address of an i32, and the type argument tells it how to read that
  // pointer.
  if (p->propSetProc) return p->propSetProc(r, name, &value, RESPROP_TYPE_INT);
  u8 *f = Field(r, p);
  if (p->propSize == 4) {
    memcpy(f, &value, 4);
  } else if (p->propSize == 2) {
    // Keeps the low 16 bits: 70000 is stored as 4464. The one-byte case below likewise keeps 8
    // bits, so 300 becomes 44.
    i16 v = (i16)(u16)(u32)value;
    memcpy(f, &v, 2);
  } else if (p->propSize == 1) {
    f[0] = (u8)(u32)value;
  } else {
    return 0;
  }
  return 1;
}

// Ids are copied as the field holds them, at most the 4 bytes of an id.
static int GetID(Res *r, const char *name, i32 *out) {
  const ResProp *p = ResPropFind(r, name);
  if (!p || !out) return 0;
  if (p->propGetProc) return p->propGetProc(r, name, out);
  if (p->propSize < 0 || p->propSize > 4) return 0;
  memcpy(out, Field(r, p), (size_t)p->propSize);
  return 1;
}

// type matters only to a set proc, which learns from it whether the number is a string id or a
// resource id; the plain copy ignores it.
static int SetID(Res *r, const char *name, i32 value, i32 type) {
  const ResProp *p = ResPropFind(r, name);
  if (!p) return 0;
  ResChanged();
  if (p->propSetProc) return p->propSetProc(r, name, &value, type);
  if (p->propSize < 0 || p->propSize > 4) return 0;
  memcpy(Field(r, p), &value, (size_t)p->propSize);
  return 1;
}

int ResPropGetStrID(Res *r, const char *name, StrId *out) { return GetID(r, name, out); }
int ResPropGetResID(Res *r, const char *name, i32 *out) { return GetID(r, name, out); }
int ResPropSetStrID(Res *r, const char *name, StrId value) {
  return SetID(r, name, value, RESPROP_TYPE_STRID);
}
int ResPropSetResID(Res *r, const char *name, i32 value) {
  return SetID(r, name, value, RESPROP_TYPE_RESID);
}

// Only a string property's field holds a pointer; reading one from an int
// field, or from the getter of a computed int, would hand out an address made of
// integer bytes.
int ResPropGetStr(Res *r, const char *name, ResStr *out) {
  const ResProp *p = ResPropFind(r, name);
  if (!p || !out || p->propType != RESPROP_TYPE_STR) return 0;
  if (p->propGetProc) return p->propGetProc(r, name, out);
  memcpy(out, Field(r, p), sizeof(ResStr));
  return 1;
}

// Stores the pointer itself and copies no text, so s must live as long as the field refers to it.
int ResPropSetResStr(Res *r, const char *name, ResStr s) {
  const ResProp *p = ResPropFind(r, name);
  if (!p) return 0;
  // Here the proc gets the string pointer itself, not its address as in the integer setters.
  if (p->propSetProc) return p->propSetProc(r, name, s, RESPROP_TYPE_RESSTRPTR);
  if (p->propType != RESPROP_TYPE_STR) return 0;
  ResStr old = NULL;
  // A string field can be set only once: any non-null old value ends the program, even if it
  // equals s. Changing the text is the job of ResPropCopyStr.
  if (ResPropGetStr(r, name, &old) && old) {
    Log(LOG_ERROR, "ResPropSetResStr: cant set %s.%s to %x (resstr pointer is already set to %x!)\n",
        r->rName ? r->rName : "", name, (u32)(uintptr_t)s, (u32)(uintptr_t)old);
    SysExit(SYSEXIT_NOMEMORY);
  }
  memcpy(Field(r, p), &s, sizeof(ResStr));
  return 1;
}

int ResPropCopyStr(Res *r, const char *name, const char *text) {
  const ResProp *p = ResPropFind(r, name);
  if (!p) return 0;
  if (!text) text = "";
  if (p->propSetProc) return p->propSetProc(r, name, text, RESPROP_TYPE_STR);
  ResStr s = NULL;
  // Also turns away properties that are not strings, since ResPropGetStr returns 0 for them.
  if (!ResPropGetStr(r, name, &s)) return 0;
  size_t len = strlen(text);
  // Text of 4 characters gets a 256-byte string, 300 characters get 301 bytes, and 70000 are
  // limited to 65535 bytes, which leaves 65534 characters and the terminator.
  if (!s) {
    // A new string never exceeds what a pool string can hold; longer text is cut.
    size_t size = len + 1 < RESSTR_NEW_MIN ? RESSTR_NEW_MIN : len + 1;
    if (size > RESSTR_CAP_MAX) size = RESSTR_CAP_MAX;
    s = ResStrAlloc((i32)size);
    // The field was just read as null, so the check for an already set pointer passes.
    ResPropSetResStr(r, name, s);
  }
  u32 cap = ResStrSize(s);
  if (cap > RESSTR_CAP_MAX || cap == 0) {
    Log(LOG_ERROR, "ResPropCopyStr: %s:%s is not a ResStr - critical failure\n",
        r->rName ? r->rName : "", name);
    SysExit(SYSEXIT_FATAL);
  }
  // cap counts the terminator, so a 256-byte string takes at most 255 characters. Longer text is
  // cut and the call still returns 1.
  if (len > cap - 1) len = cap - 1;
  memcpy(s, text, len);
  s[len] = 0;
  return 1;
}

const char *ResPropTypeName(i32 type) {
  // Indexed by the property type value, so the order must match the enum.
  static const char *const names[] = {
      "RESPROP_TYPE_NULL",  "RESPROP_TYPE_INT",   "RESPROP_TYPE_STR",  "RESPROP_TYPE_RESSTRPTR",
      "RESPROP_TYPE_STRID", "RESPROP_TYPE_RESID", "RESPROP_TYPE_BOOL", "RESPROP_TYPE_UNDEFINED",
  };
  return type >= 0 && type <= RESPROP_TYPE_UNDEFINED ? names[type] : "???";
}

void ResPropSetDefaults(Res *r) {
  if (!r) return;
  i32 steps = 0;
  // Visits the resource's own type and then its ancestors; the step limit ends the walk if parent
  // links form a ring.
  for (ResType *t = ResTypeGet(r->rTypeID); t && steps <= ResTypeCount();
       t = ResTypeGet(t->rtParentID), steps++) {
    for (const ResProp *p = t->rtProps; p && p->propType != RESPROP_TYPE_NULL && p->propName[0];
         p++) {
      if (p->propFlags & RESPROP_FLAG_NO_DEFAULT) continue;
      switch (p->propType) {
        case RESPROP_TYPE_INT:
        case RESPROP_TYPE_BOOL:
          // Goes through the normal setter, so a property with a set proc has that proc run for
          // its default too.
          ResPropSetInt(r, p->propName, p->propDefault);
          break;
        case RESPROP_TYPE_STRID:
          ResPropSetStrID(r, p->propName, p->propDefault);
          break;
        case RESPROP_TYPE_RESID:
          ResPropSetResID(r, p->propName, p->propDefault);
          break;
        // These get no default; a string field is left as it is.
        case RESPROP_TYPE_STR:
        case RESPROP_TYPE_UNDEFINED:
          break;
        default:
          Log(LOG_ERROR, "Uncoded case in %s:%d\n", "resprop", __LINE__);
          break;
      }
    }
  }
}

// Finds record i of a table whose type is unknown here: with stride 16, record 3 starts at byte
// 48. Only the leading name pointer is read.
static const char *EntryName(const void *table, i32 stride, i32 i) {
  const char *name;
  memcpy(&name, (const u8 *)table + (size_t)i * (size_t)stride, sizeof name);
  return name;
}

// Case is ignored and the first of two equal names wins. Text starting with '!' matches nothing.
i32 EnumLookup(const char *text, const void *table, i32 stride) {
  if (!text || !table || text[0] == '!') return -1;
  for (i32 i = 0;; i++) {
    const char *name = EntryName(table, stride, i);
    if (!name || !*name) return -1;
    if (strcasecmp(name, text) == 0) return i;
  }
}

i32 EnumLookupPrefix(const char *text, const void *table, i32 stride) {
  if (!text || !table || text[0] == '!') return -1;
  // An exact match anywhere beats a prefix, so "run" finds "run" even if "runner" stands earlier
  // in the table.
  i32 i = EnumLookup(text, table, stride);
  // An empty text would be a prefix of the first entry, so it stops here with -1.
  if (i >= 0 || !*text) return i;
  size_t len = strlen(text);
  for (i = 0;; i++) {
    const char *name = EntryName(table, stride, i);
    if (!name || !*name) return -1;
    if (strncasecmp(name, text, len) == 0) return i;
  }
}

i32 EnumClampIndex(i32 n, const void *table, i32 stride) {
  if (n <= 0 || !table) return 0;
  i32 i = 0;
  for (; i < n; i++) {
    // Steps one record at a time so that nothing past the end marker is read. In a table of 3
    // names, 7 becomes 2 and 1 stays 1.
    const char *next = EntryName(table, stride, i + 1);
    if (!next || !*next) return i;
  }
  return n;
}

i32 EnumParse(const char *text, const void *table, i32 stride) {
  if (!text) return -1;
  const char *s = text;
  while (isspace((unsigned char)*s)) s++;
  const char *d = s;
  if (*d == '-' || *d == '+') d++;
  if (isdigit((unsigned char)*d)) {
    while (isdigit((unsigned char)*d)) d++;
    // Only text that is all digits to its end counts as a number; "3rd" goes to the name lookup
    // instead.
    if (!*d) {
      long long v = strtoll(s, NULL, 10);
      // Limited before the cast, which could otherwise wrap: 99999999999 ends up at the last
      // entry, and -5 at entry 0.
      if (v > INT32_MAX) v = INT32_MAX;
      if (v < INT32_MIN) v = INT32_MIN;
      return EnumClampIndex((i32)v, table, stride);
    }
  }
  return EnumLookupPrefix(text, table, stride);
}

char *EnumName(char *buffer, i32 size, i32 n, const void *table, i32 stride) {
  if (!buffer || size <= 0) return buffer;
  i32 i = 0;
  if (table && n >= 0) {
    // Checks every entry before n, so an index beyond the table stops at the end marker and is not
    // read.
    for (; i < n; i++) {
      const char *name = EntryName(table, stride, i);
      if (!name || !*name) break;
    }
  }
  const char *name = (table && n >= 0 && i == n) ? EntryName(table, stride, n) : NULL;
  // With 3 names, index 1 gives the second name, while 3, 9 and -2 are written as plain numbers.
  if (name && *name) StrBoundedCopy(buffer, name, (size_t)size);
  else snprintf(buffer, (size_t)size, "%d", n);
  return buffer;
}
