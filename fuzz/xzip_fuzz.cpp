// Mounts the input as a zip archive of the working directory, then looks every
// member up and reads it through the file layer (aliases included) and lists
// its directory. Broken archives stop the engine by design, so inputs that
// minizip itself refuses, or whose members do not read back whole, are left
// out before the engine sees them.
#include <fcntl.h>
#include <minizip/unzip.h>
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

static void StartModules() {
  ScratchInit();
  Str256Init();
  StrTableInit();
  XZipInit();
  XFileInit();
  XDirInit();
}

static void StopModules() {
  XDirUnInit();
  XFileUnInit();
  XZipUnInit();
  StrTableUnInit();
  Str256UnInit();
  ScratchUnInit();
}

// Walks the archive with the calls the mount makes and reads every member it would enter;
// false when any of them fails. names receives the member names to look up.
static bool ArchiveReadsWhole(const char *archive, std::vector<std::string> &names) {
  unzFile h = unzOpen(archive);
  if (!h) return false;
  bool ok = true;
  unz_global_info global;
  char comment[8192];
  ok = unzGetGlobalInfo(h, &global) == UNZ_OK && unzGetGlobalComment(h, comment, sizeof comment - 1) >= 0;
  int rc = ok ? unzGoToFirstFile(h) : UNZ_OK;
  if (ok && rc != UNZ_OK) ok = rc == UNZ_END_OF_LIST_OF_FILE && global.number_entry == 0;
  for (; ok && rc == UNZ_OK; rc = unzGoToNextFile(h)) {
    char name[256] = {0};
    unz_file_info info;
    unz64_file_pos pos;
    if (unzGetCurrentFileInfo(h, &info, name, sizeof name - 1, NULL, 0, NULL, 0) != UNZ_OK ||
        unzGetFilePos64(h, &pos) != UNZ_OK) {
      ok = false;
      break;
    }
    names.push_back(name);
    bool entered = info.uncompressed_size > 0 && !(info.flag & 1) &&
                   (info.compression_method == 0 || info.compression_method == 8) &&
                   info.size_filename < 256;
    if (!entered) continue;
    // Large members only measure the allocator (and a long "dirlist.txt" would fill the
    // listing buffer, which is fatal); an alias member over 1024 bytes is fatal too.
    size_t n = strlen(name);
    if (info.uncompressed_size > 16384 ||
        (n > 2 && strcmp(name + n - 2, ".a") == 0 && info.uncompressed_size > 1024)) {
      ok = false;
      break;
    }
    std::vector<char> buffer(info.uncompressed_size);
    if (unzOpenCurrentFile(h) != UNZ_OK) {
      ok = false;
      break;
    }
    int got = unzReadCurrentFile(h, buffer.data(), (unsigned)buffer.size());
    ok = unzCloseCurrentFile(h) == UNZ_OK && got == (int)buffer.size();
  }
  if (ok && rc != UNZ_END_OF_LIST_OF_FILE && rc != UNZ_OK) ok = false;
  unzClose(h);
  return ok;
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
  std::vector<std::string> names;
  if (ArchiveReadsWhole("pak.zip", names)) {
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
    StopModules();
  }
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
