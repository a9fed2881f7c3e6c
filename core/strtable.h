// String tables: texts referred to by 32-bit ids, (page << 16) + line, in the
// current table. Every table's text lives in one append-only character store.
#pragma once

#include "core/common.h"

enum {
  STRTABLE_PAGE_SLOTS = 65536,  // ids a page can number
  STRTABLE_LINE_BYTES = 4096,   // longest line of a string file, line break included
};

// The string array compiled into the engine (the output of StrTableWrite).
extern i32 strTableSize;
extern const char *strTableAuto[];

// Creates the text store (offset 0 is the empty string) and the table array; every
// page numbers from page << 16 again.
void StrTableInit(void);
// Frees every table and the store; no table is current afterwards.
void StrTableUnInit(void);
// Appends an empty table of page 255; returns its number. The current table stays current.
i32 StrTableCreate(const char *name);
// StrTableCreate, then makes the new table current.
i32 StrTableCreateSelect(const char *name);
// Makes table n current and returns 1; 0 (and nothing changes) when there is no table n.
int StrTableSelect(i32 n);
// The current table's number, -1 for none.
i32 StrTableGetCurrent(void);
// A new current table with the current one's name, page and number of (empty) slots.
i32 StrTableClone(void);
// Reads a string file into the current table; returns its number.
i32 StrTableRead(const char *fileName);
// Appends text as a new slot; returns its id, -1 for NULL or a full page.
StrId StrTableAdd(const char *text);
// StrTableAdd into table n (the selection is kept); -1 when there is no table n.
StrId StrTableAddTo(i32 n, const char *text);
// Fills the empty slot of id; returns id, or -1 (NULL text, no such slot, slot not empty).
StrId StrTableSet(StrId id, const char *text);
// The text of id in the current table; "" for an empty or missing slot.
const char *StrTableGet(StrId id);
// The same as StrTableGet.
const char *StrTableGetText(StrId id);
// The last slot (not id) whose text equals text exactly; -1 for none.
i32 StrTableFind(const char *text);
// The text itself: callers keep it as their name entry (it is no id for StrTableGet).
const char *StrTableGetID(const char *text);
// Number of slots of the current table (0 for none).
i32 StrTableGetSlotCount(void);
// Writes the current table to the file of its name and the generated "strtable_auto.cpp".
void StrTableWrite(void);
// Creates and selects the table "auto" filled from strTableAuto.
void StrTableLoadAuto(void);
// Sets every page base back to page << 16.
void StrTableResetPages(void);
// printf to standard output.
void StrPrintf(const char *format, ...) BRUME_PRINTF(1, 2);
// Prints the text of id as it stands: table text is data, never a format.
void StrPrintfID(StrId id, ...);
// vsnprintf into buffer.
void StrSnprintf(char *buffer, i32 size, const char *format, ...) BRUME_PRINTF(3, 4);
// Copies the text of id into buffer (cut to size - 1): table text is data, never a format.
void StrSnprintfID(char *buffer, i32 size, StrId id, ...);
