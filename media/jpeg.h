// JPEG reader over libjpeg, decoding a file's memory image straight into a
// display-format surface; on an 8-bit display libjpeg quantises to the display
// palette.
#pragma once

#include <cstddef>

#include "core/common.h"
#include "media/video.h"

// Reads the header of the file image: width, height and the surface flags (0, a
// lasting display-format surface). 1 accepted; 0 refused with a log line (broken
// data, CMYK, an unusable size).
int ImageJPGQuery(const u8 *data, size_t size, const char *path, i32 *width, i32 *height,
                  u32 *flags);
// Decodes the file into surface (made from the query's values) and sets width and
// height. 1 done; 0 when libjpeg gave up, with a log line. The caller marks the
// image as never to be cached.
int ImageJPGRead(const u8 *data, size_t size, const char *name, VideoSurface *surface, i32 *width,
                 i32 *height);
