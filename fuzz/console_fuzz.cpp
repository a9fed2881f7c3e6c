// The developer commands of the resource, script, gui and script-library layers
// ("stat", "reslist", "respropset", "ressaveas", "resloadas", "trace", "disasm",
// "dump", "resparseevent", "gui_dir", the focus commands, "flist" and the lists), as
// typed on the console of an engine started for the demo game with its playfield
// loaded too: the input picks up to 24 commands, each with up to three arguments
// from pools of the names of what is loaded (layers, widgets, the map, actors,
// particles, scripts), their ids, labels, property names and values, or a word of
// the input's own. Frames run between and after them, so what a command changed is
// animated and drawn.
#include <cstdint>
#include <string>

#include "core/command.h"
#include "fuzz_engine.h"
#include "res/res.h"

namespace {

const char *const kCommands[] = {
    "stat", "ressaveas", "resloadas", "reslist", "respropset", "restypelist", "system", "trace",
    "disass", "disasm", "dump", "resparseevent", "guidir", "gui_dir", "guifocusselect",
    "guifocusnext", "flist", "audioinfo", "cvarlist", "cmdlist", "nextframe", "set"};
const int kCommandCount = sizeof kCommands / sizeof *kCommands;

// Names of what the game loads, then what a command names beside them. Paths stay in
// the game directory: a word of the input's own is letters and digits only.
const char *const kWords[] = {
    "menu.gl", "menu.gl/play", "menu.gl/name", "menu.gl/sounds", "menu.gl/title", "menu.gbs",
    "world.gl", "world.gl/map", "world.gl/sparks", "world.gl/status", "world.gl/sparks/fire",
    "world/field.tm", "world/hero.ac", "world/gem.ac", "world/hero.q7", "world/world.q7",
    "menu/name.q7", "images/title.pcx", "font/default_aliased.tf", "sounds/click.wav",
    "fuzzboot.q7", "nosuch", "0", "1", "-1", "16383", "16384", "2147483647",
    "@BOOT", "@create", "@animate", "@draw", "@mousedown", "@unload", "@loaded", "@nosuch",
    "X", "Y", "Width", "Hidden", "ChildID", "NextID", "ParentID", "ScriptID", "TextID",
    "AnimationID", "TileMapID", "ParticleSystemID", "BirthRate", "Life", "Text", "Disabled",
    "GuiLayer", "Gui", "GuiButton", "GuiTextinput", "GuiListbox", "GuiParticleSystem",
    "GuiTileMap", "ParticleSystem", "Actor", "StrList", "Image", "Script", "TileMap",
    "fz_out.p", "fz_made", "fz_made.gl.p", "menu.gl.p", "world.gl.p", "/s", "framerate",
    "guiInputEnabled", "freeze", "\"\"", "\"two words\"", "5000", "-7"};
const int kWordCount = sizeof kWords / sizeof *kWords;

struct Input {
  const uint8_t *p, *end;
  u8 Byte() { return p < end ? *p++ : 0; }
};

std::string Word(Input &in) {
  const u8 pick = in.Byte();
  if (pick < 2 * kWordCount) return kWords[pick % kWordCount];
  std::string own;
  for (int n = in.Byte() % 12; n > 0 && in.p < in.end; n--) {
    const char c = (char)in.Byte();
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '@')
      own += c;
  }
  return own;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started =
      (fuzzengine::Start("console_fuzz", "demo",
                         {{"fz_made.gl.p", "{\n  ChildID = { Gui(\"a\") { X = 3; Width = 9; } };\n}\n"}}),
       true);
  (void)started;
  Input in = {data, data + size};
  fuzzengine::Run({}, [&] {
    ResByName("world.gl", RES_LOAD_MAY_FAIL);
    for (int n = 0; n < 24 && in.p < in.end; n++) {
      std::string line = kCommands[in.Byte() % kCommandCount];
      for (int args = in.Byte() % 4; args > 0; args--) line += " " + Word(in);
      CommandExec(line.c_str());
      if (n % 6 == 5) fuzzengine::Frame();
    }
  }, 2);
  return 0;
}
