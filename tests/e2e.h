// End-to-end harness: runs the real engine in a fresh temporary game directory,
// feeds console lines on standard input and hands back what it left behind.
#pragma once

#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

struct E2EResult {
  int status = -1;      // exit status as the shell sees it (0-255); -1 when it timed out
  bool timedOut = false;
  std::string out;      // everything written to standard output
  std::string err;      // everything written to standard error (also passed on to the test's)
};

class E2EGame {
 public:
  // Writes files (relative name -> content) into a new temporary directory. A default
  // 8-bit "default_cursor.pcx" is added unless files name one.
  E2EGame(std::initializer_list<std::pair<const std::string, std::string>> files = {});
  ~E2EGame();
  E2EGame(const E2EGame &) = delete;
  E2EGame &operator=(const E2EGame &) = delete;

  // Writes (or replaces) one file, creating its directories.
  void Write(const std::string &name, const std::string &content) const;
  // The file's bytes, or "" when it does not exist.
  std::string Read(const std::string &name) const;
  bool Exists(const std::string &name) const;
  void Remove(const std::string &name) const;
  std::string Path(const std::string &name) const;

  // Runs the engine here. Each input line is sent with a newline; a line "!sleep N"
  // pauses N ms instead, "!wait FILE TEXT" waits until FILE of the game holds TEXT
  // (or the engine ended, or the timeout ran out), and "!signal N" sends signal N.
  // env entries are "NAME=value" and override the dummy drivers.
  // The engine is killed after timeoutMs.
  E2EResult Run(const std::vector<std::string> &input, int timeoutMs = 30000,
                const std::vector<std::string> &env = {}) const;

  const std::string dir;
  // Above 0: the largest file the engine may write, in bytes (RLIMIT_FSIZE, with
  // SIGXFSZ ignored so a write past it fails as on a full disk).
  long fileSizeLimit = 0;
};

// A small valid 8-bit PCX image (w x h, pixel values i % 256), palette appended.
std::string E2EMakePcx8(int w, int h);
