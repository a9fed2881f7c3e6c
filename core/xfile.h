// Stand-in declarations of the file layer, until its module lands: the part that
// command files use.
#pragma once

#include <cstdio>

#include "core/common.h"

typedef u32 XFileStatus;

enum : u32 {
  XFILE_STATUS_OK = 0,
  XFILE_STATUS_ERROR = 0x80000000u,
  XFILE_STATUS_FILENOTFOUND = 0x80000001u,
  XFILE_STATUS_NULLARG = 0x80000002u,
};

enum : u32 {
  XFILE_MODE_READ = 0x1,
  XFILE_MODE_WRITE = 0x2,
};

struct XFile {
  char path[128];
  u32 mode;
  FILE *file;
  i32 indent;
  u32 atLineStart;
  u8 *image;
  i32 size;
  i32 imageBytes;
  i32 position;
  u32 mtime;
};

// Opens name for reading as a memory image; an empty or missing file is not found.
XFileStatus XFileOpen(XFile **out, const char *name, u32 mode);
// Closes the file and clears the caller's pointer.
XFileStatus XFileClose(XFile **xf);
// Reads one line (CR, LF, CR LF and LF CR end it, stored as one LF).
void XFileGets(XFile *xf, char *buffer, i32 capacity);
// 1 at the end of the image.
int XFileEOF(XFile *xf);
// The text of a status.
const char *XFileStatusText(XFileStatus status);
