// CSV tables: the resource type "CSV" for ".csv" files, a grid of text cells whose
// first row names the columns, and the lookups scripts use.
#pragma once

#include "core/common.h"
#include "core/index.h"
#include "core/xfile.h"
#include "res/res.h"

enum {
  CSV_FIELD_BUFFER = 16384,  // longest field is one byte less (its NUL)
  CSV_INDEX_BYTES = 1024,    // starting size of the cell index
};

// Results of CSVReadEntry.
enum {
  CSV_ENTRY_FIELD = 0,  // a field was read
  CSV_ENTRY_ROW = 1,    // end of a row
  CSV_ENTRY_EOF = 2,    // end of the file
};

struct CSV {
  Res res;
  Index csvCells;  // ResStr cells row by row, the header row first
  i32 csvColumns;  // cells in a row; property "RowMax"
  i32 csvRows;     // rows including the header; property "ColumnMax"
};

// Registers the type (once).
void CSVStaticInit(void);
// The type id, registered on first use.
i32 CSVTypeID(void);
// A zeroed record from the current pool with its empty cell index; NULL under
// RES_LOAD_MAY_FAIL when there is no such file.
Res *CSVAllocProc(const char *name, i32 id, u32 loadFlags);
// ResInitProc, then reads the named file; a file that cannot be opened is fatal.
void CSVInitProc(Res *r, u32 loadFlags);
// Frees the cell index (the cells go with the pool).
void CSVFreeProc(Res *r);
// Reads every row of an open file into the table; broken tables are fatal.
void CSVRead(CSV *csv, Res *r, XFile *file);
// One field into buffer (cut at size - 1): CSV_ENTRY_FIELD, CSV_ENTRY_ROW or CSV_ENTRY_EOF.
i32 CSVReadEntry(Res *r, XFile *file, char *buffer, i32 size, i32 *length);
// Text of a data cell (rows from 0); "" for a NULL column, a negative or missing row; NULL for an unknown column.
const char *CSVGetEntry(CSV *csv, const char *column, i32 row);
// The cell as a decimal number (strtol); 0 for an unknown column.
i32 CSVGetEntryInt(CSV *csv, const char *column, i32 row);
// Number of data rows (csvRows - 1).
i32 CSVGetRowCount(CSV *csv);
// First data row whose cell in column equals value without case, else -1.
i32 CSVSearch(CSV *csv, const char *column, const char *value);
// Writes every cell quoted, ", " between cells and a line feed after each row.
void CSVWrite(CSV *csv, XFile *file);
