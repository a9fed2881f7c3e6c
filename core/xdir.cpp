/*
 * Lists a directory in two ways: one host directory entry by entry, and one merged listing of a
 * game path kept in memory. The merged one gathers names from disk, "dirlist.txt" and archives
 * into a single scratch buffer, while a sorted index of pointers into it gives the order and drops
 * repeats. Buffer, index and cursor are file-wide, so one merged listing exists at a time: open
 * it, read or rewind, then close it before opening another. The index must be created before the
 * first open.
 */
#include "core/xdir.h"

#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "core/index.h"
#include "core/log.h"
#include "core/mem.h"
#include "core/str.h"
#include "core/system.h"
#include "core/xzip.h"

static char *xDirBuffer;  // XDIR_BUFFER_BYTES from the scratch pool while a listing is open
// Bytes taken in xDirBuffer, which is also the offset of the next entry.
static i32 xDirUsed;
static Index xDirIndex;   // names in the buffer, sorted by XDirCompareNames
// Kept for the message Append logs when the buffer is full.
static char xDirPath[XFILE_PATH_SIZE];
static i32 xDirCursor;

// Names of any length sit between entries, so a header may start at an unaligned address: after
// "a.txt" (12 + 6 bytes) the next one is at offset 18. Copying bytes avoids a misaligned u32
// access.
static void EntryStore(char *at, const XDirEntry *entry) {
  memcpy(at, &entry->time, 4);
  memcpy(at + 4, &entry->size, 4);
  memcpy(at + 8, &entry->isDirectory, 4);
}

static void EntryLoad(const char *at, XDirEntry *entry) {
  memcpy(&entry->time, at, 4);
  memcpy(&entry->size, at + 4, 4);
  memcpy(&entry->isDirectory, at + 8, 4);
}

bool DirFindFirst(DirFind *find, const char *path) {
  // A held "dirlist.txt" would show its old size and time in the enumeration.
  XFileFlushHeldFor(NULL);
  memset(find, 0, sizeof *find);
  // Stays -1 on both early returns below; handle is then NULL, so DirFindClose does nothing.
  find->status = -1;
  StrBoundedCopy(find->pattern, "*.*", sizeof find->pattern);
  if (!path || !StrBoundedCopy(find->path, path, sizeof find->path)) return false;
  find->handle = opendir(find->path);
  if (!find->handle) return false;
  find->status = 0;
  return true;
}

bool DirFindNext(DirFind *find, char *nameOut, i32 nameSize, u32 *mtime, u32 *size) {
  // Zeroed first, so the end of the directory, an overlong path or a failed stat all report 0. In
  // the last two cases the entry is still returned.
  if (mtime) *mtime = 0;
  if (size) *size = 0;
  if (!find->handle || !(find->entry = readdir(find->handle))) {
    find->status = -1;
    return false;
  }
  if (nameOut && nameSize > 0) StrBoundedCopy(nameOut, find->entry->d_name, (size_t)nameSize);
  StrBoundedCopy(find->name, find->entry->d_name, sizeof find->name);
  char full[XFILE_PATH_SIZE + 256];
  struct stat st;
  if (snprintf(full, sizeof full, "%s/%s", find->path, find->name) < (int)sizeof full) {
    PathToNative(full);
    if (stat(full, &st) == 0) {
      if (mtime) *mtime = (u32)st.st_mtime;
      if (size) *size = (u32)st.st_size;
    }
  }
  return true;
}

void DirFindClose(DirFind *find) {
  if (find->handle) closedir(find->handle);
  find->handle = NULL;
}

// Looks at the path and name kept in find, so it needs a DirFindNext that returned true.
bool DirIsRegularFile(DirFind *find) {
  char full[XFILE_PATH_SIZE + 256];
  PathJoin(full, sizeof full, find->path, find->name);
  struct stat st;
  return stat(full, &st) == 0 && S_ISREG(st.st_mode);
}

bool DirIsDirectory(DirFind *find) {
  char full[XFILE_PATH_SIZE + 256];
  PathJoin(full, sizeof full, find->path, find->name);
  struct stat st;
  return stat(full, &st) == 0 && (st.st_mode & 0x4000);
}

int XDirCompareNames(const void *a, const void *b) {
  if (!a || !b) return 0;
  const unsigned char *x = (const unsigned char *)a, *y = (const unsigned char *)b;
  for (;; x++, y++) {
    // tolower gets an unsigned byte, as it requires, but the result is compared signed: bytes from
    // 0x80 up sort before ASCII. "A.TXT" and "a.txt" compare equal, so a listing keeps just one of
    // them.
    signed char cx = (signed char)tolower(*x), cy = (signed char)tolower(*y);
    if (cx != cy) return cx < cy ? -1 : 1;
    if (!cx) return 0;
  }
}

// A base-10 field: white space and a sign allowed, stops at the first other character.
static u32 ParseNumber(const char *s) {
  // Values are held to the signed 32-bit range: "3000000000" gives 2147483647, and "-1" wraps to
  // 0xFFFFFFFF in the u32 result.
  long long v = strtoll(s, NULL, 10);
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  return (u32)(i32)v;
}

bool XDirParseListLine(char *line, char *name, i32 nameSize, u32 *time, u32 *size) {
  StrStripNewline(line);
  if (!line[0]) return false;
  // Both bars are required: "a.txt|100|5" gives time 100 and size 5, while "a.txt|100" is skipped.
  // The bars become terminators, so the caller's line is changed.
  char *bar1 = strchr(line, '|');
  char *bar2 = bar1 ? strchr(bar1 + 1, '|') : NULL;
  if (!bar2) return false;
  *bar1 = 0;
  *bar2 = 0;
  // Cuts the name to XDIR_NAME_MAX characters even when the caller's buffer is larger.
  char kept[XDIR_NAME_MAX + 1];
  StrBoundedCopy(kept, line, sizeof kept);
  StrBoundedCopy(name, kept, (size_t)nameSize);
  *time = ParseNumber(bar1 + 1);
  *size = ParseNumber(bar2 + 1);
  return true;
}

bool XDirListHolds(const char *name) {
  if (!name || strlen(name) > XDIR_NAME_MAX) return false;
  // Read as unsigned, so that bytes from 0x80 up pass; as negative chars they would fall below
  // 0x20.
  for (const unsigned char *p = (const unsigned char *)name; *p; p++)
    if (*p < 0x20 || *p == 0x7F || *p == '|') return false;
  return true;
}

// Append relies on the flag: inserting an equal name must hand back the pointer already stored.
void XDirInit(void) { IndexInit(&xDirIndex, 2048, "XDirIndex", INDEX_FLAG_RETURNEXISTING); }

void XDirUnInit(void) {
  // Returns an open listing's buffer to the scratch pool, so this must run before ScratchUnInit,
  // as SystemUnInit does.
  XDirClose();
  IndexFree(&xDirIndex);
}

static void Append(const char *name, u32 time, u32 size, u32 isDirectory) {
  size_t len = strlen(name);
  // Summed in 64 bits and checked before anything is written. "a.txt" needs 18 bytes, so it fits
  // at offset 131053 but not at 131054. A full buffer is a fatal stop, not a shortened listing.
  if ((int64_t)xDirUsed + (int64_t)len + 1 + XDIR_ENTRY_HEADER >= XDIR_BUFFER_BYTES) {
    Log(LOG_ERROR,
        "XDirAppend: Directory %s buffer space (%d entries/%d bytes) exhausted - couldnt add %s\n",
        xDirPath, xDirIndex.count, XDIR_BUFFER_BYTES, name);
    SysExit(SYSEXIT_FATAL);
  }
  char *p = xDirBuffer + xDirUsed;
  XDirEntry entry = {time, size, isDirectory};
  EntryStore(p, &entry);
  xDirUsed += XDIR_ENTRY_HEADER;
  char *stored = p + XDIR_ENTRY_HEADER;
  memcpy(stored, name, len + 1);
  // An equal name already listed wins; its numbers stay used, the name is written over.
  if (IndexInsert(&xDirIndex, stored, XDirCompareNames) == stored) xDirUsed += (i32)len + 1;
}

static bool Wanted(const char *name, const char *extension) {
  return !extension || StrEndsWithNoCase(name, extension);
}

static void ScanDisk(const char *host, const char *extension) {
  DirFind find;
  if (!DirFindFirst(&find, host)) return;
  char name[256];
  u32 mtime, size;
  while (DirFindNext(&find, name, sizeof name, &mtime, &size)) {
    if (!name[0] || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    if (!Wanted(name, extension)) continue;
    Append(name, mtime, size, DirIsDirectory(&find) ? 1 : 0);
  }
  DirFindClose(&find);
}

// The name holds no game path, so each pass of XDirOpen asks the file layer for the same
// "dirlist.txt"; names that repeat are dropped by Append.
static void ScanListFile(const char *path, const char *extension) {
  char listName[XDIR_LINE_BYTES];
  if (snprintf(listName, sizeof listName, "%s/dirlist.txt", path) >= (int)sizeof listName) return;
  XFile *xf;
  if (XFileOpen(&xf, listName, XFILE_MODE_READ) != XFILE_STATUS_OK) return;
  char line[XDIR_LINE_BYTES], name[XDIR_NAME_MAX + 1];
  u32 time, size;
  for (;;) {
    XFileGets(xf, line, sizeof line);
    if (!line[0]) break;
    if (XDirParseListLine(line, name, sizeof name, &time, &size) && Wanted(name, extension))
      Append(name, time, size, 0);
  }
  XFileClose(&xf);
}

static void ScanArchives(const char *gamePath, const char *path, const char *extension) {
  char dir[XFILE_PATH_SIZE];
  const char *parts[] = {gamePath, XFileGetSubDir(), path};
  if (!XFileJoinChecked(dir, sizeof dir, "/", parts, 3)) return;
  PathToUnix(dir);
  if (XZipDirOpen(dir)) {
    // Member paths start with dir, so its length is cut off and then one slash: with dir
    // "data/gfx", "data/gfx/a.pcx" is listed as "a.pcx".
    size_t cut = strlen(dir);
    for (i32 i = 0; i < XZipDirCount(); i++) {
      XZipFileEntry *e = XZipDirGet(i);
      const char *name = e->pathText + cut;
      if (*name == '/') name++;
      if (Wanted(name, extension)) Append(name, e->dosDate, e->size, e->size == 0 ? 1 : 0);
    }
  }
  XZipDirClose();
}

bool XDirOpen(const char *path, const char *extension) {
  // Refuses without touching the listing already open; its reader can go on.
  if (xDirIndex.count > 0 || xDirBuffer || xDirUsed) return false;
  if (!path) return false;
  StrBoundedCopy(xDirPath, path, sizeof xDirPath);
  xDirBuffer = (char *)ScratchAlloc(XDIR_BUFFER_BYTES);
  xDirUsed = 0;
  char host[XFILE_PATH_SIZE], refused[XFILE_PATH_SIZE] = "";
  // The first source to list a name wins, so order is priority: the last game path first, then
  // down to 0, then -1 for no game path. Within a pass, disk comes before "dirlist.txt" and
  // archives.
  for (i32 gp = XFileGetPathCount() - 1; gp >= -1; gp--) {
    // Passes the file layer would not read from list nothing either, "dirlist.txt" included.
    XFileStatus where = XFileReadPath(host, sizeof host, gp >= 0 ? XFileGetPath(gp) : NULL, path);
    if (where == XFILE_STATUS_FILENOTFOUND) {
      if (!refused[0]) StrBoundedCopy(refused, host, sizeof refused);
      continue;
    }
    // A status other than OK skips only the disk scan; the other two sources are still tried.
    if (where == XFILE_STATUS_OK) ScanDisk(host, extension);
    ScanListFile(path, extension);
    if (gp >= 0) ScanArchives(XFileGetPath(gp), path, extension);
  }
  if (refused[0])
    Log(LOG_WARNING, "XDirOpen: %s - %s lies outside the game's directories, not listed\n", path,
        refused);
  if (xDirIndex.count > 0) {
    xDirCursor = 0;
    return true;
  }
  // Gives the buffer back, or the check at the top would refuse the next open.
  XDirClose();
  return false;
}

const char *XDirRead(i32 index, u32 *time, u32 *size, u32 *isDirectory) {
  // The cursor moves on even past the end, where the result is NULL and zeros until XDirRewind.
  i32 pos = index >= 0 ? index : xDirCursor++;
  const char *name = pos < xDirIndex.count ? (const char *)xDirIndex.data[pos] : NULL;
  XDirEntry entry = {0, 0, 0};
  // The index points at the name; its numbers lie in the 12 bytes before it. The returned name
  // lives in the listing buffer, so it must not be used after XDirClose.
  if (name) EntryLoad(name - XDIR_ENTRY_HEADER, &entry);
  if (time) *time = entry.time;
  if (size) *size = entry.size;
  if (isDirectory) *isDirectory = entry.isDirectory;
  return name;
}

void XDirRewind(void) { xDirCursor = 0; }

void XDirClose(void) {
  xDirCursor = 0;
  // The index points into the buffer, so it is emptied before the buffer is freed. Calling this
  // with nothing open is harmless.
  IndexClear(&xDirIndex);
  if (xDirBuffer) ScratchFree(xDirBuffer, XDIR_BUFFER_BYTES);
  xDirBuffer = NULL;
  xDirUsed = 0;
}
