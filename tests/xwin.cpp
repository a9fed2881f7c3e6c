#include "xwin.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

bool Installed(const char *tools) {
  std::string cmd = "for t in ";
  cmd += tools;
  cmd += "; do command -v $t >/dev/null 2>&1 || exit 1; done";
  return system(cmd.c_str()) == 0;
}

std::string Quote(const std::string &s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

}  // namespace

XWinResult XWinRun(const E2EGame &game, const std::string &actions, int timeoutSec,
                   const std::vector<std::string> &env) {
  XWinResult r;
  // As for E2EGame::Run, the bound only stops a hung run; a loaded machine stretches
  // Xvfb's start-up, the engine's and every action.
  if (timeoutSec < XWIN_MIN_TIMEOUT_SEC) timeoutSec = XWIN_MIN_TIMEOUT_SEC;
  r.available = Installed("xvfb-run xdotool xwd xwininfo convert");
  if (!r.available) return r;
  std::string envs;
  for (const auto &e : env) envs += Quote(e) + " ";
  game.Write("xwin-actions.sh", actions + "\n");
  // The action subshell's standard output is the engine's standard input; everything
  // else the actions print goes to xwin-log.txt.
  game.Write("xwin-run.sh",
             "cd \"$(dirname \"$0\")\"\n"
             "( exec 3>&1 >>xwin-log.txt 2>&1\n"
             "  say() { echo \"$*\" >&3; }\n"
             "  shot() { xwd -silent -id $w | convert xwd:- \"$1.ppm\"; }\n"
             "  waitfor() { for i in $(seq 600); do grep -qF -- \"$2\" \"$1\" 2>/dev/null && return 0; sleep 0.1; done; return 1; }\n"
             "  quitting=1\n"
             "  noquit() { quitting=0; }\n"
             "  w=$(timeout 60 xdotool search --sync --onlyvisible --class engine | head -1)\n"
             "  [ -n \"$w\" ] || { echo nowindow > xwin-nowindow.txt; say quit; exit 0; }\n"
             "  xdotool windowfocus --sync $w 2>/dev/null\n"
             // Full screen, SDL moves its drawing window out of the one that carries the
             // class into a window of the screen's size: the pointer and the pixels are
             // the drawing window's, a window of the same size one level further down.
             "  size=$(xwininfo -id $w | awk '/Width:/ { x = $2 } /Height:/ { y = $2 } END { print x \"x\" y }')\n"
             "  inner=$(xwininfo -root -tree | awk -v s=\" $size+\" '/^        0x/ && index($0, s) { print $1; exit }')\n"
             "  [ -n \"$inner\" ] && w=$inner\n"
             "  waitfor boot.log 'startup complete' || { echo nostart > xwin-nowindow.txt; say quit; exit 0; }\n"
             "  . ./xwin-actions.sh\n"
             "  [ $quitting = 1 ] && say quit\n"
             "  for i in $(seq " + std::to_string(timeoutSec * 10) + "); do [ -e xwin-status.txt ] && break; sleep 0.1; done\n"
             ") | ( env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy " + envs +
             "timeout -s KILL " + std::to_string(timeoutSec) + " \"$1\" > xwin-out.txt 2>&1\n"
             "      echo $? > xwin-status.txt )\n");
  const std::string cmd = "timeout -s KILL " + std::to_string(timeoutSec + 30) +
                          " xvfb-run -a -s '-screen 0 1024x768x24' sh " +
                          Quote(game.Path("xwin-run.sh")) + " " + Quote(BRUME_ENGINE) + " >> " +
                          Quote(game.Path("xwin-log.txt")) + " 2>&1";
  for (int attempt = 0; attempt < 2; attempt++) {
    for (const char *f : {"xwin-status.txt", "xwin-out.txt", "xwin-nowindow.txt", "boot.log"})
      game.Remove(f);
    if (system(cmd.c_str()) < 0) break;
    r.windowFound = !game.Exists("xwin-nowindow.txt") && game.Exists("xwin-status.txt");
    if (r.windowFound) break;
  }
  r.status = game.Read("xwin-status.txt");
  r.out = game.Read("xwin-out.txt");
  r.log = game.Read("xwin-log.txt");
  return r;
}

XWinImage XWinReadPpm(const std::string &path) {
  XWinImage img;
  std::ifstream f(path, std::ios::binary);
  // Header fields are separated by white space and may have "#" comment lines between them.
  auto field = [&f]() {
    std::string t;
    while (f >> t && t[0] == '#') std::getline(f, t);
    return f ? t : std::string();
  };
  std::string magic = field();
  int w = atoi(field().c_str()), h = atoi(field().c_str()), maxval = atoi(field().c_str());
  if (magic != "P6" || maxval != 255 || w <= 0 || h <= 0 || w > 16384 || h > 16384) return img;
  f.get();
  std::vector<unsigned char> bytes((size_t)w * h * 3);
  if (!f.read((char *)bytes.data(), (std::streamsize)bytes.size())) return img;
  img.width = w;
  img.height = h;
  img.pixels.resize((size_t)w * h);
  for (size_t i = 0; i < img.pixels.size(); i++)
    img.pixels[i] = (uint32_t)bytes[i * 3] << 16 | (uint32_t)bytes[i * 3 + 1] << 8 | bytes[i * 3 + 2];
  return img;
}
