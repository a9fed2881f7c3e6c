// A replaced file is written to a twin beside it, its path, a suffix and a tail of the
// writing process's own (".tmp.1234-5"), and renamed over it: a twin left behind is a
// write that went wrong.
#pragma once

#include <glob.h>
#include <unistd.h>

#include <string>

// True when a twin named twin (a path and its suffix, "out.p.tmp"), with any tail, is there.
inline bool TwinLeft(const std::string &twin) {
  if (access(twin.c_str(), F_OK) == 0) return true;
  glob_t found;
  const bool any = glob((twin + ".*").c_str(), GLOB_NOSORT, nullptr, &found) == 0 && found.gl_pathc > 0;
  globfree(&found);
  return any;
}
