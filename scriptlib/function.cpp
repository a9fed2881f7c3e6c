/*
 * Holds the table of script built-ins, hands it to the compiler and the interpreter through their
 * hooks, and manages what a run leaves behind. The compiler turns a name into a table index, and
 * the interpreter later calls the handler at that same index. Strings made by handlers and aliases
 * tied to locals go on two shared lists. FunctionBegin records the length of both lists, and
 * FunctionEnd stores the aliases and frees the strings above those marks, so begin and end calls
 * must pair up and nest. The rest finds locals by name, expands format strings and copies alias
 * values in and out.
 */
#include "scriptlib/function.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "core/cvar.h"
#include "core/index.h"
#include "core/log.h"
#include "core/system.h"
#include "res/res.h"
#include "res/resprop.h"
#include "script/code.h"
#include "script/codeblock.h"
#include "script/compile.h"
#include "script/sstr.h"
#include "script/sysvar.h"

namespace {

constexpr u8 N = CODE_TYPE_NONE;
constexpr u8 I = CODE_TYPE_INT;
constexpr u8 S = CODE_TYPE_STR;
constexpr u8 R = CODE_TYPE_RESID;
constexpr u8 E = CODE_TYPE_ETC;

}  // namespace

// Strips the parentheses from a list that had to travel as one macro argument: FUNCTION_ITEMS
// applied to (I, S) leaves I, S, which then fills the braces of a row.
#define FUNCTION_ITEMS(...) __VA_ARGS__
#define FUNCTION_ENTRY(name, handler, returnType, types, names) \
  {name, Fn##handler, returnType, {FUNCTION_ITEMS types}, {FUNCTION_ITEMS names}},
// The row order fixes each function's index. The extra last row has a null name and ends the count
// made in FunctionInit. A row with fewer types than the array holds is filled up with zeros, which
// FunctionParamCount relies on.
const FunctionEntry FunctionTable[FUNCTION_COUNT + 1] = {FUNCTION_LIST(FUNCTION_ENTRY){nullptr, nullptr, N, {}, {}}};
#undef FUNCTION_ENTRY
#undef FUNCTION_ITEMS

namespace {

// Lower-cased names to indices, built at first use: the compiler asks for
// every identifier it reads.
const std::unordered_map<std::string, i32> &NameIndex() {
  static const std::unordered_map<std::string, i32> index = [] {
    std::unordered_map<std::string, i32> m;
    for (i32 i = 0; i < FUNCTION_COUNT; i++) {
      std::string key = FunctionTable[i].name;
      for (char &c : key) c = (char)tolower((unsigned char)c);
      // emplace keeps the entry already there, so if two names differ only in case, the earlier
      // row wins.
      m.emplace(key, i);
    }
    return m;
  }();
  return index;
}

// Fills out with pointers into FunctionTable, which lasts as long as the program, so the compiler
// has nothing to free. An index outside the table returns 0 and leaves out untouched.
int EntryAt(i32 index, CompileFunction *out) {
  if (index < 0 || index >= FUNCTION_COUNT) return 0;
  out->name = FunctionTable[index].name;
  out->returnType = FunctionTable[index].returnType;
  out->paramTypes = FunctionTable[index].paramTypes;
  return 1;
}

int FindForCompiler(const char *name, CompileFunction *out) {
  i32 i = FunctionFind(name);
  return i >= 0 && EntryAt(i, out) ? i : -1;
}

}  // namespace

// Finds a built-in without regard to case by lowering the name into a fixed buffer and looking
// that up in NameIndex. Returns -1 for a null, unknown or overlong name.
i32 FunctionFind(const char *name) {
  if (!name) return -1;
  char key[NAME_MAX_LEN + 1];
  size_t n = 0;
  for (; name[n]; n++) {
    // Tested before the write: a name of exactly NAME_MAX_LEN characters still fits, with its
    // terminator in the last byte, and one character more returns here.
    if (n >= NAME_MAX_LEN) return -1;  // longer than every built-in name
    key[n] = (char)tolower((unsigned char)name[n]);
  }
  key[n] = 0;
  const auto &index = NameIndex();
  auto it = index.find(std::string(key, n));
  return it == index.end() ? -1 : it->second;
}

// Counts the types up to the first zero or the end of the array; a bad index gives 0.
int FunctionParamCount(i32 index) {
  if (index < 0 || index >= FUNCTION_COUNT) return 0;
  int n = 0;
  while (n < FUNCTION_PARAM_TYPES && FunctionTable[index].paramTypes[n]) n++;
  return n;
}

// ---- Run scope ----

const char *const functionMonthNames[13] = {"january", "february", "march",     "april",
                                            "may",     "june",     "july",      "august",
                                            "september", "october", "november", "december", ""};
const char *const functionWeekdayNames[8] = {"sunday",   "monday", "tuesday",  "wednesday",
                                             "thursday", "friday", "saturday", ""};
time_t functionTimeBase = 0;

// Aliases of all active runs, the outermost run's first. Each run owns the entries from its
// stAliasMark up to where the next nested run's begin.
DArray fnAliasDArray;
bool fnReady = false;

namespace {

// Values that FunctionRegistryFilterArgs turns into 0 when they turn up as arguments.
Index fnRegistry;
// Strings owned by the active runs, split by stStrMark as the aliases are by their mark.
// CloseScope frees them.
Index fnStrList;

void SetTimeBase() {
  struct tm t = {};
  // tm_year counts from 1900 and tm_mon from 0, so this is 1 February 1970. Where local time
  // equals UTC the base is 31 * 86400 = 2678400.
  t.tm_year = 70;
  t.tm_mon = 1;
  t.tm_mday = 1;
  t.tm_isdst = 0;
  functionTimeBase = mktime(&t);
}

InterpFunction fnInterpTable[FUNCTION_COUNT];

}  // namespace

// The library sits above the compiler, the interpreter and the code module and reaches
// them through their hooks.
void FunctionRegister(void) {
  compileFindFunction = FindForCompiler;
  compileFunctionAt = EntryAt;
  SetTimeBase();
  // Copies the two fields the interpreter needs under the same index, so an index the compiler got
  // from FindForCompiler selects the matching handler here.
  for (i32 i = 0; i < FUNCTION_COUNT; i++) {
    fnInterpTable[i].handler = FunctionTable[i].handler;
    fnInterpTable[i].returnType = (u8)FunctionTable[i].returnType;
  }
  interpLibrary.functions = fnInterpTable;
  interpLibrary.functionCount = FUNCTION_COUNT;
  interpLibrary.begin = FunctionBegin;
  interpLibrary.end = FunctionEnd;
  interpLibrary.filterArgs = FunctionRegistryFilterArgs;
  // The registry is empty in most runs: the call is saved then.
  interpLibrary.filterCount = &fnRegistry.count;
  interpLibrary.logLocals = FunctionLogLocalsOf;
  interpLibrary.eventHandler = FnResParseEvent;
  interpLibrary.eventCall = FunctionEventCall;
  interpLibrary.callerArgHandlers[0] = FnParamInt;
  interpLibrary.callerArgHandlers[1] = FnParamStr;
  interpLibrary.callerArgHandlers[2] = FnParamResID;
  // Fast mode reads a plain int field named by a string constant itself.
  interpLibrary.propGetIntHandler = FnResPropGetInt;
  codeLibraryInitHook = FunctionInit;
  codeLibraryUnInitHook = FunctionUnInit;
}

namespace {

inline FunctionAlias *AliasAt(i32 i) { return (FunctionAlias *)DArrayAt(&fnAliasDArray, i); }

// Calls f(name, slot) for each name of run st's names section; stops when f returns true.
template <typename F>
void ForEachLocalName(InterpState *st, F f) {
  if (!st || !st->stCode || st->stCode[st->stNamesPos] != CODE_SECTION_NAMES) return;
  const u8 *code = st->stCode;
  // The section is a marker byte, a 16-bit end position counted from the start of the code, then
  // the names, each closed by a zero byte. With the marker at 100, the names "a" and "count" start
  // at 103 and 105, and the end is 111.
  i32 end = CodeRead16(code + st->stNamesPos + 1);
  i32 slot = 0;
  for (i32 p = st->stNamesPos + 3; p < end && slot < st->stLocalCount; slot++) {
    const char *name = (const char *)code + p;
    if (f(name, slot)) return;
    p += (i32)strlen(name) + 1;
  }
}

// System variables come first in interpVars, then the locals of the runs. With 10 system variables
// and a local offset of 5, slot 2 is element 17. The slot is not checked here.
InterpVar *LocalAt(const InterpState *st, i32 slot) {
  return &interpVars[InterpSysCount() + st->stLocalOffset + slot];
}

// The format must take exactly four strings, so a caller with three passes "" for a last %s.
// Nothing is printed unless tracing is on, and the formatted line is cut at 4095 characters.
void TraceLine(const char *format, const std::string &a, const std::string &b, const std::string &c,
               const std::string &d) {
  if (!interpTraceCount) return;
  std::string indent((size_t)(interpTraceIndent > 0 ? interpTraceIndent : 0), ' ');
  char line[4096];
  snprintf(line, sizeof line, format, a.c_str(), b.c_str(), c.c_str(), d.c_str());
  CodeDebugPrintf(1, nullptr, "%s%s", indent.c_str(), line);
}

}  // namespace

const char *FnRunName(void) {
  return InterpStateName(InterpCurrent());
}

void FunctionInit(void) {
  if (fnReady) FunctionUnInit();
  IndexInit(&fnRegistry, 32, "Function Registry", INDEX_FLAG_DUPLICATES);
  IndexInit(&fnStrList, 32, "Function SSTR Alias List", 0);
  DArrayInit(&fnAliasDArray, sizeof(FunctionAlias), "fnAliasDArray");
  fnReady = true;
  // The scope of a run that leaves both lists as it found them needs no calls.
  interpLibrary.aliasCount = &fnAliasDArray.count;
  interpLibrary.strCount = &fnStrList.count;
  i32 n = 0;
  while (FunctionTable[n].name) n++;
  Log(LOG_BOOT, "FunctionInit: %d / %d functions implemented\n", n, 256);
}

void FunctionUnInit(void) {
  if (!fnReady) return;
  IndexFree(&fnRegistry);
  IndexFree(&fnStrList);
  DArrayFree(&fnAliasDArray);
  fnReady = false;
  interpLibrary.aliasCount = interpLibrary.strCount = nullptr;
  Log(LOG_BOOT, "FunctionUnInit: UnInitializing\n");
}

// Scopes nest as runs do: the state's run is the top one, and the scope depth is the
// number of active runs, which the interpreter counts.
void FunctionBegin(InterpState *state) {
  if (!fnReady) FunctionInit();
  // Everything added beyond these lengths belongs to this run. If the outer run already lists 3
  // strings, the mark is 3 and the end of this run frees from entry 3 up.
  state->stAliasMark = fnAliasDArray.count;
  state->stStrMark = fnStrList.count;
  // Only the outermost run starts with an empty registry; nested runs share the values registered
  // so far.
  if (interpDepth == 1) IndexClear(&fnRegistry);
}

namespace {

// The part of FunctionEnd for a run that left aliases or strings. A store may fire an event
// whose run grows the state stack, so the marks come in read beforehand; the closing run
// stays active while it stores, so a run nested in the outermost run's closing store is not
// taken for an outermost run itself.
__attribute__((noinline)) void CloseScope(i32 aliasMark, i32 strMark) {
  // The stores come before the strings are freed, because a str local being stored may still point
  // at one of them. The entry is fetched anew each time round, as a store can run script code that
  // adds aliases and moves the array.
  for (i32 i = aliasMark; i < fnAliasDArray.count; i++) {
    FunctionAlias *a = AliasAt(i);
    a->proc(&interpVars[a->variable], a->target, a->extra, FUNCTION_ALIAS_STORE);
  }
  for (i32 i = strMark; i < fnStrList.count; i++) SStrFree((SSTR *)fnStrList.data[i]);
  if (fnStrList.count > strMark) fnStrList.count = strMark;
  if (fnAliasDArray.count > aliasMark) DArrayShrink(&fnAliasDArray, aliasMark);
}

}  // namespace

void FunctionEnd(InterpState *state) {
  if (interpDepth <= 0) {
    Log(LOG_ERROR, "In %s:\n", FnRunName());
    Log(LOG_ERROR, "FunctionEnd: mismatched begin/end bailing\n");
    SysExit(SYSEXIT_FATAL);
  }
  const i32 aliasMark = state->stAliasMark, strMark = state->stStrMark;
  // Most runs leave neither.
  if (fnAliasDArray.count > aliasMark || fnStrList.count > strMark) CloseScope(aliasMark, strMark);
  // By now the outermost run has freed its own strings, so the list must be empty. Anything left
  // belongs to no run and ends the engine.
  if (interpDepth == 1 && fnStrList.count) {
    Log(LOG_ERROR, "FunctionEnd: Widowed aliases, not good - bailing\n");
    SysExit(SYSEXIT_FATAL);
  }
}

// Sets every argument that matches a registered value to 0, so that the handler sees it as
// missing. The list must end with a CODE_TYPE_NONE entry, which is what stops the loop.
void FunctionRegistryFilterArgs(InterpVar *args) {
  if (!fnReady || !fnRegistry.count) return;
  for (; args->ivType != CODE_TYPE_NONE; args++) {
    // A plain number may equal a registered value by chance and must reach the handler unchanged.
    if (args->ivType == CODE_TYPE_INT) continue;
    for (i32 i = 0; i < fnRegistry.count; i++)
      if ((u32)(uintptr_t)fnRegistry.data[i] == (u32)args->ivValue) args->ivValue = 0;
  }
}

void FunctionRegistryAdd(u32 value) {
  if (fnReady) IndexInsert(&fnRegistry, (void *)(uintptr_t)value, nullptr);
}

// Takes out one entry per call, so a value listed twice is still filtered after the first removal.
void FunctionRegistryRemove(u32 value) {
  if (!fnReady) return;
  for (i32 i = 0; i < fnRegistry.count; i++)
    if ((u32)(uintptr_t)fnRegistry.data[i] == value) {
      IndexDeleteElement(&fnRegistry, i, nullptr);
      return;
    }
}

// Makes a string owned by the current run, so the caller must not free it. A length below 1 means
// "measure the text": "abc" with length 0 gives the whole of "abc", and an empty result needs the
// text "".
SSTR *FnStrNew(const char *text, i32 length) {
  if (!text) text = "";
  if (length < 1) length = (i32)strlen(text);
  return FnStrAdopt(SStrNew(const_cast<char *>(text), length, 1));
}

// Hands an existing string to the current run, which frees it at its end unless FnStrKeep moves it
// out first.
SSTR *FnStrAdopt(SSTR *s) {
  if (!fnReady) FunctionInit();
  IndexInsert(&fnStrList, s, nullptr);
  return s;
}

SSTR *FnStr(const char *text) { return FnStrNew(text, 0); }

// Lets a string outlive the current run by passing it to the enclosing one. It is swapped to the
// run's mark and the mark is raised past it. With the list A B C D and mark 2, keeping D gives A B
// D C and mark 3, so only C is freed. A string outside this run's part of the list is left alone.
// The outermost run has no enclosing run to take it, and FunctionEnd accepts no leftovers there.
void FnStrKeep(SSTR *s) {
  InterpState *st = InterpCurrent();
  if (!st || !fnReady) return;
  for (i32 i = st->stStrMark; i < fnStrList.count; i++) {
    if (fnStrList.data[i] != s) continue;
    fnStrList.data[i] = fnStrList.data[st->stStrMark];
    fnStrList.data[st->stStrMark] = s;
    st->stStrMark++;
    return;
  }
}

const char *FnStrText(uintptr_t value) {
  SSTR *s = (SSTR *)value;
  return s && s->sText ? s->sText : "";
}

// Returns null for a missing argument or one of another type, but "" for a string without text, so
// callers can tell the two apart.
const char *FnArgStr(const InterpVar *arg) {
  if (!arg || arg->ivType != CODE_TYPE_STR || !arg->ivValue) return nullptr;
  return FnStrText(arg->ivValue);
}

void FnLogRunName(i32 level) { Log(level, "In %s:\n", FnRunName()); }

// Unlike FunctionFind, this compares case exactly. Returns null when there is no current run or no
// such local.
InterpVar *FunctionLocalByName(const char *name) {
  InterpVar *found = nullptr;
  if (!name) return nullptr;
  InterpState *st = InterpCurrent();
  ForEachLocalName(st, [&](const char *n, i32 slot) {
    if (strcmp(n, name)) return false;
    found = LocalAt(st, slot);
    return true;
  });
  return found;
}

// The reverse lookup, by address. The name returned points into the run's code and is not a copy;
// a variable that is not a local of the current run gives "".
const char *FunctionLocalName(const InterpVar *var) {
  const char *found = "";
  InterpState *st = InterpCurrent();
  ForEachLocalName(st, [&](const char *n, i32 slot) {
    if (LocalAt(st, slot) != var) return false;
    found = n;
    return true;
  });
  return found;
}

std::string FunctionValueText(const InterpVar *var) {
  char b[16];
  std::string text;
  switch (var->ivType) {
    case CODE_TYPE_STR: text = FnStrText(var->ivValue); break;
    case CODE_TYPE_INT:
    // Padded to eight places, sign included: 42 reads 00000042 and -5 reads -0000005.
    case CODE_TYPE_RESID: snprintf(b, sizeof b, "%08d", (i32)(u32)var->ivValue); text = b; break;
    default: snprintf(b, sizeof b, "%08X", (u32)var->ivValue); text = b; break;
  }
  if (text.size() > 2047) text.resize(2047);
  return text;
}

void FunctionLogLocalsOf(InterpState *st) {
  ForEachLocalName(st, [&](const char *n, i32 slot) {
    Log(LOG_DEBUG, "  Local %02d %-30s = %s\n", slot, n, FunctionValueText(LocalAt(st, slot)).c_str());
    return false;
  });
}

void FunctionLogLocals(void) { FunctionLogLocalsOf(InterpCurrent()); }

// Expands format into out, always ending it with a zero byte and cutting what does not fit. Items
// are %s, %d or %i, %c and %{name}; mistakes are logged and the rest is still expanded, except
// after an unclosed %{. The args must end with CODE_TYPE_NONE; null counts as an empty list. The
// format must not lie in out, which is cleared before the format is read.
char *FnProcessStrSubstitute(char *out, i32 outSize, const char *format, InterpVar *args) {
  if (!out || outSize < 1) return out;
  out[0] = 0;
  if (!format) return out;
  i32 len = 0;
  const i32 room = outSize - 1;
  auto put = [&](const char *text, size_t n) {
    for (size_t i = 0; i < n && len < room; i++) out[len++] = text[i];
  };
  static const InterpVar terminator = {CODE_TYPE_NONE, 0};
  const InterpVar *cursor = args ? args : &terminator;
  i32 param = 0;
  auto error = [&](int level, const char *fmt, auto... values) {
    Log(level, "In %s:\n", FnRunName());
    Log(level, fmt, values...);
  };
  const char *p = format;
  while (*p && len < room) {
    // A backslash copies the next character as it is, so \% gives a plain percent sign. One at the
    // very end of the format adds nothing.
    if (*p == '\\') {
      p++;
      if (*p) put(p++, 1);
      continue;
    }
    if (*p != '%') {
      put(p++, 1);
      continue;
    }
    p++;
    if (!*p) break;
    // Only logged: the item is still handled, so %{name} works without an argument, while %s, %d
    // and %c add no text.
    if (cursor->ivType == CODE_TYPE_NONE)
      error(LOG_ERROR, "FnProcessStrSubstitute: Too few parameters passed to function - no such param %d\n",
            param);
    char c = *p;
    char b[32];
    switch (c) {
      case 's':
        p++;
        if (cursor->ivType == CODE_TYPE_STR && cursor->ivValue) {
          const char *t = FnStrText(cursor->ivValue);
          put(t, strlen(t));
        } else {
          error(LOG_ERROR, "FnProcessStrSubstitute: Param %d - not a STR type (type%d)\n", param,
                (int)cursor->ivType);
        }
        break;
      case 'i':
      case 'd':
        p++;
        if (cursor->ivType == CODE_TYPE_INT || cursor->ivType == CODE_TYPE_RESID) {
          snprintf(b, sizeof b, "%i", (i32)(u32)cursor->ivValue);
          put(b, strlen(b));
        } else {
          error(LOG_ERROR, "FnProcessStrSubstitute: Param %d - not an INT type (type%d)\n", param,
                (int)cursor->ivType);
        }
        break;
      case 'c':
        p++;
        if (cursor->ivType == CODE_TYPE_INT) {
          b[0] = (char)(u8)cursor->ivValue;
          put(b, 1);
        } else {
          error(LOG_ERROR, "FnProcessStrSubstitute: Param %d - not a CHAR type (type%d)\n", param,
                (int)cursor->ivType);
        }
        break;
      case '{': {
        p++;
        std::string name;
        while (*p && *p != '}') {
          // A longer name is cut at 255 characters, but the scan goes on to the closing brace so
          // that the rest does not end up in the output.
          if (name.size() < 255) name += *p;
          p++;
        }
        if (!*p) {
          error(LOG_ERROR, "FnProcessStrSubstitute: no matching } to %%{%s\n", name.c_str());
          out[len] = 0;
          return out;
        }
        p++;
        // Locals are tried first, so a local hides a cvar of the same name.
        if (InterpVar *v = FunctionLocalByName(name.c_str())) {
          if (v->ivType == CODE_TYPE_STR) {
            const char *t = FnStrText(v->ivValue);
            put(t, strlen(t));
          } else if (v->ivType == CODE_TYPE_INT || v->ivType == CODE_TYPE_RESID) {
            // A number in a local goes in as one character, its low byte, not as digits: 65 gives
            // "A".
            b[0] = (char)(u8)v->ivValue;
            put(b, 1);
          }
        } else if (CVar *cv = CVarFind(name.c_str())) {
          const char *t = CVarGetStr(cv);
          put(t, strlen(t));
        } else {
          Log(LOG_DEBUG, "In %s:\n", FnRunName());
          Log(LOG_DEBUG, "FnProcessStrSubstitute: No such local or cvar %s\n", name.c_str());
        }
        break;
      }
      default:
        // The character is not consumed: it is copied as text next.
        error(LOG_ERROR,
              "FnProcessStrSubstitute: format entry %%%c - unknown format (skipping parm %d type%d)\n", c,
              param, (int)cursor->ivType);
        break;
    }
    // Each item uses up one argument, including %{name} and unknown ones: "%{x}%d" with 5 and 7
    // prints 7 for the %d. The cursor stays on the terminator once it gets there, so it cannot run
    // past the list.
    if (cursor->ivType != CODE_TYPE_NONE) {
      cursor++;
      param++;
    }
  }
  out[len] = 0;
  return out;
}

// Ties a local to an outside value until the current run ends: proc loads it now, and CloseScope
// calls proc again to store it.
void FunctionAliasAdd(InterpVar *local, FunctionAliasProc proc, uintptr_t target, uintptr_t extra) {
  if (!local || !proc || !interpVars) return;
  if (!fnReady) FunctionInit();
  i32 i = DArrayAdd(&fnAliasDArray);
  FunctionAlias *a = AliasAt(i);
  // Kept as an index and turned back into an address at each use, so the entry does not depend on
  // where interpVars lies.
  a->variable = (u32)(local - interpVars);
  a->target = target;
  a->extra = extra;
  a->proc = proc;
  // Must come before the load: CVarAliasProc fills a str local only when its value is 0, and a
  // number whose property cannot be read then stays 0.
  local->ivValue = 0;
  proc(local, target, extra, FUNCTION_ALIAS_LOAD);
}

void FunctionAliasTransfer(int mode) {
  // Every event fired from a script passes here twice; most runs have no aliases.
  if (!FunctionRunAliasCount()) return;
  // Starts at the current run's mark, so the aliases of enclosing runs are not touched.
  for (i32 i = InterpCurrent()->stAliasMark; i < fnAliasDArray.count; i++) {
    FunctionAlias *a = AliasAt(i);
    a->proc(&interpVars[a->variable], a->target, a->extra, mode);
  }
}

// Here target is the CVar itself and the third argument is unused. Locals of types other than str,
// int and resid are ignored in both directions.
void CVarAliasProc(InterpVar *local, uintptr_t target, uintptr_t, int mode) {
  CVar *cv = (CVar *)target;
  if (!cv || !local) return;
  bool str = local->ivType == CODE_TYPE_STR;
  bool num = local->ivType == CODE_TYPE_INT || local->ivType == CODE_TYPE_RESID;
  if (mode == FUNCTION_ALIAS_LOAD) {
    // A later load leaves a str local that has a value as it is, while a number is read from the
    // cvar again each time.
    if (str && !local->ivValue) local->ivValue = (uintptr_t)FnStrNew(CVarGetStr(cv), 0);
    if (num) local->ivValue = (u32)CVarGetInt(cv);
    if (str || num)
      TraceLine("CVARALIAS: Local %s = %s (%s)\n%s", FunctionLocalName(local), cv->name,
                FunctionValueText(local), "");
  } else if (mode == FUNCTION_ALIAS_STORE) {
    if (str || num)
      TraceLine("CVARALIAS: %s = Local %s (%s)\n%s", cv->name, FunctionLocalName(local),
                FunctionValueText(local), "");
    if (str) CVarSetStr(cv, FnStrText(local->ivValue));
    if (num) CVarSetInt(cv, (i32)(u32)local->ivValue);
  }
}

// Here target is a resource id and extra its ResProp. Looking the id up on each call means that
// once it no longer finds a resource, load and store do nothing.
void ResPropAliasProc(InterpVar *local, uintptr_t target, uintptr_t extra, int mode) {
  Res *r = ResByID((i32)(u32)target);
  const ResProp *prop = (const ResProp *)extra;
  if (!r || !prop || !local) return;
  const u8 type = local->ivType;
  if (type != CODE_TYPE_INT && type != CODE_TYPE_STR && type != CODE_TYPE_RESID) return;
  const char *resName = r->rName ? r->rName : "";
  const char *propName = prop->propName;
  if (mode == FUNCTION_ALIAS_LOAD) {
    i32 v = 0;
    if (type == CODE_TYPE_STR) {
      ResStr text = nullptr;
      // The result is not checked: text stays null if nothing is filled in, and the local then
      // gets an empty string.
      ResPropGetStr(r, propName, &text);
      local->ivValue = (uintptr_t)FnStrNew(text ? text : "", 0);
    } else if ((type == CODE_TYPE_INT ? ResPropGetInt : ResPropGetResID)(r, propName, &v)) {
      local->ivValue = (u32)v;
    }
    TraceLine("RESPROPALIAS: Local %s = %s.%s (%s)\n", FunctionLocalName(local), resName, propName,
              FunctionValueText(local));
  } else if (mode == FUNCTION_ALIAS_STORE) {
    TraceLine("RESPROPALIAS: %s.%s = Local %s (%s)\n", resName, propName, FunctionLocalName(local),
              FunctionValueText(local));
    const i32 v = (i32)(u32)local->ivValue;
    // A property that refuses the value is only logged at debug level, and the run goes on
    // closing.
    if (type == CODE_TYPE_STR) {
      if (!ResPropCopyStr(r, propName, FnStrText(local->ivValue)))
        Log(LOG_DEBUG, "ResPropSetStr: %s %s cant set property %s\n from local %s", FnRunName(), resName,
            propName, FunctionLocalName(local));
    } else if (type == CODE_TYPE_INT) {
      if (!ResPropSetInt(r, propName, v))
        Log(LOG_DEBUG, "ResPropSetInt: %s %s cant set property %s from local %s\n", FnRunName(), resName,
            propName, FunctionLocalName(local));
    } else if (!ResPropSetResID(r, propName, v)) {
      Log(LOG_DEBUG, "ResPropSetResID: %s %s cant set property %s\n", FnRunName(), resName, propName);
    }
  }
}
