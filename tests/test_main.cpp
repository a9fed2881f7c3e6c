// The test program starts as the engine does: every module registered before the
// first test. After each test it goes back to where it started and registers again,
// so a test that shut modules down leaves the next one what a fresh process has,
// whether the tests of a suite share one process or each runs in its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "scriptlib/syshooks.h"

namespace {

class FreshStart : public ::testing::EmptyTestEventListener {
 public:
  explicit FreshStart(std::string dir) : dir_(std::move(dir)) {}
  void OnTestEnd(const ::testing::TestInfo &) override {
    if (chdir(dir_.c_str()) != 0) perror(dir_.c_str());
    SysHooksRegister();
  }

 private:
  std::string dir_;
};

}  // namespace

int main(int argc, char **argv) {
  SysHooksProgramStart();
  ::testing::InitGoogleTest(&argc, argv);
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return 1;
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStart(cwd));
  return RUN_ALL_TESTS();
}
