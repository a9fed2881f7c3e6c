// Q7 control flow run twice: the input is turned into a script whose @BOOT and a
// label it fires (ResParseEvent on itself, with arguments) hold assignments,
// compound assignments, increments, if/else, while loops, stops and calls of the
// number and string built-ins over six int locals and two str locals, with every
// operator of the language at every depth. The engine, started for the demo game
// with a small instruction limit, compiles it and runs the @BOOT in the fast mode,
// then again in the traced mode (the "codeDebugInterp" setting, which logs every
// instruction, and runs a fired label through its handler); both runs start alike (locals, random seed, the console
// variable the fired label writes), and the int locals they leave and that variable
// must agree. A loop that never ends stops at the limit in both modes at the
// same instruction, so its locals agree too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cvar.h"
#include "fuzz_engine.h"
#include "res/res.h"
#include "script/code.h"
#include "script/interp.h"
#include "script/script.h"
#include "script/sstr.h"

namespace {

const int kInts = 6, kStrs = 2;
const char *const kIntNames[kInts] = {"a", "b", "c", "d", "e", "f"};
const char *const kStrNames[kStrs] = {"s", "t"};
const char *const kConsts[] = {"0", "1", "2", "3", "7", "31", "32", "255", "1000", "65535",
                               "2147483647", "'x'", "BLOCK_CMD"};
const int kConstCount = sizeof kConsts / sizeof *kConsts;
const char *const kBinary[] = {"*", "/", "%", "+", "-", "<<", ">>", "<", "<=", ">", ">=",
                               "!=", "==", "&", "\\", "|", "&&", "||"};
const int kBinaryCount = sizeof kBinary / sizeof *kBinary;
const char *const kAssign[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "<<=", ">>="};
const int kAssignCount = sizeof kAssign / sizeof *kAssign;

struct Gen {
  const uint8_t *p, *end;
  bool inLabel;  // the fired label: no further firing, and its arguments to read
  u8 Byte() { return p < end ? *p++ : 0; }
  bool More() const { return p < end; }

  std::string Int(int depth) {
    const u8 pick = Byte();
    const int leaf = depth > 3 ? pick % 3 : pick % 13;
    switch (leaf) {
      case 0: return kIntNames[Byte() % kInts];
      case 1: return kConsts[Byte() % kConstCount];
      case 2: return std::to_string(Byte() | Byte() << 8);
      case 3: return std::string(Byte() % 2 ? "- " : "!") + Int(depth + 1);
      case 4: return "`" + Int(depth + 1);
      case 5: return "(" + Int(depth + 1) + ")";
      case 6: return "Min(" + Int(depth + 1) + ", " + Int(depth + 1) + ")";
      case 7: return "Bound(" + Int(depth + 1) + ", " + Int(depth + 1) + ", " + Int(depth + 1) + ")";
      case 8: return "Random(" + Int(depth + 1) + ", " + Int(depth + 1) + ")";
      case 9: return "StrLen(" + Str(depth + 1) + ")";
      case 10:
        return inLabel ? "ParamInt(" + std::to_string(Byte() % 3) + ")" : "CVarGetInt(\"fz_out\")";
      case 11: {
        const char *v = kIntNames[Byte() % kInts];
        return std::string(Byte() % 2 ? "++" : "--") + v;
      }
      default: return Int(depth + 1) + " " + kBinary[Byte() % kBinaryCount] + " " + Int(depth + 1);
    }
  }

  std::string Str(int depth) {
    switch (depth > 3 ? Byte() % 2 : Byte() % 5) {
      case 0: return kStrNames[Byte() % kStrs];
      case 1: return Byte() % 2 ? "\"\"" : "\"ab\"";
      case 2: return "StrCat(" + Str(depth + 1) + ", " + Str(depth + 1) + ")";
      case 3: return "StrFormatStr(\"%d\", " + Int(depth + 1) + ")";
      default: return "StrLeft(" + Str(depth + 1) + ", " + Int(depth + 1) + ")";
    }
  }

  std::string Statement(int depth, const std::string &indent) {
    const u8 pick = Byte();
    switch (depth > 3 ? pick % 4 : pick % 10) {
      case 0:
      case 1: {
        const char *v = kIntNames[Byte() % kInts];
        return indent + v + " " + kAssign[Byte() % kAssignCount] + " " + Int(0) + ";\n";
      }
      case 2: return indent + kIntNames[Byte() % kInts] + (Byte() % 2 ? "++;\n" : "--;\n");
      case 3: return indent + kStrNames[Byte() % kStrs] + " = " + Str(0) + ";\n";
      case 4: {
        std::string s = indent + "if (" + Int(0) + ")\n" + Block(depth + 1, indent);
        if (Byte() % 2) s += indent + "else\n" + Block(depth + 1, indent);
        return s;
      }
      case 5:
      case 6: return indent + "while (" + Int(0) + ")\n" + Block(depth + 1, indent);
      case 7: return Byte() % 4 ? Statement(depth + 1, indent) : indent + "stop;\n";
      case 8:
        if (depth > 0) return indent + "stop;\n";
        if (inLabel) return indent + "CVarSetInt(\"fz_out\", " + Int(0) + ");\n";
        return indent + "ResParseEvent(SELF, \"@fz_fired\", " + Int(0) + ", " + Str(0) + ", " + Int(0) + ");\n";
      default:
        return indent + "if (" + kStrNames[Byte() % kStrs] + " == " + Str(0) + ") " +
               kIntNames[Byte() % kInts] + "++;\n";
    }
  }

  std::string Block(int depth, const std::string &indent) {
    std::string s = indent + "{\n";
    for (int n = 1 + Byte() % 4; n > 0 && More(); n--) s += Statement(depth, indent + "  ");
    return s + indent + "}\n";
  }

  std::string Body(int statements) {
    std::string s = "  {\n    int a, b, c, d, e, f;\n    str s, t;\n";
    for (int i = 0; i < kInts; i++) s += std::string("    ") + kIntNames[i] + " = " + std::to_string(i) + ";\n";
    for (int n = 0; n < statements && More(); n++) s += Statement(0, "    ");
    return s + "  }\n";
  }
};

struct Outcome {
  int32_t ints[kInts];
  i32 fired;
  bool ran;
};

// The locals of the @BOOT: the first run's, counted after the system variables, in
// the order they are declared.
Outcome RunOnce(Res *r, Script *script, u32 mask, bool traced) {
  Outcome o = {};
  memset(interpVars + InterpSysCount(), 0, sizeof(InterpVar) * (kInts + kStrs));
  script->scEventMask = mask;
  // Back also when a fatal stop unwinds the run.
  struct FlagsBack {
    u32 flags;
    ~FlagsBack() { codeFlags = flags; }
  } back = {codeFlags};
  if (traced) codeFlags |= CODE_FLAG_DEBUG_INTERP;
  CVarSet("fz_out", "0");
  srand(4343);
  CodeRunBoot(r);
  o.ran = (script->scEventMask & CODE_EVENT_BOOT) != 0;
  const InterpVar *locals = interpVars + InterpSysCount();
  for (int i = 0; i < kInts; i++) o.ints[i] = (int32_t)(u32)locals[i].ivValue;
  // The strings are the run's and gone with it: they count through the ints and
  // StrLen.
  o.fired = CVarGetInt(CVarFind("fz_out"));
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started =
      (fuzzengine::Start("interp_fuzz", "demo",
                         {{"q7.ini", "codeSaveComment=0\ncodeMaxInstr=3000\n"},
                          {"autoexec.cfg", "set fz_out 0\n"}}),
       true);
  (void)started;
  Gen gen = {data, data + size, false};
  std::string script = "{\n  @BOOT\n" + gen.Body(12);
  gen.inLabel = true;
  script += "  @fz_fired\n" + gen.Body(6) + "}\n";
  fuzzengine::Run({{"fz.q7", script}}, [&] {
    Res *r = ResByName("fz.q7", RES_LOAD_MAY_FAIL);
    Script *s = r ? CodeScriptOf(r) : nullptr;
    if (!s || !(s->scEventMask & CODE_EVENT_BOOT)) return;
    const u32 mask = s->scEventMask;
    const Outcome fast = RunOnce(r, s, mask, false);
    const Outcome traced = RunOnce(r, s, mask, true);
    if (!fast.ran || !traced.ran) return;
    bool same = fast.fired == traced.fired;
    for (int i = 0; i < kInts; i++) same = same && fast.ints[i] == traced.ints[i];
    if (same) return;
    fprintf(stderr, "interp_fuzz: the fast and the traced run differ\n%s\n", script.c_str());
    for (int i = 0; i < kInts; i++) fprintf(stderr, "  %s: %d %d\n", kIntNames[i], fast.ints[i], traced.ints[i]);
    fprintf(stderr, "  fz_out: %d %d\n", fast.fired, traced.fired);
    abort();
  }, 0);
  return 0;
}
