// Directory list boxes over directories the tests write: the rows and their tags,
// browsing by activation, the paths and names refused on the way out of the game
// directory, and the icon layer a directory list box requires.
#include <string>
#include <vector>

#include "core_fixture.h"
#include "gui/guidirlistbox.h"
#include "guilist_fixture.h"

namespace {

class GuiDirListboxTest : public GuiListTest {
 protected:
  void SetUp() override {
    GuiListTest::SetUp();
    Put("data/a.txt", "x");
    Put("data/B/inner.txt", "x");
    Put("data/c.TXT", "x");
  }

  // A directory list box "name" in a layer, with an icon layer holding the children
  // named (after "name/icon/"), loaded unless it lacks them.
  GuiDirListbox *Make(const std::string &name, const std::vector<std::string> &icons,
                      bool icon = true, bool load = true) {
    Gui *layer = Layer(("layer-" + name).c_str());
    GuiListbox *lb = Listbox(name.c_str(), layer, 0, 0, 100, 60, Font(5), GuiDirListboxTypeID());
    if (icon) {
      Res *r = ResCreateWithPropFileByTypeID(GuiLayerTypeID(), RES_LOAD_EMBEDDED,
                                             (name + "/icon").c_str(), NULL);
      EXPECT_EQ(GuiAddChild(&G(lb)->res, r), 1);
      for (const std::string &c : icons)
        Child((name + "/icon/" + c).c_str(), (Gui *)r, 0, 0, (i32)c.size(), 4);
    }
    if (load) Load(lb);
    return (GuiDirListbox *)lb;
  }
  // "name:tag" per row.
  static std::string RowsOf(GuiDirListbox *lb) {
    std::string s;
    StrList *list = GuiListboxList(&lb->listbox);
    const char *row = NULL;
    for (i32 more = StrListFirst(list, &row); more; more = StrListNext(list, &row))
      s += (s.empty() ? "" : " ") + std::string(row) + ":" +
           std::to_string(StrListTagGet(StrListEntryTag(list, row)));
    return s;
  }
  static std::string Dir(GuiDirListbox *lb) { return lb->gDirectory ? lb->gDirectory : "<none>"; }
  // Selects the row with that text and activates the list box.
  static void Activate(GuiDirListbox *lb, const char *row) {
    GuiListboxSetSelected(&lb->listbox, row);
    GuiCall(G(lb), GUI_EVENT_ACTIVATE, NULL);
  }
};

TEST_F(GuiDirListboxTest, ADirectoryListsItsParentThenItsEntriesInNameOrderAndBrowses) {
  GuiDirListbox *lb = Make("dl", {"default_dir", "DEFAULT_FILE", "a-wider-icon-15"});
  EXPECT_EQ(std::vector<i32>({lb->gIconWidth, lb->gDefaultDirMark, lb->gDefaultFileMark}),
            std::vector<i32>({15, G(lb)->res.rID, G(lb)->res.rID}));
  Gui *icon = GuiByID(G(lb)->gChildID);
  EXPECT_EQ(std::vector<i32>({icon->gHidden, icon->gActiveWhileHidden}),
            std::vector<i32>({1, 1}));
  EXPECT_EQ(RowsOf(lb), "");  // empty until the first load
  ASSERT_EQ(GuiDirListboxLoadDir(lb, "data"), 1);
  EXPECT_EQ(RowsOf(lb), "[Parent]:2 a.txt:0 B:1 c.TXT:0");
  EXPECT_EQ(Dir(lb), "data");
  // Its own list is indexed, so rows are reached by number.
  EXPECT_EQ(std::string(GuiListboxAt(&lb->listbox, 2)), "B");
  EXPECT_EQ(std::string(GuiListboxSetSelectedIndex(&lb->listbox, 3)), "c.TXT");
  EXPECT_EQ(GuiListboxGetSelectedIndex(&lb->listbox), 3);
  // Into a directory, back through "[Parent]", then up to the game's root and down.
  lb->listbox.gScrollY = -20;
  Activate(lb, "b");
  EXPECT_EQ(Dir(lb) + " | " + RowsOf(lb), "data/B | [Parent]:2 inner.txt:0");
  EXPECT_EQ(lb->listbox.gScrollY, 0);
  EXPECT_EQ(GuiListboxGetSelectedIndex(&lb->listbox), -1);
  Activate(lb, "[Parent]");
  EXPECT_EQ(Dir(lb), "data");
  Activate(lb, "[Parent]");
  EXPECT_EQ(Dir(lb), "");
  EXPECT_NE(RowsOf(lb).find(" data:1"), std::string::npos) << RowsOf(lb);
  Activate(lb, "data");
  EXPECT_EQ(Dir(lb), "data");
  // A file row, or no selection, is the list box's own activation: nothing loads.
  Take();
  Activate(lb, "a.txt");
  GuiListboxSetSelectedIndex(&lb->listbox, -1);
  GuiCall(G(lb), GUI_EVENT_ACTIVATE, NULL);
  EXPECT_EQ(Dir(lb) + " | " + RowsOf(lb), "data | [Parent]:2 a.txt:0 B:1 c.TXT:0");
  EXPECT_EQ(Take(), "dl activate, dl activate");
}

TEST_F(GuiDirListboxTest, PathsAndNamesThatLeaveTheGameDirectoryAreRefused) {
  GuiDirListbox *lb = Make("dl", {"default_dir", "default_file"});
  ASSERT_EQ(GuiDirListboxLoadDir(lb, "data"), 1);
  const std::string rows = RowsOf(lb);
  struct Case {
    std::string path;
    const char *why;
  };
  const Case cases[] = {
      {"..", "it leaves the game directory"},
      {"data/../..", "it leaves the game directory"},
      {"../data", "it leaves the game directory"},
      {"/data", "it leaves the game directory"},
      {"data\\B", "it holds \"\\\" or \":\""},
      {"c:data", "it holds \"\\\" or \":\""},
      {std::string(1100, 'd'), "it is too long"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(GuiDirListboxLoadDir(lb, c.path.c_str()), 0) << c.path;
    const std::string line = "err: GuiDirListboxLoadDir: refused \"" + c.path + "\": " + c.why;
    EXPECT_TRUE(Logged("error.log", line)) << line;
  }
  EXPECT_EQ(GuiDirListboxLoadDir(lb, "nosuchdir"), 0);
  EXPECT_EQ(Dir(lb) + " | " + RowsOf(lb), "data | " + rows);
  // A "Directory" a script made holds 256 bytes: a longer path would be cut in it.
  GuiDirListbox *set = Make("set", {"default_dir", "default_file"});
  ResPropCopyStr(&G(set)->res, "Directory", "data");
  const std::string deep = "data/" + std::string(300, 'x');
  EXPECT_EQ(GuiDirListboxLoadDir(set, deep.c_str()), 0);
  EXPECT_TRUE(Logged("error.log", "refused \"" + deep + "\": it is too long\n"));
  // Rows that name no single safe component lead nowhere, whatever their tag.
  StrList *list = GuiListboxList(&lb->listbox);
  for (const char *name : {"..", "B/../..", "x:y"}) {
    StrListTagSet(StrListAppend(list, name), GUI_DIRLISTBOX_DIR);
    Activate(lb, name);
    EXPECT_EQ(Dir(lb), "data") << name;
    EXPECT_TRUE(Logged("error.log", std::string("err: GuiDirListboxEventProc: refused the name \"") +
                                        name + "\" in \"data\"\n"))
        << name;
  }
}

TEST_F(GuiDirListboxTest, TheIconLayerAndItsTwoMarksAreRequired) {
  struct Case {
    bool icon;
    std::vector<std::string> children;
    const char *message;
  };
  const Case cases[] = {
      {false, {}, "GuiDirListboxLoadedProc: \"d0\" is Missing child GuiLayer \"icon\" in properties.\n"},
      {true, {}, "DirListboxLoadedProc: \"d1\" child GuiLayer \"icon\" has no children.\n"},
      {true, {"default_file"},
       "DirListboxLoadedProc: \"d2\" child GuiLayer \"icon\" does not define \"default_dir\".\n"},
      {true, {"my_default_dir"},
       "DirListboxLoadedProc: \"d3\" child GuiLayer \"icon\" does not define \"default_file\".\n"},
  };
  int k = 0;
  for (const Case &c : cases) {
    GuiDirListbox *lb = Make("d" + std::to_string(k++), c.children, c.icon, false);
    EXPECT_EXIT(ResTypeLoaded(&G(lb)->res, 0), ExitedWith(314), "") << c.message;
    EXPECT_TRUE(Logged("error.log", std::string("err: ") + c.message)) << c.message;
  }
}

}  // namespace
