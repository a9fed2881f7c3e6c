// The engine start-up that benchmark programs share: a scratch game directory, the
// file layer, what image loading reads and a display over memory. Each call is the
// subset of the engine's own start-up that a program needs, in the engine's order.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "core/mem.h"
#include "core/str.h"
#include "core/strtable.h"
#include "core/system.h"
#include "core/xdir.h"
#include "core/xfile.h"
#include "core/xzip.h"
#include "media/video.h"

namespace benchstart {

// Makes the directory /tmp/brume_TAG_XXXXXX and works in it; returns its path.
inline std::string ScratchDir(const char *tag) {
  std::string path = std::string("/tmp/brume_") + tag + "_XXXXXX";
  if (!mkdtemp(&path[0]) || chdir(path.c_str()) != 0) abort();
  return path;
}

// Removes a scratch directory and what it holds.
inline void RemoveDir(const std::string &path) {
  const std::string rm = "rm -rf '" + path + "'";
  if (system(rm.c_str()) != 0) fprintf(stderr, "could not remove %s\n", path.c_str());
}

// ScratchDir for programs that write much: the directory and what it holds go when
// the program ends, after the file layer has closed its files.
inline std::string ScratchDirRemovedAtExit(const char *tag) {
  static std::string path;
  path = ScratchDir(tag);
  atexit([] {
    XFileUnInit();
    RemoveDir(path);
  });
  return path;
}

// Scratch buffers, pooled strings, string tables, archives and the file layer.
inline void Files() {
  ScratchInit();
  Str256Init();
  StrTableInit();
  XZipInit();
  XFileInit();
}

// The file layer, then the merged listings and the console variable that loading an
// image reads.
inline void ImageFiles() {
  Files();
  XDirInit();
  CVarInit();
  cvarForceImageUncompress = CVarCreateInt("ForceImageUncompress", 0, 0);
}

// A 16-bit 5-6-5 display of w x h over memory, all pixels 0, made the primary surface.
struct Display {
  VideoSurface s = {};
  std::vector<u8> pixels;
  void Open(i32 w, i32 h) {
    VideoCreateLUT(0xF800, 0x07E0, 0x001F);
    s = {};
    s.vsWidth = w, s.vsHeight = h, s.vsBytesPerPixel = 2;
    s.vsPitch = 2 * w;
    pixels.assign((size_t)s.vsPitch * h, 0);
    s.vsPixels = pixels.data();
    s.vsDataSize = (i32)pixels.size();
    s.vsClipX2 = w - 1, s.vsClipY2 = h - 1;
    videoPrimary = &s;
  }
};

}  // namespace benchstart
