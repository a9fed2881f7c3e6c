// Opening and reading one member among 10,000 of an archive through the file
// layer, against minizip used directly: by name as "unzip -p" finds a member,
// and from a remembered position (the floor: no lookup at all).
#include <benchmark/benchmark.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench_lua.h"
#include "bench_start.h"
#include "core/mem.h"
#include "core/strtable.h"
#include "core/xfile.h"
#include "core/xzip.h"

namespace {

const int kMembers = 10000;

struct Archive {
  std::string dir, path;
  std::vector<std::string> names;  // in a shuffled lookup order
  std::vector<unz_file_pos> positions;
};

std::string MemberText(int i) {
  std::string text;
  while (text.size() < 1500) text += "member " + std::to_string(i) + " holds a line of game data\n";
  return text;
}

// A temporary game directory holding pak.zip with kMembers deflated members; the
// process works there from now on.
const Archive &TheArchive() {
  static Archive a;
  if (!a.dir.empty()) return a;
  a.dir = benchstart::ScratchDir("xfile_bench");
  a.path = a.dir + "/pak.zip";
  zipFile z = zipOpen(a.path.c_str(), APPEND_STATUS_CREATE);
  for (int i = 0; i < kMembers; i++) {
    std::string name = "data/set" + std::to_string(i % 100) + "/item" + std::to_string(i) + ".txt";
    std::string text = MemberText(i);
    zip_fileinfo info = {};
    info.dosDate = 0x5A210000;
    zipOpenNewFileInZip(z, name.c_str(), &info, NULL, 0, NULL, 0, NULL, Z_DEFLATED, 6);
    zipWriteInFileInZip(z, text.data(), (unsigned)text.size());
    zipCloseFileInZip(z);
    a.names.push_back(name);
  }
  zipClose(z, NULL);
  srand(7);
  for (int i = kMembers - 1; i > 0; i--) std::swap(a.names[i], a.names[rand() % (i + 1)]);
  // The positions from one walk of the directory: locating each member by name
  // would scan the directory once per member.
  std::map<std::string, unz_file_pos> byName;
  unzFile h = unzOpen(a.path.c_str());
  for (int rc = unzGoToFirstFile(h); rc == UNZ_OK; rc = unzGoToNextFile(h)) {
    char name[256];
    unz_file_info info;
    unz_file_pos pos;
    unzGetCurrentFileInfo(h, &info, name, sizeof name, NULL, 0, NULL, 0);
    unzGetFilePos(h, &pos);
    byName[name] = pos;
  }
  unzClose(h);
  for (const std::string &name : a.names) a.positions.push_back(byName.at(name));
  return a;
}

void StartEngineLayers() {
  static bool started;
  if (started) return;
  started = true;
  TheArchive();  // pak.zip and the working directory it sits in, before the mount
  benchstart::Start<benchstart::FILES>();  // mounts pak.zip from the working directory
}

// The i-th member of the shuffled order, opened and read (or only located), then closed.
void OpenMember(size_t i, u32 mode) {
  static char buffer[4096];
  const Archive &a = TheArchive();
  XFile *xf;
  if (XFileOpen(&xf, a.names[i % a.names.size()].c_str(), mode) != XFILE_STATUS_OK) abort();
  if (!(mode & XFILE_MODE_NOIMAGE)) benchmark::DoNotOptimize(XFileRead(xf, buffer, sizeof buffer, NULL));
  XFileClose(&xf);
}

void BM_XFileOpenReadMember(benchmark::State &state) {
  StartEngineLayers();
  size_t i = 0;
  for (auto _ : state) OpenMember(i++, XFILE_MODE_READ);
}
BENCHMARK(BM_XFileOpenReadMember);

// The search alone: the member is located, not read.
void BM_XFileLocateMember(benchmark::State &state) {
  StartEngineLayers();
  size_t i = 0;
  for (auto _ : state) OpenMember(i++, XFILE_MODE_READ | XFILE_MODE_NOIMAGE);
}
BENCHMARK(BM_XFileLocateMember);

// Eight game paths beside the game, as a shared asset folder ("../shared") is, pushed
// once; the lowest holds "shared.txt".
void PushOutsidePaths() {
  static bool pushed = [] {
    const Archive &a = TheArchive();
    StartEngineLayers();
    for (int i = 0; i < 8; i++) {
      const std::string dir = a.dir + "_paths" + std::to_string(i);
      if (system(("mkdir -p '" + dir + "'").c_str()) != 0) abort();
      if (i == 0) benchlua::WriteFile(dir + "/shared.txt", "shared\n");
      XFilePushPath(("../" + dir.substr(dir.rfind('/') + 1)).c_str());
    }
    return true;
  }();
  (void)pushed;
}

void LocateShared() {
  XFile *xf;
  if (XFileOpen(&xf, "shared.txt", XFILE_MODE_READ | XFILE_MODE_NOIMAGE) != XFILE_STATUS_OK) abort();
  XFileClose(&xf);
}

// A file found in the lowest of eight game paths beside the game: every path above it is
// tried first, and each candidate is checked against the directories of all the paths.
void BM_XFileLocateInLowestOfEightOutsidePaths(benchmark::State &state) {
  PushOutsidePaths();
  for (auto _ : state) LocateShared();
}
BENCHMARK(BM_XFileLocateInLowestOfEightOutsidePaths);

// Each read buffer sized from the member, as the layer's image is.
void ReadCurrent(unzFile h) {
  unz_file_info info;
  unzGetCurrentFileInfo(h, &info, NULL, 0, NULL, 0, NULL, 0);
  void *buffer = malloc(info.uncompressed_size);
  unzOpenCurrentFile(h);
  benchmark::DoNotOptimize(unzReadCurrentFile(h, buffer, (unsigned)info.uncompressed_size));
  if (unzCloseCurrentFile(h) != UNZ_OK) abort();
  free(buffer);
}

void BM_MinizipByName(benchmark::State &state) {
  const Archive &a = TheArchive();
  unzFile h = unzOpen(a.path.c_str());
  size_t i = 0;
  for (auto _ : state) {
    if (unzLocateFile(h, a.names[i++ % a.names.size()].c_str(), 1) != UNZ_OK) abort();
    ReadCurrent(h);
  }
  unzClose(h);
}
BENCHMARK(BM_MinizipByName);

void BM_MinizipAtKnownPosition(benchmark::State &state) {
  const Archive &a = TheArchive();
  unzFile h = unzOpen(a.path.c_str());
  std::vector<unz_file_pos> positions = a.positions;
  size_t i = 0;
  for (auto _ : state) {
    if (unzGoToFilePos(h, &positions[i++ % positions.size()]) != UNZ_OK) abort();
    ReadCurrent(h);
  }
  unzClose(h);
}
BENCHMARK(BM_MinizipAtKnownPosition);

}  // namespace

int main(int argc, char **argv) {
  benchstart::RegisterOnce();
  // Instruction counts per repetition (valgrind, as bench/callgrind.sh takes them).
  if (benchlua::CountMode(argc, argv,
                          {{"open_member",
                            [](long r) {
                              StartEngineLayers();
                              for (long k = 0; k < r; k++) OpenMember((size_t)k, XFILE_MODE_READ);
                            }},
                           {"locate_member",
                            [](long r) {
                              StartEngineLayers();
                              for (long k = 0; k < r; k++) OpenMember((size_t)k, XFILE_MODE_READ | XFILE_MODE_NOIMAGE);
                            }},
                           {"locate_outside",
                            [](long r) {
                              PushOutsidePaths();
                              for (long k = 0; k < r; k++) LocateShared();
                            }}},
                          {}))
    return 0;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
