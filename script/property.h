// PROPERTY lists: singly linked name/value pairs of shared strings, kept in
// ascending case-insensitive name order. A list is its head pointer (NULL is
// empty); every call that may change the head returns the new one.
// A list that grows long through PropertyAdd gets an index beside it (kept
// outside the counted heap), so that adding and finding stay logarithmic:
// such a list is changed only through these functions, from its head, and an
// element's name is replaced only by one that compares equal (a change of case).
#pragma once

#include "core/common.h"

struct SSTR;
struct Res;

struct PROPERTY {
  SSTR *pName;      // the name, e.g. a label such as "@create"
  SSTR *pValue;     // source text, or a CodeBlock
  PROPERTY *pNext;  // NULL ends the list
};

// Moves whenever an element is made, freed or renamed, in any list: a reader that
// keeps what it found in a list (the event dispatch's labels) may trust it only
// while this stands still. A value replaced in place does not move it.
extern uint64_t propertyGeneration;

// Orders two names: ASCII folded to lower case, bytes signed, a prefix first.
int PropertyNameCompare(const char *a, u32 aLen, const char *b, u32 bLen);
// A new element holding name and value (their references pass to it), linked before next.
PROPERTY *PropertyNew(PROPERTY *next, SSTR *name, SSTR *value);
// Gives element the name name (its reference passes to the element) and frees the old one.
void PropertyRename(PROPERTY *element, SSTR *name);
// Inserts an element holding name and value in order, after the equal names at the head.
PROPERTY *PropertyAdd(PROPERTY *pList, SSTR *name, SSTR *value);
// Replaces the value of the element named name, or adds one; both texts are interned
// with length -1 and so may be normalised in place.
PROPERTY *PropertySet(PROPERTY *pList, char *name, char *value);
// A copy sharing the strings (one more reference each), without names beginning with "%".
PROPERTY *PropertyListCopy(PROPERTY *pList);
// The first element whose name equals name without regard to case, or NULL.
PROPERTY *PropertyFind(PROPERTY *pList, const char *name);
// The first element whose name strcasecmp finds equal to label, or NULL: the
// whole list is searched, in order or not.
PROPERTY *PropertyFindLabel(PROPERTY *pList, const char *label);
// Frees the element that PropertyFind finds, if any.
PROPERTY *PropertyRemove(PROPERTY *pList, const char *name);
// Unlinks element and frees it with its strings; logs when it is not in the list.
PROPERTY *PropertyFree(PROPERTY *pList, PROPERTY *element);
// The value of name in the list of r's Script, read as strtol reads base 10; def when absent.
i32 PropertyGetInt(Res *r, const char *name, i32 def);
// Sets name to value ("%d") in the list of r's Script; nothing when r has no Script.
void PropertySetInt(Res *r, const char *name, i32 value);
