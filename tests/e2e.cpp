/*
 * Builds a throwaway game directory, runs a program in it as a child process and collects what
 * that leaves behind. The constructor makes the directory and fills it, Run may then be called
 * repeatedly, and the destructor removes the tree. Run forks, prepares the child and executes the
 * program, while the parent feeds the input lines through a pipe, closes it, polls for the end and
 * reads the captured output. The directory carries over between runs, so a file from an earlier
 * run can satisfy a later "!wait".
 */
#include "e2e.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::string MakeTempDir() {
  const char *base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/brume-e2e-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  // mkdtemp replaces the X characters in place, so it needs a writable, zero-terminated buffer.
  buf.push_back(0);
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  return buf.data();
}

void MakeParents(const std::string &path) {
  // Starts at 1 to skip a leading slash. For "/a/b/c.txt" it makes "/a" and then "/a/b"; a
  // directory that already exists just makes mkdir fail, which is ignored.
  for (size_t i = 1; i < path.size(); i++)
    if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
}

void RemoveTree(const std::string &dir) {
  std::string cmd = "rm -rf '" + dir + "'";
  if (system(cmd.c_str()) != 0) fprintf(stderr, "e2e: could not remove %s\n", dir.c_str());
}

// A file that cannot be opened gives "", the same as an empty one.
std::string Slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace

std::string E2EMakePcx8(int w, int h) {
  std::vector<unsigned char> pixels((size_t)w * h);
  for (size_t i = 0; i < pixels.size(); i++) pixels[i] = (unsigned char)(i % 256);
  std::vector<unsigned> palette(256);
  // Each index gets a colour of its own: index 1 is 0x01FE07, red 1, green 254, blue 7.
  for (int i = 0; i < 256; i++)
    palette[i] = (unsigned)i << 16 | (unsigned)(255 - i) << 8 | (unsigned)((i * 7) & 255);
  return E2EPcx8(w, h, pixels, palette);
}

E2EGame::E2EGame(std::initializer_list<std::pair<const std::string, std::string>> files)
    : dir(MakeTempDir()) {
  bool cursor = false;
  for (const auto &f : files) {
    Write(f.first, f.second);
    // Only this exact name counts: a game with just "game/default_cursor.pcx" still gets a cursor
    // at the top.
    if (f.first == "default_cursor.pcx") cursor = true;
  }
  if (!cursor) Write("default_cursor.pcx", E2EMakePcx8(8, 8));
}

E2EGame::~E2EGame() {
  if (!getenv("BRUME_E2E_KEEP")) RemoveTree(dir);
}

std::string E2EGame::Path(const std::string &name) const { return dir + "/" + name; }

void E2EGame::Write(const std::string &name, const std::string &content) const {
  std::string p = Path(name);
  MakeParents(p);
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << content;
}

std::string E2EGame::Read(const std::string &name) const { return Slurp(Path(name)); }

bool E2EGame::Exists(const std::string &name) const {
  struct stat st;
  return stat(Path(name).c_str(), &st) == 0;
}

std::pair<int, std::string> E2EGame::Shell(const std::string &command) const {
  std::string out;
  // The braces make 2>&1 cover the whole command, and the newline ends its last line before the
  // closing brace, even without a semicolon.
  FILE *p = popen(("cd '" + dir + "' && { " + command + "\n} 2>&1").c_str(), "r");
  if (!p) return {-1, out};
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

void E2EGame::Remove(const std::string &name) const { unlink(Path(name).c_str()); }

// A timed-out run, or one whose pipe could not be made, keeps status -1.
E2EResult E2EGame::Run(const std::vector<std::string> &input, int timeoutMs,
                       const std::vector<std::string> &env) const {
  E2EResult result;
  // The timeout only stops an engine that hangs. On a loaded machine (a CI host at a
  // load of 40) a start-up and shutdown that take a second here take many, so no
  // bound is shorter than E2E_MIN_TIMEOUT_MS.
  if (timeoutMs < E2E_MIN_TIMEOUT_MS) timeoutMs = E2E_MIN_TIMEOUT_MS;
  // Standard output goes to a file outside the game directory, so it never shows
  // up in the engine's directory listings and never blocks on a full pipe.
  std::string outPath = dir + ".stdout", errPath = dir + ".stderr";
  int inPipe[2];
  if (pipe(inPipe) != 0) return result;
  // Writing to an engine that has already ended must fail with an error, which stops the input
  // loop, and not kill the test process.
  signal(SIGPIPE, SIG_IGN);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir((runIn.empty() ? dir : dir + "/" + runIn).c_str()) != 0) _exit(127);
    // Opened before the change of user below, so that user needs no right to create files beside
    // the game directory.
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(inPipe[0], 0);
    dup2(out, 1);
    dup2(err, 2);
    close(inPipe[0]);
    // If the child kept this end open, its own standard input would never reach end of file.
    close(inPipe[1]);
    close(out);
    close(err);
    // As from a terminal: a runner started in the background may ignore these, and
    // SDL leaves an ignored signal alone.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    if (fileSizeLimit > 0) {
      struct rlimit limit = {(rlim_t)fileSizeLimit, (rlim_t)fileSizeLimit};
      // An ignored signal stays ignored across exec, and the limit is inherited too; setting both
      // in the child leaves the test process unlimited.
      signal(SIGXFSZ, SIG_IGN);
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Groups go first and the user last, since after setuid the process no longer has the right to
    // change its groups.
    if (runAsUid >= 0 && (setgroups(0, nullptr) != 0 || setgid((gid_t)runAsGid) != 0 ||
                          setuid((uid_t)runAsUid) != 0))
      _exit(127);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // A sanitizer build's engine looks for leaks at its end, whatever the tests' own
    // process does: a normal quit gives back all it took (ignored by other builds).
    std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
    // Options are joined by colons and the last one wins: "a=1" becomes "a=1:detect_leaks=1".
    if (!asan.empty()) asan += ":";
    setenv("ASAN_OPTIONS", (asan + "detect_leaks=1").c_str(), 1);
    // Applied last, so a test can override the settings above. Only the first '=' splits, so a
    // value may contain more; an entry without one removes the variable.
    for (const auto &e : env) {
      size_t eq = e.find('=');
      if (eq == std::string::npos) unsetenv(e.c_str());
      else setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    if (!command.empty()) {
      std::vector<char *> argv;
      for (const auto &a : command) argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      // Reached only when exec failed; 127 is what a shell reports for a program it cannot find.
      _exit(127);
    }
    execl(BRUME_ENGINE, BRUME_ENGINE, (char *)nullptr);
    _exit(127);
  }
  close(inPipe[0]);
  int waited = 0;
  int status = 0;
  bool reaped = false;
  for (const auto &line : input) {
    if (line.rfind("!sleep ", 0) == 0) {
      usleep((useconds_t)atoi(line.c_str() + 7) * 1000);
      continue;
    }
    if (line.rfind("!signal ", 0) == 0) {
      kill(pid, atoi(line.c_str() + 8));
      continue;
    }
    if (line.rfind("!wait ", 0) == 0) {
      // "!wait boot.log startup complete" splits at the first space after the file name: file
      // "boot.log", text "startup complete".
      size_t sp = line.find(' ', 6);
      std::string file = line.substr(6, sp == std::string::npos ? std::string::npos : sp - 6);
      std::string text = sp == std::string::npos ? "" : line.substr(sp + 1);
      while (!reaped && waited < timeoutMs && Read(file).find(text) == std::string::npos) {
        // An engine that ends early stops the wait. Its status is kept and reaped set, because a
        // process can be waited for only once.
        if (waitpid(pid, &status, WNOHANG) == pid) reaped = true;
        usleep(10000);
        waited += 10;
      }
      continue;
    }
    std::string l = line + "\n";
    if (write(inPipe[1], l.data(), l.size()) < 0) break;
  }
  // The engine now sees end of file once it has read the remaining lines.
  close(inPipe[1]);
  while (!reaped) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) break;
    // waited adds up the 10 ms naps of the "!wait" lines and of this loop, so they share one
    // timeout; "!sleep" pauses do not count.
    if (waited >= timeoutMs) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.timedOut = true;
      break;
    }
    usleep(10000);
    waited += 10;
  }
  if (!result.timedOut) {
    // Death by a signal is reported as a shell does: SIGABRT (6) gives 134.
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
  }
  result.out = Slurp(outPath);
  result.err = Slurp(errPath);
  fputs(result.err.c_str(), stderr);
  // A leak fails the test even when the caller never looks at err.
  if (result.err.find("ERROR: LeakSanitizer") != std::string::npos)
    ADD_FAILURE() << "the engine leaked (its report is above)";
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  return result;
}
