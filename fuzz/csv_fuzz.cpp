// Reads arbitrary CSV files and checks the table against its own counts.
#include <cstdint>
#include <cstdlib>

#include "fuzz_res.h"
#include "res/csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = (FuzzResStart("csv_fuzz"), CSVStaticInit(), true);
  (void)started;
  FuzzResReset();
  FuzzResPut("in.csv", data, size);
  FuzzFatalRun([&]() -> int {
    CSV *csv = (CSV *)ResByName("in.csv", RES_LOAD_MAY_FAIL);
    if (!csv) return 0;
    // Three rows of two columns must hold exactly six cells; a table without columns skips this
    // check and the loop below.
    if (csv->csvColumns > 0 && csv->csvRows * csv->csvColumns != csv->csvCells.count) abort();
    i32 rows = CSVGetRowCount(csv);
    for (i32 c = 0; c < csv->csvColumns; c++) {
      // The first csvColumns cells serve as the column names for the lookups.
      const char *name = (const char *)csv->csvCells.data[c];
      for (i32 row = 0; row < rows && row < 8; row++) {
        const char *cell = CSVGetEntry(csv, name, row);
        if (!cell) abort();
        CSVGetEntryInt(csv, name, row);
        i32 found = CSVSearch(csv, name, cell);
        // A repeated value may be found earlier: with "x" in rows 0 and 1, the search for row 1
        // may give 0, but never a later row.
        if (found < 0 || found > row) abort();
      }
    }
    return 0;
  });
  return 0;
}
