/*
 * Keeps texts in tables and turns a 32-bit id into its text. A table holds offsets into one
 * character store shared by all tables, so they stay good if growing moves the store. pageBase,
 * shared as well, maps ids to slots: the slot is the id minus the base of the page in its bits 16
 * to 23. StrTableInit must run first; reading, adding, setting and lookup then work on the
 * selected table. StrTableWrite puts that table out as a text file and as C++ source.
 */
#include "core/strtable.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "core/index.h"
#include "core/log.h"
#include "core/str.h"
#include "core/system.h"
#include "core/xfile.h"

struct StrTable {
  char name[256];  // also the file StrTableWrite writes
  Index index;     // per slot: the text's offset in strDArray, or -1 for an empty slot
  i32 page;        // page of the last file read; 255 for a new table
};

static DArray strDArray;       // every table's text, NUL-terminated, one after another
static DArray strTableDArray;  // StrTable records
// StrTableRead sets this from the slots already present: page 2 read into a table of 10 slots
// gives 131072 - 10 = 131062, so id 131072 finds slot 10.
static i32 pageBase[256];      // per page: the id slot 0 would have
static i32 strTableCurrent = -1;
// Points into strTableDArray, so RefreshCurrent must run after a record is added there, which may
// move the others.
static StrTable *strTableCurrentPtr;

static StrTable *TableAt(i32 n) { return (StrTable *)DArrayAt(&strTableDArray, n); }

static void RefreshCurrent(void) {
  strTableCurrentPtr = strTableCurrent >= 0 ? TableAt(strTableCurrent) : NULL;
}

static i32 SlotOffset(const StrTable *t, i32 slot) {
  return (i32)(intptr_t)t->index.data[slot];
}

// Appends text and its NUL to the store; returns its offset.
static i32 StoreText(const char *text, size_t len) {
  i32 offset = strDArray.count;
  if ((int64_t)offset + (int64_t)len + 1 > INT32_MAX) {
    Log(LOG_ERROR, "StrTableAdd: string storage is full\n");
    SysExit(SYSEXIT_FATAL);
  }
  DArrayGrow(&strDArray, offset + (i32)len + 1);
  // Worked out after growing, since the block may have moved; for the same reason text must not
  // point into the store.
  char *dst = (char *)strDArray.data + offset;
  memcpy(dst, text, len);
  dst[len] = 0;
  return offset;
}

static void AddSlot(StrTable *t, i32 offset) {
  IndexInsert(&t->index, (void *)(intptr_t)offset, NULL);
}

// Backslash followed by n stands for a line break.
static void Unescape(char *s) {
  char *d = s;
  for (const char *p = s; *p; p++) {
    if (p[0] == '\\' && p[1] == 'n') {
      *d++ = '\n';
      p++;
    } else {
      *d++ = *p;
    }
  }
  *d = 0;
}

// The result is unchecked and may be negative or past the last slot, so callers compare it with
// the slot count before using it.
static i32 SlotOfId(StrId id) { return WrapSub(id, pageBase[(id >> 16) & 0xFF]); }

void StrTableResetPages(void) {
  for (i32 p = 0; p < 256; p++) pageBase[p] = p << 16;
}

void StrTableInit(void) {
  StrTableResetPages();
  DArrayInit(&strDArray, 1, "strDArray");
  DArrayGrow(&strDArray, 4096);
  DArrayShrink(&strDArray, 1);
  ((char *)strDArray.data)[0] = 0;
  DArrayInit(&strTableDArray, (i32)sizeof(StrTable), "strTableDArray");
  strTableCurrent = -1;
  strTableCurrentPtr = NULL;
}

void StrTableUnInit(void) {
  DArrayFree(&strDArray);
  for (i32 i = 0; i < strTableDArray.count; i++) IndexFree(&TableAt(i)->index);
  DArrayFree(&strTableDArray);
  strTableCurrent = -1;
  strTableCurrentPtr = NULL;
  Log(LOG_BOOT, "StrTableUnInit: UnInitializing\n");
}

i32 StrTableCreate(const char *name) {
  i32 n = DArrayAdd(&strTableDArray);
  StrTable *t = TableAt(n);
  memset(t, 0, sizeof *t);
  StrBoundedCopy(t->name, name ? name : "", sizeof t->name);
  IndexInit(&t->index, 512, t->name, 0);
  t->page = 255;
  RefreshCurrent();
  return n;
}

i32 StrTableCreateSelect(const char *name) {
  i32 n = StrTableCreate(name);
  StrTableSelect(n);
  return n;
}

int StrTableSelect(i32 n) {
  if (n < 0 || n >= strTableDArray.count) return 0;
  strTableCurrent = n;
  RefreshCurrent();
  return 1;
}

i32 StrTableGetCurrent(void) { return strTableCurrent; }

i32 StrTableGetSlotCount(void) { return strTableCurrentPtr ? strTableCurrentPtr->index.count : 0; }

i32 StrTableClone(void) {
  if (!strTableCurrentPtr) return -1;
  char name[256];
  // The name is copied out because StrTableCreate may move the record it lives in; src is looked
  // up by number afterwards for the same reason.
  StrBoundedCopy(name, strTableCurrentPtr->name, sizeof name);
  i32 from = strTableCurrent;
  i32 n = StrTableCreate(name);
  StrTable *src = TableAt(from), *t = TableAt(n);
  t->page = src->page;
  IndexReserve(&t->index, src->index.count);
  // With the same page and slot count, an id leads to the same slot in both tables, ready for
  // StrTableSet to fill.
  for (i32 i = 0; i < src->index.count; i++) AddSlot(t, -1);
  StrTableSelect(n);
  return n;
}

i32 StrTableRead(const char *fileName) {
  XFile *xf;
  XFileStatus status = XFileOpen(&xf, fileName, XFILE_MODE_READ);
  if (status != XFILE_STATUS_OK) {
    XFileLogEmpty("StrTableRead", fileName, status);
    Log(LOG_ERROR, "StrTableRead: %s - XFile error %s\n", fileName ? fileName : "",
        XFileStatusText(status));
    SysExit(SYSEXIT_FATAL);
  }
  XFileSkipBOM(xf);
  char line[STRTABLE_LINE_BYTES];
  XFileGets(xf, line, sizeof line);
  long page = 0;
  // Without this header the page is 0 and the line just read is already the first string.
  if (strncasecmp(line, "##CODEPAGE:", 11) == 0) {
    page = strtol(line + 11, NULL, 10);
    XFileGets(xf, line, sizeof line);
  }
  if (page < 0 || page > 255) {
    Log(LOG_ERROR, "StrTableRead: %s - code page %ld is outside 0..255, file not read\n", fileName,
        page);
    XFileClose(&xf);
    return strTableCurrent;
  }
  if (strTableDArray.count == 0) StrTableCreateSelect(fileName);
  if (!strTableCurrentPtr) {
    Log(LOG_ERROR, "StrTableRead %s Page:%d - no prior table created\n", fileName, (int)page);
    SysExit(SYSEXIT_FATAL);
  }
  StrTable *t = strTableCurrentPtr;
  i32 p = (i32)page;
  t->page = p;
  // Must be set before slots are added, while the count is still the slot of the file's first
  // line.
  pageBase[p] = WrapSub(p << 16, t->index.count);
  Log(LOG_BOOT, "StrTableRead[%s] %s Page:%d @ offset %d - [%d..%d]\n", t->name, fileName, p,
      pageBase[p], p << 16, (p << 16) + 65535);
  i32 count = 0;
  // A blank line still holds its line break here, so it takes a slot and later lines keep their
  // numbers.
  while (line[0]) {
    // One more string would get the id of the next page's first line.
    if (count == STRTABLE_PAGE_SLOTS) {
      Log(LOG_ERROR, "StrTableRead: %s - page %d holds more than %d strings, the rest is not read\n",
          fileName, p, STRTABLE_PAGE_SLOTS);
      break;
    }
    // Stripping comes before unescaping, or a text ending in an escaped line break would lose that
    // break.
    StrStripNewline(line);
    Unescape(line);
    AddSlot(t, StoreText(line, strlen(line)));
    count++;
    if (XFileEOF(xf)) break;
    XFileGets(xf, line, sizeof line);
  }
  XFileClose(&xf);
  return strTableCurrent;
}

StrId StrTableAdd(const char *text) {
  StrTable *t = strTableCurrentPtr;
  if (!text || !t) return -1;
  i32 page = t->page & 0xFF;
  // After a 3-line file of page 2 is read into a table of 10 slots, this is 13 + 131062 = 131075,
  // which is (2 << 16) + 3.
  StrId id = WrapAdd(t->index.count, pageBase[page]);
  // An id past the page's 65536 would read as another page's string.
  if (WrapSub(id, page << 16) < 0 || WrapSub(id, page << 16) >= STRTABLE_PAGE_SLOTS) {
    Log(LOG_ERROR, "StrTableAdd: page %d of %s is full\n", page, t->name);
    return -1;
  }
  AddSlot(t, StoreText(text, strlen(text)));
  return id;
}

StrId StrTableAddTo(i32 n, const char *text) {
  if (n < 0 || n >= strTableDArray.count || !text) return -1;
  i32 previous = strTableCurrent;
  StrTableSelect(n);
  StrId id = StrTableAdd(text);
  if (previous >= 0) StrTableSelect(previous);
  return id;
}

StrId StrTableSet(StrId id, const char *text) {
  StrTable *t = strTableCurrentPtr;
  if (!text || !t) return -1;
  i32 slot = SlotOfId(id);
  if (slot < 0 || slot >= t->index.count || SlotOffset(t, slot) != -1) return -1;
  i32 offset = StoreText(text, strlen(text));
  t = strTableCurrentPtr;
  t->index.data[slot] = (void *)(intptr_t)offset;
  return id;
}

const char *StrTableGet(StrId id) {
  const StrTable *t = strTableCurrentPtr;
  if (!t) return "";
  i32 slot = SlotOfId(id);
  if (slot < 0 || slot >= t->index.count) return "";
  i32 offset = SlotOffset(t, slot);
  // The pointer leads into the store, so it should be used before another text is added, which may
  // move the block.
  return offset < 0 ? "" : (const char *)strDArray.data + offset;
}

const char *StrTableGetText(StrId id) { return StrTableGet(id); }

i32 StrTableFind(const char *text) {
  const StrTable *t = strTableCurrentPtr;
  if (!text || !t) return -1;
  // Going backwards, the newest of several equal texts wins.
  for (i32 slot = t->index.count - 1; slot >= 0; slot--) {
    i32 offset = SlotOffset(t, slot);
    if (offset >= 0 && strcmp((const char *)strDArray.data + offset, text) == 0) return slot;
  }
  return -1;
}

const char *StrTableGetID(const char *text) { return text; }

// The text file form: a line break becomes backslash and n; cut after 4094 characters.
static void EscapeLine(const char *text, char *out) {
  size_t n = 0;
  for (const char *p = text; *p && n < STRTABLE_LINE_BYTES - 2; p++) {
    if (*p == '\n') {
      // Both characters of the escape must fit, or a lone backslash would end the line. Keeping
      // 4094 characters leaves room for the line break and NUL in the 4096-byte line StrTableRead
      // uses.
      if (n + 2 > STRTABLE_LINE_BYTES - 2) break;
      out[n++] = '\\';
      out[n++] = 'n';
    } else {
      out[n++] = *p;
    }
  }
  out[n] = 0;
}

// A C string literal of text, so that no table text can end the literal or become code.
static XFileStatus WriteSourceLiteral(XFile *xf, const char *text) {
  // At worst four characters for each byte, plus two quotes and the NUL that snprintf writes.
  char buf[STRTABLE_LINE_BYTES * 4 + 3];
  size_t n = 0;
  buf[n++] = '"';
  for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
    unsigned char c = *p;
    if (c == '\\' || c == '"' || c == '?') {
      buf[n++] = '\\';
      buf[n++] = (char)c;
    } else if (c < 0x20 || c >= 0x7F) {
      // Three octal digits every time, so a digit that follows is not taken into the escape: byte
      // 7 before "1" gives \0071.
      n += (size_t)snprintf(buf + n, 5, "\\%03o", c);
    } else {
      buf[n++] = (char)c;
    }
  }
  buf[n++] = '"';
  return XFileWrite(xf, buf, (i32)n, NULL);
}

// Opens a replacement of name; CommitTemp renames it over name when done.
static XFile *OpenTemp(const char *name) {
  XFile *xf;
  if (XFileOpenReplacement(&xf, name, ".tmp", XFILE_MODE_NONAMECHECK) != XFILE_STATUS_OK)
    return NULL;
  return xf;
}

// Closes a temporary file and renames it over its target; false when anything failed.
static bool CommitTemp(XFile *xf, bool ok) {
  // Flushing here brings out write errors still held in the buffer while ok can still tell the
  // close about them.
  if (fflush(xf->file) != 0) ok = false;
  return XFileCloseReplacement(&xf, ok);
}

void StrTableWrite(void) {
  const StrTable *t = strTableCurrentPtr;
  if (!t) return;
  char name[256];
  StrBoundedCopy(name, t->name, sizeof name);
  Log(LOG_DEBUG, "StrTableWrite: Writing Table %s\n", name);
  XFile *text = OpenTemp(name);
  if (!text) {
    Log(LOG_ERROR, "StrTableWrite: Unable to write to %s\n", name);
    return;
  }
  bool ok = true;
  if (t->page != 0) ok &= XFilePrintf(text, "##CODEPAGE:%d\n", t->page) == XFILE_STATUS_OK;
  XFile *source = OpenTemp("strtable_auto.cpp");
  if (source)
    XFilePrintf(source, "#include \"core/common.h\"\n\ni32 strTableSize = %d;\nconst char *strTableAuto[] = {\n",
                t->index.count);
  char line[STRTABLE_LINE_BYTES];
  for (i32 slot = 0; slot < t->index.count; slot++) {
    i32 offset = SlotOffset(t, slot);
    // An empty slot becomes an empty line and reads back as a slot holding "", which StrTableSet
    // will not fill.
    EscapeLine(offset < 0 ? "" : (const char *)strDArray.data + offset, line);
    ok &= XFilePrintf(text, "%s\n", line) == XFILE_STATUS_OK;
    if (source) {
      if (slot) XFilePrintf(source, ",\n");
      WriteSourceLiteral(source, line);
    }
  }
  if (source) {
    XFilePrintf(source, "\n};\n");
    CommitTemp(source, true);
  }
  if (!CommitTemp(text, ok)) Log(LOG_ERROR, "StrTableWrite: Unable to write to %s\n", name);
}

void StrTableLoadAuto(void) {
  StrTableCreateSelect("auto");
  char line[STRTABLE_LINE_BYTES];
  for (i32 i = 0; i < strTableSize; i++) {
    StrBoundedCopy(line, strTableAuto[i] ? strTableAuto[i] : "", sizeof line);
    Unescape(line);
    // Slots added here pass no page check and leave pageBase alone; with page 255 at its default
    // base, entry 5 has id 16711680 + 5 = 16711685.
    AddSlot(strTableCurrentPtr, StoreText(line, strlen(line)));
  }
}

void StrPrintf(const char *format, ...) {
  if (!format) return;
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
}

void StrPrintfID(StrId id, ...) { fputs(StrTableGet(id), stdout); }

void StrSnprintf(char *buffer, i32 size, const char *format, ...) {
  if (!buffer || size < 1 || !format) return;
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, (size_t)size, format, args);
  va_end(args);
}

void StrSnprintfID(char *buffer, i32 size, StrId id, ...) {
  if (!buffer || size < 1) return;
  StrBoundedCopy(buffer, StrTableGet(id), (size_t)size);
}
