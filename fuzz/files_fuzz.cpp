// Directory listings ("dirlist.txt") and alias files on disk: the input holds listing
// files of the game's top and of one of its directories, and alias files that name
// other files (themselves, each other, archives' members, paths outside). The
// listings are read merged with the directories, the aliases followed by the file
// layer and by the image loader, which also writes listings of its own.
#include <cstdint>

#include "core/xdir.h"
#include "core/xfile.h"
#include "fuzz_engine.h"
#include "res/res.h"

namespace {

void List(const char *dir) {
  if (!XDirOpen(dir, NULL)) return;
  while (XDirRead(-1, NULL, NULL, NULL)) {
  }
  XDirClose();
}

void Read(const char *name) {
  XFile *xf;
  if (XFileOpen(&xf, name, XFILE_MODE_READ) != XFILE_STATUS_OK) return;
  char line[256];
  do XFileGets(xf, line, sizeof line);
  while (line[0]);
  XFileClose(&xf);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = (fuzzengine::Start("files_fuzz", "demo"), true);
  (void)started;
  const fuzzengine::Files files = fuzzengine::Unpack(
      data, size,
      {"dirlist.txt", "images/dirlist.txt", "fz.pcx.a", "images/fz.pcx.a", "fz.txt.a", "fz/a.a",
       "fz/dirlist.txt", "fz.txt", "images/title.pcx.a"});
  if (files.empty()) return 0;
  fuzzengine::Run(files, [] {
    for (const char *dir : {".", "images", "fz", "font"}) List(dir);
    for (const char *name : {"fz.txt", "fz/a", "fz.pcx", "images/fz.pcx"}) Read(name);
    for (const char *name : {"fz.pcx", "images/fz.pcx", "images/title.pcx"}) ResByName(name, RES_LOAD_MAY_FAIL);
  }, 0);
  return 0;
}
