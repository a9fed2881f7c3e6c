// Scripts calling built-ins with hostile arguments. The engine starts as for the demo
// game (its layers, widgets, tile map, sounds and font loaded by the script itself);
// the input picks a sequence of built-ins from the table and, for each parameter, an
// argument from pools of locals: ints from -1 to the extremes and two of the input's
// own, strings from empty to 8 KiB with paths, format codes and the names of files,
// types, properties and console variables, and resource ids of every kind, stale and
// made up. The calls run in the @BOOT of a script of their own, then frames run. Only the engine's fatal stops may
// end a run early; a crash, a hang or a sanitizer report is a fault.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_engine.h"
#include "res/res.h"
#include "script/code.h"
#include "scriptlib/function.h"
#include "script/sysvar.h"

namespace {

struct Input {
  const uint8_t *p, *end;
  u8 Byte() { return p < end ? *p++ : 0; }
  u32 Word() { return (u32)Byte() | (u32)Byte() << 8 | (u32)Byte() << 16 | (u32)Byte() << 24; }
};

const char *const kInts[] = {"-1", "0", "1", "2", "7", "255", "65536", "100000", "-100000",
                             "2147483647", "-2147483647 - 1", "16383", "1000000000"};
const int kIntCount = sizeof kInts / sizeof *kInts;
const int kIntLocals = kIntCount + 2;  // and two of the input's

const char *const kStrs[] = {
    "", "images/title.pcx", "menu.gl", "../fz_outside.txt", "/tmp/brume_fz_abs.txt",
    "%s%d%i%x%n%%%{s0}%{nosuch}%{", "X", "ChildID", "GuiListbox", "world/field.tm", "fz.csv",
    "sounds/click.wav", "nosuch.pcx", "font/default_aliased.tf", "StrList", "a", "images",
    "*.pcx", "reslist", "Width", "TextID", "AnimationID", "List", "framerate", "guiInputEnabled",
    "SCREEN_BYTES_PER_PIXEL", "fz_made", "world.gl", "fz_out.p", "INPUT_MOUSE1", "@create",
    "@animate", ".", "/", "menu.gl/sounds", "Actor", "Image"};
const int kStrCount = sizeof kStrs / sizeof *kStrs;
const int kStrLocals = kStrCount + 1;  // and the long one

// Resource ids: made up ones through console variables (the only way a script turns
// an int into a resid), then what the game loads and the script makes.
const char *const kMadeUp[] = {"-1", "2147483647", "16383", "0", "16384", "-2147483647 - 1"};
const int kMadeUpCount = sizeof kMadeUp / sizeof *kMadeUp;
const char *const kLoaded[] = {
    "ResByName(\"images/title.pcx\")", "ResByName(\"font/default_aliased.tf\")",
    "ResByName(\"menu.gl\")", "ResByName(\"menu.gl/play\")", "ResByName(\"menu.gl/name\")",
    "ResByName(\"menu.gl/sounds\")", "ResByName(\"menu.gl/title\")", "ResByName(\"menu.gbs\")",
    "ResByName(\"world.gl\")", "ResByName(\"world.gl/map\")", "ResByName(\"world.gl/sparks\")",
    "ResByName(\"world/field.tm\")", "ResByName(\"world/hero.ac\")",
    "ResByName(\"sounds/click.wav\")", "ResCreate(\"StrList\", \"fz_list\")", "ResByName(\"fz.csv\")",
    "ResByName(\"fz.q7\")", "ResCreate(\"GuiButtonGroup\", \"fz_group\")", "ResCreate(\"Line\", \"fz_line\")",
    "ResByName(\"world/flowers.t\")", "ResCreate(\"GuiLayer\", \"fz_layer\")"};
const int kLoadedCount = sizeof kLoaded / sizeof *kLoaded;
const int kResLocals = kMadeUpCount + kLoadedCount;

std::string Arg(Input &in, u8 type) {
  const u8 b = in.Byte();
  switch (type) {
    case CODE_TYPE_INT:
      return "i" + std::to_string(b % kIntLocals);
    case CODE_TYPE_STR:
      return "s" + std::to_string(b % kStrLocals);
    case CODE_TYPE_RESID:
      return "r" + std::to_string(b % kResLocals);
    default:
      return "0";
  }
}

std::string MakeScript(Input &in) {
  std::string s = "{\n  @BOOT\n  {\n";
  for (int i = 0; i < kIntLocals; i++) s += "    int i" + std::to_string(i) + ";\n";
  for (int i = 0; i < kStrLocals; i++) s += "    str s" + std::to_string(i) + ";\n";
  for (int i = 0; i < kResLocals; i++) s += "    resid r" + std::to_string(i) + ";\n";
  for (int i = 0; i < kIntCount; i++) s += "    i" + std::to_string(i) + " = " + kInts[i] + ";\n";
  for (int i = kIntCount; i < kIntLocals; i++) {
    char v[32];
    snprintf(v, sizeof v, "%d", (int)(int32_t)in.Word());
    s += "    i" + std::to_string(i) + " = " + (v[0] == '-' ? "0 - " + std::string(v + 1) : v) + ";\n";
  }
  for (int i = 0; i < kStrCount; i++)
    s += "    s" + std::to_string(i) + " = \"" + kStrs[i] + "\";\n";
  const std::string longest = "s" + std::to_string(kStrCount);
  s += "    " + longest + " = \"0123456789abcdefghijklmnopqrstuvwxyz/._-%ABCDEFGHIJKLMNOPQRSTUVW\";\n";
  for (int i = 0; i < 7; i++) s += "    " + longest + " = StrCat(" + longest + ", " + longest + ");\n";
  for (int i = 0; i < kMadeUpCount; i++) {
    const std::string n = std::to_string(i);
    s += "    CVarSetInt(\"fz_r" + n + "\", " + kMadeUp[i] + ");\n";
    s += "    CVarAlias(\"fz_r" + n + "\", \"r" + n + "\");\n";
  }
  for (int i = 0; i < kLoadedCount; i++)
    s += "    r" + std::to_string(kMadeUpCount + i) + " = " + kLoaded[i] + ";\n";
  for (int call = 0; call < 32 && in.p < in.end; call++) {
    const int fn = (in.Byte() | in.Byte() << 8) % FUNCTION_COUNT;
    const FunctionEntry &e = FunctionTable[fn];
    std::string line = std::string("    ") + e.name + "(";
    for (int k = 0; k < FUNCTION_PARAM_TYPES && e.paramTypes[k] != CODE_TYPE_NONE; k++) {
      if (e.paramTypes[k] == CODE_TYPE_ETC) {
        // Any number of further arguments of any type.
        static const u8 kinds[] = {CODE_TYPE_INT, CODE_TYPE_STR, CODE_TYPE_RESID};
        for (int extra = in.Byte() % 4; extra > 0; extra--)
          line += (k ? ", " : "") + Arg(in, kinds[in.Byte() % 3]), k++;
        break;
      }
      line += (k ? ", " : "") + Arg(in, e.paramTypes[k]);
    }
    s += line + ");\n";
  }
  return s + "  }\n}\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started =
      (fuzzengine::Start("builtins_fuzz", "demo", {{"fz.csv", "a,b\n1,x\n2,y\n"}}), true);
  (void)started;
  Input in = {data, data + size};
  const std::string script = MakeScript(in);
  fuzzengine::Run({{"fz.q7", script}}, [] {
    if (Res *r = ResByName("fz.q7", 0)) CodeRunBoot(r);
  });
  return 0;
}
