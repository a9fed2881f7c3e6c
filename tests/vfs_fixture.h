// A fresh working directory with the file layer, the archive layer, directory
// listings and string tables started, plus helpers that make files and real
// zip archives with the zip tool.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/mem.h"
#include "core/strtable.h"
#include "core/xdir.h"
#include "core/xfile.h"
#include "core/xzip.h"
#include "core_fixture.h"

class VfsTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ScratchInit();
    Str256Init();
    StrTableInit();
    XZipInit();
  }
  // Starts the file layer (mounting the archives of the working directory).
  void Start() {
    XFileInit();
    XDirInit();
  }
  // Writes a file relative to the working directory, creating its directories.
  static void Put(const std::string &name, const std::string &content) {
    std::string dir = name.substr(0, name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/'));
    if (!dir.empty()) Sh("mkdir -p '" + dir + "'");
    FILE *f = fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr) << name;
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
  }
  static void Sh(const std::string &cmd) { ASSERT_EQ(system(cmd.c_str()), 0) << cmd; }
  // Makes archive (relative to the working directory) holding files {member, content}, built
  // in a scratch folder so the members never appear on disk here. flags go to zip.
  static void Zip(const std::string &archive, const std::vector<std::pair<std::string, std::string>> &files,
                  const std::string &flags = "") {
    char tmpl[] = "/tmp/brume_zip_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string src = tmpl;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    std::string names;
    for (const auto &f : files) {
      std::string path = src + "/" + f.first;
      Sh("mkdir -p \"$(dirname '" + path + "')\"");
      FILE *out = fopen(path.c_str(), "wb");
      ASSERT_NE(out, nullptr);
      fwrite(f.second.data(), 1, f.second.size(), out);
      fclose(out);
      names += " '" + f.first + "'";
    }
    std::string target = archive[0] == '/' ? archive : std::string(cwd) + "/" + archive;
    Sh("mkdir -p \"$(dirname '" + target + "')\"");
    Sh("cd '" + src + "' && zip -q -X " + flags + " '" + target + "'" + names);
    Sh("rm -rf '" + src + "'");
  }
  // The whole content of a file read through the file layer ("<status text>" on failure).
  static std::string Slurp(const char *name, u32 mode = XFILE_MODE_READ) {
    XFile *xf;
    XFileStatus st = XFileOpen(&xf, name, mode);
    if (st != XFILE_STATUS_OK) return std::string("<") + XFileStatusText(st) + ">";
    std::string text;
    char buf[4096];
    i32 n;
    while ((n = XFileRead(xf, buf, sizeof buf, nullptr)) > 0) text.append(buf, (size_t)n);
    XFileClose(&xf);
    return text;
  }
  // Lines of boot.log holding needle.
  static std::vector<std::string> BootLines(const std::string &needle) {
    std::vector<std::string> out;
    std::string log = ReadFile("boot.log");
    size_t pos = 0;
    while (pos < log.size()) {
      size_t end = log.find('\n', pos);
      if (end == std::string::npos) end = log.size();
      std::string line = log.substr(pos, end - pos);
      if (line.find(needle) != std::string::npos) out.push_back(line);
      pos = end + 1;
    }
    return out;
  }
};
