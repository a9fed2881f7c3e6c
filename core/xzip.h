// Zip and pk3 archives mounted into the game paths. Members are entered under
// the path they would have as files of their game path ("/gp/sub/a.png") in
// one index sorted by path; the archive format itself is read by minizip.
#pragma once

#include "core/common.h"

struct XZipDirEntry;

struct XZipFileEntry {
  StrId pathId;            // the member path, interned in "XZipStringStorage"
  XZipDirEntry *dirEntry;  // the directory that holds the member
  i32 archiveIndex;        // the archive the member is read from
  const char *pathText;    // the path's text, valid only right after XZipDirOpen
  u32 dosDate;             // DOS date and time; 0 for a directory
  u32 size;                // uncompressed bytes; 0 for a directory
  uint64_t filePos[2];         // minizip's position: central-directory offset, entry number
};

struct XZipDirEntry {
  StrId pathId;              // the directory path ("/" the top, "" above it)
  XZipFileEntry *firstFile;  // the entry of this directory that sorts first
};

// The information of one member that XZipAddEntry takes from the archive.
struct XZipMemberInfo {
  u32 dosDate;
  u32 size;
};

// Creates and selects "XZipStringStorage" and the archive and member indexes.
void XZipInit(void);
// Closes every archive and frees the indexes.
void XZipUnInit(void);
// Mounts every ".zip" and ".pk3" archive lying in path (relative to the working directory), in name order.
void XZipAddPath(const char *path);
// Mounts one archive of dir; an archive already mounted is not opened again.
void XZipAdd(const char *dir, const char *fileName);
// Enters path (and its directories) as read from archiveIndex; info NULL enters a directory.
XZipFileEntry *XZipAddEntry(const char *path, i32 archiveIndex, const XZipMemberInfo *info);
// The member with exactly that path, or NULL.
XZipFileEntry *XZipFind(const char *memberPath);
// The largest member that is read: no file of a game comes near it, and a member is read
// whole into memory.
enum { XZIP_MEMBER_BYTES_MAX = 256 << 20 };

// Stops the engine (314, with the read's message) when the member claims more bytes
// than its archive can hold: a stored member more than the archive has left after
// its start, a compressed one more than deflate can make of those bytes; and, with
// a message naming both sizes, when it claims more than XZIP_MEMBER_BYTES_MAX.
// Callers check before they take a buffer of the claimed size.
void XZipCheckFile(XZipFileEntry *entry);
// Reads the whole member (size bytes) into buffer; a failing read stops the engine (314).
void XZipGetFile(XZipFileEntry *entry, void *buffer, i32 size);
// Lists the members and subdirectories directly in dirPath; true when there is one.
bool XZipDirOpen(const char *dirPath);
// The i-th listed entry, or NULL.
XZipFileEntry *XZipDirGet(i32 i);
// Number of listed entries.
i32 XZipDirCount(void);
// Empties the listing.
void XZipDirClose(void);
// Case-sensitive byte compare of two names (signed bytes); NULL gives 0.
int XZipCompareArchiveNames(const void *a, const void *b);

// Key callbacks of the member and directory indexes.
void XZipFileKeySet(void *entry, const void *pathText);
void XZipPathKeySet(void *entry, const void *pathText);
int XZipFileCompare(const void *a, const void *b);
int XZipPathCompare(const void *a, const void *b);
int XZipFileKeyCompare(const void *pathText, const void *entry);
int XZipPathKeyCompare(const void *pathText, const void *entry);

// Number of mounted archives.
i32 XZipArchiveCount(void);
