#include "script/property.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <iterator>
#include <set>
#include <vector>

#include "core/log.h"
#include "core/opentable.h"
#include "core/mem.h"
#include "script/code.h"
#include "script/script.h"
#include "script/sstr.h"

namespace {

int CompareNames(const SSTR *a, const char *b, u32 bLen) {
  const char *text = a && a->sText ? a->sText : "";
  u32 len = a && a->sText ? a->sLen : 0;
  return PropertyNameCompare(text, len, b, bLen);
}

int CompareNames(const SSTR *a, const SSTR *b) {
  const char *text = b && b->sText ? b->sText : "";
  return CompareNames(a, text, b && b->sText ? b->sLen : 0);
}

// A name as the order sees it: NULL and a missing text read as "".
struct Name {
  const char *text;
  u32 len;
};
Name NameOf(const SSTR *s) { return s && s->sText ? Name{s->sText, s->sLen} : Name{"", 0}; }

// Names are hashed and compared a word of up to eight bytes at a time.
inline uint64_t LoadWord(const char *text, u32 n) {
  // Short tails as two loads that may overlap, never reading past the text.
  if (n >= 8) {
    uint64_t w;
    memcpy(&w, text, 8);
    return w;
  }
  if (n >= 4) {
    u32 a, b;
    memcpy(&a, text, 4);
    memcpy(&b, text + n - 4, 4);
    return a | ((uint64_t)b << (8 * (n - 4)));
  }
  if (n >= 2) {
    u16 a, b;
    memcpy(&a, text, 2);
    memcpy(&b, text + n - 2, 2);
    return a | ((uint64_t)b << (8 * (n - 2)));
  }
  return n ? (u8)text[0] : 0;
}

// The word with ASCII upper case folded to lower, byte by byte.
inline uint64_t Fold(uint64_t w) {
  const uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
  const uint64_t low7 = w & ~high;
  // High bit of each byte: at least 'A' and not above 'Z' (and ASCII at all).
  const uint64_t upper = ((low7 + ones * (0x80 - 'A')) ^ (low7 + ones * (0x80 - 'Z' - 1))) & ~w & high;
  return w | (upper >> 2);
}

uint64_t FoldedHash(const char *text, u32 len) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ len;
  for (u32 i = 0; i < len; i += 8) h = (h ^ Fold(LoadWord(text + i, len - i))) * 0xFF51AFD7ED558CCDull;
  return h ^ (h >> 31);
}

bool FoldedEqual(Name a, const char *b, u32 bLen) {
  if (a.len != bLen) return false;
  for (u32 i = 0; i < bLen; i += 8) {
    uint64_t wa = LoadWord(a.text + i, bLen - i), wb = LoadWord(b + i, bLen - i);
    if (wa != wb && Fold(wa) != Fold(wb)) return false;
  }
  return true;
}

// A long list keeps an index beside it, so that adding and finding do not walk
// it: the elements in list order in a tree, and the first element of each run
// of equal names by a hash of the folded name. The list itself stays the
// sorted linked list that callers walk.
enum { INDEX_MIN_LENGTH = 8 };

struct ListOrder {
  bool operator()(const PROPERTY *a, const PROPERTY *b) const {
    return CompareNames(a->pName, b->pName) < 0;
  }
};

struct ListIndex {
  std::multiset<PROPERTY *, ListOrder> order;
  OpenTable<PROPERTY> first;
  // Names that a strcasecmp walk reads differently (NULL, or holding a NUL byte).
  i32 oddNames = 0;
};

// Indexes by the head element of their list.
OpenTable<ListIndex> indexes;
OpenTable<ListIndex> &Indexes() { return indexes; }

uint64_t HeadKey(const PROPERTY *head) { return (uint64_t)(uintptr_t)head; }

ListIndex *IndexOf(const PROPERTY *head) {
  if (!head) return nullptr;
  return Indexes().Find(HeadKey(head));
}

void Rekey(const PROPERTY *oldHead, const PROPERTY *newHead, ListIndex *index) {
  OpenTable<ListIndex> &all = Indexes();
  all.Erase(all.SlotOf(HeadKey(oldHead), index));
  if (newHead) all.Insert(HeadKey(newHead), index);
  else delete index;
}

bool IsOdd(const PROPERTY *p) {
  return !p->pName || !p->pName->sText || memchr(p->pName->sText, 0, p->pName->sLen);
}

uint64_t HashOf(const PROPERTY *p) {
  Name n = NameOf(p->pName);
  return FoldedHash(n.text, n.len);
}

bool SameName(const PROPERTY *a, const PROPERTY *b) { return CompareNames(a->pName, b->pName) == 0; }

// Records p, already linked into the list at tree position at, in the index.
void IndexLinked(ListIndex *index, std::multiset<PROPERTY *, ListOrder>::iterator at, PROPERTY *p) {
  if (IsOdd(p)) index->oddNames++;
  if (at != index->order.begin() && SameName(*std::prev(at), p)) return;
  uint64_t h = HashOf(p);
  auto next = std::next(at);
  auto *slot = next != index->order.end() && SameName(*next, p) ? index->first.SlotOf(h, *next) : nullptr;
  if (slot) slot->value = p;
  else index->first.Insert(h, p);
}

// Forgets p, which is still in the tree at position at.
void IndexUnlinked(ListIndex *index, std::multiset<PROPERTY *, ListOrder>::iterator at, PROPERTY *p) {
  if (IsOdd(p)) index->oddNames--;
  if (auto *slot = index->first.SlotOf(HashOf(p), p)) {
    auto next = std::next(at);
    if (next != index->order.end() && SameName(*next, p)) slot->value = *next;
    else index->first.Erase(slot);
  }
  index->order.erase(at);
}

// Builds the index of a list that has grown long; none for a list that is out
// of order (made by hand with PropertyNew), which is then walked as before.
ListIndex *BuildIndex(PROPERTY *head) {
  for (PROPERTY *p = head; p && p->pNext; p = p->pNext)
    if (CompareNames(p->pName, p->pNext->pName) > 0) return nullptr;
  ListIndex *index = new ListIndex;
  for (PROPERTY *p = head; p; p = p->pNext) IndexLinked(index, index->order.insert(index->order.end(), p), p);
  Indexes().Insert(HeadKey(head), index);
  return index;
}

// The first element named name in an indexed list, or NULL.
PROPERTY *IndexFind(ListIndex *index, const char *name, u32 len) {
  return index->first.Find(FoldedHash(name, len),
                           [&](const PROPERTY *p) { return FoldedEqual(NameOf(p->pName), name, len); });
}

PROPERTY *IndexedAdd(ListIndex *index, PROPERTY *pList, SSTR *name, SSTR *value) {
  auto &order = index->order;
  PROPERTY key = {name, nullptr, nullptr};
  if (CompareNames(name, pList->pName) < 0) {
    PROPERTY *p = PropertyNew(pList, name, value);
    IndexLinked(index, order.insert(order.begin(), p), p);
    Rekey(pList, p, index);
    return p;
  }
  // In front of the first element after the head whose name does not sort
  // before the new one: a head of the same name stays first.
  auto at = order.lower_bound(&key);
  if (at == order.begin()) ++at;
  PROPERTY *prev = *std::prev(at);
  prev->pNext = PropertyNew(prev->pNext, name, value);
  IndexLinked(index, order.insert(at, prev->pNext), prev->pNext);
  return pList;
}

}  // namespace

namespace {

// Frees an element that is no longer linked, with its strings.
void ReleaseElement(PROPERTY *element) {
  propertyGeneration++;
  if (element->pValue) SStrFree(element->pValue);
  if (element->pName) SStrFree(element->pName);
  MemFree(element, sizeof(PROPERTY));
}

}  // namespace

uint64_t propertyGeneration = 0;

int PropertyNameCompare(const char *a, u32 aLen, const char *b, u32 bLen) {
  u32 n = aLen < bLen ? aLen : bLen;
  // A word at a time up to the first folded byte that differs (the lowest
  // differing byte of a little-endian word), which then decides, signed.
  for (u32 i = 0; i < n; i += 8) {
    uint64_t wa = LoadWord(a + i, n - i), wb = LoadWord(b + i, n - i);
    if (wa == wb) continue;
    uint64_t fa = Fold(wa), fb = Fold(wb);
    if (fa == fb) continue;
    int shift = __builtin_ctzll(fa ^ fb) & ~7;
    signed char ca = (signed char)(u8)(fa >> shift), cb = (signed char)(u8)(fb >> shift);
    return ca < cb ? -1 : 1;
  }
  return aLen == bLen ? 0 : aLen < bLen ? -1 : 1;
}

PROPERTY *PropertyFindLabel(PROPERTY *pList, const char *label) {
  if (!label) return nullptr;
  ListIndex *index = IndexOf(pList);
  if (index && !index->oddNames) return IndexFind(index, label, (u32)strlen(label));
  for (PROPERTY *p = pList; p; p = p->pNext)
    if (p->pName && p->pName->sText && strcasecmp(p->pName->sText, label) == 0) return p;
  return nullptr;
}

PROPERTY *PropertyNew(PROPERTY *next, SSTR *name, SSTR *value) {
  // A new element may come before an equal name that a reader found, or reuse
  // the address of one that was freed.
  propertyGeneration++;
  PROPERTY *p = (PROPERTY *)MemAlloc(sizeof(PROPERTY));
  p->pName = name;
  p->pValue = value;
  p->pNext = next;
  return p;
}

void PropertyRename(PROPERTY *element, SSTR *name) {
  propertyGeneration++;
  if (element->pName) SStrFree(element->pName);
  element->pName = name;
}

PROPERTY *PropertyAdd(PROPERTY *pList, SSTR *name, SSTR *value) {
  if (ListIndex *index = IndexOf(pList)) return IndexedAdd(index, pList, name, value);
  if (!pList || CompareNames(name, pList->pName) < 0) {
    pList = PropertyNew(pList, name, value);
  } else {
    PROPERTY *prev = pList;
    while (prev->pNext && CompareNames(prev->pNext->pName, name) < 0) prev = prev->pNext;
    prev->pNext = PropertyNew(prev->pNext, name, value);
  }
  i32 length = 0;
  for (PROPERTY *p = pList; p && length < INDEX_MIN_LENGTH; p = p->pNext) length++;
  if (length >= INDEX_MIN_LENGTH) BuildIndex(pList);
  return pList;
}

PROPERTY *PropertySet(PROPERTY *pList, char *name, char *value) {
  PROPERTY *p = PropertyFind(pList, name);
  if (p) {
    if (p->pValue) SStrFree(p->pValue);
    p->pValue = SStrNew(value, -1, 1);
    return pList;
  }
  SSTR *n = SStrNew(name, -1, 1);
  return PropertyAdd(pList, n, SStrNew(value, -1, 1));
}

PROPERTY *PropertyListCopy(PROPERTY *pList) {
  PROPERTY *head = nullptr, **tail = &head;
  for (PROPERTY *p = pList; p; p = p->pNext) {
    if (p->pName && p->pName->sText && p->pName->sText[0] == '%') continue;
    *tail = PropertyNew(nullptr, SStrAlloc(p->pName), SStrAlloc(p->pValue));
    tail = &(*tail)->pNext;
  }
  return head;
}

PROPERTY *PropertyFind(PROPERTY *pList, const char *name) {
  if (!name) return nullptr;
  u32 len = (u32)strlen(name);
  if (ListIndex *index = IndexOf(pList)) return IndexFind(index, name, len);
  for (PROPERTY *p = pList; p; p = p->pNext) {
    int c = CompareNames(p->pName, name, len);
    if (c == 0) return p;
    if (c > 0) return nullptr;
  }
  return nullptr;
}

PROPERTY *PropertyRemove(PROPERTY *pList, const char *name) {
  PROPERTY *p = PropertyFind(pList, name);
  return p ? PropertyFree(pList, p) : pList;
}

PROPERTY *PropertyFree(PROPERTY *pList, PROPERTY *element) {
  if (!pList) return nullptr;
  if (!element) return pList;
  if (ListIndex *index = IndexOf(pList)) {
    auto &order = index->order;
    auto at = order.begin();
    if (*at != element) {
      auto range = order.equal_range(element);
      for (at = range.first; at != range.second && *at != element; ++at) {
      }
      if (at == range.second) at = order.end();
    }
    if (at == order.end()) {
      Log(LOG_ERROR, "PropertyFree: PROPERTY pointer not found in pList\n");
      return pList;
    }
    PROPERTY *head = pList;
    if (at == order.begin()) pList = element->pNext;
    else (*std::prev(at))->pNext = element->pNext;
    IndexUnlinked(index, at, element);
    if (pList != head) Rekey(head, pList, index);
    ReleaseElement(element);
    return pList;
  }
  PROPERTY **link = &pList;
  while (*link && *link != element) link = &(*link)->pNext;
  if (!*link) {
    Log(LOG_ERROR, "PropertyFree: PROPERTY pointer not found in pList\n");
    return pList;
  }
  *link = element->pNext;
  ReleaseElement(element);
  return pList;
}

i32 PropertyGetInt(Res *r, const char *name, i32 def) {
  Script *script = CodeScriptOf(r);
  PROPERTY *p = PropertyFind(script ? script->scPList : nullptr, name);
  if (!p) return def;
  if (!p->pValue || !p->pValue->sText) return 0;
  // strtol of a 32-bit long: out-of-range values stop at the i32 limits.
  long v = strtol(p->pValue->sText, nullptr, 10);
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (i32)v;
}

void PropertySetInt(Res *r, const char *name, i32 value) {
  Script *script = CodeScriptOf(r);
  if (!script || !name) return;
  char text[16];
  snprintf(text, sizeof(text), "%d", value);
  PROPERTY *p = PropertyFind(script->scPList, name);
  if (p) {
    if (p->pValue) SStrFree(p->pValue);
    p->pValue = SStrNew(text, -1, 1);
    return;
  }
  // The caller's name is not ours to normalise: it is interned as it stands.
  SSTR *interned = SStrNew(const_cast<char *>(name), (i32)strlen(name), 1);
  script->scPList = PropertyAdd(script->scPList, interned, SStrNew(text, -1, 1));
}
