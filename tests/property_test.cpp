#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "script_fixture.h"
#include "script/property.h"
#include "script/sstr.h"

namespace {

using PropertyTest = ScriptTest;

PROPERTY *Add(PROPERTY *list, const std::string &name, const std::string &value = "v") {
  return PropertyAdd(list, ScriptTest::S(name), ScriptTest::S(value));
}

std::vector<std::string> Names(PROPERTY *list) {
  std::vector<std::string> names;
  for (PROPERTY *p = list; p; p = p->pNext) names.push_back(p->pName->sText);
  return names;
}

TEST_F(PropertyTest, NameOrder) {
  struct Case {
    const char *a, *b;
    int sign;
  } cases[] = {
      {"@create", "@CREATE", 0}, {"@CREATE", "@mousedown", -1}, {"@show", "@mousedown", 1},
      {"@a", "@ab", -1},         {"\x80", "a", -1},             {"[", "a", -1},
      {"_", "A", -1},             {"", "", 0},
  };
  for (const Case &c : cases) {
    int r = PropertyNameCompare(c.a, (u32)strlen(c.a), c.b, (u32)strlen(c.b));
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST_F(PropertyTest, AddKeepsCaseInsensitiveOrder) {
  PROPERTY *list = nullptr;
  list = Add(list, "@show");
  list = Add(list, "@CREATE");
  list = Add(list, "@mousedown");
  EXPECT_EQ(Names(list), (std::vector<std::string>{"@CREATE", "@mousedown", "@show"}));

  PROPERTY *equal = Add(nullptr, "@create", "first");
  equal = Add(equal, "@create", "second");
  EXPECT_STREQ(equal->pValue->sText, "first");
  EXPECT_STREQ(equal->pNext->pValue->sText, "second");
  // Among later equal names the new element goes first.
  equal = Add(equal, "@CREATE", "third");
  EXPECT_STREQ(equal->pNext->pValue->sText, "third");

  PROPERTY *between = Add(Add(nullptr, "@create"), "@hide");
  between = Add(between, "@hide", "new");
  EXPECT_EQ(Names(between), (std::vector<std::string>{"@create", "@hide", "@hide"}));
  EXPECT_STREQ(between->pNext->pValue->sText, "new");
}

TEST_F(PropertyTest, FindIgnoresCaseAndStopsEarly) {
  PROPERTY *list = Add(Add(nullptr, "@create"), "@show");
  EXPECT_EQ(PropertyFind(list, "@CREATE"), list);
  EXPECT_EQ(PropertyFind(list, "@Show"), list->pNext);
  EXPECT_EQ(PropertyFind(list, "@hide"), nullptr);
  EXPECT_EQ(PropertyFind(list, nullptr), nullptr);
  EXPECT_EQ(PropertyFind(nullptr, "@create"), nullptr);
  // The walk ends at the first name sorting after the text: a name out of order is missed.
  list->pNext->pNext = PropertyNew(nullptr, S("@hide"), S("v"));
  EXPECT_EQ(PropertyFind(list, "@hide"), nullptr);
}

TEST_F(PropertyTest, CopySharesStringsAndSkipsPercentNames) {
  PROPERTY *list = Add(Add(nullptr, "%data"), "@create", "body");
  SSTR *name = list->pNext->pName, *value = list->pNext->pValue;
  ASSERT_STREQ(list->pName->sText, "%data");
  PROPERTY *copy = PropertyListCopy(list);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->pNext, nullptr);
  EXPECT_EQ(copy->pName, name);
  EXPECT_EQ(copy->pValue, value);
  EXPECT_EQ(name->sNum, 2);
  EXPECT_EQ(value->sNum, 2);
}

TEST_F(PropertyTest, FreeAndRemove) {
  PROPERTY *list = Add(Add(nullptr, "@a"), "@b");
  SSTR *name = S("@a");
  EXPECT_EQ(name->sNum, 2);
  PROPERTY *second = list->pNext;
  list = PropertyFree(list, list);
  EXPECT_EQ(list, second);
  EXPECT_EQ(name->sNum, 1);
  EXPECT_EQ(PropertyFree(list, list), nullptr);
  EXPECT_EQ(PropertyFree(nullptr, nullptr), nullptr);

  PROPERTY *other = Add(nullptr, "@x");
  PROPERTY *list2 = Add(nullptr, "@y");
  EXPECT_EQ(PropertyFree(list2, other), list2);
  EXPECT_EQ(PropertyFree(list2, nullptr), list2);
  EXPECT_EQ(game.Read("error.log"), "err: PropertyFree: PROPERTY pointer not found in pList\n");

  list2 = PropertyRemove(list2, "@Y");
  EXPECT_EQ(list2, nullptr);
  EXPECT_EQ(PropertyRemove(other, "@none"), other);
}

TEST_F(PropertyTest, SetReplacesOrAddsNormalisedText) {
  char n1[] = "@create", v1[] = "one\r\n";
  PROPERTY *list = PropertySet(nullptr, n1, v1);
  char n2[] = "@CREATE", v2[] = "t~wo";
  list = PropertySet(list, n2, v2);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->pNext, nullptr);
  EXPECT_STREQ(list->pName->sText, "@create");
  EXPECT_STREQ(list->pValue->sText, "two");
  char n3[] = "@able", v3[] = "x";
  list = PropertySet(list, n3, v3);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"@able", "@create"}));
}

}  // namespace
