// What the benchmarks that set the engine beside Lua share: a Lua program run
// as a child process that times itself, and the counting mode of
// bench/callgrind.sh ("--count NAME N" runs one workload N times and exits,
// "--lua DIR" writes every Lua program of the benchmark into DIR).
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

extern char **environ;

namespace benchlua {

// setup runs once as chunk code; body is the work of one repetition; files
// (name, text) are written beside the program, for the body to read.
struct Program {
  std::string setup, body;
  std::vector<std::pair<std::string, std::string>> files;
};

inline void WriteFile(const std::string &path, const std::string &text) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f || fwrite(text.data(), 1, text.size(), f) != text.size()) abort();
  fclose(f);
}

inline double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Seconds of CPU time this process used, the clock Lua's os.clock reads: on a
// loaded machine it is the fair side of a ratio against Lua's figure.
inline double CpuNow() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// The program as Lua runs it: the body as a function called arg[1] times, the
// CPU seconds per call written to standard output. Timing inside Lua leaves
// out the interpreter's start-up.
inline std::string Text(const Program &p) {
  return p.setup + "\nlocal function work()\n" + p.body +
         "\nend\nlocal n = tonumber(arg[1]) or 1\nlocal t0 = os.clock()\n"
         "for _ = 1, n do work() end\n"
         "io.write(string.format('%.9f\\n', (os.clock() - t0) / n))\n";
}

// A file holding the program's text, made once per text in the working directory.
inline std::string FileOf(const Program &p) {
  static std::map<std::string, std::string> files;
  std::string text = Text(p);
  std::string &file = files[text];
  if (file.empty()) {
    file = "bench_lua" + std::to_string(files.size()) + ".lua";
    WriteFile(file, text);
    for (const auto &extra : p.files) WriteFile(extra.first, extra.second);
  }
  return file;
}

// Runs argv and returns what it wrote to standard output; "" when it failed.
inline std::string Capture(std::vector<std::string> argv) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char *> args;
  for (std::string &a : argv) args.push_back(&a[0]);
  args.push_back(nullptr);
  pid_t pid;
  int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, (size_t)n);
  close(fds[0]);
  if (spawned != 0) return "";
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "";
}

// Seconds per repetition of p under interpreter (e.g. {"luajit", "-joff"}):
// the best of three runs of reps repetitions; -1 when it does not run.
inline double SecondsPerRep(const std::vector<std::string> &interpreter, const Program &p, long reps) {
  double best = -1;
  for (int k = 0; k < 3; k++) {
    std::vector<std::string> argv = interpreter;
    argv.push_back(FileOf(p));
    argv.push_back(std::to_string(reps));
    std::string out = Capture(argv);
    if (out.empty()) return -1;
    double t = atof(out.c_str());
    if (best < 0 || t < best) best = t;
  }
  return best;
}

using Workload = std::function<void(long reps)>;

// The counting mode; true when argv asked for it and it ran.
inline bool CountMode(int argc, char **argv, const std::map<std::string, Workload> &workloads,
                      const std::map<std::string, Program> &programs) {
  if (argc == 4 && strcmp(argv[1], "--count") == 0) {
    auto it = workloads.find(argv[2]);
    if (it == workloads.end()) {
      fprintf(stderr, "no workload %s\n", argv[2]);
      exit(2);
    }
    it->second(atol(argv[3]));
    return true;
  }
  if (argc == 3 && strcmp(argv[1], "--lua") == 0) {
    for (const auto &p : programs) {
      WriteFile(std::string(argv[2]) + "/" + p.first + ".lua", Text(p.second));
      for (const auto &extra : p.second.files) WriteFile(std::string(argv[2]) + "/" + extra.first, extra.second);
    }
    return true;
  }
  return false;
}

}  // namespace benchlua
