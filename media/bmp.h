// BMP reader: Windows bitmaps with a 40-byte info header, either 24 bits
// uncompressed (written straight into display format) or 8 bits RLE8 (into a
// temporary paletted surface), read from a file's memory image.
#pragma once

#include <cstddef>

#include "core/common.h"
#include "media/video.h"

// Reads the two headers of the file image: width, height and the surface flags to
// create it with. 1 accepted; 0 refused (with a log line naming path, except for an
// info header that is not 40 bytes).
int ImageBMPQuery(const u8 *data, size_t size, const char *path, i32 *width, i32 *height,
                  u32 *flags);
// Decodes the file into surface (made from the query's values) and sets width and
// height from the header. Writes never leave the surface. 1 done; 0 refused.
int ImageBMPRead(const u8 *data, size_t size, const char *name, VideoSurface *surface, i32 *width,
                 i32 *height);
