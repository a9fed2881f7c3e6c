// Reads arbitrary StrList property files, writes the list that was read and reads
// that back: both lists must hold the same strings, through walks and positions, and
// a list without duplicates must refuse each of its strings again.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_res.h"
#include "gui/strlist.h"

namespace {

// The strings of a walk and of the position index agree with each other.
void CheckList(const StrList *list) {
  const char *s = NULL;
  i32 n = 0;
  for (i32 more = StrListFirst(list, &s); more; more = StrListNext(list, &s), n++)
    if (list->Indexed && strcmp(s, StrListAt(list, n)) != 0) abort();
  if (n != list->Count || (list->Indexed && StrListAt(list, n)[0])) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = (FuzzResStart("strlist_fuzz"), true);
  (void)started;
  FuzzResReset();
  FuzzResPut("in.p", data, size);
  FuzzFatalRun([&]() -> int {
    if (ResLoadAs("StrList", "a", "in.p") != 1) return 0;
    StrList *a = (StrList *)ResByName("a", RES_LOAD_FIND_ONLY);
    if (!a || !ResTypeIsA(a->res.rTypeID, StrListTypeID())) return 0;
    CheckList(a);
    if (ResSaveAs(&a->res, "out.p", 0) != 1) abort();
    if (ResLoadAs("StrList", "b", "out.p") != 1) abort();
    StrList *b = (StrList *)ResByName("b", RES_LOAD_FIND_ONLY);
    if (!b || b->Count != a->Count || b->Indexed != a->Indexed || b->Duplicate != a->Duplicate) abort();
    const char *sa = NULL, *sb = NULL;
    for (i32 more = StrListFirst(a, &sa); more; more = StrListNext(a, &sa)) {
      if (!(sb ? StrListNext(b, &sb) : StrListFirst(b, &sb)) || strcmp(sa, sb) != 0) abort();
      if (!b->Duplicate && StrListAppend(b, sa)) abort();
    }
    // Deleting every other string keeps the walk and the positions in step.
    for (i32 i = 0; i < a->Count; i++)
      if (a->Indexed) StrListDeleteAt(a, i);
    CheckList(a);
    return 0;
  });
  return 0;
}
