// Mounts the input as a zip archive of the working directory, then looks every
// member up and reads it through the file layer (aliases included) and lists
// its directory. A damaged archive stops the engine by design; that stop comes
// back here as a return, and the next input starts with fresh modules.
#include <fcntl.h>
#include <minizip/unzip.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/mem.h"
#include "core/str.h"
#include "core/strtable.h"
#include "core/system.h"
#include "core/xdir.h"
#include "core/xfile.h"
#include "core/xzip.h"
#include "fuzz_fatal.h"
#include "fuzz_start.h"

static constexpr unsigned kModules = benchstart::FILES | benchstart::XDIR;

// Removes what the run left in the scratch directory and goes back home.
static void Finish(int home) {
  unlink("pak.zip");
  FuzzDropLogs();
  if (fchdir(home) != 0) abort();
  close(home);
}

// The member names to look up, as far as minizip can walk the directory; what a member
// claims is the reader's to check.
static void MemberNames(const char *archive, std::vector<std::string> &names) {
  unzFile h = unzOpen(archive);
  if (!h) return;
  for (int rc = unzGoToFirstFile(h); rc == UNZ_OK && names.size() < 256; rc = unzGoToNextFile(h)) {
    char name[256] = {0};
    unz_file_info info;
    if (unzGetCurrentFileInfo(h, &info, name, sizeof name - 1, NULL, 0, NULL, 0) != UNZ_OK) break;
    names.push_back(name);
  }
  unzClose(h);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The engine works in its working directory; libFuzzer's own paths are relative to the
  // one it started in, so the run goes there and comes back.
  static std::string dir;
  if (dir.empty()) dir = FuzzScratchDir("brume_xzip_fuzz");
  int home = open(".", O_RDONLY);
  if (home < 0 || chdir(dir.c_str()) != 0) abort();
  std::vector<std::string> names;
  const bool stopped = FuzzFatalRun([&]() -> int {
    // The modules start before the archive is there, so that mounting it is this run's own call.
    benchstart::Start<kModules>();
    FILE *f = fopen("pak.zip", "wb");
    if (!f) abort();
    fwrite(data, 1, size, f);
    fclose(f);
    MemberNames("pak.zip", names);
    XZipAdd(XFileGetPath(0), "pak.zip");
    for (const std::string &member : names) {
      char name[256], parent[256];
      StrBoundedCopy(name, member.c_str(), sizeof name);
      size_t n = strlen(name);
      if (n > 2 && strcmp(name + n - 2, ".a") == 0) name[n - 2] = 0;
      XFile *xf;
      if (XFileOpen(&xf, name, XFILE_MODE_READ | XFILE_MODE_NONAMECHECK) == XFILE_STATUS_OK) {
        char line[256];
        do XFileGets(xf, line, sizeof line);
        while (line[0]);
        XFileSeek(xf, 3, 2);
        XFileLineNumber(xf);
        XFileClose(&xf);
      }
      char where[512];
      XFileFindPath(name, where, sizeof where);
      StrBoundedCopy(parent, name, sizeof parent);
      char *cut = parent;
      for (char *p = parent; *p; p++)
        if (*p == '/' || *p == '\\' || *p == ':') cut = p;
      *cut = 0;
      if (XDirOpen(parent, NULL)) {
        while (XDirRead(-1, NULL, NULL, NULL)) {
        }
        XDirClose();
      }
    }
    benchstart::Stop<kModules>();
    Finish(home);
    return 0;
  });
  if (stopped) {
    benchstart::Stop<kModules>();
    Finish(home);
  }
  return 0;
}
