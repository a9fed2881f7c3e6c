// The virtual file system: files over the stack of game paths and archives.
#pragma once

#include "core/common.h"

enum {
  XFILE_MODE_READ = 0x1,  // read; searches every game path, top first
};

typedef u32 XFileStatus;
enum : u32 {
  XFILE_STATUS_OK = 0,
  XFILE_STATUS_FILENOTFOUND = 0x80000001,
};

struct XFile;

// Finds and opens name; *out holds the record on XFILE_STATUS_OK and is NULL otherwise.
XFileStatus XFileOpen(XFile **out, const char *name, u32 mode);
// Closes the file and sets *xf to NULL.
XFileStatus XFileClose(XFile **xf);
// Reads one line of at most capacity - 1 bytes.
void XFileGets(XFile *xf, char *buffer, i32 capacity);
// Where name would be read from, relative to the working directory.
XFileStatus XFileFindPath(const char *name, char *out, i32 size);
