// Property descriptors and the accessors that get and set a resource's
// properties by name, the defaults applied at creation and the enum lookups.
#pragma once

#include <cstddef>
#include <cstring>

#include "core/common.h"
#include "res/res.h"

struct XFile;
struct ResProp;

// Property types; the names are what ResPropTypeName returns.
enum {
  RESPROP_TYPE_NULL = 0,       // ends a table
  RESPROP_TYPE_INT = 1,        // signed integer of propSize bytes
  RESPROP_TYPE_STR = 2,        // a ResStr pointer
  RESPROP_TYPE_RESSTRPTR = 3,  // type code a SetProc gets when a ResStr pointer itself is stored
  RESPROP_TYPE_STRID = 4,      // a string-table id
  RESPROP_TYPE_RESID = 5,      // a resource id
  RESPROP_TYPE_BOOL = 6,       // integer 0 or 1
  RESPROP_TYPE_UNDEFINED = 7,  // only the hooks understand it
};

// Property flags.
enum {
  RESPROP_FLAG_ENGINE = 1,         // marks engine-kept values; nothing reads it
  RESPROP_FLAG_STREAM = 2,         // belongs in property files
  RESPROP_FLAG_ALLOW_EMBED = 4,    // RESID target may be written inline
  RESPROP_FLAG_NO_DEFAULT = 8,     // ResPropSetDefaults leaves it alone
  RESPROP_FLAG_CONSTS_ONLY = 16,   // only constant names are accepted
};

// A named value an integer property may take; tables end with a NULL name.
struct ResPropConst {
  const char *name;  // compared without case; a leading '!' is never found
  i32 value;
};

// GetProc: 1 on success; out is i32*, ResStr* or the like by property type.
typedef int (*ResPropGetProc)(Res *r, const char *name, void *out);
// SetProc: 1 on success; in is i32* for INT/STRID/RESID, a ResStr for RESSTRPTR, text for STR.
typedef int (*ResPropSetProc)(Res *r, const char *name, const void *in, i32 type);
// ReadProc: parses the value after the "=" of a property file.
typedef int (*ResPropReadProc)(Res *r, const char *name, XFile *file, u32 loadFlags);
// WriteProc: writes the value into a property file.
typedef int (*ResPropWriteProc)(Res *r, const ResProp *prop, XFile *file);

// One property descriptor; a table ends at RESPROP_TYPE_NULL or an empty name.
struct ResProp {
  char propName[64];
  i32 propOffset;   // from the record's start; negative for script-defined properties
  i32 propSize;     // 1, 2 or 4 for INT; 4 for STRID/RESID/BOOL; sizeof(ResStr) for STR; 0 for hooks only
  ResPropGetProc propGetProc;
  ResPropSetProc propSetProc;
  ResPropReadProc propReadProc;
  ResPropWriteProc propWriteProc;
  i32 propType;
  const ResPropConst *propConsts;
  i32 propDefault;
  u32 propFlags;
  u32 propNameHash;  // adler32 of the name, filled in by ResTypeCreate

  // The row with these hooks as well; for the constructors below.
  constexpr ResProp Hooks(ResPropGetProc get, ResPropSetProc set = nullptr) const {
    ResProp p = *this;
    p.propGetProc = get;
    p.propSetProc = set;
    return p;
  }
  // The row read from and written to property files by these procedures.
  constexpr ResProp Syntax(ResPropReadProc read, ResPropWriteProc write) const {
    ResProp p = *this;
    p.propReadProc = read;
    p.propWriteProc = write;
    return p;
  }
  // The row taking the names of these constants as well as numbers.
  constexpr ResProp Consts(const ResPropConst *consts) const {
    ResProp p = *this;
    p.propConsts = consts;
    return p;
  }
};

// Where a property's value lies in its record: RESPROP_AT(record, field) is the field's
// offset and size. A property without a field of its own (its hooks give and take its
// value) lies nowhere: RESPROP_NOWHERE.
struct ResPropAt {
  i32 offset;
  i32 size;
};
#define RESPROP_AT(record, field) \
  (ResPropAt{(i32)offsetof(record, field), (i32)sizeof(((record *)nullptr)->field)})
#define RESPROP_NOWHERE (ResPropAt{0, 0})

// The row constructors every property table is written with. Each row gives its
// default once, here: ResPropSetDefaults applies it before the type's InitProc runs.
constexpr ResProp ResPropRow(const char *name, i32 type, ResPropAt at, i32 def, u32 flags) {
  ResProp p{};
  for (size_t i = 0; name[i]; i++) {
    // A name that does not fit ends the row's constant evaluation: the table will not build.
    if (i + 1 >= sizeof p.propName) throw "property name longer than 63 characters";
    p.propName[i] = name[i];
  }
  p.propOffset = at.offset;
  p.propSize = at.size;
  p.propType = type;
  p.propDefault = def;
  p.propFlags = flags;
  return p;
}
// A signed integer of the field's 1, 2 or 4 bytes.
constexpr ResProp ResPropInt(const char *name, ResPropAt at, i32 def, u32 flags) {
  return ResPropRow(name, RESPROP_TYPE_INT, at, def, flags);
}
// 0 or 1.
constexpr ResProp ResPropBool(const char *name, ResPropAt at, i32 def, u32 flags) {
  return ResPropRow(name, RESPROP_TYPE_BOOL, at, def, flags);
}
// A resource id; none (-1) until set.
constexpr ResProp ResPropResID(const char *name, ResPropAt at, u32 flags) {
  return ResPropRow(name, RESPROP_TYPE_RESID, at, -1, flags);
}
// A string-table id; none (-1) until set.
constexpr ResProp ResPropStrID(const char *name, ResPropAt at, u32 flags) {
  return ResPropRow(name, RESPROP_TYPE_STRID, at, -1, flags);
}
// A ResStr; strings get no default: the field stays NULL until it is set.
constexpr ResProp ResPropStr(const char *name, ResPropAt at, u32 flags) {
  return ResPropRow(name, RESPROP_TYPE_STR, at, 0, flags);
}
// An engine-kept integer that its get hook works out at each read.
constexpr ResProp ResPropComputed(const char *name, ResPropGetProc get) {
  return ResPropRow(name, RESPROP_TYPE_INT, RESPROP_NOWHERE, 0, RESPROP_FLAG_ENGINE).Hooks(get);
}
// A value only its property-file procedures understand.
constexpr ResProp ResPropSyntax(const char *name, ResPropReadProc read, ResPropWriteProc write,
                                u32 flags) {
  return ResPropRow(name, RESPROP_TYPE_UNDEFINED, RESPROP_NOWHERE, 0, flags).Syntax(read, write);
}
// The row that ends a table.
constexpr ResProp ResPropEnd() { return ResProp{}; }

// adler32 of the whole name, the key of every property lookup.
u32 ResPropNameHash(const char *name);
// The descriptor of r's property called name (exact case), or NULL.
const ResProp *ResPropFind(const Res *r, const char *name);
// Reads an integer (any property type) through the GetProc or the raw field.
int ResPropGetInt(Res *r, const char *name, i32 *out);
// ResPropGetInt's read of p's raw field (p without a GetProc): 4 bytes as they
// are, 2 or 1 sign-extended; 0 for any other size. Bytewise: offsets need not be aligned.
inline int ResPropReadField(const Res *r, const ResProp *p, i32 *out) {
  const u8 *f = (const u8 *)r + p->propOffset;
  if (p->propSize == 4) {
    memcpy(out, f, 4);
  } else if (p->propSize == 2) {
    i16 v;
    memcpy(&v, f, 2);
    *out = v;
  } else if (p->propSize == 1) {
    *out = (signed char)f[0];
  } else {
    return 0;
  }
  return 1;
}
// Stores the low propSize bytes of value (or calls the SetProc).
int ResPropSetInt(Res *r, const char *name, i32 value);
int ResPropGetStrID(Res *r, const char *name, StrId *out);
int ResPropSetStrID(Res *r, const char *name, StrId value);
int ResPropGetResID(Res *r, const char *name, i32 *out);
int ResPropSetResID(Res *r, const char *name, i32 value);
// The ResStr held by the property (NULL when it has none yet).
int ResPropGetStr(Res *r, const char *name, ResStr *out);
// Stores a pool string pointer; replacing one already there is fatal (666).
int ResPropSetResStr(Res *r, const char *name, ResStr s);
// Copies text into the property's string, making one of max(len + 1, 256) bytes if needed.
int ResPropCopyStr(Res *r, const char *name, const char *text);
// Name of a property type; "???" above 7.
const char *ResPropTypeName(i32 type);
// Applies the defaults of r's type and its ancestors, own properties first.
void ResPropSetDefaults(Res *r);

// Enum lookups over tables of records whose first member is a name pointer.
// First entry equal to text without case, or -1 ('!' texts never match).
i32 EnumLookup(const char *text, const void *table, i32 stride);
// EnumLookup, else the first entry the text begins (without case), or -1.
i32 EnumLookupPrefix(const char *text, const void *table, i32 stride);
// n when entry n exists, else the last entry's index; 0 for n = 0.
i32 EnumClampIndex(i32 n, const void *table, i32 stride);
// A decimal text gives EnumClampIndex of it; any other EnumLookupPrefix.
i32 EnumParse(const char *text, const void *table, i32 stride);
// Name of entry n, or n in decimal when the table ends before it; always terminated.
char *EnumName(char *buffer, i32 size, i32 n, const void *table, i32 stride);
