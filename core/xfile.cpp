#include "core/xfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <strings.h>

#include "core/balloc.h"
#include "core/index.h"
#include "core/log.h"
#include "core/mem.h"
#include "core/str.h"
#include "core/system.h"
#include "core/xzip.h"

// The directory a game path stands for on the host, joined with the working directory and
// normalised once when the path is pushed: every read checks its candidates against them.
struct GameRoot {
  char root[XFILE_PATH_SIZE];
  bool usable;  // false when the joined path did not fit
};

static char xFileWorkingDir[XFILE_PATH_SIZE];
static char xFileSubDir[XFILE_PATH_SIZE];
static Index xFilePathStack;  // Str256 game paths; entry 0 is the base path, the last the top
static DArray xFilePathRoots;  // a GameRoot for each entry of xFilePathStack
static Index xFileOpenList;
static BAlloc xFileBAlloc;
static void *(*xFileResImageAlloc)(i32 size);
// Held writes (XFileHoldBegin): the depth of the holds, the write held back and the last
// component of the file it writes.
static i32 xFileHoldDepth;
static void (*xFileHeldWrite)(void);
static char xFileHeldName[XFILE_NAME_COMPONENT_MAX + 1];
// The last file a read refused for not being a regular file, so that it is named once.
static dev_t xFileIrregularDev;
static ino_t xFileIrregularIno;
// The files a read found there but could not open, each named once: heap copies of their keys
// (LogUnreadable), sorted by strcmp.
static Index xFileUnreadable;
// Twins made by this process: each gets a name of its own (XFileReplaceBegin).
static u32 xFileTwinCount;

static bool IsSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

const char *XFileLastComponent(const char *path) {
  const char *last = path;
  for (const char *p = path; p[0] && p[1]; p++)
    if (IsSeparator(*p)) last = p + 1;
  return last;
}

bool XFileJoinChecked(char *out, size_t size, const char *first, const char *const *parts,
                      i32 count) {
  if (!StrBoundedCopy(out, first, size)) return false;
  for (i32 i = 0; i < count; i++) {
    const char *part = parts[i];
    if (!part || !*part) continue;
    const char *p = IsSeparator(*part) ? part + 1 : part;
    size_t used = strlen(out);
    if (used + (used && out[used - 1] == '/' ? 0 : 1) + strlen(p) >= size) return false;
    PathAppend(out, size, part);
  }
  return true;
}

// Working directory, game path, current subdirectory and name.
static bool ComposePath(char *out, size_t size, const char *gamePath, const char *name) {
  const char *parts[] = {gamePath, xFileSubDir, name};
  return XFileJoinChecked(out, size, xFileWorkingDir, parts, 3);
}

// The part of path after the working directory ("/..." or ""), or NULL when path is not under it.
static const char *RelativeToWorkingDir(const char *path) {
  size_t n = strlen(xFileWorkingDir);
  if (!n || !*path || strncasecmp(path, xFileWorkingDir, n) != 0) return NULL;
  if (path[n] && path[n] != '/') return NULL;
  return path + n;
}

// hostPath with '/' separators in buffer, and the part of it after the working directory
// (NULL when it does not lie there).
static const char *GameRelative(const char *hostPath, char *buffer, size_t size) {
  StrBoundedCopy(buffer, hostPath, size);
  PathToUnix(buffer);
  return RelativeToWorkingDir(buffer);
}

// True when the components of name climb above where they start.
static bool ClimbsOut(const char *name) {
  i32 depth = 0;
  const char *p = name;
  while (*p) {
    while (IsSeparator(*p)) p++;
    const char *start = p;
    while (*p && !IsSeparator(*p)) p++;
    size_t len = (size_t)(p - start);
    if (len == 2 && start[0] == '.' && start[1] == '.') {
      if (--depth < 0) return true;
    } else if (len && !(len == 1 && start[0] == '.')) {
      depth++;
    }
  }
  return false;
}

// path (separators '/') with "." and ".." resolved by its text alone and "//" folded; out holds
// at least strlen(path) + 1 bytes. Links are not followed: a game's own links are its maker's.
// A ".." above the start of a relative path is kept, above the root of an absolute one dropped.
static void Normalize(const char *path, char *out) {
  size_t base = *path == '/' ? 1 : 0, floor = base, n = 0;
  if (base) out[n++] = '/';
  for (const char *p = path; *p;) {
    while (*p == '/') p++;
    const char *start = p;
    while (*p && *p != '/') p++;
    size_t len = (size_t)(p - start);
    if (!len || (len == 1 && start[0] == '.')) continue;
    bool up = len == 2 && start[0] == '.' && start[1] == '.';
    if (up && n > floor) {
      while (n > floor && out[n - 1] != '/') n--;
      if (n > floor) n--;
      continue;
    }
    if (up && base) continue;
    if (n > base) out[n++] = '/';
    memcpy(out + n, start, len);
    n += len;
    if (up) floor = n;
  }
  out[n] = 0;
}

// True when the normalised path lies in the normalised directory root (or is root).
static bool Under(const char *path, const char *root) {
  size_t n = strlen(root);
  if (n == 1 && root[0] == '/') return path[0] == '/';
  if (!n) return path[0] != '/' && !(path[0] == '.' && path[1] == '.' && (!path[2] || path[2] == '/'));
  return strncmp(path, root, n) == 0 && (!path[n] || path[n] == '/');
}

// Reads reach only the working directory and the directories of the game paths: a name from
// data ("../..", an absolute path) must never make the engine read the host's other files.
static bool Reachable(const char *hostPath) {
  char path[XFILE_PATH_SIZE];
  if (strlen(hostPath) >= sizeof path) return false;
  Normalize(hostPath, path);
  // Entry 0, the working directory itself, first: it holds nearly every file.
  for (i32 i = 0; i < xFilePathRoots.count; i++) {
    const GameRoot *g = (const GameRoot *)DArrayAt(&xFilePathRoots, i);
    if (g->usable && Under(path, g->root)) return true;
  }
  return false;
}

XFileStatus XFileReadPath(char *out, size_t size, const char *gamePath, const char *name) {
  if (!out || !size || !name) return XFILE_STATUS_NULLARG;
  char check[XFILE_PATH_SIZE];
  if (gamePath) {
    if (!ComposePath(out, size, gamePath, name)) return XFILE_STATUS_ERROR;
    PathToNative(out);
    return Reachable(out) ? XFILE_STATUS_OK : XFILE_STATUS_FILENOTFOUND;
  }
  if (!StrBoundedCopy(out, name, size)) return XFILE_STATUS_ERROR;
  PathToNative(out);
  if (IsSeparator(name[0])) {
    // An absolute path the layer itself handed out (under the working directory or a game
    // path) is taken as it is; any other leading separator means the game's root.
    if (Reachable(out)) return XFILE_STATUS_OK;
    if (!ComposePath(out, size, "", name)) return XFILE_STATUS_ERROR;
    PathToNative(out);
    return Reachable(out) ? XFILE_STATUS_OK : XFILE_STATUS_FILENOTFOUND;
  }
  // A relative name is opened as given, relative to the process's directory, which is the
  // working directory.
  if (!ComposePath(check, sizeof check, "", name)) return XFILE_STATUS_ERROR;
  PathToNative(check);
  return Reachable(check) ? XFILE_STATUS_OK : XFILE_STATUS_FILENOTFOUND;
}

static void *ImageAlloc(u32 mode, i32 bytes) {
  if (mode & XFILE_MODE_RESIMAGE) {
    if (xFileResImageAlloc) return xFileResImageAlloc(bytes > 0 ? bytes : 1);
    return MemAlloc(bytes > 0 ? (size_t)bytes : 1);
  }
  return ScratchAlloc((size_t)bytes);
}

// Gives back what a record holds and returns it to the pool.
static void ReleaseRecord(XFile *xf, u32 mode) {
  if (xf->image && !(mode & XFILE_MODE_RESIMAGE)) ScratchFree(xf->image, (size_t)xf->imageBytes);
  xf->image = NULL;
  if (xf->file) fclose(xf->file);
  xf->file = NULL;
  BAllocRelease(&xFileBAlloc, xf, -1);
}

static void PushPath(const char *path) {
  Str256 s = Str256Alloc();
  Str256Copy(s, path);
  IndexInsert(&xFilePathStack, s, NULL);
  GameRoot *g = (GameRoot *)DArrayAt(&xFilePathRoots, DArrayAdd(&xFilePathRoots));
  char joined[XFILE_PATH_SIZE];
  const char *gamePath = s;
  g->usable = XFileJoinChecked(joined, sizeof joined, xFileWorkingDir, &gamePath, 1);
  if (g->usable) {
    PathToNative(joined);
    Normalize(joined, g->root);
  } else {
    g->root[0] = 0;
  }
  XZipAddPath(s);
}

static void PopPath(char *out, size_t size) {
  if (xFilePathStack.count <= 1) return;  // the base path stays
  Str256 s = (Str256)xFilePathStack.data[xFilePathStack.count - 1];
  IndexDeleteElement(&xFilePathStack, xFilePathStack.count - 1, NULL);
  DArrayShrink(&xFilePathRoots, xFilePathRoots.count - 1);
  if (out && size >= 1) StrBoundedCopy(out, s, size);
  Str256Free(s);
}

static int CompareText(const void *a, const void *b) {
  return strcmp((const char *)a, (const char *)b);
}

// A file that is there but may not be read (its permission bits, a folder on the way the
// process may not enter) would pass for a missing one and leave its game maker guessing:
// the first refusal of each file names the cause. errno is kept.
static void LogUnreadable(const char *path) {
  const int error = errno;
  if (error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG) return;
  if (xFileUnreadable.state == INDEX_STATE_ALLOCATED) {
    // Keyed by the file itself where it can be told: the retry with the name as given
    // reaches the same file by another path.
    char key[XFILE_PATH_SIZE + 2];
    struct stat st;
    if (stat(path, &st) == 0)
      snprintf(key, sizeof key, "#%llu:%llu", (unsigned long long)st.st_dev,
               (unsigned long long)st.st_ino);
    else
      snprintf(key, sizeof key, "/%s", path);
    if (IndexFind(&xFileUnreadable, key, CompareText, NULL)) return;
    size_t n = strlen(key) + 1;
    char *copy = (char *)MemAlloc(n);
    memcpy(copy, key, n);
    IndexInsert(&xFileUnreadable, copy, CompareText);
  }
  Log(LOG_ERROR, "XFileOpen: %s - %s, not read\n", path, strerror(error));
  errno = error;
}

// A read of a fifo waits for a writer that may never come, and one of a device may never end:
// only regular files (and directories, which fopen opens too and whose reads fail) are opened.
// st receives the file's status.
static FILE *OpenRegular(const char *path, const char *mode, struct stat *st) {
  // Without O_NONBLOCK the open of a fifo itself would wait; on the files kept it does nothing.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    LogUnreadable(path);
    return NULL;
  }
  if (fstat(fd, st) != 0) {
    int error = errno;
    close(fd);
    return errno = error, nullptr;
  }
  if (!S_ISREG(st->st_mode) && !S_ISDIR(st->st_mode)) {
    close(fd);
    if (st->st_dev != xFileIrregularDev || st->st_ino != xFileIrregularIno) {
      xFileIrregularDev = st->st_dev;
      xFileIrregularIno = st->st_ino;
      Log(LOG_WARNING, "XFileOpen: %s is not a regular file, not read\n", path);
    }
    return errno = ENOENT, nullptr;
  }
  FILE *f = fdopen(fd, mode);
  if (!f) close(fd);
  return f;
}

FILE *XFileOpenRegular(const char *path, const char *mode) {
  struct stat st;
  return path && mode ? OpenRegular(path, mode, &st) : nullptr;
}

// Takes the size and time of a freshly opened disk file and, for plain reads, loads it whole.
// False when the file cannot be held (over 2 GiB): the search goes on.
static bool LoadDiskFile(XFile *xf, u32 mode, const struct stat &st) {
  if (st.st_size > INT32_MAX) {
    Log(LOG_ERROR, "XFileOpen: %s is too large (%lld bytes)\n", xf->path, (long long)st.st_size);
    fclose(xf->file);
    xf->file = NULL;
    return false;
  }
  xf->mtime = (u32)st.st_mtime;
  xf->size = xf->imageBytes = (i32)st.st_size;
  if ((mode & XFILE_MODE_READ) && !(mode & (XFILE_MODE_WRITE | XFILE_MODE_NOIMAGE))) {
    xf->image = (u8 *)ImageAlloc(mode, xf->imageBytes);
    size_t got = xf->imageBytes ? fread(xf->image, 1, (size_t)xf->imageBytes, xf->file) : 0;
    xf->size = (i32)got;
    fclose(xf->file);
    xf->file = NULL;
  }
  return true;
}

// The alias text for a candidate path: the first line of path + ".a" on disk, else the whole
// archive member of that name. Empty when there is none.
static void ReadAlias(const char *candidate, u32 mode, char *text) {
  char aliasPath[XFILE_PATH_SIZE];
  text[0] = 0;
  if (strlen(candidate) + 2 >= sizeof aliasPath) return;
  snprintf(aliasPath, sizeof aliasPath, "%s.a", candidate);
  FILE *f = XFileOpenRegular(aliasPath, "rt");
  if (f) {
    if (!(mode & XFILE_MODE_NONAMECHECK)) XFileCheckNameLength(aliasPath);
    if (!fgets(text, XFILE_ALIAS_MEMBER_MAX, f)) text[0] = 0;
    fclose(f);
    return;
  }
  const char *rel = RelativeToWorkingDir(aliasPath);
  XZipFileEntry *entry = rel ? XZipFind(rel) : NULL;
  if (!entry || entry->size == 0) return;  // size 0 is a directory, not an alias file
  if (entry->size > XFILE_ALIAS_MEMBER_MAX) {
    Log(LOG_ERROR, "XFileOpen: Alias file %s is frigging huge, cant load it (%d bytes, max is %d)\n",
        rel, (i32)entry->size, XFILE_ALIAS_MEMBER_MAX);
    SysExit(SYSEXIT_FATAL);
  }
  XZipGetFile(entry, text, (i32)entry->size);
  text[entry->size] = 0;
}

// Locates (and unless XFILE_MODE_NOIMAGE loads) the archive member of a candidate path.
static bool OpenMember(XFile *xf, u32 mode) {
  const char *rel = RelativeToWorkingDir(xf->path);
  XZipFileEntry *entry = rel ? XZipFind(rel) : NULL;
  if (!entry || entry->size == 0) return false;  // a directory placeholder holds no data
  xf->size = xf->imageBytes = (i32)entry->size;
  xf->mtime = entry->dosDate;
  if (mode & XFILE_MODE_NOIMAGE) return true;
  XZipCheckFile(entry);
  xf->image = (u8 *)ImageAlloc(mode, xf->imageBytes);
  XZipGetFile(entry, xf->image, xf->size);
  return true;
}

// refused collects the first candidate path that a read was not allowed to reach ("" if none).
static XFileStatus OpenFile(XFile **out, const char *name, u32 mode, i32 depth, char *refused);

// Opens the file an alias names, searched first in the alias file's own directory.
static XFileStatus FollowAlias(XFile **out, XFile *xf, const char *name, char *text, u32 mode,
                               i32 depth, char *refused) {
  char parent[XFILE_PATH_SIZE], dir[XFILE_PATH_SIZE];
  StrStripNewline(text);
  PathGetDir(xf->path, parent, sizeof parent);
  const char *rel = GameRelative(parent, dir, sizeof dir);
  const char *push = rel ? rel : dir;
  ReleaseRecord(xf, mode);
  *out = NULL;
  if (depth >= XFILE_ALIAS_DEPTH_MAX) {
    Log(LOG_ERROR, "XFileOpen: %s - aliases nested more than %d deep, giving up\n", name,
        XFILE_ALIAS_DEPTH_MAX);
    return XFILE_STATUS_ERROR;
  }
  if (strlen(push) >= STR256_BYTES) {
    Log(LOG_ERROR, "XFileOpen: alias directory %s is too long\n", push);
    return XFILE_STATUS_ERROR;
  }
  PushPath(push);
  // The path comes off again also when a fatal stop unwinds (the fuzz builds).
  struct Pushed {
    ~Pushed() { PopPath(NULL, 0); }
  } pushed;
  return OpenFile(out, text, mode, depth + 1, refused);
}

// The folder part of path (up to its last '/'): "." for a bare name, "/" at the root.
static void FolderOf(const char *path, char *dir, size_t size) {
  const char *slash = strrchr(path, '/');
  if (!slash) StrBoundedCopy(dir, ".", size);
  else if (slash == path) StrBoundedCopy(dir, "/", size);
  else snprintf(dir, size, "%.*s", (int)(slash - path), path);
}

// The file a chain of symbolic links at path ends in, with its directory made canonical so that
// it can be compared with the working directory; false (errno set) when it cannot be resolved.
static bool FollowLinks(const char *path, char *out, size_t size) {
  char cur[XFILE_PATH_SIZE], link[XFILE_PATH_SIZE], next[2 * XFILE_PATH_SIZE];
  if (!StrBoundedCopy(cur, path, sizeof cur)) return errno = ENAMETOOLONG, false;
  for (i32 hops = 0;; hops++) {
    struct stat st;
    if (lstat(cur, &st) != 0 || !S_ISLNK(st.st_mode)) break;
    if (hops >= 40) return errno = ELOOP, false;
    ssize_t n = readlink(cur, link, sizeof link - 1);
    if (n < 0) return false;
    link[n] = 0;
    const char *slash = strrchr(cur, '/');
    if (link[0] == '/' || !slash) snprintf(next, sizeof next, "%s", link);
    else snprintf(next, sizeof next, "%.*s/%s", (int)(slash - cur), cur, link);
    if (!StrBoundedCopy(cur, next, sizeof cur)) return errno = ENAMETOOLONG, false;
  }
  const char *slash = strrchr(cur, '/');
  char dir[XFILE_PATH_SIZE];
  FolderOf(cur, dir, sizeof dir);
  char *real = realpath(dir, NULL);
  if (!real) return false;
  int len = snprintf(next, sizeof next, "%s/%s", real, slash ? slash + 1 : cur);
  free(real);
  if (len < 0 || (size_t)len >= size) return errno = ENAMETOOLONG, false;
  Normalize(next, out);
  return true;
}

// True when the canonical path lies in the process's (canonical) working directory.
static bool InsideWorkingDir(const char *path) {
  char cwd[XFILE_PATH_SIZE], root[XFILE_PATH_SIZE];
  if (!getcwd(cwd, sizeof cwd)) return false;
  Normalize(cwd, root);
  return Under(path, root) && strcmp(path, root) != 0;
}

// The file a write of target replaces, into real: target itself or, when target is a link, the
// file it names. False (errno set) when the folder cannot be resolved (one that does not exist
// fails here as the open would) or when, every link on the way resolved, it lies outside the
// working directory: a folder of the game may be a link too, and where it leads the file
// would land. A refusal sets status to XFILE_STATUS_ERROR.
static bool ReplacedFile(const char *target, char *real, size_t size, XFileStatus *status, u32 mode) {
  char resolved[XFILE_PATH_SIZE];
  if (!FollowLinks(target, resolved, sizeof resolved)) return false;
  if (!InsideWorkingDir(resolved)) {
    if (!(mode & XFILE_MODE_CACHE))
      Log(LOG_ERROR, "XFileOpen: %s - a link to %s: writing outside the working directory is not allowed\n",
          target, resolved);
    *status = XFILE_STATUS_ERROR;
    return errno = EACCES, false;
  }
  // A link at the name is written through: the file it names is replaced in its own folder.
  struct stat st;
  const bool link = lstat(target, &st) == 0 && S_ISLNK(st.st_mode);
  if (!StrBoundedCopy(real, link ? resolved : target, size)) return errno = ENAMETOOLONG, false;
  return true;
}

// Writes a twin's tail, ".<pid>-<count>", at out (room bytes); false when it does not fit.
// By hand: every rewrite of a cache names a twin, and printf would double what that costs.
static bool PutTwinTail(char *out, size_t room, u32 pid, u32 count) {
  char back[24];  // the tail backwards
  size_t n = 0;
  for (u32 v = count;; v /= 10) {
    back[n++] = (char)('0' + v % 10);
    if (v < 10) break;
  }
  back[n++] = '-';
  for (u32 v = pid;; v /= 10) {
    back[n++] = (char)('0' + v % 10);
    if (v < 10) break;
  }
  back[n++] = '.';
  if (n >= room) return false;
  for (size_t i = 0; i < n; i++) out[i] = back[n - 1 - i];
  out[n] = 0;
  return true;
}

FILE *XFileReplaceBegin(const char *target, const char *suffix, char *twin, size_t twinSize,
                        XFileStatus *status, u32 mode) {
  XFileStatus ignored;
  if (!status) status = &ignored;
  *status = XFILE_STATUS_NULLARG;
  if (!target || !suffix || !twin || !twinSize) return errno = EINVAL, nullptr;
  // A listing held for the end of the batch goes out first, so that this write, not
  // the older held one, is what the file holds afterwards.
  XFileFlushHeldFor(target);
  *status = XFILE_STATUS_FILENOTOPEN;
  char real[XFILE_PATH_SIZE];
  if (!ReplacedFile(target, real, sizeof real, status, mode)) return nullptr;
  struct stat st;
  bool exists = stat(real, &st) == 0;
  // A rename would replace a file whatever its permissions; the process's own right to write
  // it decides (root may, an ordinary user may not write a 0444 file).
  if (exists && faccessat(AT_FDCWD, real, W_OK, AT_EACCESS) != 0) {
    int error = errno;
    Log(LOG_ERROR, "XFileOpen: %s - %s, the file is left unchanged\n", real, strerror(error));
    return errno = error, nullptr;
  }
  // A second engine in the same folder writes the same files: a twin shared with it would
  // be emptied under its writer, or renamed by it half written. So each twin is this
  // process's own, and O_EXCL never opens what lies at its name, a link included: whatever
  // is there (another's twin, a killed run's leftover, a planted link) is left alone and the
  // next name is tried.
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  const int head = snprintf(twin, twinSize, "%s%s", real, suffix);
  if (head < 0 || (size_t)head >= twinSize) return errno = ENAMETOOLONG, nullptr;
  int fd = -1;
  for (i32 tries = 0; fd < 0 && tries < XFILE_TWIN_TRIES; tries++) {
    if (!PutTwinTail(twin + head, twinSize - (size_t)head, (u32)getpid(), ++xFileTwinCount))
      return errno = ENAMETOOLONG, nullptr;
    fd = open(twin, flags, 0666);
    if (fd < 0 && errno != EEXIST) return nullptr;
  }
  if (fd < 0) return nullptr;
  FILE *f = exists && fchmod(fd, st.st_mode & 0777) != 0 ? nullptr : fdopen(fd, "wb");
  if (!f) {
    int error = errno;
    close(fd);
    unlink(twin);
    return errno = error, nullptr;
  }
  *status = XFILE_STATUS_OK;
  return f;
}

// After a rename, the folder's entry for the new file: synced so that the replacement itself
// survives a power loss.
static void SyncFolderOf(const char *path) {
  char dir[XFILE_PATH_SIZE];
  FolderOf(path, dir, sizeof dir);
  int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The file a twin stands for: the twin without its process's tail (".<pid>-<count>", the text
// from its last '.') and the suffixLength bytes of the suffix before it. False when twin is
// no such name.
static bool TwinTarget(const char *twin, size_t suffixLength, char *out, size_t size) {
  const char *tail = twin ? strrchr(twin, '.') : NULL;
  if (!tail || !tail[1]) return false;
  for (const char *p = tail + 1; *p; p++)
    if (!(*p >= '0' && *p <= '9') && *p != '-') return false;
  size_t n = (size_t)(tail - twin);
  if (n <= suffixLength || n - suffixLength >= size) return false;
  memcpy(out, twin, n - suffixLength);
  out[n - suffixLength] = 0;
  return true;
}

bool XFileReplaceEnd(FILE *f, const char *twin, size_t suffixLength, bool ok, u32 mode) {
  const bool durable = !(mode & XFILE_MODE_CACHE);
  // A late write error shows at the flush or the close.
  if (!f || ferror(f) || fflush(f) != 0) ok = false;
  if (ok && durable && fsync(fileno(f)) != 0) ok = false;
  if (f && fclose(f) != 0) ok = false;
  char target[XFILE_PATH_SIZE];
  if (!TwinTarget(twin, suffixLength, target, sizeof target)) return errno = EINVAL, false;
  if (ok && rename(twin, target) == 0) {
    if (durable) SyncFolderOf(target);
    return true;
  }
  int error = errno;
  unlink(twin);
  errno = error;
  return false;
}

// Writing stays inside the working directory: a leading "/" is taken relative to it by the
// composition, but never opened as an absolute host path.
static bool WriteRefused(const char *name, u32 mode) {
  if (!ClimbsOut(name) && !((mode & XFILE_MODE_NOSEARCH) && IsSeparator(name[0]))) return false;
  if (!(mode & XFILE_MODE_CACHE))
    Log(LOG_ERROR, "XFileOpen: %s - writing outside the working directory is not allowed\n", name);
  errno = EACCES;
  return true;
}

// Host path of name (as a write of mode would compose it) into out; false when it does not fit.
static bool WritePath(char *out, size_t size, const char *name, u32 mode) {
  if (mode & XFILE_MODE_NOSEARCH) return StrBoundedCopy(out, name, size);
  return ComposePath(out, size, (const char *)xFilePathStack.data[0], name);
}

// After a write of name failed for want of its folder: the first folder on its way that does
// not exist, named as the game names it. errno is kept.
static void LogMissingFolder(const char *name, u32 mode) {
  struct KeepErrno {
    int value = errno;
    ~KeepErrno() { errno = value; }
  } keep;
  char folder[XFILE_PATH_SIZE], host[XFILE_PATH_SIZE];
  for (const char *p = name + (IsSeparator(name[0]) ? 1 : 0); *p; p++) {
    if (!IsSeparator(*p)) continue;
    size_t n = (size_t)(p - name);
    if (n >= sizeof folder) return;
    memcpy(folder, name, n);
    folder[n] = 0;
    struct stat st;
    if (!WritePath(host, sizeof host, folder, mode)) return;
    PathToNative(host);
    if (stat(host, &st) == 0) continue;
    if (errno == ENOENT)
      Log(LOG_ERROR, "XFileOpen: %s - the folder %s does not exist\n", name, folder);
    return;
  }
}

XFileStatus XFileOpenReplacement(XFile **out, const char *name, const char *suffix, u32 mode) {
  if (!out) return XFILE_STATUS_NULLARG;
  *out = NULL;
  if (!name || !suffix) return XFILE_STATUS_NULLARG;
  char temp[XFILE_PATH_SIZE], host[XFILE_PATH_SIZE], twin[XFILE_PATH_SIZE];
  int len = snprintf(temp, sizeof temp, "%s%s", name, suffix);
  if (len < 0 || (size_t)len >= sizeof temp) return XFILE_STATUS_ERROR;
  if (WriteRefused(temp, mode)) return XFILE_STATUS_ERROR;
  if (!WritePath(host, sizeof host, name, mode) || strlen(host) + strlen(suffix) >= sizeof twin)
    return XFILE_STATUS_FILENOTOPEN;
  if (!(mode & XFILE_MODE_NONAMECHECK)) {
    StrBoundedCopy(twin, host, sizeof twin);
    strcat(twin, suffix);  // fits: checked above
    XFileCheckNameLength(twin);
  }
  PathToNative(host);
  XFileStatus status;
  FILE *f = XFileReplaceBegin(host, suffix, twin, sizeof twin, &status, mode);
  if (!f) {
    if (errno == ENOENT && !(mode & XFILE_MODE_CACHE)) LogMissingFolder(name, mode);
    return status;
  }
  XFile *xf = (XFile *)BAllocAlloc(&xFileBAlloc, NULL);
  memset(xf, 0, sizeof *xf);
  StrBoundedCopy(xf->path, twin, sizeof xf->path);
  xf->file = f;
  xf->mode = (mode | XFILE_MODE_WRITE) & ~(u32)(XFILE_MODE_READ | XFILE_MODE_APPEND);
  xf->replaceSuffix = (i32)strlen(suffix);
  IndexInsert(&xFileOpenList, xf, NULL);
  *out = xf;
  return XFILE_STATUS_OK;
}

bool XFileReplacementTarget(const XFile *xf, char *out, size_t size) {
  if (!xf || !out || xf->replaceSuffix <= 0) return false;
  return TwinTarget(xf->path, (size_t)xf->replaceSuffix, out, size);
}

bool XFileCloseReplacement(XFile **pxf, bool ok) {
  if (!pxf || !*pxf) return false;
  XFile *xf = *pxf;
  char twin[XFILE_PATH_SIZE];
  StrBoundedCopy(twin, xf->path, sizeof twin);
  size_t cut = (size_t)(xf->replaceSuffix > 0 ? xf->replaceSuffix : 0);
  const u32 mode = xf->mode;
  FILE *f = xf->file;
  xf->file = NULL;
  XFileClose(pxf);
  if (!cut) {
    if (f) fclose(f);
    return false;
  }
  return XFileReplaceEnd(f, twin, cut, ok, mode);
}

// The fopen mode of an open of mode.
static void FopenMode(u32 mode, char fmode[4]) {
  size_t m = 0;
  if (mode & XFILE_MODE_APPEND) fmode[m++] = 'a';
  else if (mode & XFILE_MODE_WRITE) fmode[m++] = 'w';
  if (mode & XFILE_MODE_READ) fmode[m++] = 'r';
  fmode[m++] = 'b';
  fmode[m] = 0;
}

// The host path of name in gamePath (NULL: name as given) into xf->path, as a write composes
// it or a read finds it; false when there is none. The first path a read refuses goes to
// refused.
static bool CandidatePath(XFile *xf, const char *gamePath, const char *name, bool writes,
                          char *refused) {
  if (writes) {
    bool whole = gamePath ? ComposePath(xf->path, sizeof xf->path, gamePath, name)
                          : StrBoundedCopy(xf->path, name, sizeof xf->path);
    if (whole) PathToNative(xf->path);
    return whole;
  }
  XFileStatus where = XFileReadPath(xf->path, sizeof xf->path, gamePath, name);
  if (where == XFILE_STATUS_FILENOTFOUND && !refused[0])
    StrBoundedCopy(refused, xf->path, XFILE_PATH_SIZE);
  return where == XFILE_STATUS_OK;
}

// Opens the disk file at xf->path (a read only a regular file) and takes its size and time;
// false when it is not there or cannot be held.
static bool OpenDiskFile(XFile *xf, u32 mode, bool writes, const char *fmode) {
  struct stat st;
  if (writes) {
    xf->file = fopen(xf->path, fmode);
    // Kept as a stream without size or time.
    if (xf->file && fstat(fileno(xf->file), &st) != 0) return true;
  } else {
    xf->file = OpenRegular(xf->path, fmode, &st);
  }
  return xf->file && LoadDiskFile(xf, mode, st);
}

static XFileStatus OpenFile(XFile **out, const char *name, u32 mode, i32 depth, char *refused) {
  if (!out) return XFILE_STATUS_NULLARG;
  *out = NULL;
  if (!(mode & (XFILE_MODE_READ | XFILE_MODE_WRITE | XFILE_MODE_APPEND)))
    return XFILE_STATUS_IMPROPERMODE;
  if (!name) return XFILE_STATUS_NULLARG;
  bool writes = (mode & (XFILE_MODE_WRITE | XFILE_MODE_APPEND)) != 0;
  bool noSearch = (mode & XFILE_MODE_NOSEARCH) != 0;
  if (writes && WriteRefused(name, mode)) return XFILE_STATUS_ERROR;

  XFile *xf = (XFile *)BAllocAlloc(&xFileBAlloc, NULL);
  memset(xf, 0, sizeof *xf);
  *out = xf;
  // Until the record is on the open list nothing would give it back when a fatal stop
  // (a name too long, a damaged archive member) unwinds, as it does in the fuzz builds.
  struct Pending {
    XFile **out;
    XFile *xf;
    u32 mode;
    ~Pending() {
      if (!xf) return;
      if (*out == xf) *out = NULL;
      ReleaseRecord(xf, mode);
    }
  } pending{out, xf, mode};

  char fmode[4];
  FopenMode(mode, fmode);

  i32 top = (mode & XFILE_MODE_READ) ? xFilePathStack.count - 1 : 0;
  i32 passes = noSearch ? 1 : top + 1;
  bool found = false, member = false;
  for (i32 pass = 0; pass < passes && !found; pass++) {
    const char *gamePath = noSearch ? NULL : (const char *)xFilePathStack.data[top - pass];
    if (!CandidatePath(xf, gamePath, name, writes, refused)) continue;
    if (!(mode & XFILE_MODE_NONAMECHECK)) XFileCheckNameLength(xf->path);
    found = OpenDiskFile(xf, mode, writes, fmode);
    if (found) break;
    char alias[XFILE_ALIAS_MEMBER_MAX + 1];
    ReadAlias(xf->path, mode, alias);
    if (alias[0]) {
      pending.xf = NULL;
      return FollowAlias(out, xf, name, alias, mode, depth, refused);
    }
    if ((mode & XFILE_MODE_READ) && !(mode & XFILE_MODE_WRITE) && OpenMember(xf, mode))
      found = member = true;
  }

  pending.xf = NULL;
  if (!found || (!xf->file && xf->size == 0)) {
    ReleaseRecord(xf, mode);
    *out = NULL;
    if (!noSearch) return OpenFile(out, name, mode | XFILE_MODE_NOSEARCH, depth, refused);
    return (mode & XFILE_MODE_WRITE) ? XFILE_STATUS_FILENOTOPEN : XFILE_STATUS_FILENOTFOUND;
  }
  xf->mode = mode | (member ? (u32)XFILE_MODE_ARCHIVE : 0u);
  IndexInsert(&xFileOpenList, xf, NULL);
  return XFILE_STATUS_OK;
}

XFileStatus XFileOpen(XFile **out, const char *name, u32 mode) {
  XFileFlushHeldFor(name);
  char refused[XFILE_PATH_SIZE] = "";
  XFileStatus status = OpenFile(out, name, mode, 0, refused);
  if (status != XFILE_STATUS_OK && refused[0])
    Log(LOG_WARNING, "XFileOpen: %s - %s lies outside the game's directories, not read\n", name,
        refused);
  return status;
}

XFileStatus XFileClose(XFile **pxf) {
  if (!pxf || !*pxf) return XFILE_STATUS_NULLARG;
  XFile *xf = *pxf;
  i32 slot;
  // A record that is not open (closed twice through a stale pointer) is left alone.
  if (!IndexFind(&xFileOpenList, xf, NULL, &slot)) return XFILE_STATUS_NULLARG;
  XFileStatus status = (xf->image || xf->file || xf->size) ? XFILE_STATUS_OK
                                                          : XFILE_STATUS_FILENOTOPEN;
  IndexDeleteElement(&xFileOpenList, slot, NULL);
  ReleaseRecord(xf, xf->mode);
  *pxf = NULL;
  return status;
}

void XFileCloseAll(void) {
  while (xFileOpenList.count > 0) {
    XFile *xf = (XFile *)xFileOpenList.data[0];
    XFileClose(&xf);
  }
}

XFileStatus XFileReopenAsImage(XFile **pxf) {
  if (!pxf || !*pxf) return XFILE_STATUS_NULLARG;
  if ((*pxf)->image) return XFILE_STATUS_OK;
  char path[XFILE_PATH_SIZE];
  const char *rel = GameRelative((*pxf)->path, path, sizeof path);
  u32 mode = (*pxf)->mode & ~(XFILE_MODE_NOIMAGE | XFILE_MODE_ARCHIVE);
  XFileStatus status = XFileClose(pxf);
  if (status != XFILE_STATUS_OK) return status;
  // The relative part is composed under the working directory again, so it must not be
  // taken as an absolute name.
  if (rel) return XFileOpen(pxf, rel, mode & ~XFILE_MODE_NOSEARCH);
  return XFileOpen(pxf, path, mode | XFILE_MODE_NOSEARCH);
}

void XFileSwapFields(void *buffer, i32 count, const XFileSwapField *table) {
  u8 *b = (u8 *)buffer;
  for (const XFileSwapField *f = table; f && f->size; f++) {
    if ((uint64_t)f->offset + f->size > (uint64_t)(count > 0 ? count : 0)) continue;
    u8 *p = b + f->offset;
    if (f->size == 2) {
      u8 t = p[0]; p[0] = p[1]; p[1] = t;
    } else if (f->size == 4) {
      u8 t = p[0]; p[0] = p[3]; p[3] = t;
      t = p[1]; p[1] = p[2]; p[2] = t;
    }
  }
}

// Writes go to a stream: a memory image, or a record with neither, refuses them.
static XFileStatus WriteTarget(const XFile *xf) {
  if (xf->image) return XFILE_STATUS_CANTWRITEIMAGE;
  return xf->file ? XFILE_STATUS_OK : XFILE_STATUS_FILENOTOPEN;
}

static XFileStatus WriteIndented(XFile *xf, const char *p, i32 count) {
  static const char spaces[64] = "                                                               ";
  while (count > 0) {
    if (xf->atLineStart && *p != '\n' && xf->indent > 0) {
      for (i32 left = xf->indent; left > 0;) {
        i32 n = left < 63 ? left : 63;
        if (fwrite(spaces, 1, (size_t)n, xf->file) != (size_t)n) return XFILE_STATUS_WRITEERROR;
        left -= n;
      }
    }
    xf->atLineStart = 0;
    const char *nl = (const char *)memchr(p, '\n', (size_t)count);
    i32 n = nl ? (i32)(nl - p) + 1 : count;
    if (fwrite(p, 1, (size_t)n, xf->file) != (size_t)n) return XFILE_STATUS_WRITEERROR;
    if (nl) xf->atLineStart = 1;
    p += n;
    count -= n;
  }
  return XFILE_STATUS_OK;
}

XFileStatus XFileWrite(XFile *xf, void *buffer, i32 count, const XFileSwapField *table) {
  if (!xf || !buffer || count <= 0) return XFILE_STATUS_NULLARG;
  if (XFileStatus refused = WriteTarget(xf)) return refused;
  bool swap = table && XFileSwaps(xf);
  if (swap) XFileSwapFields(buffer, count, table);
  XFileStatus status;
  if (xf->mode & XFILE_MODE_INDENT)
    status = WriteIndented(xf, (const char *)buffer, count);
  else
    status = fwrite(buffer, 1, (size_t)count, xf->file) == (size_t)count ? XFILE_STATUS_OK
                                                                         : XFILE_STATUS_WRITEERROR;
  if (swap) XFileSwapFields(buffer, count, table);
  return status;
}

XFileStatus XFilePrintf(XFile *xf, const char *format, ...) {
  if (!xf || !format) return XFILE_STATUS_NULLARG;
  if (XFileStatus refused = WriteTarget(xf)) return refused;
  va_list args;
  va_start(args, format);
  XFileStatus status = XFILE_STATUS_OK;
  if (xf->mode & XFILE_MODE_INDENT) {
    char *text = (char *)ScratchAlloc(XFILE_PRINTF_BYTES);
    vsnprintf(text, XFILE_PRINTF_BYTES, format, args);
    i32 n = (i32)strlen(text);
    if (n) status = XFileWrite(xf, text, n, NULL);
    ScratchFree(text, XFILE_PRINTF_BYTES);
  } else if (vfprintf(xf->file, format, args) < 0) {
    status = XFILE_STATUS_WRITEERROR;
  }
  va_end(args);
  return status;
}

XFileStatus XFileWriteQuoted(XFile *xf, const char *text) {
  if (!xf || !text) return XFILE_STATUS_NULLARG;
  if (XFileStatus refused = WriteTarget(xf)) return refused;
  if (fputc('"', xf->file) == EOF) return XFILE_STATUS_WRITEERROR;
  for (const char *p = text; *p;) {
    const char *q = strchr(p, '"');
    size_t n = q ? (size_t)(q - p) + 1 : strlen(p);  // a quote ends its run and is written again
    if (fwrite(p, 1, n, xf->file) != n) return XFILE_STATUS_WRITEERROR;
    if (q && fputc('"', xf->file) == EOF) return XFILE_STATUS_WRITEERROR;
    p += n;
  }
  if (fputc('"', xf->file) == EOF) return XFILE_STATUS_WRITEERROR;
  return XFILE_STATUS_OK;
}

void XFileSkipBOM(XFile *xf) {
  static const u8 bom[3] = {0xEF, 0xBB, 0xBF};
  if (!xf) return;
  if (xf->image) {
    if (xf->position == 0 && xf->size >= 3 && memcmp(xf->image, bom, 3) == 0) xf->position = 3;
  } else if (xf->file && ftell(xf->file) == 0) {
    u8 head[3];
    size_t n = fread(head, 1, 3, xf->file);
    if (n != 3 || memcmp(head, bom, 3) != 0) fseek(xf->file, 0, SEEK_SET);
  }
}

void XFileGets(XFile *xf, char *buffer, i32 capacity) {
  if (!buffer || capacity < 1) return;
  i32 n = 0, max = capacity - 1;
  if (xf && xf->image) {
    const u8 *image = xf->image;
    i32 pos = xf->position, size = xf->size;
    while (n < max && pos < size) {
      u8 c = image[pos++];
      if (c == '\r' || c == '\n') {
        buffer[n++] = '\n';
        if (pos < size && image[pos] == (c == '\r' ? '\n' : '\r')) pos++;
        break;
      }
      buffer[n++] = (char)c;
    }
    xf->position = pos;
  } else if (xf && xf->file) {
    int c;
    while (n < max && (c = fgetc(xf->file)) != EOF) {
      if (c == '\r' || c == '\n') {
        buffer[n++] = '\n';
        int d = fgetc(xf->file);
        if (d != EOF && d != (c == '\r' ? '\n' : '\r')) ungetc(d, xf->file);
        break;
      }
      buffer[n++] = (char)c;
    }
  }
  buffer[n] = 0;
}

XFileStatus XFileSeek(XFile *xf, i32 offset, i32 whence) {
  if (!xf) return XFILE_STATUS_NULLARG;
  if (xf->image) {
    int64_t to;
    if (whence == 0) to = offset;
    else if (whence == 1) to = (int64_t)xf->position + offset;
    else if (whence == 2) to = (int64_t)xf->size - offset;
    else return XFILE_STATUS_BADSEEK;
    if (to < 0) {
      xf->position = 0;
      return XFILE_STATUS_BADSEEK;
    }
    if (to > xf->size) {
      xf->position = xf->size;
      return XFILE_STATUS_BADSEEK;
    }
    xf->position = (i32)to;
    return XFILE_STATUS_OK;
  }
  if (!xf->file) return XFILE_STATUS_FILENOTOPEN;
  int rc;
  if (whence == 0) rc = fseek(xf->file, offset, SEEK_SET);
  else if (whence == 1) rc = fseek(xf->file, offset, SEEK_CUR);
  else if (whence == 2) rc = fseek(xf->file, -(long)offset, SEEK_END);
  else rc = -1;
  return rc == 0 ? XFILE_STATUS_OK : XFILE_STATUS_BADSEEK;
}

i32 XFileTell(XFile *xf) {
  if (!xf) return -1;
  if (xf->image) return xf->position;
  if (xf->file) return (i32)ftell(xf->file);
  return 0;
}

int XFileEOF(XFile *xf) {
  if (!xf) return 1;
  if (xf->image) return xf->position >= xf->size;
  if (xf->file) return feof(xf->file) ? 1 : 0;
  return 1;
}

i32 XFileLineNumber(XFile *xf) {
  if (!xf) return (i32)XFILE_STATUS_NULLARG;
  if (!xf->image) return (i32)XFILE_STATUS_FILENOTIMAGE;
  i32 end = xf->position < xf->size ? xf->position : xf->size;
  i32 line = 1;
  for (i32 i = 0; i < end; i++) line += xf->image[i] == '\n';
  return line;
}

XFileStatus XFileFindPath(const char *name, char *out, i32 size) {
  if (!name || !out || size < 1) return XFILE_STATUS_NULLARG;
  out[0] = 0;
  XFile *xf;
  if (XFileOpen(&xf, name, XFILE_MODE_READ | XFILE_MODE_NOIMAGE) != XFILE_STATUS_OK)
    return XFILE_STATUS_FILENOTFOUND;
  XFileGamePath(xf->path, out, (size_t)size);
  XFileClose(&xf);
  return XFILE_STATUS_OK;
}

void XFileGamePath(const char *hostPath, char *out, size_t size) {
  if (!hostPath || !out || !size) return;
  char path[XFILE_PATH_SIZE];
  const char *rel = GameRelative(hostPath, path, sizeof path);
  StrBoundedCopy(out, rel ? rel : hostPath, size);
}

void XFilePushPath(const char *path) {
  if (!path) return;
  if (strlen(path) >= STR256_BYTES) {
    Log(LOG_ERROR, "XFilePushPath: %s is longer than %d characters\n", path, STR256_BYTES - 1);
    return;
  }
  PushPath(path);
}

void XFilePopPath(char *out, i32 size) { PopPath(out, size > 0 ? (size_t)size : 0); }

i32 XFilePathDepth(void) { return xFilePathStack.count; }

XFileStatus XFileChDir(const char *path) {
  if (!path) return XFILE_STATUS_NULLARG;
  if (!*path) return XFILE_STATUS_OK;
  if (path[0] == '/') {
    return StrBoundedCopy(xFileSubDir, path, sizeof xFileSubDir) ? XFILE_STATUS_OK
                                                                  : XFILE_STATUS_ERROR;
  }
  char sub[XFILE_PATH_SIZE];
  StrBoundedCopy(sub, xFileSubDir, sizeof sub);
  while (strncasecmp(path, "..", 2) == 0) {
    PathStripLast(sub);
    path += 2;
    if (*path == '/') path++;
  }
  char joined[XFILE_PATH_SIZE];
  if (!XFileJoinChecked(joined, sizeof joined, sub, &path, 1)) return XFILE_STATUS_ERROR;
  StrBoundedCopy(xFileSubDir, joined, sizeof xFileSubDir);
  return XFILE_STATUS_OK;
}

void XFileLogPathStack(i32 level, const char *name) {
  for (i32 i = xFilePathStack.count - 1; i >= 0; i--)
    Log(level, "XFileLogPathStack: searched = %s/%s\n", (const char *)xFilePathStack.data[i],
        name ? name : "");
}

const char *XFileStatusText(XFileStatus status) {
  switch (status) {
#define XFILE_STATUS_TEXT(name, code, text) \
  case XFILE_STATUS_##name:                 \
    return "XFILE_STATUS_" #name ": " text;
    XFILE_STATUS_LIST(XFILE_STATUS_TEXT)
#undef XFILE_STATUS_TEXT
  }
  return "unknown error";
}

void XFileLogEmpty(const char *who, const char *name, XFileStatus status) {
  if (status != XFILE_STATUS_FILENOTFOUND || !name) return;
  XFile *xf = NULL;
  // The layer's own open: a name outside the game was named once already.
  char refused[XFILE_PATH_SIZE] = "";
  if (OpenFile(&xf, name, XFILE_MODE_READ | XFILE_MODE_NOIMAGE, 0, refused) != XFILE_STATUS_OK) return;
  const bool empty = xf->file && xf->size == 0;
  XFileClose(&xf);
  if (empty) Log(LOG_ERROR, "%s: %s - the file is empty\n", who ? who : "XFileOpen", name);
}

i32 XFileCheckNameLength(const char *path) {
  if (!path) return 0;
  i32 n = (i32)strlen(XFileLastComponent(path));
  if (n > XFILE_NAME_COMPONENT_MAX) {
    Log(LOG_ERROR, "XFileCheckNameLength(: %s > 31 characters\n", path);
    SysExit(SYSEXIT_FATAL);
  }
  return n;
}

void XFileInit(void) {
  char cwd[4096];
  SysGetCwd(cwd, sizeof cwd);
  if (!cwd[0] || !StrBoundedCopy(xFileWorkingDir, cwd, sizeof xFileWorkingDir)) {
    // Relative composition still reaches the right files when the real path is unusable.
    Log(LOG_ERROR, "XFileInit: cannot use the working directory %s, using .\n", cwd);
    StrBoundedCopy(xFileWorkingDir, ".", sizeof xFileWorkingDir);
  }
  PathToUnix(xFileWorkingDir);
  size_t n = strlen(xFileWorkingDir);
  if (n && xFileWorkingDir[n - 1] == '/') xFileWorkingDir[n - 1] = 0;
  xFileSubDir[0] = 0;
  IndexInit(&xFileOpenList, 256, "xFileOpenList", 0);
  IndexInit(&xFilePathStack, 256, "xFilePathStack", INDEX_FLAG_KEEPORDER);
  DArrayInit(&xFilePathRoots, (i32)sizeof(GameRoot), "xFilePathRoots");
  IndexInit(&xFileUnreadable, 256, "xFileUnreadable", 0);
  // Records are larger than on the 32-bit engine; the block bound keeps several per block.
  BAllocInit(&xFileBAlloc, "xFileBAlloc", (i32)sizeof(XFile), 16384, 0, NULL, NULL, NULL);
  PushPath("");
}

void XFileUnInit(void) {
  xFileWorkingDir[0] = 0;
  xFileSubDir[0] = 0;
  XFileCloseAll();
  BAllocFree(&xFileBAlloc);
  IndexFree(&xFileOpenList);
  for (i32 i = 0; i < xFilePathStack.count; i++) Str256Free((Str256)xFilePathStack.data[i]);
  IndexFree(&xFilePathStack);
  DArrayFree(&xFilePathRoots);
  for (i32 i = 0; i < xFileUnreadable.count; i++) {
    char *copy = (char *)xFileUnreadable.data[i];
    MemFree(copy, (int64_t)strlen(copy) + 1);
  }
  if (xFileUnreadable.state == INDEX_STATE_ALLOCATED) IndexFree(&xFileUnreadable);
  Log(LOG_BOOT, "XFileUnInit: UnInitializing\n");
}

const char *XFileGetWorkingDir(void) { return xFileWorkingDir; }
const char *XFileGetSubDir(void) { return xFileSubDir; }
i32 XFileGetPathCount(void) { return xFilePathStack.count; }
const char *XFileGetPath(i32 i) {
  return i >= 0 && i < xFilePathStack.count ? (const char *)xFilePathStack.data[i] : NULL;
}
i32 XFileGetOpenCount(void) { return xFileOpenList.count; }
i32 XFileGetRecordCount(void) { return xFileBAlloc.liveCount; }
void XFileSetResImageAlloc(void *(*alloc)(i32 size)) { xFileResImageAlloc = alloc; }

void XFileHoldBegin(void) { xFileHoldDepth++; }

void XFileHoldEnd(void) {
  if (xFileHoldDepth > 0 && --xFileHoldDepth == 0) XFileFlushHeld();
}

bool XFileHolding(void) { return xFileHoldDepth > 0; }

void XFileHoldWrite(const char *fileName, void (*write)(void)) {
  if (xFileHeldWrite && xFileHeldWrite != write) XFileFlushHeld();
  StrBoundedCopy(xFileHeldName, fileName ? fileName : "", sizeof xFileHeldName);
  xFileHeldWrite = write;
}

void XFileFlushHeld(void) {
  void (*write)(void) = xFileHeldWrite;
  // Cleared first: the writer opens files itself, and a stop inside it must not
  // start it again.
  xFileHeldWrite = NULL;
  if (write) write();
}

void XFileFlushHeldFor(const char *name) {
  if (!xFileHeldWrite) return;
  if (name) {
    const char *last = XFileLastComponent(name);
    // Case aside, as names on a case-blind disk or in a listing would match; a
    // replacement ("dirlist.txt.new") counts too, since renaming it ends as the file.
    if (strncasecmp(last, xFileHeldName, strlen(xFileHeldName)) != 0) return;
  }
  XFileFlushHeld();
}
