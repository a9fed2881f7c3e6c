/*
 * Decodes a JPEG held in memory through libjpeg, with its own error manager and data source
 * plugged in. Query and read share one path: Begin installs the error hooks, setjmp marks the way
 * back, AttachSource supplies the bytes, and HeaderUsable judges the header. The query stops
 * there, while the read decodes row by row into a locked surface, as palette indices or 16-bit
 * pixels. A fatal libjpeg error jumps back to the setjmp in the running function, which cleans up
 * and returns 0.
 */
#include "media/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "core/log.h"
#include "core/system.h"

namespace {

enum { JPG_MAX_SIDE = 16384 };

// libjpeg's standard error exit ends the process; ours logs and unwinds to the
// reader, which returns 0. Nothing with a destructor lives between the two.
struct ErrorManager {
  // Must stay the first member: libjpeg stores a pointer to it and the hooks cast that pointer
  // back to ErrorManager.
  jpeg_error_mgr pub;
  jmp_buf unwind;
  const char *who;
  const char *path;
};

void ErrorExit(j_common_ptr cinfo) {
  ErrorManager *err = (ErrorManager *)cinfo->err;
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  Log(LOG_ERROR, "%s: %s - %s\n", err->who, err->path, text);
  longjmp(err->unwind, 1);
}

// Unlike ErrorExit this returns, so decoding goes on after a warning and the image can still be
// accepted.
void OutputMessage(j_common_ptr cinfo) {
  ErrorManager *err = (ErrorManager *)cinfo->err;
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  Log(LOG_WARNING, "%s: %s - %s\n", err->who, err->path, text);
}

// The source is the whole memory image; past its end libjpeg gets an end marker.
struct MemorySource {
  // First member for the same reason as in ErrorManager: cinfo->src is cast back to MemorySource.
  jpeg_source_mgr pub;
  const u8 *data;
  size_t size;
};

const JOCTET kFakeEOI[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr cinfo) {
  MemorySource *src = (MemorySource *)cinfo->src;
  src->pub.next_input_byte = src->data;
  src->pub.bytes_in_buffer = src->size;
}

// Called once the buffer is used up. Empty input is fatal, but a truncated file gets only a
// warning and the two marker bytes, so the rows decoded so far are kept.
boolean FillInputBuffer(j_decompress_ptr cinfo) {
  MemorySource *src = (MemorySource *)cinfo->src;
  if (src->size == 0) ERREXIT(cinfo, JERR_INPUT_EMPTY);
  WARNMS(cinfo, JWRN_JPEG_EOF);
  src->pub.next_input_byte = kFakeEOI;
  src->pub.bytes_in_buffer = 2;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  MemorySource *src = (MemorySource *)cinfo->src;
  if (count <= 0) return;
  // With 10 bytes left, a skip of 50 lands here, while a skip of exactly 10 empties the buffer and
  // the next read calls FillInputBuffer.
  if ((size_t)count > src->pub.bytes_in_buffer) {
    // Past the end: what follows is the end marker, not more skipped bytes.
    FillInputBuffer(cinfo);
    return;
  }
  src->pub.next_input_byte += count;
  src->pub.bytes_in_buffer -= (size_t)count;
}

void TermSource(j_decompress_ptr) {}

// Call it after jpeg_create_decompress, which clears the structure and would lose the source. Null
// data counts as size 0 and so ends in the empty-input error.
void AttachSource(j_decompress_ptr cinfo, MemorySource *src, const u8 *data, size_t size) {
  src->data = data;
  src->size = data ? size : 0;
  src->pub.init_source = InitSource;
  src->pub.fill_input_buffer = FillInputBuffer;
  src->pub.skip_input_data = SkipInputData;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = TermSource;
  src->pub.next_input_byte = NULL;
  src->pub.bytes_in_buffer = 0;
  cinfo->src = &src->pub;
}

// Comes before jpeg_create_decompress, which can already report errors and keeps the err pointer
// while clearing the rest.
void Begin(jpeg_decompress_struct *cinfo, ErrorManager *err, const char *who, const char *path) {
  cinfo->err = jpeg_std_error(&err->pub);
  err->pub.error_exit = ErrorExit;
  err->pub.output_message = OutputMessage;
  err->who = who;
  err->path = path;
}

// Header checks shared by query and reader; logs and returns 0 on what is refused.
int HeaderUsable(jpeg_decompress_struct *cinfo, const char *who, const char *path) {
  // libjpeg has no conversion from these two colour spaces to RGB.
  if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK) {
    Log(LOG_ERROR, "%s: %s - CMYK JPEGs are not supported\n", who, path);
    return 0;
  }
  if (cinfo->image_width < 1 || cinfo->image_height < 1 || cinfo->image_width > JPG_MAX_SIDE ||
      cinfo->image_height > JPG_MAX_SIDE) {
    Log(LOG_ERROR, "%s: %s - Invalid image size %ux%u\n", who, path, cinfo->image_width,
        cinfo->image_height);
    return 0;
  }
  // Greyscale and colour files alike come out as red, green, blue.
  cinfo->out_color_space = JCS_RGB;
  return 1;
}

}  // namespace

int ImageJPGQuery(const u8 *data, size_t size, const char *path, i32 *width, i32 *height,
                  u32 *flags) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  MemorySource src;
  Begin(&cinfo, &err, "ImageJPGQuery", path);
  // Set before the first libjpeg call that can fail, because ErrorExit needs a valid jump target.
  if (setjmp(err.unwind)) {
    jpeg_destroy_decompress(&cinfo);
    return 0;
  }
  jpeg_create_decompress(&cinfo);
  AttachSource(&cinfo, &src, data, size);
  jpeg_read_header(&cinfo, TRUE);
  int ok = HeaderUsable(&cinfo, "ImageJPGQuery", path);
  if (ok) {
    *width = (i32)cinfo.image_width;
    *height = (i32)cinfo.image_height;
    *flags = 0;
  }
  jpeg_destroy_decompress(&cinfo);
  return ok;
}

int ImageJPGRead(const u8 *data, size_t size, const char *name, VideoSurface *surface, i32 *width,
                 i32 *height) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  MemorySource src;
  // Set before setjmp and only read after a jump: volatile keeps them exact.
  u8 *volatile locked = NULL;
  Begin(&cinfo, &err, "ImageJPGRead", name);
  if (setjmp(err.unwind)) {
    if (locked) VideoUnlock(surface);
    jpeg_destroy_decompress(&cinfo);
    return 0;
  }
  jpeg_create_decompress(&cinfo);
  AttachSource(&cinfo, &src, data, size);
  jpeg_read_header(&cinfo, TRUE);
  // Has to run between reading the header, which picks a default output colour space, and starting
  // decompression, which acts on the choice.
  if (!HeaderUsable(&cinfo, "ImageJPGRead", name)) {
    jpeg_destroy_decompress(&cinfo);
    return 0;
  }
  i32 bpp = surface->vsBytesPerPixel;
  i64 w = cinfo.image_width, h = cinfo.image_height;
  // The row writes below rely on this check: a 100-pixel row at 2 bytes per pixel needs a pitch of
  // at least 200, and the data must hold pitch times height.
  if ((bpp != 1 && bpp != 2) || surface->vsWidth != w || surface->vsHeight != h ||
      surface->vsPitch < w * bpp || (i64)VideoGetDataSize(surface) < surface->vsPitch * h) {
    Log(LOG_ERROR, "ImageJPGRead: %s - surface of %dx%d cannot take the image\n", name,
        surface->vsWidth, surface->vsHeight);
    jpeg_destroy_decompress(&cinfo);
    return 0;
  }
  if (bpp == 1) {
    const u8 *pal = videoPrimary ? videoPrimary->vsPalette : NULL;
    if (!pal) {
      Log(LOG_ERROR, "ImageJPGRead: %s - no display palette to quantise to\n", name);
      jpeg_destroy_decompress(&cinfo);
      return 0;
    }
    // libjpeg maps straight onto the display palette when it is given the map
    // before decompression starts; a map swapped in afterwards would not match
    // the indices its own quantiser already chose.
    cinfo.quantize_colors = TRUE;
    // Allocated from libjpeg's image pool, so destroying the decompressor frees it. The map is
    // stored by component: the green of entry 5 comes from pal[16].
    cinfo.colormap = (*cinfo.mem->alloc_sarray)((j_common_ptr)&cinfo, JPOOL_IMAGE, 256, 3);
    for (int i = 0; i < 256; i++)
      for (int c = 0; c < 3; c++) cinfo.colormap[c][i] = pal[3 * i + c];
    cinfo.actual_number_of_colors = 256;
  }
  jpeg_start_decompress(&cinfo);
  if ((i64)cinfo.output_height != h) {
    Log(LOG_ERROR, "ImageJPGRead: Projected and actual height mismatch\n");
    SysExit(SYSEXIT_FATAL);
  }
  if ((i64)cinfo.output_width != w) {
    Log(LOG_ERROR, "ImageJPGRead: Projected and actual width mismatch\n");
    SysExit(SYSEXIT_FATAL);
  }
  // 1 when quantising to the palette, 3 for RGB output; it sizes the line buffer and steps the
  // source pointer.
  i64 components = cinfo.output_components;
  JSAMPARRAY line = (*cinfo.mem->alloc_sarray)((j_common_ptr)&cinfo, JPOOL_IMAGE,
                                               (JDIMENSION)(w * components), 1);
  *width = (i32)w;
  *height = (i32)h;
  u8 *pixels = (u8 *)VideoLock(surface);
  locked = pixels;
  while (cinfo.output_scanline < cinfo.output_height) {
    JDIMENSION y = cinfo.output_scanline;
    if (jpeg_read_scanlines(&cinfo, line, 1) != 1) break;
    // Without pixels the rows are still read and dropped, since jpeg_finish_decompress raises an
    // error while scanlines remain.
    if (!pixels) continue;
    u8 *row = pixels + (i64)y * surface->vsPitch;
    const u8 *s = line[0];
    if (bpp == 1) {
      memcpy(row, s, (size_t)w);
    } else {
      for (i64 x = 0; x < w; x++, s += components) {
        // Packed as 0xRRGGBB before conversion: red 255, green 128, blue 0 gives 0xFF8000.
        u16 v = (u16)VideoColorToPixel((u32)s[0] << 16 | (u32)s[1] << 8 | s[2]);
        memcpy(row + 2 * x, &v, 2);
      }
    }
  }
  if (pixels) VideoUnlock(surface);
  // Cleared before finishing, which can still jump to the error branch and would otherwise unlock
  // the surface a second time.
  locked = NULL;
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return 1;
}
