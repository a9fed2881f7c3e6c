// The subsystems stand on one another, core <- res <- script <- media <- gui <- world
// <- scriptlib: a file may include the headers of its own floor and the floors below,
// never one above (a lower module calls up through a hook the upper one installs).
#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kFloors = {"core", "res",  "script",   "media",
                                          "gui",  "world", "scriptlib"};

int FloorOf(const std::string &dir) {
  for (size_t i = 0; i < kFloors.size(); i++)
    if (kFloors[i] == dir) return (int)i;
  return -1;
}

std::vector<std::string> SourcesOf(const std::string &dir) {
  std::vector<std::string> names;
  if (DIR *d = opendir((std::string(BRUME_SOURCE_DIR) + "/" + dir).c_str())) {
    while (dirent *e = readdir(d)) {
      std::string name = e->d_name;
      const size_t dot = name.rfind('.');
      const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
      if (ext == ".h" || ext == ".cpp") names.push_back(dir + "/" + name);
    }
    closedir(d);
  }
  return names;
}

TEST(Floors, NoFileIncludesAHeaderOfAHigherFloor) {
  const std::regex include(R"(^\s*#\s*include\s*"([a-z]+)/[^"]+")");
  std::string upward;
  int files = 0, checked = 0;
  for (const std::string &floor : kFloors) {
    for (const std::string &file : SourcesOf(floor)) {
      files++;
      std::ifstream in(std::string(BRUME_SOURCE_DIR) + "/" + file);
      std::string line;
      for (int n = 1; std::getline(in, line); n++) {
        std::smatch m;
        if (!std::regex_search(line, m, include) || FloorOf(m[1]) < 0) continue;
        checked++;
        if (FloorOf(m[1]) > FloorOf(floor))
          upward += file + ":" + std::to_string(n) + ": " + line + "\n";
      }
    }
  }
  // The scan read the tree, not an empty directory.
  EXPECT_GT(files, 100);
  EXPECT_GT(checked, 500);
  EXPECT_EQ(upward, "") << "includes of a higher floor:\n" << upward;
}

}  // namespace
