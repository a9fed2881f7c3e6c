/*
 * Writes small tables to disk, loads them as resources by name and checks the parsed cells, the
 * lookups by column and the text written back. The cells lie in one flat array, row after row with
 * the header first, while the lookup functions count rows from the one after the header. Broken
 * tables end the process, so those cases run in a child process and are judged by its exit status
 * and the error log.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "res_fixture.h"

#include "res/csv.h"

namespace {

class CSVTest : public ResTest {
 protected:
  CSV *Load(const std::string &content, const char *name = "t.csv") {
    CSVTypeID();
    Put(name, content);
    return (CSV *)ResByName(name, 0);
  }
  // Every cell of the table, row by row.
  static std::vector<std::string> Cells(const CSV *csv) {
    std::vector<std::string> out;
    for (i32 i = 0; i < csv->csvCells.count; i++) out.push_back((const char *)csv->csvCells.data[i]);
    return out;
  }
};

TEST_F(CSVTest, ReadsFieldsQuotesAndRows) {
  struct Case {
    const char *file;
    i32 columns, rows;
    std::vector<std::string> cells;
  } cases[] = {
      {"a,b,c\n1,2\n", 3, 2, {"a", "b", "c", "1", "2", ""}},
      {"a,b\r\n\r\n\n1, 2\r\n\n\n", 2, 2, {"a", "b", "1", " 2"}},
      {"a,b\n\"x,\ny\",\"say \"\"hi\"\"\"\n", 2, 2, {"a", "b", "x,\ny", "say \"hi\""}},
      {"a,b\nx\"y,\"p\"q\"r\"\n", 2, 2, {"a", "b", "x\"y", "pq\"r"}},
      {"a,b\n1,2", 2, 2, {"a", "b", "1", "2"}},  // complete last row without a line end
      {"h\n", 1, 1, {"h"}},
      {"\xEF\xBB\xBFName,b\n1,2\n", 2, 2, {"Name", "b", "1", "2"}},  // a spreadsheet's byte-order mark
  };
  i32 n = 0;
  for (const Case &c : cases) {
    // Every case gets a file name of its own, so a lookup by name cannot return the table of an
    // earlier case.
    CSV *csv = Load(c.file, ("t" + std::to_string(n++) + ".csv").c_str());
    EXPECT_EQ(csv->csvColumns, c.columns) << c.file;
    EXPECT_EQ(csv->csvRows, c.rows) << c.file;
    EXPECT_EQ(Cells(csv), c.cells) << c.file;
    i32 v = 0;
    // The two properties are named crosswise to the fields: RowMax holds the number of columns and
    // ColumnMax the number of rows, header included.
    EXPECT_TRUE(ResPropGetInt(&csv->res, "RowMax", &v));
    EXPECT_EQ(v, c.columns);
    EXPECT_TRUE(ResPropGetInt(&csv->res, "ColumnMax", &v));
    EXPECT_EQ(v, c.rows);
  }
}

TEST_F(CSVTest, LookupsByColumnName) {
  CSV *csv = Load("Name,Score\nann,12\nBob, 7x\nbob,3\n");
  EXPECT_EQ(CSVGetRowCount(csv), 3);
  EXPECT_STREQ(CSVGetEntry(csv, "name", 1), "Bob");
  EXPECT_STREQ(CSVGetEntry(csv, "SCORE", 0), "12");
  EXPECT_STREQ(CSVGetEntry(csv, "Score", 3), "");
  EXPECT_STREQ(CSVGetEntry(csv, "Score", -1), "");
  EXPECT_STREQ(CSVGetEntry(csv, NULL, 0), "");
  // An unknown column gives null, whereas a row out of range or a null column name gives an empty
  // string, so callers have to tell the two apart.
  EXPECT_EQ(CSVGetEntry(csv, "Missing", 0), nullptr);
  // The cell is " 7x": the leading space and the trailing letter do not keep it from being read as
  // 7.
  EXPECT_EQ(CSVGetEntryInt(csv, "Score", 1), 7);
  EXPECT_EQ(CSVGetEntryInt(csv, "Missing", 1), 0);
  // Case is ignored and the first match wins, so row 1 is returned although row 2 holds "bob" as
  // well.
  EXPECT_EQ(CSVSearch(csv, "NAME", "BOB"), 1);
  EXPECT_EQ(CSVSearch(csv, "Name", "carl"), -1);
  EXPECT_EQ(CSVSearch(csv, "Missing", "bob"), -1);
  EXPECT_EQ(CSVSearch(csv, "Name", NULL), -1);

  CSV *header = Load("a,b\n", "h.csv");
  EXPECT_EQ(CSVGetRowCount(header), 0);
  EXPECT_STREQ(CSVGetEntry(header, "a", 0), "");
  // (An empty file cannot be opened at all; only blank lines give an empty table here.)
  CSV *empty = Load("\n\n", "e.csv");
  // The count is the number of rows less the header, so a table without any rows gives -1, not 0.
  EXPECT_EQ(CSVGetRowCount(empty), -1);
  EXPECT_TRUE(Logged("warning.log", "CSVRead: No data in e.csv\n"));
}

TEST_F(CSVTest, BrokenTablesStop) {
  struct Case {
    const char *file, *message;
  } cases[] = {
      {"a,b,c\n1,2,3\n1,2,3,4\n", "CSVRead: Mismatched # of columns (got 4, expected 3) in row 1 of b.csv\n"},
      {"\na,b\n", "CSVRead: Mismatched # of columns (got 2, expected 0) in row 0 of b.csv\n"},
      {"a,b\n\"open\n", "CSVReadEntry: b.csv - Unexpected end of file in quoted string\n"},
      {"a,b,c\n1,2", "CSVRead: Impossible # of columns (5 entries / 3 columns = non-zero remainder) in last row of b.csv\n"},
  };
  for (const Case &c : cases) {
    // A parent sees only the low 8 bits of the status, so 314 arrives as 314 - 256 = 58. The log
    // lies in the shared working directory, which lets the parent read what the child wrote.
    EXPECT_EXIT(Load(c.file, "b.csv"), ExitedWith(314), "") << c.file;
    EXPECT_TRUE(Logged("error.log", std::string("err: ") + c.message)) << c.message;
  }
  EXPECT_EXIT(ResByName("missing.csv", 0), ExitedWith(314), "");
}

TEST_F(CSVTest, WrittenTablesQuoteEveryCell) {
  CSV *csv = Load("a,b\nx\"y,z\n");
  XFile *f = NULL;
  ASSERT_EQ(XFileOpen(&f, "w.csv", XFILE_MODE_WRITE), XFILE_STATUS_OK);
  CSVWrite(csv, f);
  // The file is closed before it is read back, so that all written text has reached it.
  XFileClose(&f);
  EXPECT_EQ(ReadFile("w.csv"), "\"a\", \"b\"\n\"x\"\"y\", \"z\"\n");
}

}  // namespace
