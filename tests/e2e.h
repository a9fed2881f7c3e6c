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
  // Runs a POSIX shell command in the game's directory: its exit status (127 when the
  // shell found no such program) and everything it printed.
  std::pair<int, std::string> Shell(const std::string &command) const;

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
  // When set, Run starts this program (found on PATH, with its arguments) in place of
  // the engine, for scripts that start the engine themselves.
  std::vector<std::string> command;
};

// A small valid 8-bit PCX image (w x h, pixel values i % 256), palette appended.
std::string E2EMakePcx8(int w, int h);
// An 8-bit PCX of w x h palette indices (row by row) and up to 256 colours 0xRRGGBB
// (missing ones black). Inline, so benchmarks can make files without the harness.
inline std::string E2EPcx8(int w, int h, const std::vector<unsigned char> &pixels,
                           const std::vector<unsigned> &palette) {
  auto put16 = [](std::string &s, int v) {
    s.push_back((char)(v & 0xFF));
    s.push_back((char)((v >> 8) & 0xFF));
  };
  std::string s;
  s.push_back(10);  // manufacturer
  s.push_back(5);   // version
  s.push_back(1);   // run-length encoding
  s.push_back(8);   // bits per pixel
  put16(s, 0);
  put16(s, 0);
  put16(s, w - 1);
  put16(s, h - 1);
  put16(s, 72);
  put16(s, 72);
  s.append(48, 0);
  s.push_back(0);  // reserved
  s.push_back(1);  // planes
  const int bpl = w + (w & 1);
  put16(s, bpl);
  put16(s, 1);
  put16(s, 0);
  put16(s, 0);
  s.append(54, 0);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < bpl; x++) {
      const size_t at = (size_t)y * w + x;
      const unsigned char v = x < w && at < pixels.size() ? pixels[at] : 0;
      if (v >= 0xC0) s.push_back((char)0xC1);
      s.push_back((char)v);
    }
  }
  s.push_back(12);
  for (int i = 0; i < 256; i++) {
    const unsigned c = i < (int)palette.size() ? palette[i] : 0;
    s.push_back((char)(c >> 16));
    s.push_back((char)(c >> 8));
    s.push_back((char)c);
  }
  return s;
}

// An 8-bit PCX of w x h pixels of one colour 0xRRGGBB.
inline std::string E2ESolidPcx8(int w, int h, unsigned rgb) {
  return E2EPcx8(w, h, std::vector<unsigned char>((size_t)w * h, 1), {0, rgb});
}
