// The engine start-up that benchmark programs and fuzz targets share: the engine's
// modules, a scratch game directory, the file layer, what image loading reads and a
// display over memory. Each program starts the subset of the engine's own start-up
// that it needs, in the engine's order.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/bind.h"
#include "core/command.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/mem.h"
#include "core/str.h"
#include "core/strtable.h"
#include "core/system.h"
#include "core/xdir.h"
#include "core/xfile.h"
#include "core/xzip.h"
#include "media/audio.h"
#include "media/video.h"
#include "res/respool.h"
#include "res/restype.h"
#include "script/code.h"
#include "script/sstr.h"
#include "scriptlib/syshooks.h"
#include "world/actor.h"
#include "world/quadtree.h"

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

// The engine's modules in the order SystemInit starts them: X(NAME, start, stop).
// RES is the main pool, of the size Start is given.
#define BENCHSTART_MODULES(X)                           \
  X(CONSOLE, ConsoleInit(128, 400), ConsoleUnInit())    \
  X(SSTR, SStrInit(), SStrUnInit())                     \
  X(SCRATCH, ScratchInit(), ScratchUnInit())            \
  X(RESTYPE, ResTypeInit(), ResTypeUnInit())            \
  X(RES, ResInit(resBytes), ResUnInit())                \
  X(STR256, Str256Init(), Str256UnInit())               \
  X(STRTABLE, StrTableInit(), StrTableUnInit())         \
  X(CVAR, CVarInit(), CVarUnInit())                     \
  X(XZIP, XZipInit(), XZipUnInit())                     \
  X(XFILE, XFileInit(), XFileUnInit())                  \
  X(XDIR, XDirInit(), XDirUnInit())                     \
  X(COMMAND, CommandInit(), CommandUnInit())            \
  X(QUADTREE, QuadTreeInit(), QuadTreeUnInit())         \
  X(ACTORLIST, ActorListInit(), ActorListUnInit())      \
  X(AUDIO, AudioInit(), AudioUnInit())                  \
  X(VIDEO, VideoInit(), VideoUnInit())                  \
  X(BIND, BindInit(), BindUnInit())                     \
  X(CODE, CodeInit(), CodeUnInit())

enum {
#define BENCHSTART_PLACE(name, start, stop) name##_AT,
  BENCHSTART_MODULES(BENCHSTART_PLACE)
#undef BENCHSTART_PLACE
  MODULE_COUNT,
};

// One bit a module, and the sets programs often start.
enum : unsigned {
#define BENCHSTART_BIT(name, start, stop) name = 1u << name##_AT,
  BENCHSTART_MODULES(BENCHSTART_BIT)
#undef BENCHSTART_BIT
  // Scratch buffers, pooled strings, string tables, archives and the file layer.
  FILES = SCRATCH | STR256 | STRTABLE | XZIP | XFILE,
  RESOURCES = RESTYPE | RES,
  WORLD = QUADTREE | ACTORLIST,
};

// Every module's registration (types, hooks, script constants), once a process, as
// the engine's main runs it first: a program's main calls it before anything else
// (what it allocates lies where it lay in the engine), and Start calls it for the
// programs whose main is the benchmark library's.
inline void RegisterOnce() {
  static const bool registered = (SysHooksProgramStart(), true);
  (void)registered;
}

// Starts the modules of M in the engine's order, the modules registered first.
template <unsigned M>
void Start(i32 resBytes = RES_POOL_MAIN_SIZE) {
  (void)resBytes;
  RegisterOnce();
#define BENCHSTART_START(name, start, stop) \
  if constexpr ((M & name) != 0) start;
  BENCHSTART_MODULES(BENCHSTART_START)
#undef BENCHSTART_START
}

// Stops the modules of M in the reverse order, the one at At first.
template <unsigned M, int At = MODULE_COUNT - 1>
void Stop() {
  if constexpr (At >= 0) {
#define BENCHSTART_STOP(name, start, stop) \
  if constexpr (At == name##_AT && (M & name) != 0) stop;
    BENCHSTART_MODULES(BENCHSTART_STOP)
#undef BENCHSTART_STOP
    Stop<M, At - 1>();
  }
}

// The file layer with the merged listings and the console variable that loading an
// image reads.
inline void ImageFiles() {
  Start<FILES | CVAR | XDIR>();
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
