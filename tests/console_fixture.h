// A test of the console, variables and commands in a fresh working directory, with
// the modules started the way SystemInit starts them.
#pragma once

#include <string>

#include "core/bind.h"
#include "core/command.h"
#include "core/console.h"
#include "core/cvar.h"
#include "vfs_fixture.h"

// The line "cmdlist" ends with, whatever its prefix: the commands of the whole table,
// counted by walking it.
inline std::string CommandTableCountLine() {
  int n = 0;
  while (CommandAt(n)) n++;
  return std::to_string(n) + " commands\n";
}

class ConsoleTest : public VfsTest {
 protected:
  void SetUp() override {
    VfsTest::SetUp();
    ConsoleInit(128, 400);
    CVarInit();
    Start();
    CommandInit();
  }
  // In the order of the engine's shutdown.
  void TearDown() override {
    BindUnInit();
    ConsoleUnInit();
    CommandUnInit();
    CVarUnInit();
    XDirUnInit();
    XFileUnInit();
    VfsTest::TearDown();
  }
  // Every console line, the one being written included, each followed by '\n'.
  static std::string ConsoleText() {
    std::string text;
    for (int i = 0; i <= ConsoleGetCount(); i++) text += std::string(ConsoleGetLine(i)) + "\n";
    return text;
  }
};
