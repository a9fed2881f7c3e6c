/*
 * Exercises a sorted, singly linked list of name and value pairs whose strings are reference
 * counted. The fixture's string maker hands out one shared string per text, so the tests can
 * follow ownership through its count. Calls that add, set, free or remove return the list's head,
 * which may have changed, and the tests store it back each time. The small tests pin down order,
 * lookup, copying and freeing by hand, and a long random run then compares the list with a plain
 * vector model after every step.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "script_fixture.h"
#include "script/property.h"
#include "script/sstr.h"

namespace {

using PropertyTest = ScriptTest;

// The list takes over the references made here: after one add, a string's count is 1, as the
// counts checked further down show.
PROPERTY *Add(PROPERTY *list, const std::string &name, const std::string &value = "v") {
  return PropertyAdd(list, ScriptTest::S(name), ScriptTest::S(value));
}

std::vector<std::string> Names(PROPERTY *list) {
  std::vector<std::string> names;
  for (PROPERTY *p = list; p; p = p->pNext) names.push_back(p->pName->sText);
  return names;
}

TEST_F(PropertyTest, NameOrder) {
  // The signs fix the folding as well as the order. '_' is 0x5F and 'A' is 0x41, yet '_' sorts
  // first, which holds only if 'A' is compared as 'a' (0x61). A shorter name sorts before a longer
  // one that begins with it.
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
    // Only the sign of the comparison counts, so it is reduced to -1, 0 or 1 first.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST_F(PropertyTest, AddKeepsCaseInsensitiveOrder) {
  PROPERTY *list = nullptr;
  list = Add(list, "@show");
  list = Add(list, "@CREATE");
  list = Add(list, "@mousedown");
  EXPECT_EQ(Names(list), (std::vector<std::string>{"@CREATE", "@mousedown", "@show"}));

  // A name equal to the head goes behind it, so the first element stays in front. The three adds
  // end as first, third, second.
  PROPERTY *equal = Add(nullptr, "@create", "first");
  equal = Add(equal, "@create", "second");
  EXPECT_STREQ(equal->pValue->sText, "first");
  EXPECT_STREQ(equal->pNext->pValue->sText, "second");
  // Among later equal names the new element goes first.
  equal = Add(equal, "@CREATE", "third");
  EXPECT_STREQ(equal->pNext->pValue->sText, "third");

  // Away from the head, an equal name goes in front of the existing one, so a lookup would meet
  // the new value first.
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
  // The list is now @create, @show, @hide. The search for @hide stops at @show, which sorts after
  // it.
  EXPECT_EQ(PropertyFind(list, "@hide"), nullptr);
}

TEST_F(PropertyTest, CopySharesStringsAndSkipsPercentNames) {
  PROPERTY *list = Add(Add(nullptr, "%data"), "@create", "body");
  // Taken before the copy, so the pointer comparisons below prove that the strings are shared and
  // not duplicated.
  SSTR *name = list->pNext->pName, *value = list->pNext->pValue;
  ASSERT_STREQ(list->pName->sText, "%data");
  PROPERTY *copy = PropertyListCopy(list);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->pNext, nullptr);
  EXPECT_EQ(copy->pName, name);
  EXPECT_EQ(copy->pValue, value);
  // One reference belongs to the original list and one to the copy.
  EXPECT_EQ(name->sNum, 2);
  EXPECT_EQ(value->sNum, 2);
}

TEST_F(PropertyTest, FreeAndRemove) {
  PROPERTY *list = Add(Add(nullptr, "@a"), "@b");
  SSTR *name = S("@a");
  // One reference is the list's and one is this test's. Freeing the element gives back the first,
  // which leaves 1.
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
  // The log holds exactly one line: the element from another list is reported, while the null
  // elements passed before are accepted silently.
  EXPECT_EQ(game.Read("error.log"), "err: PropertyFree: PROPERTY pointer not found in pList\n");

  list2 = PropertyRemove(list2, "@Y");
  EXPECT_EQ(list2, nullptr);
  EXPECT_EQ(PropertyRemove(other, "@none"), other);
}

// Lists long enough to be indexed must order, find and free exactly as a short
// list walked element by element does. The model below follows the rules of a
// list; random adds, removes and frees over names that differ in case (and so
// repeat) grow and shrink one list past the length where its index is made.
TEST_F(PropertyTest, LongListsKeepTheOrderAndAnswersOfAShortOne) {
  struct Entry {
    std::string name, value;
  };
  // The cast matters because tolower is undefined for negative char values, and names here can
  // hold 0xE9.
  auto fold = [](std::string t) {
    for (char &c : t) c = (char)tolower((unsigned char)c);
    return t;
  };
  // Uses the list's own comparison, so the model tests where elements go, while NameOrder tests
  // the comparison itself.
  auto before = [&](const std::string &a, const std::string &b) {
    return PropertyNameCompare(a.data(), (u32)a.size(), b.data(), (u32)b.size()) < 0;
  };
  std::vector<Entry> model;
  auto modelFind = [&](const std::string &name) -> int {
    for (size_t i = 0; i < model.size(); i++)
      if (fold(model[i].name) == fold(name)) return (int)i;
    return -1;
  };
  PROPERTY *list = nullptr;
  srand(11);
  for (int step = 0; step < 3000; step++) {
    std::string name = "@n" + std::to_string(rand() % 60);
    if (rand() % 2) name[1] = 'N';
    if (rand() % 7 == 0) name += "\xe9";  // above 0x7F: sorts before ASCII
    int op = rand() % 10;
    // Mostly adds at first, mostly removals later, so the list grows and empties.
    bool grow = step < 1500 ? op < 7 : op < 3;
    if (grow) {
      // The step number makes each value unique, so elements with equal names can still be told
      // apart.
      std::string value = "v" + std::to_string(step);
      list = Add(list, name, value);
      // Position 0 is taken only if the model is empty or the name sorts before the head.
      // Otherwise the scan starts at 1 and stops at the first name not before the new one, which
      // gives equal names the placement tested above.
      size_t at = 0;
      if (!model.empty() && !before(name, model[0].name))
        for (at = 1; at < model.size() && before(model[at].name, name);) at++;
      model.insert(model.begin() + (long)at, {name, value});
    } else if (op % 2 && !model.empty()) {
      size_t at = (size_t)rand() % model.size();
      // Index at is valid in both lists because the previous step ended with them equal.
      PROPERTY *p = list;
      for (size_t i = 0; i < at; i++) p = p->pNext;
      list = PropertyFree(list, p);
      model.erase(model.begin() + (long)at);
    } else {
      // Also reached when the model is empty, so removal from a null list is covered too.
      list = PropertyRemove(list, name.c_str());
      if (modelFind(name) >= 0) model.erase(model.begin() + modelFind(name));
    }
    std::vector<std::string> got, want;
    for (PROPERTY *p = list; p; p = p->pNext) got.push_back(std::string(p->pName->sText) + "=" + p->pValue->sText);
    for (const Entry &e : model) want.push_back(e.name + "=" + e.value);
    ASSERT_EQ(got, want) << "step " << step;
    std::string probe = "@N" + std::to_string(rand() % 60);
    int i = modelFind(probe);
    PROPERTY *found = PropertyFind(list, probe.c_str());
    ASSERT_EQ(found ? std::string(found->pValue->sText) : "", i < 0 ? "" : model[(size_t)i].value) << step;
    // The label lookup must return the very same element as the plain one, or null with it.
    ASSERT_EQ(PropertyFindLabel(list, probe.c_str()), found) << step;
  }
  while (list) list = PropertyFree(list, list);
}

TEST_F(PropertyTest, SetReplacesOrAddsNormalisedText) {
  char n1[] = "@create", v1[] = "one\r\n";
  PROPERTY *list = PropertySet(nullptr, n1, v1);
  char n2[] = "@CREATE", v2[] = "t~wo";
  // The name matches apart from case, so the value is replaced, the first spelling of the name
  // stays, and the '~' is dropped from the text.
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
