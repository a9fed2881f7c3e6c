// PCX reader: run-length PCX files of 8 bits with 1 plane, or 1 bit with 1 or 4
// planes, read from a file's memory image into a temporary paletted surface or,
// packed into bits, into a collision mask. The writer makes the 8-bit kind.
#pragma once

#include <cstddef>

#include "core/common.h"
#include "media/video.h"

// Reads the 128-byte header of the file image: width, height and the surface flags
// to create it with. 1 accepted; 0 refused with a log line naming path.
int ImagePCXQuery(const u8 *data, size_t size, const char *path, i32 *width, i32 *height,
                  u32 *flags);
// Decodes the file into surface (made from the query's values; a VIDEO_FLAG_BITMASK
// surface gets one bit per pixel and no palette) and sets width and height from the
// header. Writes never leave the surface. 1 done; 0 refused with a log line.
int ImagePCXRead(const u8 *data, size_t size, const char *name, VideoSurface *surface, i32 *width,
                 i32 *height);
// Writes an 8-bit paletted or run-length surface (at most 16384 pixels wide) with its
// palette as a run-length PCX of 8 bits and 1 plane, ended by the byte 12 and the
// 768-byte palette; the file is written whole beside fileName (in the working
// directory) and renamed over it. 1 written; 0 refused or not written, with a log line.
int ImagePCXWrite(const char *fileName, VideoSurface *surface);
