// A test of the console, variables and commands in a fresh working directory, with
// the modules started the way SystemInit starts them.
#pragma once

#include <string>

#include "core/command.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/mem.h"
#include "core/strtable.h"
#include "core/xfile.h"
#include "core/xzip.h"
#include "core_fixture.h"

class ConsoleTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ScratchInit();
    Str256Init();
    StrTableInit();
    ConsoleInit(128, 400);
    CVarInit();
    XZipInit();
    XFileInit();
    CommandInit();
  }
  // Every console line, the one being written included, each followed by '\n'.
  static std::string ConsoleText() {
    std::string text;
    for (int i = 0; i <= ConsoleGetCount(); i++) text += std::string(ConsoleGetLine(i)) + "\n";
    return text;
  }
  static void WriteFile(const char *name, const std::string &content) {
    FILE *f = fopen(name, "wb");
    ASSERT_NE(f, nullptr);
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
  }
};
