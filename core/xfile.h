// The virtual file system: every file the engine reads or writes. Names are
// searched in the game-path stack, top first, with alias files (name + ".a")
// and the members of the archives mounted for each path. Read-only opens come
// back as memory images; everything else stays a stdio stream.
#pragma once

#include <cstdio>
#include <cstring>

#include "core/common.h"

enum : u32 {
  XFILE_MODE_READ = 0x1,          // read; searches every game path, top first
  XFILE_MODE_WRITE = 0x2,         // write; only the working directory (entry 0)
  XFILE_MODE_LITTLEENDIAN = 0x4,  // little-endian data: swap tables are ignored
  XFILE_MODE_BIGENDIAN = 0x8,     // big-endian data: swap tables apply (unless 0x4)
  XFILE_MODE_INDENT = 0x10,       // indented text output
  XFILE_MODE_RESIMAGE = 0x20,     // image from the resource pool, owned by the caller
  XFILE_MODE_NOIMAGE = 0x40,      // never load an image; members are only located
  XFILE_MODE_NOSEARCH = 0x100,    // the name as given, without the game paths
  XFILE_MODE_NONAMECHECK = 0x200, // skip the 31-character file-name check
  XFILE_MODE_APPEND = 0x400,      // append
  XFILE_MODE_ARCHIVE = 0x800,     // set by the layer on a file found in an archive
  // A file the engine rebuilds when it is lost (an image cache, a listing): its replacement
  // is not synced to the disk, and a place it may not be written is refused without a line.
  XFILE_MODE_CACHE = 0x1000,
};

// Every status of the file layer, once: X(name, code, text). XFileStatusText gives
// "XFILE_STATUS_name: text".
#define XFILE_STATUS_LIST(X)                                                               \
  X(OK, 0, "ok")                                                                           \
  X(ERROR, 0x80000000u, "error")                                                           \
  X(FILENOTFOUND, 0x80000001u, "file not found")                                           \
  X(NULLARG, 0x80000002u, "null xfile argument")                                           \
  X(IMPROPERMODE, 0x80000003u, "mode does not allow that operation")                       \
  X(BADSEEK, 0x80000004u, "seek out of range")                                             \
  X(FILENOTOPEN, 0x80000005u, "no open file")                                              \
  X(FILENOTIMAGE, 0x80000006u, "this operation only works on memory images")               \
  X(CANTWRITEIMAGE, 0x80000007u, "write operations are not permitted on memory images")    \
  X(WRITEERROR, 0x80000008u, "write operation failed - out of disk space?")                \
  X(EOF, 0x80000009u, "eof encountered")

typedef u32 XFileStatus;
enum : u32 {
#define XFILE_STATUS_ENUM(name, code, text) XFILE_STATUS_##name = code,
  XFILE_STATUS_LIST(XFILE_STATUS_ENUM)
#undef XFILE_STATUS_ENUM
};

enum {
  // Host paths are kept whole up to this size; a longer one is an error, never cut.
  XFILE_PATH_SIZE = 1024,
  XFILE_NAME_COMPONENT_MAX = 31,  // longest last component of a file name
  XFILE_ALIAS_MEMBER_MAX = 1024,  // largest alias file inside an archive
  XFILE_ALIAS_DEPTH_MAX = 16,     // aliases followed through other aliases
  XFILE_PRINTF_BYTES = 131072,    // indented XFilePrintf output is cut here
  XFILE_TWIN_TRIES = 64,          // twin names tried when the ones before are taken
};

// One field of a record to byte-swap: offset and size in bytes. A table ends with size 0.
struct XFileSwapField {
  u32 offset;
  u32 size;
};

struct XFile {
  char path[XFILE_PATH_SIZE];  // the host path that was opened
  u32 mode;                    // the open's mode bits, plus XFILE_MODE_ARCHIVE for a member
  FILE *file;                  // NULL for a memory image and an archive member
  i32 indent;                  // spaces written at each line start in indented output
  u32 atLineStart;             // 1 after a line feed in indented output; 0 at open
  u8 *image;                   // the whole file in memory, or NULL
  i32 size;                    // data bytes (lowered to what was actually read)
  i32 imageBytes;              // bytes taken for the image
  i32 position;                // read position in the image, 0..size
  u32 mtime;                   // seconds since the Epoch, or a member's DOS date and time
  i32 replaceSuffix;           // length of the suffix on path when the record is a replacement's twin
};

// Reads the working directory, creates the lists and pushes the base path (mounting its archives).
void XFileInit(void);
// Closes every open file, frees the records and the game-path stack.
void XFileUnInit(void);
// Finds and opens name; *out holds the record on XFILE_STATUS_OK and is NULL otherwise.
XFileStatus XFileOpen(XFile **out, const char *name, u32 mode);
// Gives back the image, closes the stream, frees the record and sets *xf to NULL.
XFileStatus XFileClose(XFile **xf);
// Closes every open file.
void XFileCloseAll(void);
// Turns a file opened with XFILE_MODE_NOIMAGE into a memory image (found again by its path).
XFileStatus XFileReopenAsImage(XFile **xf);

// Every rewrite of a file goes to a temporary twin beside it (its path, a suffix and a tail
// of the writing process's own, ".<pid>-<count>") that is renamed over it once every byte
// landed, so no failure loses the old file and two engines writing one file never share a
// twin: a reader sees the old file or the new one, whole. A target the process may not write
// is refused (the old file kept, a log line); a symbolic link is written through (the file it
// names is replaced in its own directory, the link stays), and a write whose folder, every
// link on the way resolved, lies outside the working directory is refused; the twin is
// created afresh, never through a link planted at its name, and what lies at a twin's name
// (another writer's twin, a killed run's leftover) is never removed; a replaced file keeps
// its permission bits. Unless it is a cache (XFILE_MODE_CACHE), the twin is synced to the disk
// before the rename and its folder after it, so that a save survives a power loss.

// Opens the twin of host path target for writing: its stream, or NULL with errno and *status
// (may be NULL) telling why. twin receives the twin's path. mode: XFILE_MODE_CACHE or 0.
FILE *XFileReplaceBegin(const char *target, const char *suffix, char *twin, size_t twinSize,
                        XFileStatus *status, u32 mode);
// Closes f and renames the twin over the file it stands for (twin without its tail and the
// suffixLength bytes of the suffix) when ok and every byte landed, else removes it; syncs
// unless mode holds XFILE_MODE_CACHE. False when nothing was replaced; errno then tells why.
bool XFileReplaceEnd(FILE *f, const char *twin, size_t suffixLength, bool ok, u32 mode);
// Opens a replacement of name, written where XFileOpen (name, mode with XFILE_MODE_WRITE) would
// write it; finish with XFileCloseReplacement. When name's folder does not exist, the folder is
// named in a line (not for a cache).
XFileStatus XFileOpenReplacement(XFile **out, const char *name, const char *suffix, u32 mode);
// The host path of the file the replacement xf stands for, into out; false when xf is none.
bool XFileReplacementTarget(const XFile *xf, char *out, size_t size);
// Closes a replacement; when ok and every write landed its target is replaced, else the target
// is untouched. True when replaced (errno tells why not after a failed rename).
bool XFileCloseReplacement(XFile **xf, bool ok);

// Byte-swaps the 2- and 4-byte fields of table that lie inside the first count bytes of buffer.
void XFileSwapFields(void *buffer, i32 count, const XFileSwapField *table);
// True when swap tables apply to xf's data.
inline bool XFileSwaps(const XFile *xf) {
  return (xf->mode & XFILE_MODE_BIGENDIAN) && !(xf->mode & XFILE_MODE_LITTLEENDIAN);
}
// fopen of path for reading, but only of a regular file (or a directory): a fifo, a device or a
// socket counts as missing (errno ENOENT), since a read of one may wait or never end; the first
// read refused for it logs a warning naming it.
FILE *XFileOpenRegular(const char *path, const char *mode);

// Reads up to count bytes (from the image or the stream) and swaps the fields of table; returns the bytes read.
inline i32 XFileRead(XFile *xf, void *buffer, i32 count, const XFileSwapField *table) {
  i32 n = 0;
  if (count <= 0) return 0;
  if (xf->image) {
    i32 left = xf->size - xf->position;
    n = count < left ? count : left;
    if (n < 0) n = 0;
    memcpy(buffer, xf->image + xf->position, (size_t)n);
    xf->position += n;
  } else if (xf->file) {
    n = (i32)fread(buffer, 1, (size_t)count, xf->file);
  }
  if (table && XFileSwaps(xf)) XFileSwapFields(buffer, n, table);
  return n;
}
// Writes count bytes (swapped by table, indented in XFILE_MODE_INDENT); the caller's buffer is unchanged.
XFileStatus XFileWrite(XFile *xf, void *buffer, i32 count, const XFileSwapField *table);
// Formatted write; indented output is cut at XFILE_PRINTF_BYTES.
XFileStatus XFilePrintf(XFile *xf, const char *format, ...) BRUME_PRINTF(2, 3);
// Writes text between double quotes with every inner double quote doubled.
XFileStatus XFileWriteQuoted(XFile *xf, const char *text);
// Steps over a UTF-8 byte-order mark at the start of a text file, which editors put
// there and which would otherwise become part of the first line.
void XFileSkipBOM(XFile *xf);
// Reads one line (CR, LF, CR LF and LF CR end it, stored as one LF); empty at the end of the file.
void XFileGets(XFile *xf, char *buffer, i32 capacity);
// Moves the read position (whence 0 start, 1 current, 2 back from the end); clamps with BADSEEK.
XFileStatus XFileSeek(XFile *xf, i32 offset, i32 whence);
// The read position; -1 for NULL.
i32 XFileTell(XFile *xf);
// 1 at the end of the data, for NULL and for a record with neither image nor stream.
int XFileEOF(XFile *xf);
// 1 plus the line feeds before the image position (for parser messages).
i32 XFileLineNumber(XFile *xf);
// Sets the indentation of indented output.
inline void XFileSetIndent(XFile *xf, i32 value) { xf->indent = value; }
// Adds value to the indentation of indented output.
inline void XFileAddIndent(XFile *xf, i32 value) { xf->indent += value; }

// Where name would be read from (relative to the working directory when under it) into out.
XFileStatus XFileFindPath(const char *name, char *out, i32 size);
// A host path as the engine names files (XFileFindPath's form): the part after the working
// directory, with '/' separators and its leading '/', when it lies there; else the path whole.
void XFileGamePath(const char *hostPath, char *out, size_t size);
// The last component of path: the text after its last '/', '\\' or ':', where a separator in
// the very last position does not count.
const char *XFileLastComponent(const char *path);
// Pushes a game path (it becomes the top) and mounts its archives; NULL does nothing.
void XFilePushPath(const char *path);
// Removes the top game path, copying it into out when given.
void XFilePopPath(char *out, i32 size);
// Game paths on the stack, the base path included.
i32 XFilePathDepth(void);
// Sets the current subdirectory ("/x" replaces it, ".." climbs).
XFileStatus XFileChDir(const char *path);
// Logs "XFileLogPathStack: searched = %s/%s" for every game path, top first.
void XFileLogPathStack(i32 level, const char *name);
// The text of a status; "unknown error" for any other value.
const char *XFileStatusText(XFileStatus status);
// For a reader about to report that it could not open name: a file that is there but empty
// opens as XFILE_STATUS_FILENOTFOUND, so when that is why, logs "<who>: <name> - the file is
// empty" at LOG_ERROR.
void XFileLogEmpty(const char *who, const char *name, XFileStatus status);
// The length of path's last component; above 31 it logs and stops the engine (314).
i32 XFileCheckNameLength(const char *path);

// first followed by each part through PathAppend; false, instead of a cut path, when it would
// not fit in size bytes.
bool XFileJoinChecked(char *out, size_t size, const char *first, const char *const *parts,
                      i32 count);
// The host path a read of name tries under gamePath, or with gamePath NULL in the retry without
// the game paths (a leading separator there means the game's root, never the host's). Reads
// reach only the working directory and the game paths' directories: a path outside them gives
// XFILE_STATUS_FILENOTFOUND (out still holds it, for the message); one too long XFILE_STATUS_ERROR.
XFileStatus XFileReadPath(char *out, size_t size, const char *gamePath, const char *name);
// The normalised working directory ("/" separators, no trailing "/").
const char *XFileGetWorkingDir(void);
// The current subdirectory (empty unless XFileChDir set one).
const char *XFileGetSubDir(void);
// Number of entries on the game-path stack (entry 0 is the base path).
i32 XFileGetPathCount(void);
// Game path i (0 the base path), or NULL outside the stack.
const char *XFileGetPath(i32 i);
// Number of open files.
i32 XFileGetOpenCount(void);
// Number of file records in use.
i32 XFileGetRecordCount(void);
// Installs the allocator of XFILE_MODE_RESIMAGE images (the resource pool's); NULL uses the heap.
void XFileSetResImageAlloc(void *(*alloc)(i32 size));

// Held writes. A writer that would rewrite one file after every item of a batch (the
// image loader's "dirlist.txt", once per image read) may, while a hold is on, keep
// the file's new bytes back and write them once. What is held goes out before
// anything could see the file: when the outermost hold ends, before any file whose
// last component starts with the held file's name is opened, before a directory is
// enumerated, and at every stop (shutdown and the fatal path call XFileFlushHeld).
// Holds nest; the frame loop and the start-up hold around their work.
void XFileHoldBegin(void);
// Ends one hold; the outermost end writes what is held.
void XFileHoldEnd(void);
// True while a hold is on: a writer may then hold its file back.
bool XFileHolding(void);
// Holds one write: write runs (once) when the held file must exist. fileName is the
// file's last component. Another write held before is written first.
void XFileHoldWrite(const char *fileName, void (*write)(void));
// Writes what is held now; nothing when nothing is.
void XFileFlushHeld(void);
// For the layer's own opens and enumerations: writes what is held when name (a file,
// or NULL for a directory enumeration) could show the held file.
void XFileFlushHeldFor(const char *name);
