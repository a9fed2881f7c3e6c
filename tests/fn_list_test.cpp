// The string-list built-ins through real boot scripts, and a list's road from a
// script to a file and back.
#include <gtest/gtest.h>

#include <string>

#include "fn_fixture.h"
#include "twins.h"

namespace {

// The mixed-case names under pics carry the filter cases: "bmp|PCX" has to take a.BMP, b.pcx and
// d.Pcx and leave c.txt, so extensions must match without regard to case. Their contents can be a
// bare "x" because the cases only read back the names. In items.csv the first row names the
// columns, so loading Name yields sword and bow but not the heading itself.
const std::vector<std::pair<std::string, std::string>> kFiles = {
    {"unique.p", "{ Indexed = true; Duplicate = false; }\n"},
    {"indexed.p", "{ Indexed = true; }\n"},
    {"plain.p", "{ }\n"},
    {"items.csv", "Name,Kind\nsword,weapon\nbow,ranged\n"},
    {"pics/a.BMP", "x"},
    {"pics/b.pcx", "x"},
    {"pics/c.txt", "x"},
    {"pics/d.Pcx", "x"},
};

// Lists changed by the built-ins without a result, for the cases to read back.
const char *kSetup =
    "    resid u, d, c, f, all, col, notList;\n"
    "    notList = ResByName(\"autoexec.q7\");\n"
    "    u = ResCreateWithPropFile(\"StrList\", \"u\", \"unique.p\");\n"
    "    d = ResCreateWithPropFile(\"StrList\", \"d\", \"indexed.p\");\n"
    "    StrListAppend(d, \"one\"); StrListAppend(d, \"two\"); StrListAppend(d, \"three\");\n"
    "    StrListDelete(d, \"ONE\"); StrListDelete(d, \"none\"); StrListDelete(d, NULL);\n"
    "    StrListDelete(notList, \"two\");\n"
    "    c = ResCreateWithPropFile(\"StrList\", \"c\", \"indexed.p\");\n"
    "    StrListAppend(c, \"gone\"); StrListClear(c); StrListClear(notList);\n"
    "    StrListAppend(c, \"after\");\n"
    "    f = ResCreateWithPropFile(\"StrList\", \"f\", \"indexed.p\");\n"
    "    StrListLoadDirFiltered(f, \"pics\", \"bmp|PCX\");\n"
    "    StrListLoadDirFiltered(f, \"pics\", NULL);\n"
    "    all = ResCreateWithPropFile(\"StrList\", \"all\", \"indexed.p\");\n"
    "    StrListLoadDir(all, \"pics\"); StrListLoadDir(all, \"nosuchdir\"); StrListLoadDir(all, NULL);\n"
    "    col = ResCreateWithPropFile(\"StrList\", \"col\", \"indexed.p\");\n"
    "    StrListLoadCSVColumn(col, ResByName(\"items.csv\"), \"name\");\n"
    "    StrListLoadCSVColumn(col, ResByName(\"items.csv\"), \"Weight\");\n"
    "    StrListLoadCSVColumn(col, notList, \"Name\");\n"
    "    StrListLoadDir(notList, \"pics\");\n";

// The order of the rows matters for u, which starts empty and is filled by the rows themselves:
// pear and apple go in first, PEAR is refused as a duplicate whatever its case, and only then do
// positions 0 and 1 read back. The other lists come ready from kSetup. For d, one, two and three
// are appended and "ONE" deletes "one", while "none", NULL and a resource that is no list change
// nothing, so two moves down to position 0.
TEST(FnList, BuiltInsAndTheirFailureResults) {
  // Bad input gives a quiet result here instead of stopping the engine: 0 from an append or a
  // write, an empty string from a read. For col, the heading "name" finds Name, while "Weight" and
  // a resource that is no CSV file add nothing, so position 2 is empty. The refused writes cover a
  // missing name, paths that climb out of the game (pics/../../up.txt ends one level above it), a
  // directory that does not exist and a file name of 36 characters.
  FnExpectCases(FnRunCases(
      {
          {'i', "StrListAppend(u, \"pear\")", "1"},
          {'i', "StrListAppend(u, \"apple\")", "1"},
          {'i', "StrListAppend(u, \"PEAR\")", "0"},
          {'i', "StrListAppend(u, \"\")", "0"},
          {'i', "StrListAppend(u, NULL)", "0"},
          {'i', "StrListAppend(notList, \"x\")", "0"},
          {'i', "StrListAppend(RES_INVALID, \"x\")", "0"},
          {'s', "StrListAt(u, 0)", "pear"},
          {'s', "StrListAt(u, 1)", "apple"},
          {'s', "StrListAt(u, 2)", ""},
          {'s', "StrListAt(u, -1)", ""},
          {'s', "StrListAt(notList, 0)", ""},
          {'s', "StrListAt(RES_INVALID, 0)", ""},
          {'s', "StrListAt(d, 0)", "two"},
          {'s', "StrListAt(d, 1)", "three"},
          {'s', "StrListAt(d, 2)", ""},
          {'s', "StrListAt(c, 0)", "after"},
          {'s', "StrListAt(c, 1)", ""},
          {'s', "StrListAt(f, 0)", "a.BMP"},
          {'s', "StrListAt(f, 1)", "b.pcx"},
          {'s', "StrListAt(f, 2)", "d.Pcx"},
          {'s', "StrListAt(f, 3)", ""},
          {'s', "StrListAt(all, 0)", "a.BMP"},
          {'s', "StrListAt(all, 2)", "c.txt"},
          {'s', "StrListAt(all, 3)", "d.Pcx"},
          {'s', "StrListAt(all, 4)", ""},
          {'s', "StrListAt(col, 0)", "sword"},
          {'s', "StrListAt(col, 1)", "bow"},
          {'s', "StrListAt(col, 2)", ""},
          {'i', "StrListToFile(u, \"out.txt\")", "1"},
          {'i', "StrListToFile(notList, \"x.txt\")", "0"},
          {'i', "StrListToFile(u, NULL)", "0"},
          {'i', "StrListToFile(u, \"../up.txt\")", "0"},
          {'i', "StrListToFile(u, \"pics/../../up.txt\")", "0"},
          {'i', "StrListToFile(u, \"nodir/x.txt\")", "0"},
          {'i', "StrListToFile(u, \"a-file-name-longer-than-31-chars.txt\")", "0"},
      },
      kSetup, kFiles));
}

// Reading a position is fatal when the list lacks an index, unlike a position out of range, which
// just yields an empty string. Both scripts append a row first, so position 0 would exist and the
// missing index is the one reason to stop.
TEST(FnList, PositionsOfAListWithoutIndexStopTheEngine) {
  // A list the game made without "Indexed", alone or given to a list box.
  for (const char *make : {"p = ResCreate(\"StrList\", \"p\");\n    StrListAppend(p, \"a\");\n",
                           "p = GuiChildByName(ResByName(\"ui.gl\"), \"lb\");\n"
                           "    ResPropSetResID(p, \"StrListID\", ResCreate(\"StrList\", \"q\"));\n"
                           "    GuiListboxAppend(p, \"a\");\n"}) {
    // The two script openings differ at their fifth character: 'R' from ResCreate means p is the
    // list itself, and 'G' from GuiChildByName means p is a list box. A new opening must keep this
    // layout or the wrong read function is chosen.
    const std::string at = make[4] == 'R' ? "StrListAt" : "GuiListboxAt";
    // The read is an argument of LogStr, so "got" can reach the log only if the read returns to
    // the script.
    E2EGame game({{"autoexec.q7", "{\n  @BOOT\n  {\n    resid p;\n    " + std::string(make) +
                                      "    LogStr(0, \"got %s\\n\", " + at + "(p, 0));\n  }\n}\n"},
                  {"ui.gl.p", "{ ChildID = { GuiListbox(\"lb\") { Hidden = true; } }; }\n"}});
    E2EResult r = game.Run({"!wait boot.log startup complete", "quit"}, 30000, {"TZ=UTC"});
    // An exit status keeps only the low byte, so error level 314 arrives as 314 - 256 = 58.
    EXPECT_EQ(r.status, 314 & 0xff) << at;
    // The message names StrListAt in both rounds, so a read through GuiListboxAt has to end in the
    // same check and the same text.
    EXPECT_NE(game.Read("error.log").find("err: StrListAt requires an indexed StrList\n"),
              std::string::npos)
        << game.Read("error.log");
    EXPECT_EQ(game.Read("boot.log").find("got"), std::string::npos) << at;
  }
}

// A list box's own list, made when its layer loads, is indexed: every row built-in
// works on it, and so does StrListAt through its "StrListID".
TEST(FnList, TheRowBuiltInsWorkOnAListBoxsOwnList) {
  // The box lb holds a, b and c, so index 2 selects c and row 3 is past the end. For lb2, index 0
  // is valid with its single row, but the following index 1 is not, and that clears the selection
  // instead of keeping the old one: the text becomes empty and the index -1. No property here asks
  // for an index, in contrast to the lists made by scripts above.
  FnExpectCases(FnRunCases(
      {
          {'s', "GuiListboxAt(lb, 1)", "b"},
          {'s', "GuiListboxAt(lb, 3)", ""},
          {'s', "GuiListboxGetSelected(lb)", "c"},
          {'i', "GuiListboxGetSelectedIndex(lb)", "2"},
          {'s', "StrListAt(ResPropGetResID(lb, \"StrListID\"), 0)", "a"},
          {'s', "GuiListboxGetSelected(lb2)", ""},
          {'i', "GuiListboxGetSelectedIndex(lb2)", "-1"},
      },
      "    resid lb, lb2;\n"
      "    lb = GuiChildByName(ResByName(\"ui.gl\"), \"lb\");\n"
      "    GuiListboxAppend(lb, \"a\"); GuiListboxAppend(lb, \"b\"); GuiListboxAppend(lb, \"c\");\n"
      "    GuiListboxSetSelectedIndex(lb, 2);\n"
      "    lb2 = GuiChildByName(ResByName(\"ui.gl\"), \"lb2\");\n"
      "    GuiListboxAppend(lb2, \"x\"); GuiListboxSetSelectedIndex(lb2, 0);\n"
      "    GuiListboxSetSelectedIndex(lb2, 1);\n",
      {{"ui.gl.p", "{ ChildID = { GuiListbox(\"lb\") { Hidden = true; },\n"
                   "  GuiListbox(\"lb2\") { Hidden = true; } }; }\n"}}));
}

// List boxes made by scripts have no list until one is given; a GuiListbox argument
// must be a list box, and the fill built-ins shared with StrLists fill its list.
const char *kListboxSetup =
    "    resid rows, lb, lb2, lb3, lb4, lb5, nolist, c2, lbc, notList;\n"
    "    notList = ResByName(\"autoexec.q7\");\n"
    "    rows = ResCreateWithPropFile(\"StrList\", \"rows\", \"indexed.p\");\n"
    "    lb = ResCreateWithPropFile(\"GuiListbox\", \"lb\", NULL);\n"
    "    nolist = ResCreateWithPropFile(\"GuiListbox\", \"nolist\", NULL);\n"
    "    ResPropSetResID(lb, \"StrListID\", rows);\n"
    "    GuiListboxAppend(lb, \"one\"); GuiListboxAppend(lb, \"two\"); GuiListboxAppend(lb, \"\");\n"
    "    GuiListboxAppend(nolist, \"x\"); GuiListboxAppend(notList, \"x\"); GuiListboxAppend(rows, \"x\");\n"
    "    GuiListboxLoadDirFiltered(lb, \"pics\", \"bmp|PCX\");\n"
    "    GuiListboxLoadDir(lb, \"sub\");\n"
    "    GuiListboxLoadCSVColumn(lb, ResByName(\"items.csv\"), \"Name\");\n"
    "    GuiListboxLoadDir(nolist, \"pics\");\n"
    "    GuiListboxSetSelectedIndex(lb, 1);\n"
    "    lb2 = ResCreateWithPropFile(\"GuiListbox\", \"lb2\", NULL);\n"
    "    ResPropSetResID(lb2, \"StrListID\", rows); GuiListboxSetSelected(lb2, \"B.PCX\");\n"
    "    lb3 = ResCreateWithPropFile(\"GuiListbox\", \"lb3\", NULL);\n"
    "    ResPropSetResID(lb3, \"StrListID\", rows);\n"
    "    GuiListboxSetSelected(lb3, \"two\"); GuiListboxSetSelected(lb3, \"absent\");\n"
    "    lb4 = ResCreateWithPropFile(\"GuiListbox\", \"lb4\", NULL);\n"
    "    ResPropSetResID(lb4, \"StrListID\", rows);\n"
    "    GuiListboxSetSelectedIndex(lb4, 2); GuiListboxSetSelectedIndex(lb4, 99);\n"
    "    lb5 = ResCreateWithPropFile(\"GuiListbox\", \"lb5\", NULL);\n"
    "    ResPropSetResID(lb5, \"StrListID\", rows);\n"
    "    GuiListboxSetSelected(lb5, \"two\"); GuiListboxSetSelected(lb5, NULL);\n"
    "    GuiListboxSetSelectedIndex(nolist, 0); GuiListboxSetSelected(nolist, \"x\");\n"
    "    GuiListboxSetSelectedIndex(rows, 0); GuiListboxClear(rows); GuiListboxClear(nolist);\n"
    "    c2 = ResCreateWithPropFile(\"StrList\", \"c2\", \"indexed.p\");\n"
    "    lbc = ResCreateWithPropFile(\"GuiListbox\", \"lbc\", NULL);\n"
    "    ResPropSetResID(lbc, \"StrListID\", c2);\n"
    "    GuiListboxAppend(lbc, \"gone\"); GuiListboxSetSelectedIndex(lbc, 0); GuiListboxClear(lbc);\n";

// Boxes lb to lb5 share the list rows, yet each keeps its own selection: lb stays at 1 while lb2
// finds "B.PCX" at 3. The shared list grows to eight entries: one, two, a.BMP, b.pcx, d.Pcx,
// inner.txt, sword, bow. The empty string is refused, and so are GuiListboxAppend and
// GuiListboxClear on rows itself, since it is a StrList and not a box; the Count of 8 would show
// either one.
TEST(FnList, ListboxBuiltInsAndTheirFailureResults) {
  // A copy, because kFiles is const and the first test uses it too.
  std::vector<std::pair<std::string, std::string>> files = kFiles;
  // A directory with a single file, so that the unfiltered load adds exactly one row, at index 5.
  files.push_back({"sub/inner.txt", "x"});
  // These rows only read, so their order is free. An absent name, index 99 and NULL each have to
  // undo a valid selection made just before, which is why lb3, lb4 and lb5 expect -1. Clearing lbc
  // empties its list c2 and drops its selection as well.
  FnExpectCases(FnRunCases(
      {
          {'s', "GuiListboxAt(lb, 0)", "one"},
          {'s', "GuiListboxAt(lb, 1)", "two"},
          {'s', "GuiListboxAt(lb, 2)", "a.BMP"},
          {'s', "GuiListboxAt(lb, 4)", "d.Pcx"},
          {'s', "GuiListboxAt(lb, 5)", "inner.txt"},
          {'s', "GuiListboxAt(lb, 6)", "sword"},
          {'s', "GuiListboxAt(lb, 7)", "bow"},
          {'s', "GuiListboxAt(lb, 8)", ""},
          {'s', "GuiListboxAt(lb, -1)", ""},
          {'s', "GuiListboxAt(nolist, 0)", ""},
          {'s', "GuiListboxAt(rows, 0)", ""},
          {'s', "GuiListboxAt(notList, 0)", ""},
          {'i', "ResPropGetInt(lb, \"Count\")", "8"},
          {'s', "GuiListboxGetSelected(lb)", "two"},
          {'i', "GuiListboxGetSelectedIndex(lb)", "1"},
          {'s', "GuiListboxGetSelected(lb2)", "b.pcx"},
          {'i', "GuiListboxGetSelectedIndex(lb2)", "3"},
          {'s', "GuiListboxGetSelected(lb3)", ""},
          {'i', "GuiListboxGetSelectedIndex(lb3)", "-1"},
          {'i', "GuiListboxGetSelectedIndex(lb4)", "-1"},
          {'i', "GuiListboxGetSelectedIndex(lb5)", "-1"},
          {'s', "GuiListboxGetSelected(nolist)", ""},
          {'i', "GuiListboxGetSelectedIndex(nolist)", "-1"},
          {'s', "GuiListboxGetSelected(rows)", ""},
          {'i', "GuiListboxGetSelectedIndex(rows)", "-1"},
          {'i', "GuiListboxGetSelectedIndex(RES_INVALID)", "-1"},
          {'s', "StrListAt(rows, 0)", "one"},
          {'i', "ResPropGetInt(c2, \"Count\")", "0"},
          {'i', "GuiListboxGetSelectedIndex(lbc)", "-1"},
      },
      kListboxSetup, files));
}

// A small list refuses what does not fit, a list without duplicates refuses a name
// differing only in case, and a list written out reads back through a CSV column
// (its first entry naming the column) in the same order; writes never leave the game.
TEST(FnList, ListsFillWriteAndReadBackEndToEnd) {
  // In small, ten characters fit into a Size of 16 but one more letter does not, so an entry takes
  // more room than its letters. The list fruit starts with Name and Apple, refuses APPLE and gains
  // Pear. It must be written before ResByName loads fruit.csv, because the reload has to see the
  // new content: Name becomes the heading, and copy receives Apple and Pear.
  E2EGame game({
      {"small.p", "{ Size = 16; }\n"},
      {"fruit.p", "{ Indexed = true; Duplicate = false; List = { \"Name\", \"Apple\" }; }\n"},
      {"indexed.p", "{ Indexed = true; }\n"},
      {"fruit.csv", "old content that must go\n"},
      {"autoexec.q7",
       "{\n  @BOOT\n  {\n    resid small, fruit, copy;\n"
       "    small = ResCreateWithPropFile(\"StrList\", \"small\", \"small.p\");\n"
       "    LogStr(0, \"fit %i\\n\", StrListAppend(small, \"0123456789\"));\n"
       "    LogStr(0, \"full %i\\n\", StrListAppend(small, \"x\"));\n"
       "    fruit = ResCreateWithPropFile(\"StrList\", \"fruit\", \"fruit.p\");\n"
       "    LogStr(0, \"case %i\\n\", StrListAppend(fruit, \"APPLE\"));\n"
       "    StrListAppend(fruit, \"Pear\");\n"
       "    LogStr(0, \"written %i\\n\", StrListToFile(fruit, \"fruit.csv\"));\n"
       "    LogStr(0, \"climb %i\\n\", StrListToFile(fruit, \"../fruit.csv\"));\n"
       "    LogStr(0, \"rooted %i\\n\", StrListToFile(fruit, \"/rooted.txt\"));\n"
       "    copy = ResCreateWithPropFile(\"StrList\", \"copy\", \"indexed.p\");\n"
       "    StrListLoadCSVColumn(copy, ResByName(\"fruit.csv\"), StrListAt(fruit, 0));\n"
       "    LogStr(0, \"reload %s %s [%s]\\n\", StrListAt(copy, 0), StrListAt(copy, 1),"
       " StrListAt(copy, 2));\n  }\n}\n"},
  });
  E2EResult r = game.Run({"!wait boot.log startup complete", "quit"}, 30000, {"TZ=UTC"});
  // Neither a full list nor a refused write is fatal; the script carries on to its last line.
  EXPECT_EQ(r.status, 0);
  std::string boot = game.Read("boot.log");
  for (const char *line : {"fit 1\n", "full 0\n", "case 0\n", "written 1\n", "climb 0\n", "rooted 1\n",
                           "reload Apple Pear []\n"})
    EXPECT_NE(boot.find(line), std::string::npos) << line << boot;
  // The refused append also leaves a warning that names the list, so a script that ignores the 0
  // still leaves a trace.
  EXPECT_NE(game.Read("warning.log").find("wrn: StrListAppend: StrList 'small' is out of space!\n"),
            std::string::npos)
      << game.Read("warning.log");
  // The comparison is exact: one entry to a line, a newline after the last one, and nothing left
  // of the longer old content.
  EXPECT_EQ(game.Read("fruit.csv"), "Name\nApple\nPear\n");
  // Writing goes through a name with .tmp added, as the error text below shows, so a finished
  // write must not leave that file behind.
  EXPECT_FALSE(TwinLeft(game.Path("fruit.csv.tmp")));
  EXPECT_FALSE(game.Exists("../fruit.csv"));
  // A leading slash does not mean the root of the file system: the path is taken from the game's
  // directory.
  EXPECT_EQ(game.Read("rooted.txt"), "Name\nApple\nPear\n");
  std::string err = game.Read("error.log");
  // The climb is refused while opening the temporary name, before the real target could be
  // touched.
  EXPECT_NE(err.find("err: XFileOpen: ../fruit.csv.tmp - writing outside the working directory is "
                     "not allowed\n"),
            std::string::npos)
      << err;
  // The second error gives the path the script asked for, right after a line naming the script and
  // event. The event appears in lower case although the script writes @BOOT.
  EXPECT_NE(err.find("err: In autoexec.q7@boot:\nerr: FnStrListToFile: ../fruit.csv - "),
            std::string::npos)
      << err;
}

}  // namespace
