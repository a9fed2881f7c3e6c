#include "gui/strlist.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/log.h"
#include "core/mem.h"
#include "core/opentable.h"
#include "core/system.h"
#include "core/xfile.h"
#include "res/propfile.h"
#include "res/respool.h"
#include "res/resprop.h"
#include "res/restype.h"

#define LIST_FATAL(...)          \
  do {                           \
    Log(LOG_ERROR, __VA_ARGS__); \
    SysExit(SYSEXIT_FATAL);      \
  } while (0)

#define AT(file) (file)->path, XFileLineNumber(file)

static ResProp strListProps[] = {
    ResPropInt("Size", RESPROP_AT(StrList, Size), 0, RESPROP_FLAG_STREAM).Hooks(nullptr, StrListSetSize),
    ResPropInt("Count", RESPROP_AT(StrList, Count), 0, RESPROP_FLAG_ENGINE),
    ResPropBool("Duplicate", RESPROP_AT(StrList, Duplicate), 1, RESPROP_FLAG_ENGINE | RESPROP_FLAG_STREAM)
        .Hooks(StrListGetDuplicate, StrListSetDuplicate),
    ResPropBool("Indexed", RESPROP_AT(StrList, Indexed), 0, RESPROP_FLAG_ENGINE | RESPROP_FLAG_STREAM)
        .Hooks(StrListGetIndexed, StrListSetIndexed),
    ResPropSyntax("List", StrListReadList, StrListWriteList,
                  RESPROP_FLAG_ENGINE | RESPROP_FLAG_STREAM | RESPROP_FLAG_NO_DEFAULT),
    ResPropEnd(),
};

static i32 strListTypeID = -1;

i32 StrListTypeID(void) {
  // The registry can be rebuilt (tests start it afresh), so the cached id is checked.
  if (ResTypeFindCached(&strListTypeID, "StrList") >= 0) return strListTypeID;
  strListTypeID = ResTypeCreate("StrList", RESTYPE_FLAG_VIRTUAL, strListProps, StrListAllocProc,
                                StrListFreeProc, StrListInitProc, StrListLoadedProc, NULL, NULL,
                                -1);
  return strListTypeID;
}

namespace {
const char *NameOf(const StrList *list) { return list->res.rName ? list->res.rName : ""; }

// List boxes notice a change by a stamp that differs from the one they saw, so two
// changes within one millisecond must not share a stamp.
void Touch(StrList *list) {
  u32 now = SystemEngineTime();
  list->Stamp = (i32)(now - list->Stamp) > 0 ? now : list->Stamp + 1;
}

// Usable bytes of the buffer: its capacity less the end marker's byte.
i32 Capacity(const StrList *list) { return list->List ? (i32)(ResStrSize(list->List) - 1) : 0; }

// Offset of a string of the list within the buffer, or -1 when p is not inside the entries.
int64_t OffsetOf(const StrList *list, const char *p) {
  if (!list->List || !p) return -1;
  int64_t off = (int64_t)((uintptr_t)p - (uintptr_t)list->List);
  return off >= 4 && off < list->WritePos ? off : -1;
}

inline unsigned Lower(unsigned char c) { return (unsigned)(c - 'A') < 26u ? c + 32u : c; }

// ---- The no-duplicates index: open addressing with linear probing over entry offsets,
// each slot keeping its string's hash so that most probes compare no characters.

u32 Hash(const char *s) {
  u32 h = 2166136261u;
  for (const unsigned char *p = (const unsigned char *)s; *p; p++) h = (h ^ Lower(*p)) * 16777619u;
  return h;
}

inline u32 Mask(const StrList *list) { return (u32)list->DupSlotCount - 1; }

// A free slot holds no offset; a string's run starts at the low bits of its hash.
struct Free {
  const StrListDupSlot *slots;
  bool operator()(size_t i) const { return !slots[i].at; }
};

// The slot holding a string equal to s without case, or the empty slot where it would go.
u32 Probe(const StrList *list, const char *s, u32 hash) {
  const StrListDupSlot *slots = list->DupSlots;
  return (u32)OpenProbe(hash & Mask(list), Mask(list), Free{slots}, [&](size_t i) {
    return slots[i].hash == hash && StrListCompareKey(s, list->List + slots[i].at - 1) == 0;
  });
}

void DupAlloc(StrList *list, i32 slots) {
  list->DupSlots = (StrListDupSlot *)MemAlloc((size_t)slots * sizeof(StrListDupSlot));
  memset(list->DupSlots, 0, (size_t)slots * sizeof(StrListDupSlot));
  list->DupSlotCount = slots;
}

void DupFree(StrList *list) {
  if (list->DupSlots) MemFree(list->DupSlots, (int64_t)list->DupSlotCount * sizeof(StrListDupSlot));
  list->DupSlots = NULL;
  list->DupSlotCount = list->DupCount = 0;
}

// Keeps the table at most half full.
void DupAdd(StrList *list, const char *str, u32 hash) {
  if ((int64_t)(list->DupCount + 1) * 2 > list->DupSlotCount) {
    StrListDupSlot *old = list->DupSlots;
    i32 oldCount = list->DupSlotCount;
    if (oldCount > (1 << 29)) MemReallocFailed();
    DupAlloc(list, oldCount * 2);
    for (i32 k = 0; k < oldCount; k++) {
      if (!old[k].at) continue;
      const size_t i = OpenProbe(old[k].hash & Mask(list), Mask(list), Free{list->DupSlots}, [](size_t) { return false; });
      list->DupSlots[i] = old[k];
    }
    MemFree(old, (int64_t)oldCount * sizeof(StrListDupSlot));
  }
  u32 i = Probe(list, str, hash);
  list->DupSlots[i].hash = hash;
  list->DupSlots[i].at = (u32)(str - list->List) + 1;
  list->DupCount++;
}

// Removes the slot of the string at offset off.
void DupRemove(StrList *list, i32 off) {
  StrListDupSlot *slots = list->DupSlots;
  const u32 mask = Mask(list);
  const size_t i = OpenProbe(Hash(list->List + off) & mask, mask, Free{slots},
                             [&](size_t j) { return slots[j].at == (u32)off + 1; });
  if (!slots[i].at) return;
  OpenErase(i, mask, Free{slots}, [&](size_t j) { return slots[j].hash & mask; },
            [&](size_t to, size_t from) { slots[to] = slots[from]; }, [&](size_t j) { slots[j] = {0, 0}; });
  list->DupCount--;
}

// Shifts the pointers of an index that lie past a removed entry down by its size.
void ShiftPointers(Index *index, const char *removed, i32 size) {
  if (index->state != INDEX_STATE_ALLOCATED) return;
  for (i32 i = 0; i < index->count; i++) {
    char *p = (char *)index->data[i];
    if ((uintptr_t)p > (uintptr_t)removed) index->data[i] = p - size;
  }
}

// Removes the entry whose tag starts at offset off and that holds slot pos of the
// position index.
void DeleteEntry(StrList *list, i32 off, i32 pos) {
  char *str = list->List + off + 4;
  i32 size = (i32)strlen(str) + STRLIST_ENTRY_OVERHEAD;
  if (list->Indexed) IndexDeleteElement(&list->PosIndex, pos, NULL);
  if (list->DupSlots) DupRemove(list, off + 4);
  i32 end = off + size;
  if (end < list->WritePos) {
    memmove(list->List + off, list->List + end, (size_t)(list->WritePos - end));
    ShiftPointers(&list->PosIndex, str, size);
    for (i32 k = 0; k < list->DupSlotCount; k++)
      if (list->DupSlots[k].at > (u32)off + 4 + 1) list->DupSlots[k].at -= (u32)size;
  }
  list->WritePos -= size;
  list->List[list->WritePos] = 0;
  list->Count--;
  Touch(list);
}

int GetFixed(i32 value, void *out) {
  if (!out) return 0;
  memcpy(out, &value, 4);
  return 1;
}

// A boolean setting that is fixed once the buffer exists.
int SetFixed(StrList *list, i32 *field, const void *in, i32 type, const char *what) {
  if (!in || (type != RESPROP_TYPE_INT && type != RESPROP_TYPE_BOOL && type != RESPROP_TYPE_STRID &&
              type != RESPROP_TYPE_RESID))
    return 0;
  i32 value;
  memcpy(&value, in, 4);
  value = value != 0;
  if (value == *field) return 1;
  if (list->List)
    LIST_FATAL("StrListSetDuplicate: %s CANNOT be modified after the List is defined.\n", what);
  *field = value;
  return 1;
}

}  // namespace

StrList *StrListByID(i32 id) {
  Res *r = ResByID(id);
  return r && ResTypeIsA(r->rTypeID, StrListTypeID()) ? (StrList *)r : NULL;
}

Res *StrListAllocProc(const char *, i32, u32) {
  StrList *list = (StrList *)ResDataAlloc((i32)sizeof(StrList), (i32)alignof(StrList));
  memset(list, 0, sizeof *list);
  return &list->res;
}

void StrListInitProc(Res *r, u32 loadFlags) {
  StrList *list = (StrList *)r;
  list->List = NULL;
  list->WritePos = 0;
  Touch(list);
  ResInitProc(r, loadFlags);
}

void StrListLoadedProc(Res *r, u32) { StrListCreateBuffer((StrList *)r); }

void StrListFreeProc(Res *r) {
  if (!r) return;
  StrList *list = (StrList *)r;
  if (list->PosIndex.state == INDEX_STATE_ALLOCATED) IndexFree(&list->PosIndex);
  DupFree(list);
}

void StrListCreateBuffer(StrList *list) {
  if (!list || list->List) return;
  i32 size = list->Size < 1 ? STRLIST_DEFAULT_SIZE : list->Size;
  // The pool refuses what it cannot hold; only the spare byte must not overflow here.
  if (size > INT32_MAX - 8) size = INT32_MAX - 8;
  list->List = ResStrAlloc(size + 1);
  list->Size = Capacity(list);
  list->Count = 0;
  list->WritePos = 0;
  list->List[0] = list->List[1] = 0;
  if (list->Indexed) {
    char name[sizeof list->PosIndex.name];
    snprintf(name, sizeof name, "StrList List Index - %s", NameOf(list));
    IndexInit(&list->PosIndex, STRLIST_INDEX_BYTES, name, INDEX_FLAG_KEEPORDER);
  }
  if (!list->Duplicate) DupAlloc(list, STRLIST_INDEX_BYTES / STRLIST_DUP_SLOT_BYTES);
}

void StrListClear(StrList *list) {
  if (!list) return;
  list->Count = 0;
  Touch(list);
  list->WritePos = 0;
  if (!list->List) return;
  list->List[0] = list->List[1] = 0;
  if (list->PosIndex.state == INDEX_STATE_ALLOCATED) IndexClear(&list->PosIndex);
  if (list->DupSlots) {
    memset(list->DupSlots, 0, (size_t)list->DupSlotCount * sizeof(StrListDupSlot));
    list->DupCount = 0;
  }
}

char *StrListAppend(StrList *list, const char *s) {
  if (!list || !s || !*s) return NULL;
  StrListCreateBuffer(list);
  u32 hash = 0;
  if (list->DupSlots) {
    hash = Hash(s);
    if (list->DupSlots[Probe(list, s, hash)].at) return NULL;
  }
  int64_t need = (int64_t)strlen(s) + STRLIST_ENTRY_OVERHEAD;
  int64_t room = (int64_t)Capacity(list) - list->WritePos;
  if (room <= 0 || need > room) {
    Log(LOG_WARNING, "StrListAppend: StrList '%s' is out of space!\n", NameOf(list));
    return NULL;
  }
  Touch(list);
  char *tag = list->List + list->WritePos;
  StrListTagSet(tag, -1);
  char *str = tag + 4;
  memcpy(str, s, (size_t)need - 4);  // the characters and their NUL
  list->Count++;
  if (list->Indexed) IndexInsert(&list->PosIndex, str, NULL);
  if (list->DupSlots) DupAdd(list, str, hash);
  list->WritePos += (i32)need;
  list->List[list->WritePos] = 0;
  return tag;
}

i32 StrListFirst(const StrList *list, const char **cursor) {
  if (!cursor) return 0;
  *cursor = NULL;
  if (!list || !list->List || list->Count < 1 || list->WritePos <= 0) return 0;
  *cursor = list->List + 4;
  return 1;
}

i32 StrListNext(const StrList *list, const char **cursor) {
  if (!list || !cursor || !*cursor || !**cursor) return 0;
  int64_t off = OffsetOf(list, *cursor);
  if (off < 0) return 0;
  int64_t next = off + (int64_t)strnlen(*cursor, (size_t)(list->WritePos - off)) + 1;
  if (next >= list->WritePos) return 0;
  *cursor = list->List + next + 4;
  return 1;
}

char *StrListEntryTag(const StrList *list, const char *s) {
  if (!list || OffsetOf(list, s) < 0) return NULL;
  return (char *)s - 4;
}

const char *StrListAt(const StrList *list, i32 i) {
  if (!list) return "";
  if (!list->Indexed) LIST_FATAL("StrListAt requires an indexed StrList\n");
  if (list->PosIndex.state != INDEX_STATE_ALLOCATED || i < 0 || i >= list->PosIndex.count) return "";
  return (const char *)list->PosIndex.data[i];
}

void StrListDelete(StrList *list, const char *s) {
  if (!list || !s || !list->List) return;
  for (i32 off = 0, pos = 0; off < list->WritePos; pos++) {
    const char *str = list->List + off + 4;
    if (StrListCompare(str, s) == 0) {
      DeleteEntry(list, off, pos);
      return;
    }
    off += (i32)strlen(str) + STRLIST_ENTRY_OVERHEAD;
  }
}

void StrListDeleteAt(StrList *list, i32 i) {
  if (!list || !list->Indexed || list->PosIndex.state != INDEX_STATE_ALLOCATED || i < 0 ||
      i >= list->PosIndex.count)
    return;
  DeleteEntry(list, (i32)OffsetOf(list, (const char *)list->PosIndex.data[i]) - 4, i);
}

int StrListCompare(const void *a, const void *b) {
  if (!a || !b) return 0;
  const unsigned char *p = (const unsigned char *)a, *q = (const unsigned char *)b;
  for (;; p++, q++) {
    unsigned x = Lower(*p), y = Lower(*q);
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

int StrListCompareKey(const void *key, const void *element) { return StrListCompare(key, element); }

// ---- The "List" property ----

namespace {

int SkipSpace(XFile *file) {
  int c = ResPropReadChar(file);
  while (isspace(c)) c = ResPropReadChar(file);
  return c;
}

int ReadRawByte(XFile *file) {
  int c = ResPropReadRaw(file);
  if (c < 0) LIST_FATAL("ResPropReadChar: %s - Unexpected end of file\n", file->path);
  return c;
}

// One quoted string, its opening quote read, into buffer; the character after the
// closing quote is left for the next read. The text is taken as it stands: the writer
// cannot escape "//" or "/*", so reading them as comments would lose what was written.
void ReadQuoted(XFile *file, char *buffer) {
  i32 n = 0, weight = 0;
  for (;;) {
    int c = ReadRawByte(file);
    if (c == '"') {
      int next = ResPropReadRaw(file);
      if (next != '"') {
        if (next >= 0) XFileSeek(file, -1, 1);
        break;
      }
    }
    // A "%" counts twice: strings once went through a format that doubled it.
    weight += c == '%' ? 2 : 1;
    if (weight > STRLIST_READ_STRING_MAX)
      LIST_FATAL("StrListReadList: %s:%d String too large, max size is %d bytes.\n", AT(file),
                 STRLIST_READ_STRING_MAX + 1);
    buffer[n++] = (char)c;
  }
  buffer[n] = 0;
}

// Writes a quoted entry at the start of its line. Quoted text goes straight to the
// stream so that its line breaks stay as they are, so the line's indentation is
// written first, and the line is no longer at its start for what follows.
void WriteEntry(XFile *file, const char *s) {
  if ((file->mode & XFILE_MODE_INDENT) && file->atLineStart) {
    file->atLineStart = 0;
    if (file->indent > 0) XFilePrintf(file, "%*s", (int)file->indent, "");
  }
  XFileWriteQuoted(file, s);
  file->atLineStart = 0;
}

}  // namespace

int StrListReadList(Res *r, const char *, XFile *file, u32) {
  StrList *list = (StrList *)r;
  StrListCreateBuffer(list);
  StrListClear(list);
  if (SkipSpace(file) != '{')
    LIST_FATAL("StrListReadList: %s:%d List properties must begin with a '{'\n", AT(file));
  char text[STRLIST_READ_STRING_MAX + 1];
  for (;;) {
    int c = SkipSpace(file);
    if (c == '}') break;
    if (c != '"')
      LIST_FATAL("StrListReadList: %s:%d I didn't expect to see a '%c' here...\n", AT(file), c);
    ReadQuoted(file, text);
    StrListAppend(list, text);
    c = SkipSpace(file);
    if (c == '}') break;
    if (c != ',')
      LIST_FATAL("StrListReadList: %s:%d I didn't expect to see a '%c' here...\n", AT(file), c);
  }
  if (SkipSpace(file) != ';')
    LIST_FATAL("StrListReadList: %s:%d List properties must end with a ';'\n", AT(file));
  return 1;
}

int StrListWriteList(Res *r, const ResProp *, XFile *file) {
  StrList *list = (StrList *)r;
  XFileAddIndent(file, 2);
  XFilePrintf(file, "{\n");
  const char *s = NULL;
  for (i32 more = StrListFirst(list, &s), first = 1; more; more = StrListNext(list, &s), first = 0) {
    if (!first) XFilePrintf(file, ",\n");
    WriteEntry(file, s);
  }
  if (s) XFilePrintf(file, "\n");
  XFileAddIndent(file, -2);
  XFilePrintf(file, "}");
  return 1;
}

int StrListGetIndexed(Res *r, const char *, void *out) {
  return GetFixed(((StrList *)r)->Indexed, out);
}

int StrListSetIndexed(Res *r, const char *, const void *in, i32 type) {
  StrList *list = (StrList *)r;
  return SetFixed(list, &list->Indexed, in, type, "Indexed");
}

// The buffer never grows, and a "Size" that no longer tells its capacity would be
// written before the strings and refuse them when the file is read back; so once
// the buffer exists the change is refused and the list keeps what it holds.
int StrListSetSize(Res *r, const char *, const void *in, i32 type) {
  StrList *list = (StrList *)r;
  if (!in || type != RESPROP_TYPE_INT) return 0;
  i32 value;
  memcpy(&value, in, 4);
  if (value == list->Size) return 1;
  if (list->List) {
    Log(LOG_ERROR, "StrListSetSize: Size CANNOT be modified after the List is defined.\n");
    return 0;
  }
  list->Size = value;
  return 1;
}

int StrListGetDuplicate(Res *r, const char *, void *out) {
  return GetFixed(((StrList *)r)->Duplicate, out);
}

int StrListSetDuplicate(Res *r, const char *, const void *in, i32 type) {
  StrList *list = (StrList *)r;
  return SetFixed(list, &list->Duplicate, in, type, "Duplicate");
}
