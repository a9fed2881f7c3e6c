/*
 * Turns comma-separated text into a table held as one flat list of strings, and answers lookups by
 * column name and row number. CSVInitProc opens the file the resource is named after, and CSVRead
 * pulls entries from CSVReadEntry until the end, adding cells to csvCells and checking the shape.
 * A lookup finds its cell by arithmetic on csvColumns, so the list has to stay rectangular with
 * the header row in front. Row numbers given to the lookups count data rows from 0 and leave the
 * header out.
 */
#include "res/csv.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/log.h"
#include "core/system.h"
#include "res/propfile.h"
#include "res/respool.h"
#include "res/resprop.h"
#include "res/restype.h"

static ResProp csvProps[] = {
    ResPropInt("RowMax", RESPROP_AT(CSV, csvColumns), 0, RESPROP_FLAG_ENGINE),
    ResPropInt("ColumnMax", RESPROP_AT(CSV, csvRows), 0, RESPROP_FLAG_ENGINE),
    ResPropEnd(),
};

static i32 csvTypeID = -1;

i32 CSVTypeID(void) {
  // The registry can be rebuilt (tests start it afresh), so the cached id is checked.
  ResType *t = ResTypeGet(csvTypeID);
  if (csvTypeID >= 0 && t && strcasecmp(t->rtName, "CSV") == 0) return csvTypeID;
  // Searched by name before creating, so a registry that already holds the type is not given a
  // second one.
  csvTypeID = ResTypeFind("CSV");
  if (csvTypeID >= 0) return csvTypeID;
  csvTypeID = ResTypeCreate("CSV", RESTYPE_FLAG_VIRTUAL, csvProps, CSVAllocProc, CSVFreeProc,
                            CSVInitProc, NULL, NULL, NULL, ResTypeID());
  ResTypeExtRegister("csv", csvTypeID);
  return csvTypeID;
}

void CSVStaticInit(void) { CSVTypeID(); }

Res *CSVAllocProc(const char *name, i32, u32 loadFlags) {
  if (ResLoadGivesUp(name, loadFlags)) return NULL;
  CSV *csv = (CSV *)ResDataAlloc((i32)sizeof(CSV), (i32)alignof(CSV));
  memset(csv, 0, sizeof *csv);
  IndexInit(&csv->csvCells, CSV_INDEX_BYTES, name ? name : "CSV", 0);
  // res is the first member of CSV, which is what lets the other procs cast the Res pointer back.
  return &csv->res;
}

void CSVFreeProc(Res *r) {
  if (r) IndexFree(&((CSV *)r)->csvCells);
}

void CSVInitProc(Res *r, u32 loadFlags) {
  ResInitProc(r, loadFlags);
  // A resource without a name has no file to read and stays an empty table.
  if (!r->rName || !r->rName[0]) return;
  XFile *file = NULL;
  XFileStatus status = XFileOpen(&file, r->rName, XFILE_MODE_READ);
  if (status != XFILE_STATUS_OK) {
    XFileLogEmpty("CSVInitProc", r->rName, status);
    Log(LOG_ERROR, "CSVInitProc: %s - XFile error %s\n", r->rName, XFileStatusText(status));
    SysExit(SYSEXIT_FATAL);
  }
  // A byte order mark left in place would become part of the first column's name.
  XFileSkipBOM(file);
  CSVRead((CSV *)r, r, file);
  XFileClose(&file);
}

static const char *NameOf(const Res *r) { return r && r->rName ? r->rName : ""; }

i32 CSVReadEntry(Res *r, XFile *file, char *buffer, i32 size, i32 *length) {
  i32 n = 0;
  bool cutLogged = false;
  auto put = [&](int c) {
    // What does not fit is dropped while the loop reads on to the field's end, so the next call
    // starts at the right place. One position is kept for the NUL.
    if (n < size - 1) buffer[n++] = (char)c;
    else if (!cutLogged) {
      cutLogged = true;
      Log(LOG_WARNING, "CSVReadEntry: %s - field longer than %d characters cut\n", NameOf(r),
          size - 1);
    }
  };
  if (length) *length = 0;
  if (size > 0) buffer[0] = 0;
  int c = ResPropReadRaw(file);
  if (c < 0) return CSV_ENTRY_EOF;
  if (c == 10) {
    // Blank lines fold into one row end: a field followed by three line feeds gives a single
    // CSV_ENTRY_ROW. The first character of the next row is put back.
    do c = ResPropReadRaw(file);
    while (c == 10);
    if (c >= 0) XFileSeek(file, -1, 1);
    return CSV_ENTRY_ROW;
  }
  bool quotedField = c == '"', quoted = quotedField;
  if (quotedField) c = ResPropReadRaw(file);
  for (;; c = ResPropReadRaw(file)) {
    if (quoted) {
      if (c < 0) {
        Log(LOG_ERROR, "CSVReadEntry: %s - Unexpected end of file in quoted string\n", NameOf(r));
        SysExit(SYSEXIT_FATAL);
      }
      if (c == '"') quoted = false;
      else put(c);
      continue;
    }
    if (c < 0 || c == ',') break;
    if (c == 10) {
      // The line end is left for the next call, which reports the end of the row; it is
      // the byte just before the position whichever pair it came from.
      XFileSeek(file, -1, 1);
      break;
    }
    // A quote straight after the closing one reopens the text and is itself kept, so "a""b" gives
    // a"b.
    if (c == '"' && quotedField) quoted = true;
    put(c);
  }
  if (size > 0) buffer[n] = 0;
  if (length) *length = n;
  return CSV_ENTRY_FIELD;
}

static void AddCell(CSV *csv, const char *text, i32 length) {
  ResStr s = ResStrAlloc(length + 1);
  memcpy(s, text, (size_t)length);
  s[length] = 0;
  IndexInsert(&csv->csvCells, s, NULL);
}

void CSVRead(CSV *csv, Res *r, XFile *file) {
  // Not reentrant: a table is read whole before any other.
  static char buffer[CSV_FIELD_BUFFER];
  bool header = true;
  i32 fields = 0, dataRows = 0, length = 0;
  for (;;) {
    i32 what = CSVReadEntry(r, file, buffer, CSV_FIELD_BUFFER, &length);
    if (what == CSV_ENTRY_EOF) break;
    if (what == CSV_ENTRY_FIELD) {
      AddCell(csv, buffer, length);
      fields++;
      continue;
    }
    if (header) {
      csv->csvColumns = fields;
      header = false;
    } else {
      if (fields > csv->csvColumns) {
        Log(LOG_ERROR, "CSVRead: Mismatched # of columns (got %d, expected %d) in row %d of %s\n",
            fields, csv->csvColumns, dataRows, NameOf(r));
        SysExit(SYSEXIT_FATAL);
      }
      // Short rows are filled up so the list stays rectangular: under 3 header cells, a row of 2
      // gets one empty cell.
      for (; fields < csv->csvColumns; fields++) AddCell(csv, "", 0);
      dataRows++;
    }
    fields = 0;
  }
  // Also reached when the file ends before a row end was seen. Returning here keeps the remainder
  // below from dividing by zero.
  if (csv->csvColumns == 0) {
    Log(LOG_WARNING, "CSVRead: No data in %s\n", NameOf(r));
    return;
  }
  i32 cells = csv->csvCells.count;
  // A last row without a line end gets no CSV_ENTRY_ROW and so no filling: 3 header cells and 2
  // more make 5, and 5 % 3 = 2 stops the load.
  if (cells % csv->csvColumns != 0) {
    Log(LOG_ERROR,
        "CSVRead: Impossible # of columns (%d entries / %d columns = non-zero remainder) in last "
        "row of %s\n",
        cells, csv->csvColumns, NameOf(r));
    SysExit(SYSEXIT_FATAL);
  }
  csv->csvRows = cells / csv->csvColumns;
}

// The column of the first header cell equal to name without case, else -1.
static i32 ColumnOf(const CSV *csv, const char *name) {
  for (i32 i = 0; i < csv->csvColumns && i < csv->csvCells.count; i++)
    if (strcasecmp((const char *)csv->csvCells.data[i], name) == 0) return i;
  return -1;
}

const char *CSVGetEntry(CSV *csv, const char *column, i32 row) {
  if (!csv || !column || row < 0) return "";
  i32 c = ColumnOf(csv, column);
  if (c < 0) return NULL;
  // The + 1 steps over the header: with 3 columns, column 1 of row 0 is entry 1 + 1 * 3 = 4. The
  // sum is 64 bits wide because a large row times the columns can pass 32.
  int64_t entry = (int64_t)c + ((int64_t)row + 1) * csv->csvColumns;
  if (entry >= csv->csvCells.count) return "";
  return (const char *)csv->csvCells.data[entry];
}

i32 CSVGetEntryInt(CSV *csv, const char *column, i32 row) {
  const char *text = CSVGetEntry(csv, column, row);
  if (!text) return 0;
  // Text that does not start with a number gives 0, and 12abc gives 12. Where long is wider than
  // i32, the value is clamped instead of losing its upper bits.
  long v = strtol(text, NULL, 10);
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  return (i32)v;
}

// Gives -1 for a NULL table and also for one that read no data, whose csvRows is 0.
i32 CSVGetRowCount(CSV *csv) { return csv ? csv->csvRows - 1 : -1; }

i32 CSVSearch(CSV *csv, const char *column, const char *value) {
  if (!csv || !column || !value) return -1;
  i32 c = ColumnOf(csv, column);
  if (c < 0) return -1;
  for (i32 row = 0; row + 1 < csv->csvRows; row++) {
    const char *cell = CSVGetEntry(csv, column, row);
    if (cell && strcasecmp(cell, value) == 0) return row;
  }
  return -1;
}

void CSVWrite(CSV *csv, XFile *file) {
  if (!csv || !file || csv->csvColumns <= 0) return;
  for (i32 i = 0; i < csv->csvCells.count; i++) {
    char quote = '"';
    XFileWrite(file, &quote, 1, NULL);
    for (const char *p = (const char *)csv->csvCells.data[i]; *p; p++) {
      char ch = *p;
      XFileWrite(file, &ch, 1, NULL);
      // A quote inside a cell is doubled, the form CSVReadEntry folds back into one within a
      // quoted field.
      if (ch == '"') XFileWrite(file, &ch, 1, NULL);
    }
    XFileWrite(file, &quote, 1, NULL);
    if ((i + 1) % csv->csvColumns != 0) XFileWrite(file, (void *)", ", 2, NULL);
    else {
      char lf = '\n';
      XFileWrite(file, &lf, 1, NULL);
    }
  }
}
