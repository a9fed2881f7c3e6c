#include "media/image.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/balloc.h"
#include "core/cvar.h"
#include "core/log.h"
#include "core/str.h"
#include "core/system.h"
#include "core/xdir.h"
#include "core/xfile.h"
#include "media/blit.h"
#include "media/bmp.h"
#include "media/jpeg.h"
#include "media/pcx.h"
#include "res/propfile.h"
#include "res/respool.h"
#include "res/resprop.h"
#include "res/restype.h"

namespace {

const ResPropConst kTypeConsts[] = {
    {"TILE9", IMAGE_TILE9}, {"NORMAL", IMAGE_NORMAL}, {"SINGLE", IMAGE_NORMAL}, {NULL, 0}};
const ResPropConst kMaskConsts[] = {{"NONE", IMAGE_MASK_NONE},
                                    {"FILE", IMAGE_MASK_FILE},
                                    {"TRANSPARENCY", IMAGE_MASK_TRANSPARENCY},
                                    {NULL, 0}};

int ReadType(Res *r, const char *name, XFile *file, u32) {
  int ok = ResPropReadIntWithConsts(r, name, file, kTypeConsts, 0);
  // Nine-patches are cut into pieces at draw time, which a run-length stream cannot serve.
  if (((Image *)r)->Type == IMAGE_TILE9) ((Image *)r)->Uncompress = 1;
  return ok;
}
int WriteType(Res *r, const ResProp *p, XFile *file) {
  return ResPropWriteIntWithConsts(r, p->propName, file, kTypeConsts, 0);
}
int ReadMaskType(Res *r, const char *name, XFile *file, u32) {
  return ResPropReadIntWithConsts(r, name, file, kMaskConsts, 0);
}
int WriteMaskType(Res *r, const ResProp *p, XFile *file) {
  return ResPropWriteIntWithConsts(r, p->propName, file, kMaskConsts, 0);
}

// The computed properties read the surface; without one they have no value.
int GetSurfaceValue(Res *r, const char *name, void *out) {
  const VideoSurface *s = ((Image *)r)->Surface;
  if (!s) return 0;
  i32 v = 0;
  if (!strcmp(name, "DataSize")) v = s->vsDataSize;
  else if (!strcmp(name, "VideoFlag")) v = (i32)s->vsFlags;
  else if (!strcmp(name, "InVideoMemory")) v = s->vsInVideoMemory;
  else if (!strcmp(name, "Palette16")) v = s->vsPalette16 != NULL;
  else if (!strcmp(name, "Native")) v = (s->vsFlags & VIDEO_FLAG_NATIVE) != 0;
  else if (!strcmp(name, "Chromakey")) v = (s->vsFlags & VIDEO_FLAG_CHROMAKEY) != 0;
  *(i32 *)out = v;
  return 1;
}

ResProp imageProps[] = {
    ResPropInt("Type", RESPROP_AT(Image, Type), 0, RESPROP_FLAG_STREAM).Syntax(ReadType, WriteType),
    ResPropInt("CollisionMaskType", RESPROP_AT(Image, CollisionMaskType), 0, RESPROP_FLAG_STREAM)
        .Syntax(ReadMaskType, WriteMaskType),
    ResPropStr("CollisionMaskFilename", RESPROP_AT(Image, CollisionMaskFilename), RESPROP_FLAG_STREAM),
    ResPropInt("Width", RESPROP_AT(Image, Width), 0, RESPROP_FLAG_ENGINE | RESPROP_FLAG_NO_DEFAULT),
    ResPropInt("Height", RESPROP_AT(Image, Height), 0, RESPROP_FLAG_ENGINE | RESPROP_FLAG_NO_DEFAULT),
    ResPropInt("X1", RESPROP_AT(Image, X1), 0, RESPROP_FLAG_STREAM),
    ResPropInt("Y1", RESPROP_AT(Image, Y1), 0, RESPROP_FLAG_STREAM),
    ResPropInt("X2", RESPROP_AT(Image, X2), 0, RESPROP_FLAG_STREAM),
    ResPropInt("Y2", RESPROP_AT(Image, Y2), 0, RESPROP_FLAG_STREAM),
    ResPropInt("OffsetX", RESPROP_AT(Image, OffsetX), 0, RESPROP_FLAG_STREAM),
    ResPropInt("OffsetY", RESPROP_AT(Image, OffsetY), 0, RESPROP_FLAG_STREAM),
    ResPropBool("PreservePalette", RESPROP_AT(Image, PreservePalette), 0, RESPROP_FLAG_STREAM),
    ResPropBool("Uncompress", RESPROP_AT(Image, Uncompress), 0, RESPROP_FLAG_STREAM),
    ResPropBool("SkipMiddle", RESPROP_AT(Image, SkipMiddle), 0, RESPROP_FLAG_STREAM),
    ResPropComputed("DataSize", GetSurfaceValue),
    ResPropComputed("VideoFlag", GetSurfaceValue),
    ResPropComputed("InVideoMemory", GetSurfaceValue),
    ResPropComputed("Palette16", GetSurfaceValue),
    ResPropComputed("Native", GetSurfaceValue),
    ResPropComputed("Chromakey", GetSurfaceValue),
    ResPropEnd(),
};

i32 imageTypeID = -1;

// Ghost listing: the entries of one "dirlist.txt" at a time.
BAlloc im1BAlloc;
bool im1BAllocCreated = false;
char im1GhostPath[IMAGE_GHOST_PATH_MAX + 1];
// While the file layer holds writes (a frame, the start-up), the listing a batch of
// images changes is written once; the sources of those images name them in the
// messages of a write that fails, a line for each as when each image wrote it.
std::vector<std::string> im1GhostHeldSources;
// The name of an entry being added, left out by a write on the way to a stop.
const char *im1GhostAdding;
// Whether the run said that caches are left out where they cannot be written.
bool im1SkipSaid;
// The sources the run named for a name their listing cannot hold.
std::vector<std::string> im1UnlistableSaid;

int CompareSigned(const char *a, const char *b) {
  for (;; a++, b++) {
    signed char ca = (signed char)*a, cb = (signed char)*b;
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
}
int GhostCompare(const void *a, const void *b) {
  return CompareSigned(((const ImageGhostDirEntry *)a)->name, ((const ImageGhostDirEntry *)b)->name);
}
int GhostCompareKey(const void *key, const void *e) {
  return CompareSigned((const char *)key, ((const ImageGhostDirEntry *)e)->name);
}
void GhostKeySet(void *e, const void *key) {
  ImageGhostDirEntry *entry = (ImageGhostDirEntry *)e;
  StrBoundedCopy(entry->name, (const char *)key, sizeof entry->name);
  entry->mtime = entry->size = 0;
}

const char *NameOf(const Res *r) { return r && r->rName ? r->rName : ""; }

i32 DisplayBytesPerPixel(void) { return VideoGetPrimary()->vsBytesPerPixel; }
const char *CacheExtension(void) { return DisplayBytesPerPixel() == 1 ? "im2" : "im1"; }
bool ForceUncompress(void) { return CVarGetInt(cvarForceImageUncompress) != 0; }

u32 Le16(const u8 *p) { return (u32)p[0] | (u32)p[1] << 8; }
u32 Le32(const u8 *p) { return Le16(p) | Le16(p + 2) << 16; }
void PutLe16(u8 *p, u32 v) { p[0] = (u8)v, p[1] = (u8)(v >> 8); }
void PutLe32(u8 *p, u32 v) { PutLe16(p, v), PutLe16(p + 2, v >> 16); }

// Rewritten files go to "<target>.new" first and are renamed over the target only
// once every byte landed, so a failed run never leaves a half-written cache or listing.
// Both are rebuilt when lost, so neither is synced to the disk. errno tells why an open
// failed.
XFileStatus OpenReplacement(XFile **out, const char *path) {
  errno = 0;
  if (strlen(path) > IMAGE_PATH_MAX) return XFILE_STATUS_ERROR;
  return XFileOpenReplacement(out, path, ".new",
                              XFILE_MODE_LITTLEENDIAN | XFILE_MODE_NONAMECHECK | XFILE_MODE_CACHE);
}

// Caches and listings only spare later runs the decoding: where one cannot be written
// (outside the working directory, in a folder that does not exist, as an archive's are
// not on disk, in a place the player may not write) the image goes on without it, and
// the run says so once at LOG_DEBUG. True when the open failed that way.
bool SkippedWhereItCannotBeWritten(const char *path) {
  const int error = errno;
  if (error != EACCES && error != EPERM && error != EROFS && error != ENOENT && error != ENOTDIR)
    return false;
  if (!im1SkipSaid) {
    im1SkipSaid = true;
    Log(LOG_DEBUG,
        "ImageIM1Write: %s - a cache cannot be written there (%s); images without one are read "
        "from their sources\n",
        path, strerror(error));
  }
  return true;
}

// Rewrites the listing from the remembered entries. The listing only spares later
// runs a look at the sources: a full disk or a read-only directory leaves it as it
// was, and the engine goes on.
bool WriteGhostDir(XFileStatus *status) {
  XFile *out = NULL;
  *status = OpenReplacement(&out, im1GhostPath);
  if (*status != XFILE_STATUS_OK) return SkippedWhereItCannotBeWritten(im1GhostPath);
  bool ok = true;
  for (i32 i = 0; i < im1BAlloc.dataIndex.count; i++) {
    const ImageGhostDirEntry *e = (const ImageGhostDirEntry *)im1BAlloc.dataIndex.data[i];
    if (im1GhostAdding && strcmp(e->name, im1GhostAdding) == 0) continue;
    char line[IMAGE_GHOST_LINE_BYTES];
    ImageGhostDirFormatLine(line, sizeof line, e);
    if (XFilePrintf(out, "%s\n", line) != XFILE_STATUS_OK) ok = false;
  }
  if (XFileCloseReplacement(&out, ok)) return true;
  *status = XFILE_STATUS_WRITEERROR;
  return false;
}

void GhostWriteFailed(const char *source, XFileStatus status) {
  Log(LOG_ERROR, "ImageLoadedProc: Writing ghost dir %s - XFile error %s\n", source,
      XFileStatusText(status));
}

// The write the file layer held: one for every image since the last one.
void WriteHeldGhostDir(void) {
  XFileStatus status;
  if (!WriteGhostDir(&status))
    for (const std::string &source : im1GhostHeldSources) GhostWriteFailed(source.c_str(), status);
  im1GhostHeldSources.clear();
}

// Makes the listing of source's folder (source as XFileFindPath names it) the one held in
// im1BAlloc, read from its file when it is another.
void SelectGhostDir(const char *source) {
  if (!im1BAllocCreated) {
    BAllocInit(&im1BAlloc, "im1BAlloc", (i32)sizeof(ImageGhostDirEntry), 65536,
               INDEX_FLAG_RETURNEXISTING, GhostKeySet, GhostCompare, GhostCompareKey);
    im1BAllocCreated = true;
  }
  char listing[IMAGE_GHOST_PATH_MAX + 1];
  PathGetDir(source, listing, sizeof listing);
  PathToUnix(listing);
  PathAppend(listing, sizeof listing, "dirlist.txt");
  if (strcmp(listing, im1GhostPath) == 0) return;
  // The entries of the listing held back belong to its own directory.
  XFileFlushHeld();
  StrBoundedCopy(im1GhostPath, listing, sizeof im1GhostPath);
  BAllocReleaseAll(&im1BAlloc);
  Log(LOG_DEBUG, "ImageLoadedProc: Updating %s\n", listing);
  XFile *in = NULL;
  if (XFileOpen(&in, listing, XFILE_MODE_READ | XFILE_MODE_LITTLEENDIAN) != XFILE_STATUS_OK) return;
  char line[IMAGE_GHOST_LINE_BYTES];
  for (;;) {
    XFileGets(in, line, sizeof line);
    if (!line[0]) break;
    ImageGhostDirEntry parsed;
    if (!ImageGhostDirParseLine(line, &parsed)) continue;
    ImageGhostDirEntry *e = (ImageGhostDirEntry *)BAllocAlloc(&im1BAlloc, parsed.name);
    if (!e) break;
    e->mtime = parsed.mtime;
    e->size = parsed.size;
  }
  XFileClose(&in);
}

// The held listing's entry for source takes the file's time and size.
void PutGhostEntry(const char *source, const XFile *file) {
  const char *last = XFileLastComponent(source);
  // Growing the pool may stop the engine; the listing then goes out without the
  // entry, as it stood before this image.
  if (!BAllocDataFind(&im1BAlloc, last, NULL)) im1GhostAdding = last;
  ImageGhostDirEntry *e = (ImageGhostDirEntry *)BAllocAlloc(&im1BAlloc, last);
  im1GhostAdding = NULL;
  if (e) {
    e->mtime = (i32)file->mtime;
    e->size = file->size;
  }
}

// Writes the held listing, or, in a batch, holds its write for the end of the batch.
void WriteOrHoldGhostDir(const char *source) {
  if (XFileHolding()) {
    im1GhostHeldSources.push_back(source);
    XFileHoldWrite("dirlist.txt", WriteHeldGhostDir);
    return;
  }
  XFileStatus status;
  if (!WriteGhostDir(&status)) GhostWriteFailed(source, status);
}

void UpdateGhostDir(Image *image) {
  const char *name = NameOf(&image->res);
  char source[IMAGE_GHOST_PATH_MAX + 1];
  XFileFindPath(name, source, sizeof source);
  SelectGhostDir(source);
  XFile *src = NULL;
  if (XFileOpen(&src, name, XFILE_MODE_READ | XFILE_MODE_NOIMAGE) == XFILE_STATUS_OK) {
    PutGhostEntry(source, src);
    XFileClose(&src);
  }
  WriteOrHoldGhostDir(source);
}

bool ReadImage(Image *image, const char *name, u32 loadFlags);

// A source whose name "dirlist.txt" cannot hold (a line break would make two lines of it, a
// '|' other fields, and later runs would read them as other files) gets no entry there, and
// so no cache either: the two go together, an image cached where no listing names it is one
// the listings would not show. Said once a run for each source; true when it is so.
bool Unlistable(const char *source) {
  if (XDirListHolds(XFileLastComponent(source))) return false;
  for (const std::string &said : im1UnlistableSaid)
    if (said == source) return true;
  im1UnlistableSaid.push_back(source);
  // The name's control characters are shown, so that the line stays one line.
  std::string shown;
  for (const char *p = source; *p; p++) {
    const unsigned char c = (unsigned char)*p;
    char hex[8];
    if (c >= 0x20 && c != 0x7F) {
      shown += *p;
    } else {
      snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    }
  }
  Log(LOG_WARNING,
      "ImageLoadedProc: %s - dirlist.txt cannot hold that name, the image is neither cached nor "
      "listed\n",
      shown.c_str());
  return true;
}

// An image read from a valid cache reads no source, so an entry its listing lacks (a run
// killed before the listing of its batch was written) would never enter it: it enters now,
// in the same write as the other images of the batch. An archive's listing is not on disk.
void ListCachedSource(const char *source, const XFile *file) {
  if ((file->mode & XFILE_MODE_ARCHIVE) || Unlistable(source)) return;
  SelectGhostDir(source);
  if (BAllocDataFind(&im1BAlloc, XFileLastComponent(source), NULL)) return;
  PutGhostEntry(source, file);
  WriteOrHoldGhostDir(source);
}

void MakeCollisionMask(Image *image) {
  if (image->CollisionMaskType != IMAGE_MASK_NONE && image->Type != IMAGE_NORMAL)
    SysFatal("ImageLoaded: Collision masks can only be used with IMAGE_SINGLE for now.");
  if (image->CollisionMask || image->CollisionMaskType == IMAGE_MASK_NONE) return;
  char maskName[4096 + 16];
  snprintf(maskName, sizeof maskName, "%.4095s.CollisionMask", NameOf(&image->res));
  size_t n = strlen(maskName) + 1;
  char *stored = (char *)ResDataAlloc((i32)n, 1);
  memcpy(stored, maskName, n);
  image->CollisionMask =
      VideoCreate(stored, NULL, image->Width, image->Height, VIDEO_FLAG_BITMASK, 0);
  if (image->CollisionMaskType != IMAGE_MASK_FILE) return;
  const char *file = image->CollisionMaskFilename ? image->CollisionMaskFilename : "";
  XFile *xf = NULL;
  if (XFileOpen(&xf, file, XFILE_MODE_READ) != XFILE_STATUS_OK)
    SysFatal("ImageLoaded: The mask file '%s' does not appear to exist... goodbye cruel world.", file);
  // The reader sets the size of the record it is given: a copy keeps the image's own.
  Image copy = *image;
  copy.Surface = image->CollisionMask;
  ImagePCXRead(xf->image, (size_t)(xf->size > 0 ? xf->size : 0), file, copy.Surface, &copy.Width,
               &copy.Height);
  XFileClose(&xf);
}

}  // namespace

i32 ImageTypeID(void) {
  if (ResTypeFindCached(&imageTypeID, "Image") >= 0) return imageTypeID;
  imageTypeID = ResTypeCreate("Image", 0, imageProps, ImageAllocProc, ImageFreeProc, ImageInitProc,
                              ImageLoadedProc, ImageDrawProc, NULL, -1);
  ResTypeExtRegister("bmp", imageTypeID);
  ResTypeExtRegister("pcx", imageTypeID);
  ResTypeExtRegister("jpg", imageTypeID);
  return imageTypeID;
}

Res *ImageAllocProc(const char *name, i32, u32 loadFlags) {
  if (!name || !name[0]) SysFatal("ImageAllocProc: Images must have a name!");
  Image *image = (Image *)ResDataAlloc((i32)sizeof(Image), (i32)alignof(Image));
  memset(image, 0, sizeof *image);
  // Until the resource is made, nothing would free a half-read image's pixels when a fatal
  // stop unwinds (the fuzz builds end the engine that way).
  struct HalfRead {
    Image *image;
    ~HalfRead() {
      if (image) ImageFreeProc(&image->res);
    }
  } halfRead{image};
  if (!ReadImage(image, name, loadFlags)) return NULL;
  halfRead.image = nullptr;
  return &image->res;
}

void ImageInitProc(Res *r, u32 loadFlags) {
  ResInitProc(r, loadFlags);
  ResPropLoad(r, loadFlags);
}

void ImageLoadedProc(Res *r, u32 loadFlags) {
  Image *image = (Image *)r;
  if ((loadFlags & RES_LOAD_UNCOMPRESSED) || ForceUncompress()) image->Uncompress = 1;
  VideoSurface *s = image->Surface;
  bool remapped = false;
  if (s && (s->vsFlags & VIDEO_FLAG_TEMPBUFFER)) {
    if (!image->PreservePalette) {
      ImageRemapPalette(image, s);
      remapped = true;
    }
    if (!image->Uncompress) VideoRLECompress(s);
    else if (DisplayBytesPerPixel() == 1) VideoPalettedToIndexed(s);
    else VideoPalettedTo16Bit(s);
  }
  if (s && !image->PreservePalette && !remapped) ImageToPrimaryIndex(image, s);
  MakeCollisionMask(image);
  if (image->Type == IMAGE_TILE9) ImageTile9CheckPoints(image);

  if (s && !(r->rFlags & RES_FLAG_CACHED)) {
    char source[IMAGE_PATH_MAX + 1];
    if (XFileFindPath(NameOf(r), source, sizeof source) != XFILE_STATUS_OK) {
      Log(LOG_ERROR, "ImageLoadedProc: XFileFindPath said that '%s' doesnt exist!\n", NameOf(r));
    } else if (!Unlistable(source)) {
      char cache[IMAGE_PATH_MAX + 1];
      StrBoundedCopy(cache, source, sizeof cache);
      PathSetExtension(cache, CacheExtension(), sizeof cache);
      if (ImageIM1Write(cache, image)) UpdateGhostDir(image);
    }
  }
  if (s) s->vsName = r->rName;
}

void ImageFreeProc(Res *r) {
  Image *image = (Image *)r;
  if (image->Surface) VideoFreeSoftware(image->Surface);
  if (image->CollisionMask) VideoFreeSoftware(image->CollisionMask);
  image->Surface = NULL;
  image->CollisionMask = NULL;
}

void ImageDrawProc(Res *r, i32 x, i32 y, i32 w, i32 h) {
  Image *image = (Image *)r;
  if (!image->Surface) return;
  if (image->Type == IMAGE_NORMAL) {
    VideoSurface *s = image->Surface;
    VideoBlitClipped(s, 0, 0, s->vsWidth, s->vsHeight, VideoGetPrimary(),
                     (i32)((u32)x + (u32)image->OffsetX), (i32)((u32)y + (u32)image->OffsetY));
  } else if (image->Type == IMAGE_TILE9) {
    ImageDrawTile9(image, VideoGetPrimary(), x, y, w, h);
  }
}

int ImageFindable(const char *name) {
  if (!name || !name[0]) return 0;
  const u32 mode = XFILE_MODE_READ | XFILE_MODE_LITTLEENDIAN | XFILE_MODE_NOIMAGE;
  XFile *file = NULL;
  if (XFileOpen(&file, name, mode) == XFILE_STATUS_OK) {
    XFileClose(&file);
    return 1;
  }
  if (StrEndsWithNoCase(name, "im1") || StrEndsWithNoCase(name, "im2")) return 0;
  char cacheName[IMAGE_PATH_MAX + 1];
  StrBoundedCopy(cacheName, name, sizeof cacheName);
  PathSetExtension(cacheName, CacheExtension(), sizeof cacheName);
  if (XFileOpen(&file, cacheName, mode) != XFILE_STATUS_OK) return 0;
  XFileClose(&file);
  return 1;
}

void ImageRead(Image *image, const char *name) { ReadImage(image, name, 0); }

namespace {

// ImageRead; under RES_LOAD_MAY_FAIL, false (nothing read) when neither the file nor a
// valid cache of it is there, so that the load gives NULL. A file that is there and
// broken stops the engine all the same.
bool ReadImage(Image *image, const char *name, u32 loadFlags) {
  const bool mayFail = (loadFlags & RES_LOAD_MAY_FAIL) != 0;
  const u32 mode = XFILE_MODE_READ | XFILE_MODE_LITTLEENDIAN | XFILE_MODE_NOIMAGE;
  XFile *file = NULL;
  XFileStatus status = XFileOpen(&file, name, mode);
  char path[IMAGE_PATH_MAX + 1];
  if (file) XFileGamePath(file->path, path, sizeof path);
  else StrBoundedCopy(path, name, sizeof path);

  bool cached = false;
  i32 width = 0, height = 0, dataSize = 0;
  u32 flags = 0;
  if (!StrEndsWithNoCase(name, "im1") && !StrEndsWithNoCase(name, "im2")) {
    char cacheName[IMAGE_PATH_MAX + 1];
    StrBoundedCopy(cacheName, path, sizeof cacheName);
    PathSetExtension(cacheName, CacheExtension(), sizeof cacheName);
    XFile *cache = NULL;
    if (XFileOpen(&cache, cacheName, mode) == XFILE_STATUS_OK) {
      if (file && cache->mtime < file->mtime) {
        XFileClose(&cache);
      } else {
        XFileStatus cs = XFileReopenAsImage(&cache);
        if (cs != XFILE_STATUS_OK) {
          XFileLogEmpty("ImageRead", cacheName, cs);
          SysFatal("ImageRead: %s - XFile error %s", cacheName, XFileStatusText(cs));
        }
        if (ImageIM1Query(cache, &width, &height, &flags, &dataSize, 1)) {
          if (file) {
            ListCachedSource(path, file);
            XFileClose(&file);
          }
          status = XFILE_STATUS_OK;
          file = cache;
          cached = true;
        } else {
          XFileClose(&cache);
        }
      }
    } else if (!file) {
      if (mayFail && status == XFILE_STATUS_FILENOTFOUND) return false;
      // The fatal line names the cache, the last file tried; a game maker looks for the
      // file the game asked for.
      Log(LOG_ERROR, "ImageRead: %s %s (nor its cache %s)\n", name,
          status == XFILE_STATUS_FILENOTFOUND ? "not found" : "cannot be read", cacheName);
      SysFatal("ImageRead: %s - XFile error %s", cacheName, XFileStatusText(status));
    }
  }
  if (!file) {
    if (mayFail && status == XFILE_STATUS_FILENOTFOUND) return false;
    SysFatal("ImageRead: %s - XFile error %s", name, XFileStatusText(status));
  }

  if (!cached) {
    XFileStatus rs = XFileReopenAsImage(&file);
    if (rs != XFILE_STATUS_OK) {
      XFileLogEmpty("ImageRead", name, rs);
      SysFatal("ImageRead: needsReadImage %s - XFile error %s", name, XFileStatusText(rs));
    }
  }
  const u8 *data = file->image;
  size_t size = (size_t)(file->size > 0 ? file->size : 0);
  enum { NONE, BMP, JPG, PCX } kind = NONE;
  if (!cached) {
    int ok = 0;
    if (StrEndsWithNoCase(file->path, ".bmp")) {
      kind = BMP;
      ok = ImageBMPQuery(data, size, file->path, &width, &height, &flags);
    } else if (StrEndsWithNoCase(file->path, ".jpg")) {
      kind = JPG;
      ok = ImageJPGQuery(data, size, file->path, &width, &height, &flags);
    } else if (StrEndsWithNoCase(file->path, ".pcx")) {
      kind = PCX;
      ok = ImagePCXQuery(data, size, file->path, &width, &height, &flags);
    }
    if (!ok) SysFatal("ImageRead: %s - unsupported image format", name);
  }
  if (!image->Surface) {
    image->Surface = VideoCreate(name, NULL, width, height, flags, dataSize);
    image->Height = height;
    image->Width = width;
  }
  VideoSurface *s = image->Surface;
  int ok = 1;
  switch (kind) {
    case BMP: ok = ImageBMPRead(data, size, name, s, &image->Width, &image->Height); break;
    case PCX: ok = ImagePCXRead(data, size, name, s, &image->Width, &image->Height); break;
    case JPG:
      ok = ImageJPGRead(data, size, name, s, &image->Width, &image->Height);
      // Decoding straight into display format leaves nothing worth caching.
      image->res.rFlags |= RES_FLAG_CACHED;
      break;
    case NONE: ImageIM1Read(file, name, image); break;
  }
  // A reader that gave up after its query accepted the file leaves no usable pixels.
  if (!ok) SysFatal("ImageRead: %s - unsupported image format", name);
  XFileClose(&file);
  return true;
}

}  // namespace

i32 ImagePixelIsTransparent(const VideoSurface *s, const u8 *pixels, i32 x, i32 y) {
  u32 v;
  bool index = true;
  if (s->vsFlags & VIDEO_FLAG_RLE) {
    const int64_t target = (int64_t)y * s->vsWidth + x;
    const u8 *p = pixels, *end = pixels + (s->vsDataSize > 0 ? s->vsDataSize : 0);
    int64_t at = 0;
    bool found = false;
    v = 0;
    while (p < end) {
      const u8 c = *p++;
      const int64_t len = c & 127;
      if (c & 128) {
        if (target < at + len) {
          if (target - at >= end - p) break;
          v = p[target - at];
          found = true;
          break;
        }
        p += len;
      } else {
        if (p >= end) break;
        if (target < at + len) {
          v = *p;
          found = true;
          break;
        }
        p++;
      }
      at += len;
    }
    // A stream that ends short draws nothing there.
    if (!found) return 1;
  } else if (s->vsBytesPerPixel == 2) {
    u16 w;
    memcpy(&w, pixels + (int64_t)y * s->vsPitch + 2 * (int64_t)x, 2);
    v = w;
    index = false;
  } else {
    v = pixels[(int64_t)y * s->vsPitch + x];
  }
  if (index && s->vsPalette16 && DisplayBytesPerPixel() == 2) v = s->vsPalette16[v & 255];
  return v == videoTransparentKey;
}

i32 ImageIsTransparentAt(Image *image, i32 x, i32 y, i32 w, i32 h) {
  if (!image || !image->Surface) return 1;
  VideoSurface *s = image->Surface;
  const u8 *pixels = (const u8 *)VideoLock(s);
  if (!pixels) return 1;
  i32 result = 0;
  if (image->Type == IMAGE_NORMAL) {
    result = (x < 0 || y < 0 || x >= s->vsWidth || y >= s->vsHeight)
                 ? 1
                 : ImagePixelIsTransparent(s, pixels, x, y);
  } else if (image->Type == IMAGE_TILE9) {
    result = ImageTile9IsTransparent(image, pixels, x, y, w, h);
  }
  VideoUnlock(s);
  return result;
}

i32 ImageGetWidth(const Image *image) { return image ? image->Width : 0; }
i32 ImageGetHeight(const Image *image) { return image ? image->Height : 0; }

i32 ImagePaletteWrite(Image *image) {
  if (!image || !image->Surface || !image->Surface->vsPalette) return 0;
  char dir[IMAGE_PATH_MAX + 1], base[IMAGE_PATH_MAX + 1], path[IMAGE_PATH_MAX + 1];
  PathGetDir(NameOf(&image->res), dir, sizeof dir);
  PathGetBaseName(NameOf(&image->res), base, sizeof base);
  if (snprintf(path, sizeof path, "%s%s%s_16bit_palette.act", dir, dir[0] ? "/" : "", base) >=
      (int)sizeof path)
    return 0;
  u8 palette[VIDEO_PALETTE_BYTES];
  for (int i = 0; i < VIDEO_PALETTE_BYTES; i++) {
    u8 v = image->Surface->vsPalette[i];
    palette[i] = v > 127 ? (u8)(v | 7) : (u8)(v & 0xF8);
  }
  XFile *out = NULL;
  if (OpenReplacement(&out, path) != XFILE_STATUS_OK) return 0;
  bool ok = XFileWrite(out, palette, sizeof palette, NULL) == XFILE_STATUS_OK;
  return XFileCloseReplacement(&out, ok) ? 1 : 0;
}

i32 ImageGhostDirParseLine(char *line, ImageGhostDirEntry *entry) {
  u32 mtime = 0, size = 0;
  if (!XDirParseListLine(line, entry->name, (i32)sizeof entry->name, &mtime, &size)) return 0;
  entry->mtime = (i32)mtime;
  entry->size = (i32)size;
  return 1;
}

i32 ImageGhostDirFormatLine(char *buffer, i32 size, const ImageGhostDirEntry *entry) {
  return snprintf(buffer, size > 0 ? (size_t)size : 0, "%s|%d|%d", entry->name, entry->mtime,
                  entry->size);
}

i32 ImageIM1Query(XFile *file, i32 *width, i32 *height, u32 *flags, i32 *dataSize,
                  i32 displayCheck) {
  u8 h[IMAGE_IM1_HEADER_BYTES] = {0};
  XFileSeek(file, 0, 0);
  XFileRead(file, h, sizeof h, NULL);
  if (ForceUncompress()) return 0;
  if (Le16(h) != IMAGE_IM1_VERSION) {
    Log(LOG_DEBUG, "ImageIM1Query: Regenerating %s (version changed)\n", file->path);
    return 0;
  }
  if (displayCheck) {
    if (h[13] != IMAGE_IM1_MIN_RUN_LENGTH) {
      Log(LOG_DEBUG, "ImageIM1Query: Regenerating %s (minRunLength changed)\n", file->path);
      return 0;
    }
    if ((i32)h[14] != DisplayBytesPerPixel()) {
      Log(LOG_DEBUG, "ImageIM1Query: Regenerating %s (bytesPerPixel changed)\n", file->path);
      return 0;
    }
  }
  const u32 size = Le32(h + 8);
  u8 separator = 0;
  // The separator must stand both 769 bytes from the end and right after the data the
  // header announces; either missing means the sizes cannot be trusted.
  bool ok = file->size >= IMAGE_IM1_HEADER_BYTES + IMAGE_IM1_PALETTE_TAIL &&
            (int64_t)file->size == (int64_t)IMAGE_IM1_HEADER_BYTES + size + IMAGE_IM1_PALETTE_TAIL &&
            XFileSeek(file, IMAGE_IM1_PALETTE_TAIL, 2) == XFILE_STATUS_OK &&
            XFileRead(file, &separator, 1, NULL) == 1 && separator == IMAGE_IM1_SEPARATOR;
  if (!ok) SysFatal("ImageIM1Query: palette separator missing from %s - file corrupt?!?", file->path);
  *width = (i32)Le16(h + 4);
  *height = (i32)Le16(h + 6);
  *dataSize = (i32)size;
  *flags = (Le16(h + 2) == 0 ? (u32)VIDEO_FLAG_RLE : 0u) | (h[12] ? (u32)VIDEO_FLAG_CHROMAKEY : 0u);
  return 1;
}

void ImageIM1Read(XFile *file, const char *name, Image *image) {
  image->res.rFlags |= RES_FLAG_CACHED;
  u8 h[IMAGE_IM1_HEADER_BYTES] = {0};
  XFileSeek(file, 0, 0);
  XFileRead(file, h, sizeof h, NULL);
  u8 palette[VIDEO_PALETTE_BYTES] = {0};
  XFileSeek(file, VIDEO_PALETTE_BYTES, 2);
  XFileRead(file, palette, sizeof palette, NULL);
  for (u8 &v : palette)
    if (v > 247) v = 255;
  VideoSurface *s = image->Surface;
  if (!s->vsPalette) {
    s->vsPalette = (u8 *)ResDataAlloc(VIDEO_PALETTE_BYTES, 1);
    memcpy(s->vsPalette, palette, sizeof palette);
  }
  if (DisplayBytesPerPixel() == 2 && s->vsPalette16)
    for (int i = 0; i < VIDEO_PALETTE_ENTRIES; i++)
      s->vsPalette16[i] = (u16)VideoColorToPixel((u32)palette[3 * i] << 16 |
                                                 (u32)palette[3 * i + 1] << 8 | palette[3 * i + 2]);
  u8 *pixels = (u8 *)VideoLock(s);
  if (!pixels) SysFatal("ImageIM1Read: for %s, no video surface was allocated", name);
  const i32 width = (i32)Le16(h + 4), height = (i32)Le16(h + 6);
  const i32 dataSize = (i32)Le32(h + 8);
  image->Height = height;
  image->Width = width;
  XFileSeek(file, IMAGE_IM1_HEADER_BYTES, 0);
  const u32 format = Le16(h + 2);
  if (format == 1) {
    const i32 row = width * (i32)h[14];
    if (row > s->vsPitch)
      SysFatal("ImageIM1Read: for %s, surface data row size %d < file row size %d", name, s->vsPitch,
            row);
    const i32 rows = height < s->vsHeight ? height : s->vsHeight;
    for (i32 y = 0; y < rows; y++) XFileRead(file, pixels + (int64_t)y * s->vsPitch, row, NULL);
  } else if (format == 0) {
    if (s->vsDataSize != dataSize)
      SysFatal("ImageIM1Read: for %s, surface data size %d does not match internal file data size %d",
            name, s->vsDataSize, dataSize);
    XFileRead(file, pixels, dataSize, NULL);
  } else {
    SysFatal("ImageIM1Read: %s - Unknown IM1 format", name);
  }
  VideoUnlock(s);
}

i32 ImageIM1Write(const char *path, Image *image) {
  if (image->res.rFlags & RES_FLAG_CACHED) {
    Log(LOG_ERROR, "ImageIM1Write: Trying to write image data that derived from an IM1 file\n");
    return 0;
  }
  VideoSurface *s = image->Surface;
  const i32 bpp = DisplayBytesPerPixel();
  if (!s) return 0;
  const bool rle = (s->vsFlags & VIDEO_FLAG_RLE) != 0;
  if (bpp == 2 && !rle) return 0;
  // Raw rows are taken from the surface: a size it does not have cannot be written.
  if (!rle && (image->Width != s->vsWidth || image->Height != s->vsHeight ||
               (int64_t)image->Width * bpp > s->vsPitch))
    return 0;
  // The image is in memory already: a cache that cannot be written (a full disk) is
  // logged and the image goes on without it.
  XFile *out = NULL;
  XFileStatus status = OpenReplacement(&out, path);
  if (status != XFILE_STATUS_OK) {
    if (!SkippedWhereItCannotBeWritten(path))
      Log(LOG_ERROR, "ImageIM1Write: %s - XFile error %s\n", path, XFileStatusText(status));
    return 0;
  }
  Log(LOG_BOOT, "ImageIM1Write: Writing %s\n", path);
  const u8 *pixels = (const u8 *)VideoLock(s);
  const i32 row = image->Width * bpp;
  const u32 dataSize = rle ? (u32)s->vsDataSize : (u32)((int64_t)image->Height * row);
  u8 h[IMAGE_IM1_HEADER_BYTES];
  PutLe16(h, IMAGE_IM1_VERSION);
  PutLe16(h + 2, rle ? 0 : 1);
  PutLe16(h + 4, (u32)image->Width);
  PutLe16(h + 6, (u32)image->Height);
  PutLe32(h + 8, dataSize);
  h[12] = (s->vsFlags & VIDEO_FLAG_CHROMAKEY) ? 1 : 0;
  h[13] = IMAGE_IM1_MIN_RUN_LENGTH;
  h[14] = (u8)bpp;
  bool ok = XFileWrite(out, h, sizeof h, NULL) == XFILE_STATUS_OK;
  if (pixels && rle) {
    ok = ok && XFileWrite(out, (void *)pixels, (i32)dataSize, NULL) == XFILE_STATUS_OK;
  } else if (pixels) {
    for (i32 y = 0; y < image->Height && ok; y++)
      ok = XFileWrite(out, (void *)(pixels + (int64_t)y * s->vsPitch), row, NULL) == XFILE_STATUS_OK;
  }
  u8 tail[1 + VIDEO_PALETTE_BYTES] = {IMAGE_IM1_SEPARATOR};
  u8 *palette = tail + 1;
  const VideoSurface *display = VideoGetPrimary();
  if (s->vsPalette) {
    memcpy(palette, s->vsPalette, VIDEO_PALETTE_BYTES);
  } else if (s->vsPalette16) {
    for (int i = 0; i < VIDEO_PALETTE_ENTRIES; i++) {
      u32 rgb = 0;
      for (int c = 0; c < 3; c++) rgb |= (s->vsPalette16[i] & videoChannelMask[c]) << videoChannelShift[c];
      for (int c = 0; c < 3; c++) {
        u8 v = (u8)(rgb >> (16 - 8 * c));
        if (v & 0x80) v |= (u8)((1u << (8 - videoChannelBits[c])) - 1);
        palette[3 * i + c] = v;
      }
    }
  } else if (display->vsPalette) {
    // Display-format pixels on an 8-bit display are display indices already.
    memcpy(palette, display->vsPalette, VIDEO_PALETTE_BYTES);
  }
  ok = ok && XFileWrite(out, tail, sizeof tail, NULL) == XFILE_STATUS_OK;
  if (pixels) VideoUnlock(s);
  if (!XFileCloseReplacement(&out, ok)) {
    Log(LOG_ERROR, "ImageIM1Write: %s - XFile error %s\n", path,
        XFileStatusText(XFILE_STATUS_WRITEERROR));
    return 0;
  }
  return 1;
}
