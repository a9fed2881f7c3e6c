// Reads arbitrary property files into a resource with one property of each type,
// then writes what was read and reads that back: the two must agree.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_res.h"
#include "res/resprop.h"

namespace {

struct Fz {
  Res res;
  i32 count;
  i32 flags;
  i32 on;
  ResStr text;
  i32 label;
  i32 link;
};

const ResPropConst kConsts[] = {{"A", 1}, {"B", 2}, {"C", 4}, {NULL, 0}};

ResProp fzProps[] = {
    ResPropInt("Count", RESPROP_AT(Fz, count), 0, RESPROP_FLAG_STREAM),
    // Two bytes of the field: the short integers' path.
    ResPropInt("Flags", (ResPropAt{(i32)offsetof(Fz, flags), 2}), 0, RESPROP_FLAG_STREAM).Consts(kConsts),
    ResPropBool("On", RESPROP_AT(Fz, on), 0, RESPROP_FLAG_STREAM),
    ResPropStr("Text", RESPROP_AT(Fz, text), RESPROP_FLAG_STREAM),
    ResPropStrID("Label", RESPROP_AT(Fz, label), RESPROP_FLAG_STREAM),
    ResPropResID("Link", RESPROP_AT(Fz, link), RESPROP_FLAG_STREAM | RESPROP_FLAG_ALLOW_EMBED),
    ResPropEnd(),
};

Res *FzAlloc(const char *, i32, u32) {
  Fz *f = (Fz *)ResDataAlloc(sizeof(Fz), alignof(Fz));
  memset(f, 0, sizeof *f);
  return &f->res;
}

void FzInit(Res *r, u32 loadFlags) {
  ResInitProc(r, loadFlags);
  ResPropLoad(r, loadFlags);
}

i32 fzType = -1;

void Start() {
  FuzzResStart("propfile_fuzz");
  fzType = ResTypeCreate("Fz", RESTYPE_FLAG_VIRTUAL, fzProps, FzAlloc, NULL, FzInit, NULL, NULL,
                         NULL, -1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = (Start(), true);
  (void)started;
  FuzzResReset();
  // Mangled texts pile up in the string table; start a fresh one now and then.
  static unsigned runs = 0;
  if (++runs % 256 == 0) {
    StrTableUnInit();
    StrTableInit();
    StrTableCreateSelect("fuzz");
  }
  FuzzResPut("in.p", data, size);
  FuzzFatalRun([&]() -> int {
    Fz *a = (Fz *)ResCreateWithPropFileByTypeID(fzType, 0, "a", NULL);
    a->res.rFlags |= RES_FLAG_SCRIPT_CREATED;
    // An empty file cannot be opened, and then nothing is read.
    if (ResLoadAs("Fz", "a", "in.p") != 1) return 0;
    // An absent string is written in a form the reader refuses.
    if (!a->text) return 0;
    if (ResSaveAs(&a->res, "out.p", 0) != 1) abort();
    // The input can name resources of its own (embedded links): the copy takes a
    // name that none of them has.
    std::string copy = "b";
    while (ResByName(copy.c_str(), RES_LOAD_FIND_ONLY)) copy += "_";
    Fz *b = (Fz *)ResCreateWithPropFileByTypeID(fzType, 0, copy.c_str(), NULL);
    if (ResLoadAs("Fz", copy.c_str(), "out.p") != 1) abort();
    if (a->count != b->count || a->flags != b->flags || a->on != b->on ||
        strcmp(a->text, b->text) != 0 || ResStrSize(a->text) != ResStrSize(b->text))
      abort();
    if ((a->label < 0) != (b->label < 0)) abort();
    if (a->label >= 0 && strcmp(StrTableGet(a->label), StrTableGet(b->label)) != 0) abort();
    return 0;
  });
  return 0;
}
