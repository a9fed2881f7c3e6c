// Small stand-in for the file layer until its module lands: no file exists.
#include "core/xfile.h"

XFileStatus XFileOpen(XFile **out, const char *, u32) {
  if (out) *out = nullptr;
  return XFILE_STATUS_FILENOTFOUND;
}
XFileStatus XFileClose(XFile **xf) {
  if (xf) *xf = nullptr;
  return XFILE_STATUS_OK;
}
void XFileGets(XFile *, char *buffer, i32 capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
}
XFileStatus XFileFindPath(const char *, char *out, i32 size) {
  if (out && size > 0) out[0] = 0;
  return XFILE_STATUS_FILENOTFOUND;
}
