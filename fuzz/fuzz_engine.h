// The whole engine started once as for a game, in a scratch game directory that
// holds the game's files (a directory of the source tree): SystemInit runs
// "autoexec.cfg" and a @BOOT of nothing, then a mark is set. Each input's run writes
// the input's files, runs the game's own "autoexec.q7" @BOOT (so what it loads is
// made afresh for every input), acts on the files (loading, a script's event, input
// events), animates and draws a few frames on the dummy display, then puts the
// engine back as it was after start-up, so that an input replays as it ran when it
// was found: the resources back to the mark (reset first, should the run have
// cleared or released it), the console variables' values, the game paths, the random
// seed, the frame count, and the game directory's files (what the run wrote or
// changed there, the image caches and listings among them, goes). A fatal stop ends
// the run where it happened (fuzz_fatal.h); the same reset follows.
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
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_fatal.h"
#include "fuzz_start.h"

#include "core/frame.h"
#include "core/cvar.h"
#include "core/index.h"
#include "core/mem.h"
#include "core/platform.h"
#include "core/system.h"
#include "core/xdir.h"
#include "core/xfile.h"
#include "gui/gui.h"
#include "res/propfile.h"
#include "res/res.h"
#include "res/respool.h"
#include "script/code.h"

#ifndef BRUME_SOURCE_DIR
#error "fuzz targets are built with BRUME_SOURCE_DIR"
#endif

namespace fuzzengine {

const char kMark[] = "fuzzengine";
// The game's "autoexec.q7" goes here, and a boot of nothing in its place.
const char kBoot[] = "fuzzboot.q7";
const char kNoBoot[] = "{\n  @BOOT\n  {\n  }\n}\n";
// Every run starts from the same random numbers (particles, shuffles).
const unsigned kSeed = 4343;

using Files = std::vector<std::pair<std::string, std::string>>;

inline Files &Game() {
  static Files files;
  return files;
}

inline std::string &Home() {
  static std::string dir;
  return dir;
}

// What a run puts back: the mark as start-up left it, the console variables' values
// and the files of the game directory as they were then (contents, and the stat
// that tells a file written since).
struct After {
  ResMarkEntry mark;
  u32 frameCount;
  i32 pathDepth;  // game paths, which a script's AddGamePath pushes for good
  struct Var {
    u32 type, flags;
    std::string value;
  };
  std::map<std::string, Var> vars;
  struct File {
    std::string content;
    struct stat st;
  };
  std::map<std::string, File> files;
};

inline After &AfterStart() {
  static After after;
  return after;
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

inline bool IsLog(const std::string &name) {
  for (const char *log : {"boot.log", "error.log", "q7snoop.log", "debug.log", "warning.log"})
    if (name == log) return true;
  return false;
}

inline bool SameStat(const struct stat &a, const struct stat &b) {
  return a.st_size == b.st_size && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The files of the game directory now, with their stat.
inline void Snapshot() {
  Files now;
  ReadTree(Home(), "", now);
  auto &files = AfterStart().files;
  files.clear();
  for (auto &f : now) {
    if (IsLog(f.first)) continue;
    struct stat st;
    if (stat(f.first.c_str(), &st) == 0) files[f.first] = {std::move(f.second), st};
  }
}

// Removes what is not the game's and rewrites what changed; directories a run made go.
inline int SweepOne(const char *path, const struct stat *st, int kind, struct FTW *at) {
  if (at->level == 0) return 0;
  std::string name = path + Home().size() + 1;
  if (kind == FTW_DP) {
    rmdir(path);  // fails, as it should, for a directory that still holds files
    return 0;
  }
  auto &files = AfterStart().files;
  auto f = files.find(name);
  if (f == files.end()) {
    if (!IsLog(name)) unlink(path);
  } else if (!SameStat(f->second.st, *st)) {
    unlink(path);
    Put(name, f->second.content);
    stat(path, &f->second.st);
  }
  return 0;
}

inline void Sweep() {
  nftw(Home().c_str(), SweepOne, 16, FTW_DEPTH | FTW_PHYS);
  // A game file a run removed, or replaced by a directory.
  for (auto &f : AfterStart().files) {
    struct stat st;
    if (stat(f.first.c_str(), &st) == 0) continue;
    Put(f.first, f.second.content);
    stat(f.first.c_str(), &f.second.st);
  }
}

inline void SaveVars() {
  auto &vars = AfterStart().vars;
  for (i32 i = 0; i < CVarCount(); i++)
    if (CVar *v = CVarAt(i)) vars[v->name] = {v->type, v->flags, CVarGetStr(v)};
}

// A variable a run made cannot go: it is left empty, as a string, as one never set reads.
inline void RestoreVars() {
  auto &vars = AfterStart().vars;
  for (i32 i = 0; i < CVarCount(); i++) {
    CVar *v = CVarAt(i);
    if (!v) continue;
    auto was = vars.find(v->name);
    const After::Var var = was != vars.end() ? was->second : After::Var{CVAR_TYPE_STRING, 0, ""};
    if (v->type == var.type && v->flags == var.flags && var.value == CVarGetStr(v)) continue;
    CVarSetType(v, var.type);
    CVarSet(v->name, var.value.c_str());
    v->flags = var.flags;
  }
}

// The mark back as start-up set it, should a run have cleared the marks (Mark("")) or
// released to it (which takes the mark too): below it lies only what start-up made.
inline void RestoreMark() {
  ResPool *pool = resPoolCurrent;
  if (!pool) return;
  DArray *marks = &pool->rpMarkDArray;
  const ResMarkEntry &mark = AfterStart().mark;
  if (marks->count > 0) {
    const ResMarkEntry *first = (const ResMarkEntry *)DArrayAt(marks, 0);
    if (!strcmp(first->label, kMark) && first->count == mark.count && first->cur == mark.cur) return;
  }
  DArrayClear(marks);
  *(ResMarkEntry *)DArrayAt(marks, DArrayAdd(marks)) = mark;
}

// Reads the game (a directory under the source tree, "" for none), writes it with
// the extra files into the scratch directory, which becomes the working directory,
// and starts the engine there.
inline void Start(const char *tag, const char *game, const Files &extra = {}) {
  if (*game) ReadTree(std::string(BRUME_SOURCE_DIR) + "/" + game, "", Game());
  for (const auto &f : extra) Game().push_back(f);
  for (auto f = Game().rbegin(); f != Game().rend(); ++f)
    if (f->first == "autoexec.q7") {
      Game().emplace_back(kBoot, f->second);
      break;
    }
  Game().emplace_back("autoexec.q7", kNoBoot);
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
  AfterStart().mark = *(const ResMarkEntry *)DArrayAt(&resPoolCurrent->rpMarkDArray, ResMark(kMark));
  AfterStart().frameCount = systemInfo.systemFrameCount;
  AfterStart().pathDepth = XFilePathDepth();
  // The caches a game keeps beside its images are made once, by the boot and by
  // loading every image, so that no run pays for them and every run finds them.
  // The console variables are taken afterwards: the engine makes some of its own
  // only when they are first needed ("guiInputEnabled" at the first gui), and one
  // taken for a run's own would be emptied, which turns the gui input off for good.
  FuzzFatalRun([]() -> int {
    if (Res *boot = ResByName(kBoot, RES_LOAD_MAY_FAIL)) CodeRunBoot(boot);
    for (const auto &f : Game()) {
      const size_t dot = f.first.rfind('.');
      const std::string ext = dot == std::string::npos ? "" : f.first.substr(dot);
      if (ext == ".pcx" || ext == ".bmp" || ext == ".jpg") ResByName(f.first.c_str(), RES_LOAD_MAY_FAIL);
    }
    return 0;
  });
  ResRelease(kMark);
  ResMark(kMark);
  SaveVars();
  FuzzDropLogs();
  Snapshot();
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

// One frame as the main loop runs it: the time first, which a gui loaded since must
// have reached (its load time) before it is animated or drawn, then the animate pass
// (the frame count goes on there) and the draw pass, or only the position pass that
// opens it, which the mouse routing needs.
inline void Frame(bool draw = true) {
  systemTime = TimerLap(nullptr);
  SystemAnimate();
  if (draw) SystemDraw();
  else GuiSendTopLevel(GUI_EVENT_POSITION, NULL);
}

// One run over the input's files (written over the game's of the same name; the
// game's own come back afterwards): the game's @BOOT and act run first, then frames
// are animated and drawn. True when a fatal stop ended the run.
template <typename F>
bool Run(const Files &input, F &&act, int frames = 3) {
  for (const auto &f : input) Put(f.first, f.second);
  srand(kSeed);
  systemInfo.systemFrameCount = AfterStart().frameCount;
  const bool stopped = FuzzFatalRun([&]() -> int {
    if (Res *boot = ResByName(kBoot, RES_LOAD_MAY_FAIL)) CodeRunBoot(boot);
    act();
    for (int i = 0; i < frames; i++) Frame();
    return 0;
  });
  if (stopped && getenv("BRUME_FUZZ_KEEP")) fprintf(stderr, "fuzz: a fatal stop ended the run\n");
  // What a stop can leave half done, then everything the run made.
  if (FuzzFatalRun([&]() -> int {
        XDirClose();
        ResPropReadReset();
        XFileCloseAll();
        while (XFilePathDepth() > AfterStart().pathDepth) XFilePopPath(NULL, 0);
        resPoolCurrent = (ResPool *)DeckFirst(&resPoolDeck);
        RestoreMark();
        ResRelease(kMark);
        ResMark(kMark);
        guiHover = guiActiveLayer = guiLoadingParent = -1;
        guiMouseCaptured = guiMouseReleasePending = 0;
        RestoreVars();
        return 0;
      }))
    abort();
  if (getenv("BRUME_FUZZ_HEAP")) fprintf(stderr, "fuzz: heap %d bytes\n", memAllocatedBytes);
  if (!getenv("BRUME_FUZZ_KEEP")) {
    FuzzDropLogs();
    Sweep();
  }
  return stopped;
}

}  // namespace fuzzengine
