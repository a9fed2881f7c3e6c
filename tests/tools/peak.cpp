// Test helper: runs a program and writes its peak resident memory in KiB (as wait4 reports
// it) to a file, then exits as the program did. A program started by the large test binary
// begins as a copy of it, and its peak would be the test's; started by this small one, the
// figure is the program's own.
//   brume_peak OUT-FILE PROGRAM [ARGUMENTS...]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s OUT-FILE PROGRAM [ARGUMENTS...]\n", argv[0]);
    return 2;
  }
  const pid_t pid = fork();
  if (pid < 0) return 127;
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) return 127;
  if (FILE *f = fopen(argv[1], "w")) {
    fprintf(f, "%ld\n", usage.ru_maxrss);
    fclose(f);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
