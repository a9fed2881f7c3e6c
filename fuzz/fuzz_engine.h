// The whole engine started once as for a game, in a scratch game directory that
// holds the game's files (a directory of the source tree): SystemInit runs its
// "autoexec.q7" and @BOOT, then a mark is set. Each input's run writes the input's
// files, acts on them (loading, a script's event, input events), animates and draws
// a few frames on the dummy display, then releases back to the mark, closes what was
// left open and removes the input's files. A fatal stop ends the run where it
// happened (fuzz_fatal.h); the same reset follows.
//
//   static bool started = (fuzzengine::Start("font_fuzz", "demo"), true);
//   fuzzengine::Run(files, [&] { ...act on the files... });
#pragma once

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_fatal.h"
#include "fuzz_start.h"

#include "core/frame.h"
#include "core/mem.h"
#include "core/system.h"
#include "core/xdir.h"
#include "core/xfile.h"
#include "gui/gui.h"
#include "res/propfile.h"
#include "res/respool.h"

#ifndef BRUME_SOURCE_DIR
#error "fuzz targets are built with BRUME_SOURCE_DIR"
#endif

namespace fuzzengine {

const char kMark[] = "fuzzengine";

using Files = std::vector<std::pair<std::string, std::string>>;

inline Files &Game() {
  static Files files;
  return files;
}

inline std::string &Home() {
  static std::string dir;
  return dir;
}

inline void ReadTree(const std::string &root, const std::string &rel, Files &out) {
  DIR *d = opendir((root + "/" + rel).c_str());
  if (!d) return;
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = rel.empty() ? name : rel + "/" + name;
    struct stat st;
    if (stat((root + "/" + path).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      ReadTree(root, path, out);
    } else if (S_ISREG(st.st_mode)) {
      FILE *f = fopen((root + "/" + path).c_str(), "rb");
      if (!f) continue;
      std::string content;
      char buf[8192];
      for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) content.append(buf, n);
      fclose(f);
      out.emplace_back(path, content);
    }
  }
  closedir(d);
}

// Writes a file of the game directory, making its directories.
inline void Put(const std::string &name, const std::string &content) {
  for (size_t at = name.find('/'); at != std::string::npos; at = name.find('/', at + 1))
    mkdir(name.substr(0, at).c_str(), 0755);
  FILE *f = fopen(name.c_str(), "wb");
  if (!f) return;  // an input's name may be no file name at all
  fwrite(content.data(), 1, content.size(), f);
  fclose(f);
}

inline int RemoveOne(const char *path, const struct stat *, int, struct FTW *at) {
  if (at->level > 0) remove(path);
  return 0;
}

// Empties the game directory.
inline void Clear() { nftw(Home().c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS); }

// BRUME_FUZZ_KEEP=1 keeps the game directory with the input's files and the logs for a look.
inline void Remove() {
  if (getenv("BRUME_FUZZ_KEEP")) {
    fprintf(stderr, "fuzz: the last run's game directory is %s\n", Home().c_str());
    return;
  }
  Clear();
  if (chdir("/") == 0) rmdir(Home().c_str());
}

// Reads the game (a directory under the source tree, "" for none), writes it with
// the extra files into the scratch directory, which becomes the working directory,
// and starts the engine there.
inline void Start(const char *tag, const char *game, const Files &extra = {}) {
  if (*game) ReadTree(std::string(BRUME_SOURCE_DIR) + "/" + game, "", Game());
  for (const auto &f : extra) Game().push_back(f);
  Home() = FuzzScratchDir(tag);
  if (chdir(Home().c_str()) != 0) abort();
  atexit(Remove);
  for (const auto &f : Game()) Put(f.first, f.second);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (FuzzFatalRun([]() -> int {
        SysSDLInit();
        SystemInit();
        return 0;
      }))
    abort();
  ResMark(kMark);
}

// The input as files: records of a name byte (an index into names, so an input
// names no path of its own), a 16-bit little-endian length and that many bytes.
// A record cut short takes what is left. fuzz/pack_seed.py makes seeds of this form.
inline Files Unpack(const uint8_t *data, size_t size, const std::vector<const char *> &names) {
  Files out;
  size_t at = 0;
  while (at < size && !names.empty()) {
    const char *name = names[data[at++] % names.size()];
    size_t n = at + 1 < size ? (size_t)data[at] | (size_t)data[at + 1] << 8 : 0;
    at += 2;
    if (at > size) at = size;
    if (n > size - at) n = size - at;
    out.emplace_back(name, std::string((const char *)data + at, n));
    at += n;
  }
  return out;
}

// One run over the input's files (written over the game's of the same name, and
// removed afterwards; the game's own come back); act runs first, then frames are
// animated and drawn. True when a fatal stop ended the run.
template <typename F>
bool Run(const Files &input, F &&act, int frames = 3) {
  for (const auto &f : input) Put(f.first, f.second);
  const bool stopped = FuzzFatalRun([&]() -> int {
    act();
    for (int i = 0; i < frames; i++) {
      systemInfo.systemFrameCount++;
      SystemAnimate();
      SystemDraw();
    }
    return 0;
  });
  if (stopped && getenv("BRUME_FUZZ_KEEP")) fprintf(stderr, "fuzz: a fatal stop ended the run\n");
  // What a stop can leave half done, then everything the run made.
  if (FuzzFatalRun([&]() -> int {
        XDirClose();
        ResPropReadReset();
        XFileCloseAll();
        ResRelease(kMark);
        ResMark(kMark);
        guiHover = guiActiveLayer = guiLoadingParent = -1;
        guiMouseCaptured = guiMouseReleasePending = 0;
        return 0;
      }))
    abort();
  if (!getenv("BRUME_FUZZ_KEEP"))
    for (const auto &f : input) unlink(f.first.c_str());
  for (const auto &f : Game())
    for (const auto &i : input)
      if (i.first == f.first) Put(f.first, f.second);
  if (getenv("BRUME_FUZZ_HEAP")) fprintf(stderr, "fuzz: heap %d bytes\n", memAllocatedBytes);
  if (!getenv("BRUME_FUZZ_KEEP")) FuzzDropLogs();
  return stopped;
}

}  // namespace fuzzengine
