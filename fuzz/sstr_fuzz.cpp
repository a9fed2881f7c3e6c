// Interns pieces of the input as script text and keeps them in a PROPERTY list,
// checking the hash and the list order against their invariants.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_fatal.h"
#include "fuzz_start.h"
#include "script/property.h"
#include "script/sstr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzFatalRun([&]() -> int {
    static bool started = false;
    if (!started) {
      benchstart::Start<benchstart::SSTR>();
      started = true;
    }
    PROPERTY *list = nullptr;
    std::vector<SSTR *> held;
    size_t at = 0;
    while (at < size) {
      // One piece: an op byte, a length byte, then that many bytes of text.
      uint8_t op = data[at++];
      size_t len = at < size ? data[at++] : 0;
      if (len > size - at) len = size - at;
      std::string text((const char *)data + at, len);
      at += len;
      std::string copy = text;
      switch (op % 5) {
        case 0: {  // normalised, interned twice: one record
          std::string again = text;
          SSTR *a = SStrNew(&copy[0], -1, 1);
          SSTR *b = SStrNew(&again[0], -1, 1);
          if (a != b || a->sText[a->sLen] != 0) abort();
          held.push_back(a);
          held.push_back(b);
          break;
        }
        case 1:  // exact bytes, NULs included
          held.push_back(SStrNew(&copy[0], (i32)copy.size(), op & 8));
          break;
        case 2:
          list = PropertyAdd(list, SStrNew(&copy[0], -1, 1), SStrNew(nullptr, -1, 1));
          break;
        case 3:
          list = PropertyRemove(list, copy.c_str());
          break;
        default:
          if (!held.empty()) {
            SSTR *s = held.back();
            held.pop_back();
            SSTR *other = SStrAlloc(s);
            SStrFree(s);
            held.push_back(other);
          }
          break;
      }
    }
    for (PROPERTY *p = list; p && p->pNext; p = p->pNext)
      if (PropertyNameCompare(p->pName->sText, p->pName->sLen, p->pNext->pName->sText,
                              p->pNext->pName->sLen) > 0)
        abort();
    while (list) list = PropertyFree(list, list);
    for (SSTR *s : held) SStrFree(s);
    return 0;
  });
  return 0;
}
