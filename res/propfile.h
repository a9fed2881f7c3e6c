// Property files: the character reader shared by every property syntax, the
// block and value readers, embedded resources, the writer and the choice of the
// output file, load-as and save-as.
#pragma once

#include "core/common.h"
#include "core/xfile.h"
#include "res/res.h"
#include "res/resprop.h"

enum {
  RESPROP_NAME_MAX = 63,         // longest property name in a file
  RESPROP_NESTING_MAX = 256,     // deepest nesting of comments or embedded blocks
  RESPROP_STR_BUFFER = 16384,    // text read into a string the property already has
  RESPROP_STR_DEFAULT = 4096,    // capacity of a new string given without a size
};

// ResPropReadChar's whole work for anything but a line end, a '/' or the end of a memory image.
int ResPropReadCharSlow(XFile *file);
// The next character: line ends folded to one LF, comments (nesting) skipped; end of file is fatal.
// Inline because the readers take every character of a file through it: a tile map of a
// million cells is several million calls.
inline int ResPropReadChar(XFile *file) {
  if (file->image && file->position >= 0 && file->position < file->size) {
    const u8 b = file->image[file->position];
    if (b != '/' && b != 13 && b != 10) {
      file->position++;
      return b;
    }
  }
  return ResPropReadCharSlow(file);
}
// The next byte with line ends folded to one LF, comments not recognised; -1 at the end of the file.
int ResPropReadRaw(XFile *file);
// Forgets the block nesting a fatal stop left behind (for tools that survive SysExit).
void ResPropReadReset(void);
// Reads one block into r and runs ResTypeLoaded at its end; returns 1.
int ResPropRead(Res *r, XFile *file, u32 loadFlags);
// Value readers, called after the "=" and consuming the value through its ";"; errors are fatal.
int ResPropReadInt(Res *r, const char *name, XFile *file);
int ResPropReadStr(Res *r, const char *name, XFile *file);
int ResPropReadStrID(Res *r, const char *name, XFile *file);
int ResPropReadBool(Res *r, const char *name, XFile *file);
// 0 when a quoted name yields no resource or the id cannot be stored, else 1.
int ResPropReadResID(Res *r, const char *name, XFile *file, u32 loadFlags, const char *namePrefix);
// The integer reader with an explicit constant table (no hexadecimal), for other types' ReadProcs.
int ResPropReadIntWithConsts(Res *r, const char *name, XFile *file, const ResPropConst *table,
                             i32 allowIntegers);
// Writes only the value of an integer property, as a constant name when one matches; returns 1, 0 if unreadable.
int ResPropWriteIntWithConsts(Res *r, const char *name, XFile *file, const ResPropConst *table,
                              i32 allowIntegers);
// Writes r as one block (no final line end); 1, or 0 when a property could not be written.
int ResPropWrite(Res *r, XFile *file);
// Reads r's property file when there is one (result of ResPropRead), else runs ResTypeLoaded and returns 0.
int ResPropLoad(Res *r, u32 loadFlags);
// Opens r's name plus ".p" for reading.
XFileStatus ResPropOpenForRead(Res *r, XFile **out);
// Opens a temporary file beside r's output file (".new" or ".p.new"); finish with ResPropCloseForWrite.
XFileStatus ResPropOpenForWrite(Res *r, XFile **out);
// Opens the temporary twin of path (indented output) for writing; finish with ResPropCloseForWrite.
// A final name over 31 characters is refused with a log line naming who, instead of stopping.
XFileStatus ResPropOpenPathForWrite(XFile **out, const char *path, const char *who);
// Closes a file from ResPropOpenForWrite or ResPropOpenPathForWrite; when ok and every write landed it replaces the
// target, else the target is untouched. 1 when the target was written.
int ResPropCloseForWrite(XFile **file, int ok);
// Writes r's property file back when r has one; 1 on success (or nothing to do), 0 after logging.
int ResPropSave(Res *r);
// Reads a property file into the named resource, made of typeName if needed; 1/0.
int ResLoadAs(const char *typeName, const char *resName, const char *path);
// Writes r as a property file at path (mode bits added to the write mode); 1/0, the old file kept on failure.
int ResSaveAs(Res *r, const char *path, u32 mode);
