#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "res_fixture.h"

#include "gui/strlist.h"

namespace {

class StrListTest : public ResTest {
 protected:
  // A list read from a property file holding props (its buffer made at the end of the block).
  StrList *Load(const std::string &props, const char *name = "list") {
    std::string file = std::string(name) + ".p";
    Put(file, "{\n" + props + "\n}\n");
    return (StrList *)ResCreateWithPropFileByTypeID(StrListTypeID(), 0, name, file.c_str());
  }
  // A list made by type id and loaded, with the default settings.
  StrList *Make(const char *name = "made") {
    Res *r = ResCreateWithPropFileByTypeID(StrListTypeID(), 0, name, NULL);
    ResTypeLoaded(r, 0);
    return (StrList *)r;
  }
  // Every string, walking the buffer.
  static std::vector<std::string> Entries(const StrList *list) {
    std::vector<std::string> out;
    const char *s = NULL;
    for (i32 more = StrListFirst(list, &s); more; more = StrListNext(list, &s)) out.push_back(s);
    return out;
  }
  // Every string through the position index.
  static std::vector<std::string> Indexed(const StrList *list) {
    std::vector<std::string> out;
    for (i32 i = 0; i < list->PosIndex.count; i++) out.push_back(StrListAt(list, i));
    return out;
  }
  typedef std::vector<std::string> Strings;
};

TEST_F(StrListTest, AppendRefusesWhatDoesNotFitWithAWarning) {
  StrList *list = Load("Size = 16;", "small");
  EXPECT_EQ(list->Size, 16);
  ASSERT_NE(StrListAppend(list, "0123456789"), nullptr);  // 15 bytes
  EXPECT_EQ(StrListAppend(list, "x"), nullptr);            // 6 more needed, 1 free
  EXPECT_EQ(list->Count, 1);
  EXPECT_EQ(Entries(list), Strings{"0123456789"});
  EXPECT_TRUE(Logged("warning.log", "wrn: StrListAppend: StrList 'small' is out of space!\n"));
  EXPECT_EQ(StrListAppend(list, ""), nullptr);
  EXPECT_EQ(StrListAppend(list, NULL), nullptr);
}

// A list filled to its size exactly writes its end marker past "Size": the pool string
// allocated right after the buffer must survive it.
TEST_F(StrListTest, AnExactFillKeepsTheEndMarkerInsideTheBuffer) {
  StrList *list = Load("Size = 16;", "exact");
  ResStr guard = ResStrAlloc(8);
  strcpy(guard, "guard");
  ASSERT_NE(StrListAppend(list, "01234567890"), nullptr);  // 16 bytes: the whole buffer
  EXPECT_EQ(list->WritePos, 16);
  EXPECT_EQ(list->List[16], 0);
  EXPECT_EQ(ResStrSize(guard), 8u);
  EXPECT_STREQ(guard, "guard");
  EXPECT_EQ(StrListAppend(list, "y"), nullptr);
  EXPECT_EQ(Entries(list), Strings{"01234567890"});
}

TEST_F(StrListTest, DuplicatesDifferingInCaseAreRefusedOnlyWithoutDuplicates) {
  StrList *unique = Load("Duplicate = false;\nIndexed = true;", "unique");
  EXPECT_NE(StrListAppend(unique, "apple"), nullptr);
  EXPECT_EQ(StrListAppend(unique, "Apple"), nullptr);
  EXPECT_EQ(StrListAppend(unique, "APPLE"), nullptr);
  EXPECT_NE(StrListAppend(unique, "apples"), nullptr);
  EXPECT_NE(StrListAppend(unique, "appl"), nullptr);
  EXPECT_EQ(unique->Count, 3);
  EXPECT_EQ(Indexed(unique), (Strings{"apple", "apples", "appl"}));
  EXPECT_FALSE(Logged("error.log", "Duplicate index"));

  StrList *plain = Make();
  EXPECT_NE(StrListAppend(plain, "apple"), nullptr);
  EXPECT_NE(StrListAppend(plain, "Apple"), nullptr);
  EXPECT_EQ(Entries(plain), (Strings{"apple", "Apple"}));
}

// Tags belong to the caller (directory list boxes mark directories with them); a tag of
// 0 starts with NUL bytes and must not end a walk.
TEST_F(StrListTest, WalksStopAtTheWritePositionNotAtATagOfZero) {
  StrList *list = Make();
  char *first = StrListAppend(list, "one");
  StrListAppend(list, "two");
  StrListAppend(list, "three");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(StrListTagGet(first), -1);
  StrListTagSet(first, 0);
  const char *s = NULL;
  ASSERT_EQ(StrListFirst(list, &s), 1);
  EXPECT_EQ(StrListEntryTag(list, s), first);
  EXPECT_EQ(StrListTagGet(StrListEntryTag(list, s)), 0);
  EXPECT_EQ(Entries(list), (Strings{"one", "two", "three"}));
  EXPECT_EQ(StrListEntryTag(list, "elsewhere"), nullptr);
  const char *stray = "stray";
  EXPECT_EQ(StrListNext(list, &stray), 0);

  StrListClear(list);
  EXPECT_EQ(list->Count, 0);
  EXPECT_EQ(StrListFirst(list, &s), 0);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(Entries(list), Strings{});
}

TEST_F(StrListTest, DeleteMovesLaterEntriesAndBothIndexes) {
  StrList *list = Load("Indexed = 1;\nDuplicate = 0;", "del");
  for (const char *s : {"alpha", "beta", "gamma", "delta"}) StrListAppend(list, s);
  StrListDelete(list, "ALPHA");
  EXPECT_EQ(Indexed(list), (Strings{"beta", "gamma", "delta"}));
  EXPECT_STREQ(StrListAt(list, 0), "beta");
  EXPECT_STREQ(StrListAt(list, 1), "gamma");
  EXPECT_STREQ(StrListAt(list, 5), "");
  EXPECT_STREQ(StrListAt(list, -1), "");
  EXPECT_EQ(list->Count, 3);
  EXPECT_EQ(list->WritePos, 9 + 10 + 10);

  StrListDelete(list, "gamma");
  StrListDelete(list, "missing");
  StrListDelete(list, NULL);
  EXPECT_EQ(Entries(list), (Strings{"beta", "delta"}));
  // The sorted index follows the moved strings: the survivors are still refused, the
  // deleted ones are free again.
  EXPECT_EQ(StrListAppend(list, "Delta"), nullptr);
  EXPECT_EQ(StrListAppend(list, "BETA"), nullptr);
  EXPECT_NE(StrListAppend(list, "Alpha"), nullptr);
  EXPECT_EQ(Indexed(list), (Strings{"beta", "delta", "Alpha"}));

  StrListDeleteAt(list, 1);
  StrListDeleteAt(list, 7);
  EXPECT_EQ(Indexed(list), (Strings{"beta", "Alpha"}));
  StrListDeleteAt(list, 1);  // the last entry: nothing moves
  EXPECT_EQ(Entries(list), Strings{"beta"});
  EXPECT_EQ(list->List[list->WritePos], 0);
  EXPECT_FALSE(Logged("error.log", "element not found"));
}

// Random appends and deletes against a model: the no-duplicates index must agree with
// the entries through its growth and through deletes that close gaps in its probe runs.
TEST_F(StrListTest, DuplicateTestFollowsAppendsAndDeletes) {
  StrList *list = Load("Size = 60000;\nIndexed = 1;\nDuplicate = 0;", "model");
  std::vector<std::string> model;  // the entries in order
  u32 seed = 7;
  auto next = [&seed](u32 n) { return (seed = seed * 1103515245u + 12345u) / 65536u % n; };
  for (int step = 0; step < 4000; step++) {
    std::string s = "k" + std::to_string(next(600));
    if (next(2)) s[0] = 'K';
    bool present = false;
    for (const std::string &m : model) present |= StrListCompare(m.c_str(), s.c_str()) == 0;
    if (next(3) == 0) {
      StrListDelete(list, s.c_str());
      for (size_t i = 0; i < model.size(); i++)
        if (StrListCompare(model[i].c_str(), s.c_str()) == 0) {
          model.erase(model.begin() + (long)i);
          break;
        }
    } else {
      ASSERT_EQ(StrListAppend(list, s.c_str()) != nullptr, !present) << step << " " << s;
      if (!present) model.push_back(s);
    }
  }
  EXPECT_EQ(Entries(list), model);
  EXPECT_EQ(Indexed(list), model);
  EXPECT_EQ(list->DupCount, (i32)model.size());
}

TEST_F(StrListTest, StampChangesWithEveryChangeEvenWithinOneMillisecond) {
  StrList *list = Make();
  std::vector<u32> stamps = {list->Stamp};
  StrListAppend(list, "a");
  stamps.push_back(list->Stamp);
  StrListAppend(list, "b");
  stamps.push_back(list->Stamp);
  StrListDelete(list, "a");
  stamps.push_back(list->Stamp);
  StrListClear(list);
  stamps.push_back(list->Stamp);
  for (size_t i = 1; i < stamps.size(); i++) EXPECT_GT(stamps[i], stamps[i - 1]) << i;
  EXPECT_NE(stamps[0], 0u);
}

TEST_F(StrListTest, PositionsNeedAnIndexedList) {
  StrList *list = Make();
  StrListAppend(list, "a");
  EXPECT_EXIT(StrListAt(list, 0), ExitedWith(314), "");
  EXPECT_TRUE(Logged("error.log", "err: StrListAt requires an indexed StrList\n"));
}

TEST_F(StrListTest, IndexedAndDuplicateAreFixedOnceTheBufferExists) {
  Res *r = ResCreateWithPropFileByTypeID(StrListTypeID(), 0, "fix", NULL);
  i32 v = -1;
  EXPECT_TRUE(ResPropGetInt(r, "Duplicate", &v));
  EXPECT_EQ(v, 1);
  EXPECT_TRUE(ResPropSetInt(r, "Indexed", 1));
  EXPECT_TRUE(ResPropSetInt(r, "Duplicate", 0));
  ResTypeLoaded(r, 0);
  EXPECT_TRUE(ResPropSetInt(r, "Indexed", 1));  // the same value changes nothing
  EXPECT_TRUE(ResPropGetInt(r, "Indexed", &v));
  EXPECT_EQ(v, 1);
  EXPECT_FALSE(ResPropCopyStr(r, "Indexed", "0"));
  struct Case {
    const char *prop, *message;
  } cases[] = {
      {"Indexed", "StrListSetDuplicate: Indexed CANNOT be modified after the List is defined.\n"},
      {"Duplicate", "StrListSetDuplicate: Duplicate CANNOT be modified after the List is defined.\n"},
  };
  for (const Case &c : cases) {
    EXPECT_EXIT(ResPropSetInt(r, c.prop, 1 - (c.prop[0] == 'I')), ExitedWith(314), "") << c.prop;
    EXPECT_TRUE(Logged("error.log", std::string("err: ") + c.message)) << c.prop;
  }
}

// A "Size" set after the buffer exists would be written before the strings and
// refuse them when the file is read back: it is refused, and the round trip keeps them.
TEST_F(StrListTest, SizeIsFixedOnceTheBufferExists) {
  StrList *list = Load("List = {};\nSize = 8;\nList = { \"saye\" };", "late");
  EXPECT_EQ(list->Size, STRLIST_DEFAULT_SIZE);
  EXPECT_EQ(Entries(list), Strings{"saye"});
  EXPECT_TRUE(Logged("error.log", "err: StrListSetSize: Size CANNOT be modified after the List is defined.\n"));
  EXPECT_FALSE(ResPropSetInt(&list->res, "Size", 8));
  EXPECT_TRUE(ResPropSetInt(&list->res, "Size", STRLIST_DEFAULT_SIZE));
  ASSERT_EQ(ResSaveAs(&list->res, "late_out.p", 0), 1);
  ASSERT_EQ(ResLoadAs("StrList", "late_back", "late_out.p"), 1);
  StrList *back = (StrList *)ResByName("late_back", RES_LOAD_FIND_ONLY);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Entries(back), Strings{"saye"});
  EXPECT_EQ(back->Size, STRLIST_DEFAULT_SIZE);
}

TEST_F(StrListTest, ReadsListValues) {
  struct Case {
    const char *value;
    Strings entries;
  } cases[] = {
      {"{ \"a\", \"b\", }", {"a", "b"}},
      {"{}", {}},
      {"{ \"50%\" }", {"50%"}},
      {"{\"say \"\"hi\"\"\",\"\"\"\"}", {"say \"hi\"", "\""}},
      {"/* c */ { // note\n \"a\" /* between */ , \"\", \"b\"\n} // after\n", {"a", "b"}},
      {"{ \"http://host/*x*/\", \"line\nbreak\" }", {"http://host/*x*/", "line\nbreak"}},
      {"{ \"dup\", \"DUP\" }", {"dup"}},
  };
  i32 n = 0;
  for (const Case &c : cases) {
    std::string name = "r" + std::to_string(n++);
    StrList *list = Load(std::string("Duplicate = 0;\nList = ") + c.value + ";", name.c_str());
    EXPECT_EQ(Entries(list), c.entries) << c.value;
    EXPECT_EQ(list->Count, (i32)c.entries.size()) << c.value;
  }
  // 4095 percent signs count as 8190 characters: the longest string there is.
  StrList *percent = Load("Size = 8200;\nList = { \"" + std::string(4095, '%') + "\" };", "percent");
  EXPECT_TRUE(Entries(percent) == Strings{std::string(4095, '%')});
}

TEST_F(StrListTest, BrokenListValuesStop) {
  struct Case {
    std::string value;
    int line;
    std::string message;
  } cases[] = {
      {"\"a\" };", 2, "List properties must begin with a '{'\n"},
      {"{ a };", 2, "I didn't expect to see a 'a' here...\n"},
      {"{ \"a\"\n \"b\" };", 3, "I didn't expect to see a '\"' here...\n"},
      {"{ \"a\" }\n}", 3, "List properties must end with a ';'\n"},
      {"{ \"" + std::string(8191, 'x') + "\" };",
       2, "String too large, max size is 8191 bytes.\n"},
      {"{ \"" + std::string(4095, '%') + "x\" };",
       2, "String too large, max size is 8191 bytes.\n"},
  };
  for (const Case &c : cases) {
    EXPECT_EXIT(Load("List = " + c.value, "bad"), ExitedWith(314), "") << c.message;
    EXPECT_TRUE(Logged("error.log", "err: StrListReadList: " + dir_ + "/bad.p:" +
                                        std::to_string(c.line) + " " + c.message))
        << c.message;
  }
}

// A list written into a property file reads back unchanged, quotes, comment markers
// and line breaks included, and the file is laid out one string a line.
TEST_F(StrListTest, WrittenListsReadBack) {
  StrList *list = Load("Size = 200;\nIndexed = 1;", "w");
  for (const char *s : {"plain", "say \"hi\"", "a//b/*c*/", "two\nlines", "50%"}) StrListAppend(list, s);
  ASSERT_EQ(ResSaveAs(&list->res, "out.p", 0), 1);
  std::string text = ReadFile("out.p");
  EXPECT_NE(text.find("  Size = 200;\n  Duplicate = true;\n  Indexed = true;\n  List = {\n"
                      "    \"plain\",\n    \"say \"\"hi\"\"\",\n    \"a//b/*c*/\",\n"
                      "    \"two\nlines\",\n    \"50%\"\n  };\n"),
            std::string::npos)
      << text;
  ASSERT_EQ(ResLoadAs("StrList", "copy", "out.p"), 1);
  StrList *copy = (StrList *)ResByName("copy", RES_LOAD_FIND_ONLY);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Entries(copy), Entries(list));
  EXPECT_EQ(Indexed(copy), Entries(list));
  EXPECT_EQ(copy->Size, 200);

  StrList *empty = Make("empty");
  ASSERT_EQ(ResSaveAs(&empty->res, "empty.p", 0), 1);
  EXPECT_NE(ReadFile("empty.p").find("  List = {\n  };\n"), std::string::npos) << ReadFile("empty.p");
}

}  // namespace
