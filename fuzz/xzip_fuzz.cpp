// Mounts the input as a zip archive of the working directory, then looks every
// member up and reads it through the file layer (aliases included) and lists
// its directory. The fatal stops on broken archives are intended; they return
// here through SysExit, and every module starts again for the next input.
#include <minizip/unzip.h>
#include <fcntl.h>
#include <setjmp.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/mem.h"
#include "core/strtable.h"
#include "core/system.h"
#include "core/xdir.h"
#include "core/xfile.h"
#include "core/xzip.h"

static jmp_buf fatalStop;

void SysExit(int code) { longjmp(fatalStop, code ? code : 1); }
void SysSDLExit(int code) { SysExit(code); }

static void StartModules() {
  ScratchInit();
  Str256Init();
  StrTableInit();
  XZipInit();
  XFileInit();
  XDirInit();
}

static void StopModules() {
  XDirClose();
  XZipDirClose();
  XDirUnInit();
  XFileUnInit();
  XZipUnInit();
  StrTableUnInit();
  Str256UnInit();
  ScratchUnInit();
}

// Member names as minizip lists them, without the engine: the names to look up.
static std::vector<std::string> MemberNames(const char *archive) {
  std::vector<std::string> names;
  unzFile h = unzOpen(archive);
  if (!h) return names;
  for (int rc = unzGoToFirstFile(h); rc == UNZ_OK && names.size() < 64; rc = unzGoToNextFile(h)) {
    char name[256] = {0};
    unz_file_info info;
    if (unzGetCurrentFileInfo(h, &info, name, sizeof name - 1, NULL, 0, NULL, 0) != UNZ_OK) break;
    // Members too big to read here would only measure the allocator.
    if (info.uncompressed_size > (1u << 20)) continue;
    names.push_back(name);
  }
  unzClose(h);
  return names;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The engine works in its working directory; libFuzzer's own paths are relative to the
  // one it started in, so the run goes there and comes back.
  static std::string dir;
  if (dir.empty()) {
    char tmpl[] = "/dev/shm/brume_xzip_fuzz_XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    dir = tmpl;
  }
  int home = open(".", O_RDONLY);
  if (home < 0 || chdir(dir.c_str()) != 0) abort();
  FILE *f = fopen("pak.zip", "wb");
  if (!f) abort();
  fwrite(data, 1, size, f);
  fclose(f);
  std::vector<std::string> names = MemberNames("pak.zip");

  if (setjmp(fatalStop) == 0) {
    StartModules();
    for (const std::string &n : names) {
      std::string name = n.size() > 2 && n.compare(n.size() - 2, 2, ".a") == 0 ? n.substr(0, n.size() - 2) : n;
      XFile *xf;
      if (XFileOpen(&xf, name.c_str(), XFILE_MODE_READ | XFILE_MODE_NONAMECHECK) == XFILE_STATUS_OK) {
        char line[256];
        do XFileGets(xf, line, sizeof line);
        while (line[0]);
        XFileSeek(xf, 3, 2);
        XFileLineNumber(xf);
        XFileClose(&xf);
      }
      char where[512];
      XFileFindPath(name.c_str(), where, sizeof where);
      std::string parent = name.substr(0, name.find_last_of("/\\:") == std::string::npos ? 0 : name.find_last_of("/\\:"));
      if (XDirOpen(parent.c_str(), NULL)) {
        while (XDirRead(-1, NULL, NULL, NULL)) {
        }
        XDirClose();
      }
    }
  }
  if (setjmp(fatalStop) == 0) StopModules();
  unlink("pak.zip");
  unlink("boot.log");
  unlink("error.log");
  unlink("debug.log");
  unlink("warning.log");
  unlink("q7snoop.log");
  if (fchdir(home) != 0) abort();
  close(home);
  return 0;
}
