// Directory listings: the enumeration of one host directory (DirFind) and the
// merged listing of a game directory over every game path, "dirlist.txt" and
// the mounted archives, sorted by name without case and without duplicates.
#pragma once

#include <dirent.h>

#include "core/common.h"
#include "core/xfile.h"

enum {
  XDIR_BUFFER_BYTES = 131072,  // one listing's entries and names
  XDIR_NAME_MAX = 127,         // longest name kept from a "dirlist.txt" line
  XDIR_LINE_BYTES = 4096,      // longest "dirlist.txt" line read whole
};

struct DirFind {
  DIR *handle;                 // NULL when closed
  struct dirent *entry;        // the entry last read
  i32 status;                  // 0 while entries come, -1 at the end or on failure
  char path[XFILE_PATH_SIZE];  // the directory being enumerated
  char pattern[128];           // always "*.*"; every entry is returned
  char name[256];              // the entry last read
};

// Opens the host directory path; false (status -1) when it cannot be opened or is too long.
bool DirFindFirst(DirFind *find, const char *path);
// The next entry's name (cut to nameSize - 1), modification time and size; false at the end.
bool DirFindNext(DirFind *find, char *nameOut, i32 nameSize, u32 *mtime, u32 *size);
// Closes the host directory.
void DirFindClose(DirFind *find);
// True when the entry last read is a directory.
bool DirIsDirectory(DirFind *find);
// True when the entry last read is a regular file (or a link to one).
bool DirIsRegularFile(DirFind *find);

// One entry of a merged listing: its three numbers, kept in the listing buffer as three
// u32 fields in this order just before the entry's NUL-terminated name. Each field is
// stored and loaded on its own, so the buffer layout does not hang on the struct's.
struct XDirEntry {
  u32 time;         // modification time, "dirlist.txt" time or the member's DOS date
  u32 size;         // size in bytes; 0 for an archive directory
  u32 isDirectory;  // 1 for a directory
};
enum { XDIR_ENTRY_HEADER = 12 };  // bytes of an XDirEntry's numbers before its name

// Lower-cased character compare; NULL on either side gives 0.
int XDirCompareNames(const void *a, const void *b);
// Parses one "dirlist.txt" line (name|time|size) in place; false for a line to skip.
bool XDirParseListLine(char *line, char *name, i32 nameSize, u32 *time, u32 *size);
// True when a "dirlist.txt" line can hold name: a control character would break the line
// or hide in it, a '|' would cut the name into other fields, and a line keeps no more than
// XDIR_NAME_MAX characters of it.
bool XDirListHolds(const char *name);

// Creates the listing index.
void XDirInit(void);
// Closes any listing and frees the index.
void XDirUnInit(void);
// Builds the merged listing of path (names ending with extension when given); false when a
// listing is already open or nothing was found.
bool XDirOpen(const char *path, const char *extension);
// Entry index in name order, or the cursor's entry (advancing it) for a negative index; NULL past the end.
const char *XDirRead(i32 index, u32 *time, u32 *size, u32 *isDirectory);
// Moves the cursor back to the first entry.
void XDirRewind(void);
// Closes the listing.
void XDirClose(void);
