// Image resources: every bitmap the game draws. An Image is read by name from a
// BMP, PCX or JPEG file, or from the cache file ("im1" on a 16-bit display, "im2"
// on an 8-bit one) an earlier run wrote beside it, and kept in its lasting form:
// run-length encoded, or in display format. Images draw plainly or as nine-patches
// and answer hit tests. Cache files mirror that lasting form byte for byte.
//
// Cache file: version u16 (6), format u16 (0 run-length stream, 1 raw rows), width
// u16, height u16, data size u32, chromakey u8, minRunLength u8 (7), bytes per
// pixel u8, the data, the separator 12 and a 768-byte RGB palette; little-endian.
#pragma once

#include "core/common.h"
#include "media/video.h"
#include "res/res.h"

struct XFile;

// Values of "Type".
enum {
  IMAGE_NORMAL = 0,  // also "SINGLE"
  IMAGE_TILE9 = 1,   // nine-patch
};

// Values of "CollisionMaskType".
enum {
  IMAGE_MASK_NONE = 0,
  IMAGE_MASK_FILE = 1,          // a PCX named by "CollisionMaskFilename"
  IMAGE_MASK_TRANSPARENCY = 2,  // the mask surface is made and left empty
};

enum {
  IMAGE_IM1_VERSION = 6,
  IMAGE_IM1_HEADER_BYTES = 15,
  IMAGE_IM1_MIN_RUN_LENGTH = 7,   // the compressor's literal-run limit
  IMAGE_IM1_PALETTE_TAIL = 769,   // separator and palette at the end of a cache file
  IMAGE_IM1_SEPARATOR = 12,
  IMAGE_PATH_MAX = 511,           // source and cache paths
  IMAGE_GHOST_NAME_MAX = 127,
  IMAGE_GHOST_PATH_MAX = 127,
  IMAGE_GHOST_LINE_BYTES = 1024,
};

struct Image {
  Res res;
  VideoSurface *Surface;     // the pixels
  i32 OffsetX, OffsetY;      // added to the position when drawn
  i32 Height, Width;         // size from the file
  i32 Type;                  // IMAGE_NORMAL or IMAGE_TILE9
  i32 Uncompress;            // keep the pixels unencoded
  i32 PreservePalette;       // keep the image's own indices on an 8-bit display
  i32 X1, Y1, X2, Y2;        // nine-patch control points
  i32 SkipMiddle;            // nine-patch middle neither drawn nor hit
  i32 CollisionMaskType;     // IMAGE_MASK_*
  ResStr CollisionMaskFilename;
  VideoSurface *CollisionMask;  // 1-bit mask, not a property
};

// One line of a "dirlist.txt" ghost listing.
struct ImageGhostDirEntry {
  char name[IMAGE_GHOST_NAME_MAX + 1];
  i32 mtime;
  i32 size;
};

// Id of the type "Image"; registers it and the extensions bmp, pcx and jpg on first use.
i32 ImageTypeID(void);
// A zeroed record from the pool, filled by ImageRead; a missing name is fatal. Under
// RES_LOAD_MAY_FAIL, NULL when neither the file nor a valid cache of it is there.
Res *ImageAllocProc(const char *name, i32 id, u32 loadFlags);
// ResInitProc, then the property file.
void ImageInitProc(Res *r, u32 loadFlags);
// Lasting form, collision mask, cache file and ghost listing.
void ImageLoadedProc(Res *r, u32 loadFlags);
// Gives back the scratch pixels of the surface and the mask; both become NULL.
void ImageFreeProc(Res *r);
// Draws the image on the display at (x, y): whole for NORMAL, as a w x h nine-patch for TILE9.
void ImageDrawProc(Res *r, i32 x, i32 y, i32 w, i32 h);
// Picks cache or source, creates the surface and reads the pixels; failures are fatal.
void ImageRead(Image *image, const char *name);
// Whether ImageRead would find a file to read for name (the file or its cache); nothing is read.
int ImageFindable(const char *name);
// 1 when (x, y) from the image's top-left is transparent (w x h: a nine-patch's drawn size).
i32 ImageIsTransparentAt(Image *image, i32 x, i32 y, i32 w, i32 h);
// 1 when the pixel (x, y) inside s (locked, at pixels) equals videoTransparentKey.
i32 ImagePixelIsTransparent(const VideoSurface *s, const u8 *pixels, i32 x, i32 y);
// Width and Height of an image; 0 for NULL.
i32 ImageGetWidth(const Image *image);
i32 ImageGetHeight(const Image *image);
// Writes the quantised palette as 256 RGB triples to "<dir>/<base>_16bit_palette.act"; 1 written.
i32 ImagePaletteWrite(Image *image);

// Parses "name|mtime|size" (line is changed); 1 parsed, 0 refused.
i32 ImageGhostDirParseLine(char *line, ImageGhostDirEntry *entry);
// Formats "name|mtime|size" into buffer; returns the length snprintf gives.
i32 ImageGhostDirFormatLine(char *buffer, i32 size, const ImageGhostDirEntry *entry);

// Reads a cache header: 1 usable (size, flags, data size given), 0 rebuild from the source.
i32 ImageIM1Query(XFile *file, i32 *width, i32 *height, u32 *flags, i32 *dataSize,
                  i32 displayCheck);
// Fills the surface ImageRead created from the query's values; marks the image cached.
void ImageIM1Read(XFile *file, const char *name, Image *image);
// Writes the image's lasting form as a cache file at path; 1 written, 0 not.
i32 ImageIM1Write(const char *path, Image *image);

// Nine-patch images (media/image_tile9.cpp).
// 1 when a TILE9 image's control points lie inside it; otherwise logs and makes it NORMAL, 0.
// Points that leave no middle are left to the draw's fatal stop.
i32 ImageTile9CheckPoints(Image *image);
// The width (height) at which the image will be drawn for a request; out unchanged for no image.
void ImageSnapWidth(Image *image, i32 w, i32 *out);
void ImageSnapHeight(Image *image, i32 h, i32 *out);
// The TILE9 branch of the snap rule.
void ImageSnapWidthTile9(Image *image, i32 w, i32 *out);
void ImageSnapHeightTile9(Image *image, i32 h, i32 *out);
// Draws the nine-patch for a w x h request at (x, y) of surface, tiling edges and middle.
void ImageDrawTile9(Image *image, VideoSurface *surface, i32 x, i32 y, i32 w, i32 h);
// 1 when (x, y) of the nine-patch drawn for w x h is transparent; pixels is the locked surface.
i32 ImageTile9IsTransparent(Image *image, const void *pixels, i32 x, i32 y, i32 w, i32 h);

// Palette remapping for 8-bit displays (media/image_palette.cpp); nothing happens on a
// 16-bit display.
// The dither entry of colour rgb[3] against the display palette, searching from
// index start: out[4] for the pixels (0,0), (1,0), (0,1), (1,1) of a 2 x 2 block.
// 1 when the colour maps to the transparent index, else 0.
int ImageNearestColor(const u8 *rgb, u8 *out, int start);
// Dithered remap of a temporary paletted surface to the display palette.
void ImageRemapPalette(Image *image, VideoSurface *surface);
// Nearest-colour remap of a paletted or run-length surface to the display palette.
void ImageToPrimaryIndex(Image *image, VideoSurface *surface);
