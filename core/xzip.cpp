#include "core/xzip.h"

#include <minizip/unzip.h>
#include <strings.h>
#include <sys/stat.h>

#include "core/balloc.h"
#include "core/index.h"
#include "core/log.h"
#include "core/mem.h"
#include "core/str.h"
#include "core/strtable.h"
#include "core/system.h"
#include "core/xdir.h"
#include "core/xfile.h"

enum {
  XZIP_MEMBER_PATH_SIZE = 2048,  // "/", the archive's dir and a member name of up to 255
  XZIP_COMMENT_BYTES = 8192,
  XZIP_NAME_BYTES = 256,
};

struct XZipArchive {
  char path[XFILE_PATH_SIZE];  // the game path and the archive's file name joined
  char dir[XFILE_PATH_SIZE];   // the game path the archive belongs to
  i32 index;
  i32 fileCount;
  unzFile handle;
  uint64_t fileBytes;  // the archive's size on disk when it was mounted
};

// Deflate's best case: a length-258 copy coded in two bits. No member inflates
// to more than this many bytes per byte of its data.
enum { XZIP_DEFLATE_RATIO_MAX = 1032 };

static i32 xZipTable = -1;
static DArray xZipArchiveDArray;
static BAlloc xZipBAlloc;      // XZipFileEntry, sorted by member path
static BAlloc xZipPathBAlloc;  // XZipDirEntry, sorted by directory path
static Index xZipDirIndex;     // the one open member listing
static bool xZipReady;

static XZipArchive *ArchiveAt(i32 i) { return (XZipArchive *)DArrayAt(&xZipArchiveDArray, i); }

// Member paths compare byte by byte as signed chars.
static int CompareSigned(const char *a, const char *b) {
  for (;; a++, b++) {
    signed char x = (signed char)*a, y = (signed char)*b;
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

// Selects "XZipStringStorage" for the life of the object and restores the caller's table.
struct ZipTableScope {
  i32 previous;
  ZipTableScope() : previous(StrTableGetCurrent()) { StrTableSelect(xZipTable); }
  ~ZipTableScope() { StrTableSelect(previous); }
};

int XZipCompareArchiveNames(const void *a, const void *b) {
  if (!a || !b) return 0;
  return CompareSigned((const char *)a, (const char *)b);
}

void XZipFileKeySet(void *entry, const void *pathText) {
  XZipFileEntry *e = (XZipFileEntry *)entry;
  e->pathId = StrTableAdd((const char *)pathText);
  e->pathText = StrTableGet(e->pathId);
}

void XZipPathKeySet(void *entry, const void *pathText) {
  ((XZipDirEntry *)entry)->pathId = StrTableAdd((const char *)pathText);
}

int XZipFileCompare(const void *a, const void *b) {
  return CompareSigned(StrTableGet(((const XZipFileEntry *)a)->pathId),
                       StrTableGet(((const XZipFileEntry *)b)->pathId));
}

int XZipPathCompare(const void *a, const void *b) {
  return CompareSigned(StrTableGet(((const XZipDirEntry *)a)->pathId),
                       StrTableGet(((const XZipDirEntry *)b)->pathId));
}

int XZipFileKeyCompare(const void *pathText, const void *entry) {
  if (!pathText) return 0;
  return CompareSigned((const char *)pathText, StrTableGet(((const XZipFileEntry *)entry)->pathId));
}

int XZipPathKeyCompare(const void *pathText, const void *entry) {
  if (!pathText) return 0;
  return CompareSigned((const char *)pathText, StrTableGet(((const XZipDirEntry *)entry)->pathId));
}

void XZipInit(void) {
  xZipTable = StrTableCreateSelect("XZipStringStorage");
  IndexInit(&xZipDirIndex, 1024, "xZipDirIndex", INDEX_FLAG_RETURNEXISTING);
  DArrayInit(&xZipArchiveDArray, (i32)sizeof(XZipArchive), "xZipArchiveDArray");
  BAllocInit(&xZipBAlloc, "xZipBAlloc", (i32)sizeof(XZipFileEntry), 2048,
             INDEX_FLAG_RETURNEXISTING, XZipFileKeySet, XZipFileCompare, XZipFileKeyCompare);
  BAllocInit(&xZipPathBAlloc, "xZipPathBAlloc", (i32)sizeof(XZipDirEntry), 2048,
             INDEX_FLAG_RETURNEXISTING, XZipPathKeySet, XZipPathCompare, XZipPathKeyCompare);
  xZipReady = true;
}

void XZipUnInit(void) {
  if (!xZipReady) return;
  BAllocFree(&xZipBAlloc);
  BAllocFree(&xZipPathBAlloc);
  for (i32 i = 0; i < xZipArchiveDArray.count; i++) {
    XZipArchive *a = ArchiveAt(i);
    if (!a->handle) continue;
    Log(LOG_BOOT, "XZipUnInit: Closing %s\n", a->path);
    unzClose(a->handle);
    a->handle = NULL;
  }
  DArrayFree(&xZipArchiveDArray);
  IndexFree(&xZipDirIndex);
  xZipTable = -1;
  xZipReady = false;
}

i32 XZipArchiveCount(void) { return xZipArchiveDArray.count; }

// Enters the directory of a member path and links the entry to it.
static void RegisterDir(XZipFileEntry *entry, const char *path, i32 archiveIndex) {
  char key[XZIP_MEMBER_PATH_SIZE];
  if (strcmp(path, "/") == 0) {
    key[0] = 0;
  } else {
    PathGetDir(path, key, sizeof key);
    if (!key[0]) StrBoundedCopy(key, "/", sizeof key);
  }
  XZipDirEntry *dir = (XZipDirEntry *)BAllocDataFind(&xZipPathBAlloc, key, NULL);
  if (!dir) {
    dir = (XZipDirEntry *)BAllocAlloc(&xZipPathBAlloc, key);
    dir->firstFile = entry;
    if (key[0]) XZipAddEntry(key, archiveIndex, NULL);
  } else if (XZipFileCompare(entry, dir->firstFile) < 0) {
    dir->firstFile = entry;
  }
  entry->dirEntry = dir;
}

XZipFileEntry *XZipAddEntry(const char *path, i32 archiveIndex, const XZipMemberInfo *info) {
  ZipTableScope scope;
  // Looking first keeps a path that is entered again from being interned again.
  XZipFileEntry *e = (XZipFileEntry *)BAllocDataFind(&xZipBAlloc, path, NULL);
  if (!e) e = (XZipFileEntry *)BAllocAlloc(&xZipBAlloc, path);
  e->archiveIndex = archiveIndex;
  e->pathText = NULL;
  e->filePos[0] = e->filePos[1] = 0;
  e->dosDate = info ? info->dosDate : 0;
  e->size = info ? info->size : 0;
  if (info) ArchiveAt(archiveIndex)->fileCount++;
  RegisterDir(e, path, archiveIndex);
  return e;
}

BRUME_NORETURN static void MountFailed(const char *call, const char *fileName) {
  Log(LOG_ERROR, "XZipAdd: unable to %s %s - internal unzip error\n", call, fileName);
  SysExit(SYSEXIT_FATAL);
}

// Whether a member can be entered: the reader inflates only stored and deflated members,
// without encryption, and images are sized in 32 bits.
static bool MemberUsable(const char *fileName, const char *name, const unz_file_info &info) {
  if (info.size_filename >= XZIP_NAME_BYTES) {
    Log(LOG_ERROR, "XZipAdd: %s - member name %s... is longer than %d characters, skipped\n",
        fileName, name, XZIP_NAME_BYTES - 1);
    return false;
  }
  if (info.uncompressed_size == 0) return false;  // empty files and directory entries
  if (info.flag & 1) {
    Log(LOG_ERROR, "XZipAdd: %s - member %s is encrypted, skipped\n", fileName, name);
    return false;
  }
  if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
    Log(LOG_ERROR, "XZipAdd: %s - member %s uses compression method %lu, skipped\n", fileName,
        name, (unsigned long)info.compression_method);
    return false;
  }
  if (info.uncompressed_size >= 0x7FFFFFFFul) {
    Log(LOG_ERROR, "XZipAdd: %s - member %s is too large (%lu bytes), skipped\n", fileName, name,
        (unsigned long)info.uncompressed_size);
    return false;
  }
  return true;
}

// The member-path prefix of an archive: "/", its dir and its file name.
static bool ArchiveKey(char *out, size_t size, const char *path) {
  const char *parts[] = {path};
  if (!XFileJoinChecked(out, size, "/", parts, 1)) return false;
  PathToUnix(out);
  return true;
}

static bool AlreadyMounted(const char *path) {
  char key[XZIP_MEMBER_PATH_SIZE], other[XZIP_MEMBER_PATH_SIZE];
  if (!ArchiveKey(key, sizeof key, path)) return false;
  for (i32 i = 0; i < xZipArchiveDArray.count; i++)
    if (ArchiveKey(other, sizeof other, ArchiveAt(i)->path) && strcmp(key, other) == 0) return true;
  return false;
}

void XZipAdd(const char *dir, const char *fileName) {
  if (!dir || !fileName) return;
  ZipTableScope scope;
  char path[XFILE_PATH_SIZE];
  const char *nameParts[] = {fileName};
  // Mount each archive once: pushing a path again or following an alias into its directory
  // must not open the same archive again.
  if (XFileJoinChecked(path, sizeof path, dir, nameParts, 1) && AlreadyMounted(path)) return;

  Log(LOG_BOOT, "XZipAddPath: Found %s/%s\n", dir, fileName);
  char full[XFILE_PATH_SIZE];
  const char *fullParts[] = {dir, fileName};
  if (!XFileJoinChecked(full, sizeof full, XFileGetWorkingDir(), fullParts, 2) ||
      !XFileJoinChecked(path, sizeof path, dir, nameParts, 1)) {
    Log(LOG_ERROR, "XZipAdd: %s/%s - path too long, not mounted\n", dir, fileName);
    return;
  }
  PathToNative(full);

  i32 ai = DArrayAdd(&xZipArchiveDArray);
  XZipArchive *a = ArchiveAt(ai);
  memset(a, 0, sizeof *a);
  a->index = ai;
  PathJoin(a->path, sizeof a->path, dir, fileName);
  PathGetDir(a->path, a->dir, sizeof a->dir);

  unzFile h = unzOpen(full);
  if (!h) MountFailed("unzOpen", fileName);
  a->handle = h;
  struct stat st;
  a->fileBytes = stat(full, &st) == 0 && st.st_size > 0 ? (uint64_t)st.st_size : 0;
  unz_global_info global;
  if (unzGetGlobalInfo(h, &global) != UNZ_OK) MountFailed("unzGetGlobalInfo", fileName);
  char comment[XZIP_COMMENT_BYTES];
  int got = unzGetGlobalComment(h, comment, sizeof comment - 1);
  if (got < 0) MountFailed("unzGetGlobalComment", fileName);
  comment[got < (int)sizeof comment ? got : (int)sizeof comment - 1] = 0;
  if (comment[0]) Log(LOG_BOOT, "%s : %s\n", fileName, comment);

  int rc = unzGoToFirstFile(h);
  // An archive without members is valid: it simply adds nothing.
  bool empty = rc == UNZ_END_OF_LIST_OF_FILE && global.number_entry == 0;
  if (rc != UNZ_OK && !empty) MountFailed("unzGoToFirstFile", fileName);
  while (!empty) {
    unz_file_info info;
    char name[XZIP_NAME_BYTES];
    name[XZIP_NAME_BYTES - 1] = 0;
    if (unzGetCurrentFileInfo(h, &info, name, sizeof name, NULL, 0, NULL, 0) != UNZ_OK)
      MountFailed("unzGetCurrentFileInfo", fileName);
    name[XZIP_NAME_BYTES - 1] = 0;
    if (MemberUsable(fileName, name, info)) {
      char member[XZIP_MEMBER_PATH_SIZE];
      const char *memberParts[] = {ArchiveAt(ai)->dir, name};
      if (StrTableGetSlotCount() > STRTABLE_PAGE_SLOTS - 1024) {
        Log(LOG_ERROR, "XZipAdd: %s - too many member paths, the rest is not mounted\n", fileName);
        break;
      }
      if (XFileJoinChecked(member, sizeof member, "/", memberParts, 2)) {
        PathToUnix(member);
        XZipMemberInfo mi = {(u32)info.dosDate, (u32)info.uncompressed_size};
        XZipFileEntry *e = XZipAddEntry(member, ai, &mi);
        unz64_file_pos pos;
        if (unzGetFilePos64(h, &pos) != UNZ_OK) MountFailed("unzGetFilePos", fileName);
        e->filePos[0] = pos.pos_in_zip_directory;
        e->filePos[1] = pos.num_of_file;
      }
    }
    rc = unzGoToNextFile(h);
    if (rc == UNZ_END_OF_LIST_OF_FILE) break;
    if (rc != UNZ_OK) MountFailed("unzGoToNextFile", fileName);
  }
  Log(LOG_BOOT, "XZipAddPath: Finished loading %s/%s (%d files)\n", dir, fileName,
      ArchiveAt(ai)->fileCount);
}

void XZipAddPath(const char *path) {
  if (!path || !xZipReady) return;
  if (xZipDirIndex.count > 0) {
    Log(LOG_ERROR, "XZipAddPath: attempt to add path %s while a directory was open\n", path);
    SysExit(SYSEXIT_FATAL);
  }
  ZipTableScope scope;
  char host[XFILE_PATH_SIZE];
  const char *parts[] = {XFileGetSubDir(), path};
  if (!XFileJoinChecked(host, sizeof host, XFileGetWorkingDir(), parts, 2)) return;
  PathToNative(host);
  DirFind find;
  if (!DirFindFirst(&find, host)) return;
  Index names;
  IndexInit(&names, 1024, "XZipAddPath_pk3FileIndex", 0);
  char name[XZIP_NAME_BYTES];
  while (DirFindNext(&find, name, sizeof name, NULL, NULL)) {
    if (!name[0] || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    if (!StrEndsWithNoCase(name, ".zip") && !StrEndsWithNoCase(name, ".pk3")) continue;
    // A directory named like an archive is a directory: only files are mounted.
    if (!DirIsRegularFile(&find)) continue;
    size_t n = strlen(name) + 1;
    char *copy = (char *)MemAlloc(n);
    memcpy(copy, name, n);
    if (!IndexInsert(&names, copy, XZipCompareArchiveNames)) MemFree(copy, (int64_t)n);
  }
  DirFindClose(&find);
  for (i32 i = 0; i < names.count; i++) XZipAdd(path, (const char *)names.data[i]);
  for (i32 i = 0; i < names.count; i++) {
    char *copy = (char *)names.data[i];
    MemFree(copy, (int64_t)strlen(copy) + 1);
  }
  IndexFree(&names);
}

XZipFileEntry *XZipFind(const char *memberPath) {
  if (!memberPath || !xZipReady) return NULL;
  ZipTableScope scope;
  return (XZipFileEntry *)BAllocDataFind(&xZipBAlloc, memberPath, NULL);
}

// The member's path, for a message.
static void MemberPath(const XZipFileEntry *entry, char *out, size_t size) {
  ZipTableScope scope;
  StrBoundedCopy(out, StrTableGet(entry->pathId), size);
}

// The read's fatal stop, with the member's path.
BRUME_NORETURN static void ReadFailed(const XZipArchive *a, const XZipFileEntry *entry, int rc) {
  char member[XZIP_MEMBER_PATH_SIZE];
  MemberPath(entry, member, sizeof member);
  Log(LOG_ERROR,
      "XZipGetFile: %s - unable to unzReadCurrentFile %s - internal unzip error - rc %d\n",
      a->path, member, rc);
  SysExit(SYSEXIT_FATAL);
}

void XZipCheckFile(XZipFileEntry *entry) {
  if (!entry) return;
  XZipArchive *a = ArchiveAt(entry->archiveIndex);
  // A deflated member of zeros claims a thousand times its archive's bytes and passes the
  // check below: a small archive would take gigabytes of memory. No file of a game is that
  // large, so the claim alone is refused, before anything is taken for it.
  if (entry->size > XZIP_MEMBER_BYTES_MAX) {
    char member[XZIP_MEMBER_PATH_SIZE];
    MemberPath(entry, member, sizeof member);
    Log(LOG_ERROR, "XZipGetFile: %s - member %s is %u bytes, more than the %d a file of a game may have\n",
        a->path, member, entry->size, XZIP_MEMBER_BYTES_MAX);
    SysExit(SYSEXIT_FATAL);
  }
  unz64_file_pos pos = {entry->filePos[0], entry->filePos[1]};
  unz_file_info64 info;
  int rc = unzGoToFilePos64(a->handle, &pos);
  if (rc == UNZ_OK) rc = unzGetCurrentFileInfo64(a->handle, &info, NULL, 0, NULL, 0, NULL, 0);
  if (rc == UNZ_OK) rc = unzOpenCurrentFile(a->handle);
  if (rc != UNZ_OK) ReadFailed(a, entry, rc);
  // The member's data starts here and can reach no further than the archive's end.
  const uint64_t at = unzGetCurrentFileZStreamPos64(a->handle);
  unzCloseCurrentFile(a->handle);
  const uint64_t left = a->fileBytes > at ? a->fileBytes - at : 0;
  const uint64_t most = info.compression_method == 0 ? left : left * XZIP_DEFLATE_RATIO_MAX;
  if (entry->size > most) ReadFailed(a, entry, UNZ_BADZIPFILE);
}

void XZipGetFile(XZipFileEntry *entry, void *buffer, i32 size) {
  if (!entry) return;
  XZipArchive *a = ArchiveAt(entry->archiveIndex);
  unz64_file_pos pos = {entry->filePos[0], entry->filePos[1]};
  int rc = unzGoToFilePos64(a->handle, &pos);
  if (rc == UNZ_OK) rc = unzOpenCurrentFile(a->handle);
  if (rc == UNZ_OK) {
    int got = size > 0 ? unzReadCurrentFile(a->handle, buffer, (unsigned)size) : 0;
    // A short read leaves the rest of the buffer unfilled and skips minizip's CRC check.
    if (got <= 0 || got != size) {
      rc = got <= 0 ? got : UNZ_BADZIPFILE;
      unzCloseCurrentFile(a->handle);
    } else {
      rc = unzCloseCurrentFile(a->handle);
    }
  }
  if (rc != UNZ_OK) ReadFailed(a, entry, rc);
}

bool XZipDirOpen(const char *dirPath) {
  if (!dirPath || !xZipReady) return false;
  if (xZipDirIndex.count > 0) {
    Log(LOG_ERROR, "XZipDirOpen: attempt to use nested xdirs to open path %s\n", dirPath);
    SysExit(SYSEXIT_FATAL);
  }
  ZipTableScope scope;
  IndexClear(&xZipDirIndex);
  XZipDirEntry *dir = (XZipDirEntry *)BAllocDataFind(&xZipPathBAlloc, dirPath, NULL);
  if (!dir) return false;
  i32 pos;
  XZipFileEntry *first =
      (XZipFileEntry *)BAllocDataFind(&xZipBAlloc, StrTableGet(dir->firstFile->pathId), &pos);
  if (!first) {
    Log(LOG_ERROR, "XZipDirOpen: BAllocDataFind returned NULL\n");
    SysExit(SYSEXIT_NOMEMORY);
  }
  const Index *data = &xZipBAlloc.dataIndex;
  if (data->data[pos] != dir->firstFile) {
    Log(LOG_ERROR, "XZipDirOpen: BAllocFind returned bogus index\n");
    SysExit(SYSEXIT_NOMEMORY);
  }
  while (pos > 0 && ((XZipFileEntry *)data->data[pos - 1])->dirEntry == dir) pos--;
  size_t n = strlen(dirPath);
  for (; pos < data->count; pos++) {
    XZipFileEntry *e = (XZipFileEntry *)data->data[pos];
    e->pathText = StrTableGet(e->pathId);
    if (!n || !e->pathText[0] || strncasecmp(e->pathText, dirPath, n) != 0) break;
    if (e->dirEntry == dir) IndexInsert(&xZipDirIndex, e, NULL);
  }
  return xZipDirIndex.count > 0;
}

XZipFileEntry *XZipDirGet(i32 i) {
  if (i < 0 || i >= xZipDirIndex.count) return NULL;
  return (XZipFileEntry *)xZipDirIndex.data[i];
}

i32 XZipDirCount(void) { return xZipDirIndex.count; }

void XZipDirClose(void) { IndexClear(&xZipDirIndex); }
