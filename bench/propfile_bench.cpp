// Loading 1,000 property files of 20 properties each (integers with constants,
// booleans, sized strings and string-table texts), against reading the same
// files byte by byte through the file layer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_start.h"
#include "core/mem.h"
#include "core/strtable.h"
#include "core/xfile.h"
#include "core/xzip.h"
#include "res/propfile.h"
#include "res/res.h"
#include "res/respool.h"
#include "res/resprop.h"
#include "res/restype.h"

namespace {

enum { kFiles = 1000, kInts = 8, kBools = 4, kStrs = 4, kLabels = 4 };

// Property rows address fields by byte offset from the start of this struct, and ItemAlloc hands
// out the address of res as the resource, so res has to stay the first member.
struct Item {
  Res res;
  i32 ints[kInts];
  i32 bools[kBools];
  ResStr strs[kStrs];
  i32 labels[kLabels];
};

const ResPropConst kConsts[] = {{"LEFT", 1}, {"RIGHT", 2}, {"TOP", 4}, {"BOTTOM", 8}, {NULL, 0}};
// Filled at run time by Start, rows 0 to 19; the one extra row keeps its static zero state after
// the last property.
ResProp itemProps[kInts + kBools + kStrs + kLabels + 1];

Res *ItemAlloc(const char *, i32, u32) {
  Item *it = (Item *)ResDataAlloc(sizeof(Item), alignof(Item));
  memset(it, 0, sizeof *it);
  return &it->res;
}

// The common setup runs first, then the properties are loaded into the fields that ItemAlloc has
// zeroed.
void ItemInit(Res *r, u32 loadFlags) {
  ResInitProc(r, loadFlags);
  ResPropLoad(r, loadFlags);
}

void Prop(i32 i, const char *name, i32 offset, i32 size, i32 type, const ResPropConst *consts) {
  itemProps[i] = ResPropRow(name, type, ResPropAt{offset, size}, 0, RESPROP_FLAG_STREAM).Consts(consts);
}

// Stays -1 until Start registers the type, so Start must run before anything is created with it.
i32 itemType = -1;

// Both benchmarks call this, and whichever runs first does the work. The scratch directory comes
// first because the files are written under relative names, and the property rows are complete
// before the type is registered with them.
void Start() {
  static bool started = false;
  if (started) return;
  started = true;
  benchstart::ScratchDirRemovedAtExit("propfile_bench");
  benchstart::Start<benchstart::FILES | benchstart::RESOURCES>(64 << 20);
  // Runs on through all four loops as the row index: Int0 is row 0, Bool0 row 8, Str0 row 12,
  // Label0 row 16.
  i32 n = 0;
  char name[32];
  for (i32 i = 0; i < kInts; i++, n++) {
    snprintf(name, sizeof name, "Int%d", i);
    Prop(n, name, (i32)(offsetof(Item, ints) + 4 * i), 4, RESPROP_TYPE_INT, kConsts);
  }
  for (i32 i = 0; i < kBools; i++, n++) {
    snprintf(name, sizeof name, "Bool%d", i);
    Prop(n, name, (i32)(offsetof(Item, bools) + 4 * i), 4, RESPROP_TYPE_BOOL, NULL);
  }
  for (i32 i = 0; i < kStrs; i++, n++) {
    snprintf(name, sizeof name, "Str%d", i);
    Prop(n, name, (i32)(offsetof(Item, strs) + sizeof(ResStr) * i), (i32)sizeof(ResStr),
         RESPROP_TYPE_STR, NULL);
  }
  for (i32 i = 0; i < kLabels; i++, n++) {
    snprintf(name, sizeof name, "Label%d", i);
    Prop(n, name, (i32)(offsetof(Item, labels) + 4 * i), 4, RESPROP_TYPE_STRID, NULL);
  }
  itemType = ResTypeCreate("Item", RESTYPE_FLAG_VIRTUAL, itemProps, ItemAlloc, NULL, ItemInit,
                           NULL, NULL, NULL, -1);
  for (i32 f = 0; f < kFiles; f++) {
    std::string s = "// item " + std::to_string(f) + "\n{\n";
    // Odd integers use named constants (LEFT|TOP is 1|4 = 5), even ones plain numbers: in file 7,
    // Int2 is 7 * 2 = 14.
    for (i32 i = 0; i < kInts; i++)
      s += "  Int" + std::to_string(i) + (i % 2 ? " = LEFT|TOP;\n" : " = " + std::to_string(f * i) + ";\n");
    for (i32 i = 0; i < kBools; i++) s += "  Bool" + std::to_string(i) + (i % 2 ? " = true;\n" : " = false;\n");
    for (i32 i = 0; i < kStrs; i++) s += "  Str" + std::to_string(i) + " = 64:\"text of item " + std::to_string(f) + "\";\n";
    // The label texts do not depend on f, so 1,000 files name just four different strings, 4,000
    // times in all.
    for (i32 i = 0; i < kLabels; i++) s += "  Label" + std::to_string(i) + " = Mangle(\"label " + std::to_string(i) + "\"); /* note */\n";
    s += "}\n";
    FILE *out = fopen(("p" + std::to_string(f) + ".p").c_str(), "wb");
    if (!out) abort();
    fwrite(s.data(), 1, s.size(), out);
    fclose(out);
  }
}

void BM_PropFileLoad1000(benchmark::State &state) {
  Start();
  char name[32];
  for (auto _ : state) {
    // Each iteration starts again from a new string table and released resources. The timer is not
    // paused, so this reset is part of the reported time.
    StrTableUnInit();
    StrTableInit();
    StrTableCreateSelect("bench");
    ResReleaseAll();
    for (i32 f = 0; f < kFiles; f++) {
      // No extension here, though the file on disk is "p0.p"; the raw read below spells it out.
      snprintf(name, sizeof name, "p%d", f);
      benchmark::DoNotOptimize(ResCreateWithPropFileByTypeID(itemType, 0, name, NULL));
    }
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_PropFileLoad1000)->Unit(benchmark::kMillisecond);

// The floor: opening the same files and touching every byte.
void BM_PropFileRawRead1000(benchmark::State &state) {
  Start();
  char name[32];
  for (auto _ : state) {
    // Unsigned, so wrapping is harmless; the sum exists only to keep the reads from being
    // optimised away.
    u32 sum = 0;
    for (i32 f = 0; f < kFiles; f++) {
      snprintf(name, sizeof name, "p%d.p", f);
      XFile *xf = NULL;
      if (XFileOpen(&xf, name, XFILE_MODE_READ) != XFILE_STATUS_OK) abort();
      u8 b;
      while (XFileRead(xf, &b, 1, NULL) == 1) sum += b;
      XFileClose(&xf);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_PropFileRawRead1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
