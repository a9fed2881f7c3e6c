#include "script/property.h"

#include <cstdio>
#include <cstdlib>

#include "core/log.h"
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

char FoldLower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

}  // namespace

int PropertyNameCompare(const char *a, u32 aLen, const char *b, u32 bLen) {
  u32 n = aLen < bLen ? aLen : bLen;
  for (u32 i = 0; i < n; i++) {
    signed char ca = (signed char)FoldLower(a[i]), cb = (signed char)FoldLower(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return aLen == bLen ? 0 : aLen < bLen ? -1 : 1;
}

PROPERTY *PropertyNew(PROPERTY *next, SSTR *name, SSTR *value) {
  PROPERTY *p = (PROPERTY *)MemAlloc(sizeof(PROPERTY));
  p->pName = name;
  p->pValue = value;
  p->pNext = next;
  return p;
}

PROPERTY *PropertyAdd(PROPERTY *pList, SSTR *name, SSTR *value) {
  if (!pList || CompareNames(name, pList->pName) < 0) return PropertyNew(pList, name, value);
  PROPERTY *prev = pList;
  while (prev->pNext && CompareNames(prev->pNext->pName, name) < 0) prev = prev->pNext;
  prev->pNext = PropertyNew(prev->pNext, name, value);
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
  PROPERTY **link = &pList;
  while (*link && *link != element) link = &(*link)->pNext;
  if (!*link) {
    Log(LOG_ERROR, "PropertyFree: PROPERTY pointer not found in pList\n");
    return pList;
  }
  *link = element->pNext;
  if (element->pValue) SStrFree(element->pValue);
  if (element->pName) SStrFree(element->pName);
  MemFree(element, sizeof(PROPERTY));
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
