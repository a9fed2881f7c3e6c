#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "script_fixture.h"
#include "script/code.h"
#include "script/property.h"
#include "script/sstr.h"

namespace {

using CodeTest = ScriptTest;

TEST_F(CodeTest, DebugPrintfDropsColourCodes) {
  CodeDebugPrintf(1, nullptr, "^1red^^x^&1az\n");
  CodeDebugPrintf(0, nullptr, "disabled\n");
  CodeDebugPrintf(1, nullptr, "%s", "two\nlines^");
  CodeDebugPrintf(1, nullptr, "%s", "\ncut^&1");
  CodeDebugPrintf(1, nullptr, "%s", "\n100%^ ^");
  EXPECT_EQ(game.Read("q7snoop.log"), "red^xz\ntwo\nlines\ncut\n100%");
}

TEST_F(CodeTest, DebugPrintfCutsLongText) {
  std::string line = std::string(2999, 'a') + "\n";
  std::string text = line + line + line;
  CodeDebugPrintf(1, nullptr, "%s", text.c_str());
  EXPECT_EQ(game.Read("q7snoop.log"), text.substr(0, 8191));
}

TEST_F(CodeTest, EventBits) {
  struct Row {
    const char *label;
    u32 bit;
  } rows[] = {
      {"@snoop", CODE_EVENT_SNOOP},       {"@BOOT", CODE_EVENT_BOOT},
      {"@Loaded", CODE_EVENT_LOADED},     {"@setup", CODE_EVENT_SETUP},
      {"@mousedown", 0x4000},             {"@LOSEFOCUS", 0x20000000},
      {"@unload", 0},                     {"@CHANGED", 0},
      {"mousedown", 0},
  };
  for (const Row &r : rows) EXPECT_EQ(CodeEventBit(r.label), r.bit) << r.label;
  EXPECT_EQ(CodeEventBit(nullptr), 0u);
}

TEST_F(CodeTest, FindLabelWalksTheWholeList) {
  PROPERTY *list = PropertyAdd(nullptr, S("@show"), S("{}"));
  list = PropertyAdd(list, S("@MOUSEDOWN"), S("{}"));
  EXPECT_EQ(CodeFindLabel(list, "@mousedown"), list);
  // Unlike PropertyFind, an element out of order is still found.
  list->pNext->pNext = PropertyNew(nullptr, S("@create"), S("{}"));
  EXPECT_EQ(CodeFindLabel(list, "@CREATE"), list->pNext->pNext);
  EXPECT_EQ(CodeFindLabel(list, nullptr), nullptr);
  EXPECT_EQ(CodeFindLabel(nullptr, "@show"), nullptr);
  // An element whose name has no text is skipped.
  PROPERTY nameless = {nullptr, nullptr, list};
  EXPECT_EQ(CodeFindLabel(&nameless, "@show"), list->pNext);
}

TEST_F(CodeTest, CompiledShape) {
  SSTR *block = SStrNew(const_cast<char *>("<code>\0\3"), 8, 1);
  SSTR *shortBlock = SStrNew(const_cast<char *>("<code>\0"), 7, 1);
  PROPERTY compiled = {S("@create"), block, nullptr};
  PROPERTY source = {S("@create"), S("{ }"), nullptr};
  PROPERTY tooShort = {S("@create"), shortBlock, nullptr};
  PROPERTY data = {S("create"), block, nullptr};
  EXPECT_TRUE(CodeIsCompiled(&compiled));
  EXPECT_FALSE(CodeIsCompiled(&source));
  EXPECT_FALSE(CodeIsCompiled(&tooShort));
  EXPECT_FALSE(CodeIsCompiled(&data));
  EXPECT_FALSE(CodeIsCompiled(nullptr));
}

}  // namespace
