// What the programs with scripted actors share: the actors' "@animate" (four
// ResPropGetInt, a bounce off each edge of the area they move in with up to two
// ResPropSetInt; the engine then moves them by their velocity), its Lua counterpart,
// the actors' entries in a map file and their animation frames, and the start of the
// engine over such a game and its step.
#pragma once

#include <SDL.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench_start.h"
#include "core/common.h"
#include "core/frame.h"
#include "core/system.h"
#include "core/xfile.h"
#include "media/video.h"

namespace benchactor {

// The script of an actor that turns round where (MX + VelMX, MY + VelMY) would leave
// [0, maxMX] x [0, maxMY], in milli-pixels.
inline std::string Script(i32 maxMX, i32 maxMY) {
  return "{\n  @animate\n  {\n    int mx; int my; int vx; int vy;\n"
         "    mx = ResPropGetInt(SELF, \"MX\");\n    my = ResPropGetInt(SELF, \"MY\");\n"
         "    vx = ResPropGetInt(SELF, \"VelMX\");\n    vy = ResPropGetInt(SELF, \"VelMY\");\n"
         "    if (((mx + vx) < 0) || ((mx + vx) > " + std::to_string(maxMX) +
         ")) ResPropSetInt(SELF, \"VelMX\", 0 - vx);\n"
         "    if (((my + vy) < 0) || ((my + vy) > " + std::to_string(maxMY) +
         ")) ResPropSetInt(SELF, \"VelMY\", 0 - vy);\n  }\n}\n";
}

// An actor's place and velocity in milli-pixels, and the animation it plays.
struct Spec {
  i32 mx, my, vx, vy, animation;
};

// The actor's entry in a map file's ActorList, playing "sprites/sA.anm" with script.
inline std::string Entry(const Spec &a, const char *script) {
  return "Actor { AnimationID = \"sprites/s" + std::to_string(a.animation) + ".anm\"; MX = " +
         std::to_string(a.mx) + "; MY = " + std::to_string(a.my) + "; VelMX = " + std::to_string(a.vx) +
         "; VelMY = " + std::to_string(a.vy) + "; ScriptID = \"" + script + "\"; }";
}

// The palette of the sprites: index 0 is the transparent colour, no other equals it.
inline std::vector<u32> SpritePalette() {
  std::vector<u32> p(256);
  p[0] = 0xFF00FF;
  for (u32 i = 1; i < 256; i++) p[i] = (i * 5 & 255) << 16 | (255 - i) << 8 | (i * 11 & 255);
  return p;
}

// Frame f of animation a, size x size: a disc on the transparent colour, in bands that
// move from frame to frame.
inline std::vector<u8> Disc(int a, int f, int size) {
  std::vector<u8> px((size_t)size * size);
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      int cx = 2 * x - size + 1, cy = 2 * y - size + 1, r = size - 2 - f;
      u8 v = 0;
      if (cx * cx + cy * cy <= r * r)
        v = ((y + f) / 3) & 1 ? (u8)(1 + (a * 31 + (x + y + f) * 7) % 255) : (u8)(40 + a * 20 + f);
      px[(size_t)y * size + x] = v;
    }
  return px;
}

// The Lua program of the same actors: a table each, with an update method that reads
// the four fields, bounces (the writes) and moves; the animation's frame step, which the
// engine's tick also makes, is left out. kLuaTick is one tick of them all, the last first
// as the engine walks its list.
inline std::string LuaSetup(const std::vector<Spec> &actors, i32 maxMX, i32 maxMY) {
  std::string s = "local MAXX, MAXY = " + std::to_string(maxMX) + ", " + std::to_string(maxMY) +
                  "\nlocal Actor = {}\nActor.__index = Actor\n"
                  "function Actor:update()\n"
                  "  local mx, my, vx, vy = self.MX, self.MY, self.VelMX, self.VelMY\n"
                  "  if mx + vx < 0 or mx + vx > MAXX then vx = 0 - vx; self.VelMX = vx end\n"
                  "  if my + vy < 0 or my + vy > MAXY then vy = 0 - vy; self.VelMY = vy end\n"
                  "  self.MX = mx + vx\n"
                  "  self.MY = my + vy\n"
                  "end\nlocal spec = {\n";
  for (const Spec &a : actors)
    s += "{" + std::to_string(a.mx) + "," + std::to_string(a.my) + "," + std::to_string(a.vx) + "," +
         std::to_string(a.vy) + "},\n";
  return s + "}\nlocal actors = {}\n"
             "for i, a in ipairs(spec) do\n"
             "  actors[i] = setmetatable({MX = a[1], MY = a[2], VelMX = a[3], VelMY = a[4]}, Actor)\n"
             "end\n";
}
const char kLuaTick[] = "for i = #actors, 1, -1 do actors[i]:update() end";

inline void UseDummyDrivers() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// Starts the engine on the dummy drivers, once a process, in a scratch directory tagged
// tag where write puts the game; it stops and the directory goes when the program ends.
// Returns whether this call started it.
inline bool EngineStart(const char *tag, const std::function<void()> &write) {
  static bool started = false;
  if (started) return false;
  started = true;
  UseDummyDrivers();
  static std::string dir;
  dir = benchstart::ScratchDir(tag);
  write();
  SysSDLInit();
  SystemInit();
  // Nothing plays: the audio thread stays out of the counts.
  SDL_PauseAudio(1);
  atexit([] {
    SystemUnInit();
    benchstart::RemoveDir(dir);
  });
  if (!systemInfo.systemStarted || !VideoGetPrimary()) abort();
  return true;
}

// One pass of the frame loop with one tick due, without its clock and its sleep; the
// draw pass only if draw.
inline void EngineStep(bool draw) {
  XFileHoldBegin();
  const u32 now = SystemEngineTime();
  SystemAnimate();
  if (draw) SystemDraw();
  systemTime = now;
  XFileHoldEnd();
}

}  // namespace benchactor
