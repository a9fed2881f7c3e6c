// Small stand-in for the file layer until its module lands: files of the working
// directory read whole into memory.
#include "core/xfile.h"

#include <cstdlib>

XFileStatus XFileOpen(XFile **out, const char *name, u32 mode) {
  if (!out) return XFILE_STATUS_NULLARG;
  *out = nullptr;
  FILE *f = name ? fopen(name, "rb") : nullptr;
  if (!f) return XFILE_STATUS_FILENOTFOUND;
  XFile *xf = (XFile *)calloc(1, sizeof(XFile));
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  if (size <= 0) {
    fclose(f);
    free(xf);
    return XFILE_STATUS_FILENOTFOUND;
  }
  xf->image = (u8 *)malloc((size_t)size);
  xf->size = (i32)fread(xf->image, 1, (size_t)size, f);
  fclose(f);
  xf->mode = mode;
  *out = xf;
  return XFILE_STATUS_OK;
}

XFileStatus XFileClose(XFile **xf) {
  if (!xf || !*xf) return XFILE_STATUS_NULLARG;
  free((*xf)->image);
  free(*xf);
  *xf = nullptr;
  return XFILE_STATUS_OK;
}

void XFileGets(XFile *xf, char *buffer, i32 capacity) {
  i32 n = 0;
  while (n < capacity - 1 && xf->position < xf->size) {
    u8 c = xf->image[xf->position++];
    if (c == '\r' || c == '\n') {
      buffer[n++] = '\n';
      if (xf->position < xf->size) {
        u8 d = xf->image[xf->position];
        if ((c == '\r' && d == '\n') || (c == '\n' && d == '\r')) xf->position++;
      }
      break;
    }
    buffer[n++] = (char)c;
  }
  if (capacity > 0) buffer[n] = 0;
}

int XFileEOF(XFile *xf) { return !xf || xf->position >= xf->size; }

const char *XFileStatusText(XFileStatus status) {
  switch (status) {
    case XFILE_STATUS_OK: return "XFILE_STATUS_OK: ok";
    case XFILE_STATUS_ERROR: return "XFILE_STATUS_ERROR: error";
    case XFILE_STATUS_FILENOTFOUND: return "XFILE_STATUS_FILENOTFOUND: file not found";
    case XFILE_STATUS_NULLARG: return "XFILE_STATUS_NULLARG: null xfile argument";
    default: return "unknown error";
  }
}
