// Prints docs/guide.md with its table of console commands made again from the engine's
// command table: every command the layers register must have a row, and every row must
// name registered commands only, so a new command cannot go undocumented and a removed
// one cannot linger. A row's first cell shows how each of its commands is typed (the
// word after each backtick is a command's name); the second says what they do.
//
// Regenerate: cmake --build build/release --target commands-doc
//   commands_md GUIDE  (prints the guide read from GUIDE, its table replaced)
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "core/command.h"
#include "gui/guicmds.h"
#include "media/audio.h"
#include "res/rescmds.h"
#include "script/codecmds.h"
#include "scriptlib/fncmds.h"

namespace {

// In the guide's order.
const struct {
  const char *usage;
  const char *does;
} kRows[] = {
    {"`set NAME VALUE`",
     "sets a console variable, making it when needed (its type from the value); `set` lines "
     "in `autoexec.cfg` mark the variable to be written back"},
    {"`bind KEY COMMAND`",
     "runs COMMAND when KEY is pressed; a `+name` command also runs `-name` on release"},
    {"`bindlist`, `bindclear`", "lists the key bindings; removes them all"},
    {"`cvarlist [PREFIX]`", "lists the console variables"},
    {"`cmdlist [PREFIX]`, `? [PREFIX]`", "lists the commands"},
    {"`flist`", "lists the built-in functions with their signatures"},
    {"`exec FILE`", "runs the lines of a command file"},
    {"`quit`", "ends the engine"},
    {"`toggleconsole`",
     "shows or hides the console overlay: flips `DebugConsole` (bound to `tilde` at start)"},
    {"`nextframe`, `nf`", "runs one animation tick, also while `freeze` is 1"},
    {"`reslist`", "lists the resources by name and by id, with the release marks"},
    {"`restypelist`", "lists the resource types"},
    {"`stat RES`", "shows a resource's properties (RES is a name or an id)"},
    {"`respropset RES PROP VALUE`", "sets a property"},
    {"`ressaveas RES FILE`",
     "writes the resource's property file (a Script: its source) to FILE; the resource's own "
     "data file (an image, a CSV, ...) is refused"},
    {"`resloadas TYPE NAME FILE`",
     "reads the property file FILE into resource NAME, made of TYPE if needed"},
    {"`resparseevent RES @label`", "runs the label on the resource"},
    {"`trace RES`",
     "turns tracing of the resource's Script on or off (`debug.log` says which)"},
    {"`disasm RES`, `disass RES`",
     "writes the compiled code of the resource's labels to `q7snoop.log`"},
    {"`dump RES`", "the same as hexadecimal bytes"},
    {"`guidir [NAME] [/s]` and `gui_dir`",
     "lists the top-level guis, or the children of NAME; `/s` the whole tree"},
    {"`guifocusselect`, `guifocusnext`", "do nothing"},
    {"`audioinfo`",
     "shows the sound device's format and, per channel, the sounds playing (a looped one marked)"},
    {"`system`", "engine statistics"},
};

// The commands a usage cell names: the word after each opening backtick.
std::set<std::string> Named(const std::string &usage) {
  std::set<std::string> names;
  bool open = false;
  for (size_t i = 0; i < usage.size(); i++) {
    if (usage[i] != '`') continue;
    open = !open;
    if (!open) continue;
    size_t end = usage.find_first_of(" `", i + 1);
    names.insert(usage.substr(i + 1, end - i - 1));
  }
  return names;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: commands_md GUIDE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string guide = text.str();

  // The same registrations as start-up.
  CommandInit();
  ResCmdsRegister();
  AudioCmdsRegister();
  CodeCmdsRegister();
  FnCmdsRegister();
  GuiCmdsRegister();
  std::set<std::string> undocumented;
  for (i32 i = 0; Command *c = CommandAt(i); i++) undocumented.insert(c->name);

  int faults = 0;
  std::string table = "| Command | Does |\n|---|---|\n";
  for (const auto &row : kRows) {
    for (const std::string &name : Named(row.usage))
      if (!undocumented.erase(name)) {
        fprintf(stderr, "commands_md: a row names %s, which is no command\n", name.c_str());
        faults++;
      }
    table += std::string("| ") + row.usage + " | " + row.does + " |\n";
  }
  for (const std::string &name : undocumented) {
    fprintf(stderr, "commands_md: %s has no row\n", name.c_str());
    faults++;
  }

  // The table is the block of lines starting with '|' after the heading.
  const std::string heading = "### Commands\n\n";
  const size_t at = guide.find(heading);
  if (at == std::string::npos) {
    fprintf(stderr, "commands_md: %s has no \"### Commands\" heading\n", argv[1]);
    return 1;
  }
  const size_t start = at + heading.size();
  size_t end = start;
  while (end < guide.size() && guide[end] == '|') {
    const size_t newline = guide.find('\n', end);
    end = newline == std::string::npos ? guide.size() : newline + 1;
  }
  if (faults) return 1;
  fputs((guide.substr(0, start) + table + guide.substr(end)).c_str(), stdout);
  return 0;
}
