// The whole engine started in-process in a fresh game directory: the test writes the
// game's files, Start runs SystemInit (and with it @BOOT), console lines go through
// CommandExec ("nextframe" is one animate pass) and Frame() is one draw pass.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/command.h"
#include "core/frame.h"
#include "core/system.h"
#include "e2e.h"
#include "res/res.h"
#include "res/restype.h"
#include "test_dir.h"

class EngineTest : public TestDir {
 protected:
  void TearDown() override {
    if (started) {
      BeforeUnInit();
      SystemUnInit();
    }
    TestDir::TearDown();
  }
  // Runs after the test, while the engine still runs.
  virtual void BeforeUnInit() {}

  // Writes the game's files (a cursor is added) and starts the engine, which runs @BOOT.
  void Start(const std::vector<std::pair<std::string, std::string>> &files) {
    Write("default_cursor.pcx", E2EMakePcx8(4, 4));
    for (const auto &f : files) Write(f.first, f.second);
    SysSDLInit();
    SystemInit();
    started = true;
  }
  static void Write(const std::string &name, const std::string &content) {
    FILE *f = fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr) << name;
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
  }
  static std::string Read(const char *name) { return TestSlurp(name); }
  // The live resource of that name and type (or a derived one), else nullptr.
  template <typename T>
  static T *Named(const char *name, i32 type) {
    Res *r = ResByName(name, RES_LOAD_FIND_ONLY);
    return r && ResTypeIsA(r->rTypeID, type) ? (T *)r : nullptr;
  }
  // The script lines logged with LogStr(0, ...) since the start, without their prefix.
  static std::vector<std::string> Logged(const std::string &prefix) {
    std::vector<std::string> out;
    std::string log = Read("boot.log");
    for (size_t at = 0; (at = log.find("bt!: " + prefix, at)) != std::string::npos;) {
      size_t end = log.find('\n', at);
      out.push_back(log.substr(at + 5, end - at - 5));
      at = end;
    }
    return out;
  }
  void Frame() { SystemDraw(); }

 private:
  bool started = false;
};
