// Every entry of the built-in table reaches a handler of its own: the handler the
// table names for it is defined in scriptlib/ as a plain function, and no stand-in
// source is left for the build to link in its place.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "scriptlib/function.h"
#include "test_dir.h"

namespace {

namespace fs = std::filesystem;

// The text of every C++ source and header in the source tree's dir.
std::string Sources(const char *dir) {
  std::string all;
  for (const auto &e : fs::directory_iterator(fs::path(BRUME_SOURCE_DIR) / dir)) {
    const std::string ext = e.path().extension().string();
    if (ext == ".cpp" || ext == ".h") all += TestSlurp(e.path().string().c_str()) + "\n";
  }
  return all;
}

TEST(BuiltinTable, EveryEntryReachesAHandlerDefinedInTheScriptLibrary) {
  const std::string table = TestSlurp(BRUME_SOURCE_DIR "/scriptlib/function.h");
  const std::string library = Sources("scriptlib");
  ASSERT_FALSE(table.empty());
  for (i32 i = 0; i < FUNCTION_COUNT; i++) {
    const FunctionEntry &e = FunctionTable[i];
    ASSERT_NE(e.name, nullptr) << i;
    EXPECT_NE(e.handler, nullptr) << e.name;
    // The row "X("Name", Handler, ..." names the handler, FnHandler.
    const std::string row = std::string("X(\"") + e.name + "\", ";
    const size_t at = table.find(row);
    ASSERT_NE(at, std::string::npos) << e.name;
    const size_t begin = at + row.size(), end = table.find(',', begin);
    const std::string handler = "Fn" + table.substr(begin, end - begin);
    EXPECT_NE(library.find("void " + handler + "(InterpCell *"), std::string::npos)
        << e.name << " reaches " << handler << ", which scriptlib/ does not define";
  }
}

TEST(BuiltinTable, NoStandInIsLeftInTheTree) {
  EXPECT_FALSE(fs::exists(fs::path(BRUME_SOURCE_DIR) / "stubs"));
  EXPECT_EQ(TestSlurp(BRUME_SOURCE_DIR "/CMakeLists.txt").find("stubs"), std::string::npos);
  for (const char *dir : {"core", "res", "script", "media", "gui", "world", "scriptlib"})
    EXPECT_EQ(Sources(dir).find("FN_STUB"), std::string::npos) << dir;
}

}  // namespace
