#include "script/code.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/ini.h"
#include "core/opentable.h"
#include "core/log.h"
#include "core/str.h"
#include "core/system.h"
#include "res/res.h"
#include "res/restype.h"
#include "script/compile.h"
#include "script/decomp.h"
#include "script/disasm.h"
#include "script/interp.h"
#include "script/property.h"
#include "script/script.h"
#include "script/sstr.h"
#include "script/sysvar.h"

u32 codeFlags = 0;
i32 codeMaxInstr = CODE_MAX_INSTR_DEFAULT;
void (*codeLibraryInitHook)(void) = nullptr;
void (*codeLibraryUnInitHook)(void) = nullptr;

namespace {

enum {
  DEBUG_PRINTF_BYTES = 8192,  // formatted trace text, cut to 8191 characters
  ERROR_LINE_BYTES = 128,     // "Q7 Error in ..." lines
  LABEL_NAME_BYTES = 512,     // compiled label names, cut to 511 characters
};

// Settings of "q7.ini": key, default and the flag a non-zero value sets.
struct CodeSetting {
  const char *key;
  i32 def;
  u32 flag;
};

const CodeSetting codeSettings[] = {
    {"codeSaveComment", 0, CODE_FLAG_SAVE_COMMENT},
    {"codeDebugComp", 0, CODE_FLAG_DEBUG_COMP},
    {"codeDebugInterp", 0, CODE_FLAG_DEBUG_INTERP},
    {"codeDebugDecomp", 0, CODE_FLAG_DEBUG_DECOMP},
};

const char *NameOf(const Res *r) { return r && r->rName ? r->rName : ""; }

int IsLabel(const PROPERTY *p) { return p && p->pName && p->pName->sText && p->pName->sText[0] == '@'; }

// The failing label's switch-off message; the line is cut to the buffer the
// engine has always used for it. Out of line, so that the dispatch that calls
// it on every event keeps a small frame.
__attribute__((noinline)) void LogDeactivated(const Res *r, const char *label) {
  char line[ERROR_LINE_BYTES];
  snprintf(line, sizeof(line), "Q7 Error in %s (%s); code deactivated.\n", NameOf(r), label);
  Log(LOG_ERROR, "%s", line);
}

// Replaces element's name by text turned to one case, interned.
void RenameLabel(PROPERTY *element, char *(*fold)(char *)) {
  char name[LABEL_NAME_BYTES];
  StrBoundedCopy(name, element->pName->sText, sizeof(name));
  fold(name);
  PropertyRename(element, SStrNew(name, -1, 1));
}

// CodeScriptOf, inline for the event dispatch.
inline Script *ScriptOf(const Res *r) {
  if (!r || r->rScriptID < 0) return nullptr;
  Res *s = ResByID(r->rScriptID);
  // Every resource has the "ScriptID" property, so data can point it at
  // anything: a resource that is not a Script counts as none.
  if (!s || resScriptTypeID < 0) return nullptr;
  if (s->rTypeID != resScriptTypeID && !ResTypeIsA(s->rTypeID, resScriptTypeID)) return nullptr;
  return (Script *)s;
}

// What CodeFindLabel gave for a list (by its head) and a label (by its
// interned string), while no list has changed since: a label fired by a script
// is looked up once, not at every firing. Four ways a set, chosen by the
// label, so that a string being released is forgotten without a search.
struct LabelCacheEntry {
  const PROPERTY *list;
  const SSTR *label;
  PROPERTY *element;  // NULL: the list has no such label
  uint64_t generation;
};
enum { LABEL_CACHE_SET_BITS = 6, LABEL_CACHE_SETS = 1 << LABEL_CACHE_SET_BITS, LABEL_CACHE_WAYS = 4 };
LabelCacheEntry labelCache[LABEL_CACHE_SETS][LABEL_CACHE_WAYS];

LabelCacheEntry *LabelCacheSet(const SSTR *label) { return labelCache[OpenHash((uintptr_t)label, LABEL_CACHE_SET_BITS)]; }

PROPERTY *FindLabelCached(PROPERTY *list, const SSTR *label) {
  LabelCacheEntry *set = LabelCacheSet(label);
  for (int i = 0; i < LABEL_CACHE_WAYS; i++) {
    LabelCacheEntry &e = set[i];
    if (e.label == label && e.list == list && e.generation == propertyGeneration) return e.element;
  }
  PROPERTY *element = CodeFindLabel(list, label->sText);
  // The newest goes in front; the oldest falls out, and the interpreter keeps
  // nothing of a label this cache no longer holds.
  if (const SSTR *oldest = set[LABEL_CACHE_WAYS - 1].label) InterpForgetLabel(oldest);
  memmove(set + 1, set, sizeof(LabelCacheEntry) * (LABEL_CACHE_WAYS - 1));
  set[0] = {list, label, element, propertyGeneration};
  return element;
}

// An entry that goes, with what the interpreter keeps of its label.
__attribute__((noinline, cold)) void DropEntry(LabelCacheEntry &e) {
  InterpForgetLabel(e.label);
  e = {};
}

// A released string's record may come back with another text.
void LabelCacheForget(const SSTR *s) {
  LabelCacheEntry *set = LabelCacheSet(s);
  for (int i = 0; i < LABEL_CACHE_WAYS; i++)
    if (set[i].label == s) DropEntry(set[i]);
}

}  // namespace

void CodeRegister(void) {
  CodeSysVarInit();
  // Runs the ResParseEvent dispatch for the resource module, which sits below us.
  resParseEventHook = ResParseEvent;
  // Before the first file is read, so that ".q7" files load from the first script on.
  ScriptTypeID();
}

Script *CodeScriptOf(const Res *r) { return ScriptOf(r); }

u32 CodeEventBit(const char *label) {
  if (!label) return 0;
  for (const CodeEvent &e : codeEvents)
    if (strcasecmp(e.label, label) == 0) return e.bit;
  return 0;
}

PROPERTY *CodeFindLabel(PROPERTY *pList, const char *label) { return PropertyFindLabel(pList, label); }

int CodeIsCompiled(const PROPERTY *element) {
  return element && element->pName && element->pName->sText &&
         element->pName->sText[0] == '@' && CodeIsCodeBlock(element->pValue);
}

void CodeFreeHook(SSTR *s) {
  LabelCacheForget(s);
  CodeFreeStrings(s);
  // Every string's release passes here; only a block can have been run.
  if (CodeIsCodeBlock(s)) InterpForgetBlock(s);
}

void CodeDebugPrintf(int enable, void *context, const char *format, ...) {
  if (!enable || !format) return;
  char text[DEBUG_PRINTF_BYTES];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);

  char line[DEBUG_PRINTF_BYTES];
  size_t n = 0;
  for (const char *p = text; *p;) {
    if (*p == '^') {
      if (p[1] == '^') {
        line[n++] = '^';
        p += 2;
        continue;
      }
      // "^&" takes two more characters, any other "^x" one; a code cut short by
      // the end of the text ends it.
      size_t skip = p[1] == '&' ? 4 : 2;
      size_t have = strnlen(p, skip);
      if (have < skip) break;
      p += skip;
      continue;
    }
    line[n++] = *p;
    if (*p++ == '\n') {
      line[n] = 0;
      Log(LOG_Q7SNOOP, "%s", line);
      n = 0;
    }
  }
  if (n) {
    line[n] = 0;
    Log(LOG_Q7SNOOP, "%s", line);
  }
}

namespace {

// The steps of ResParseEvent before the label is looked up: the Script whose
// list holds it, or NULL when the event does not run.
Script *EventScript(Res *r, const char *label, u32 bit) {
  if (!r) {
    Log(LOG_ERROR, "ResParseEvent: Called with r==NULL, label=%s, bit=%x\n", label, bit);
    SysExit(SYSEXIT_FATAL);
  }
  if (r->rScriptID < 0) return nullptr;
  Script *script = ScriptOf(r);
  // The mask test comes before any list walk: the per-frame events of Scripts
  // without such a label cost one lookup and one bit test.
  if (bit != CODE_EVENT_ALWAYS && (!script || !(script->scEventMask & bit))) return nullptr;
  return script;
}

// Runs element, found in script's list, for r; the rest of ResParseEvent.
int RunLabel(Res *r, Script *script, const char *label, u32 bit, PROPERTY *element) {
  i32 blockCmd = 0;
  if (InterpEvent(label, element->pValue, r, &blockCmd, script)) {
    // The run may have released the Script: look it up again before touching it.
    script = CodeScriptOf(r);
    if (bit != CODE_EVENT_ALWAYS && script) script->scEventMask &= ~bit;
    LogDeactivated(r, label);
  }
  return blockCmd;
}

}  // namespace

int ResParseEvent(Res *r, const char *label, u32 bit) {
  if (!label) label = "";
  Script *script = EventScript(r, label, bit);
  if (!script) return 0;
  PROPERTY *element = CodeFindLabel(script->scPList, label);
  return element ? RunLabel(r, script, label, bit, element) : 0;
}

PROPERTY *CodeEventLabel(Res *r, SSTR *label, u32 bit, Script **script) {
  *script = EventScript(r, label->sText, bit);
  return *script ? FindLabelCached((*script)->scPList, label) : nullptr;
}

int CodeParseEvent(Res *r, SSTR *label, u32 bit) {
  // Only a public string's record stands for its text for as long as it lives.
  if (!label || label->sNum <= 0 || !label->sText) return ResParseEvent(r, label ? label->sText : "", bit);
  Script *script;
  PROPERTY *element = CodeEventLabel(r, label, bit, &script);
  return element ? RunLabel(r, script, label->sText, bit, element) : 0;
}

int CodeRunBoot(Res *r) {
  Script *script = CodeScriptOf(r);
  if (!script || !(script->scEventMask & CODE_EVENT_BOOT)) return 0;
  PROPERTY *element = CodeFindLabel(script->scPList, "@BOOT");
  if (!element) return 0;
  i32 blockCmd = 0;
  if (Interp("@boot", element->pValue, r, &blockCmd)) {
    script = CodeScriptOf(r);
    if (script) script->scEventMask &= ~(u32)CODE_EVENT_BOOT;
    LogDeactivated(r, "@BOOT");
  }
  return blockCmd;
}

void CodeEventSet(Res *r, PROPERTY *element) {
  Script *script = CodeScriptOf(r);
  if (script && element && element->pName) script->scEventMask |= CodeEventBit(element->pName->sText);
}

void CodeEventClear(Res *r, PROPERTY *element) {
  Script *script = CodeScriptOf(r);
  if (script && element && element->pName) script->scEventMask &= ~CodeEventBit(element->pName->sText);
}

void CodeEventMaskRebuild(Res *r) {
  Script *script = CodeScriptOf(r);
  if (!script) return;
  for (PROPERTY *p = script->scPList; p; p = p->pNext) {
    if (CodeIsCodeBlock(p->pValue))
      CodeEventSet(r, p);
    else
      CodeEventClear(r, p);
  }
}

int CodeCompileProperty(PROPERTY *element, int enable, void *context) {
  if (!IsLabel(element)) return 1;
  if (CodeIsCodeBlock(element->pValue)) return 0;
  SSTR *code = nullptr;
  int result = Compile(element->pValue, &code, enable, context);
  if (result) return result;
  RenameLabel(element, StrToLower);
  if (element->pValue) SStrFree(element->pValue);
  element->pValue = code;
  return 0;
}

int CodeDecompileProperty(PROPERTY *element, int enable, void *context) {
  if (!IsLabel(element) || !CodeIsCodeBlock(element->pValue)) return 0;
  SSTR *source = nullptr;
  int result = Decompile(element->pValue, &source, enable, context);
  if (result) return result;
  RenameLabel(element, StrToUpper);
  SStrFree(element->pValue);
  element->pValue = source;
  return 0;
}

void CodeCompileResource(Res *r, i32 *total, i32 *errors, i32 *ok, const char *name) {
  Script *script = CodeScriptOf(r);
  if (!script) return;
  for (PROPERTY *p = script->scPList; p; p = p->pNext) {
    if (!IsLabel(p)) continue;
    if (total) (*total)++;
    int c = CodeCompileProperty(p, 1, nullptr);
    if (c) {
      CodeEventClear(r, p);
      if (errors) (*errors)++;
      Log(LOG_ERROR, "  COMPILE ERROR %i: %s [%-10s]\n", c, name ? name : "", p->pName->sText);
    } else {
      if (ok) (*ok)++;
      CodeEventSet(r, p);
    }
  }
}

void CodeDecompileResource(Res *r, const char *name) {
  Script *script = CodeScriptOf(r);
  if (!script) return;
  for (PROPERTY *p = script->scPList; p; p = p->pNext) {
    if (!IsLabel(p)) continue;
    int c = CodeDecompileProperty(p, 1, nullptr);
    if (c) {
      CodeEventSet(r, p);
      Log(LOG_ERROR, "  DECOMP ERROR %i: %s [%-10s]\n", c, name ? name : "", p->pName->sText);
    } else {
      CodeEventClear(r, p);
    }
  }
}

void CodeInit(void) {
  // Strings and lists of an earlier start are gone.
  memset(labelCache, 0, sizeof labelCache);
  codeFlags = 0;
  for (const CodeSetting &setting : codeSettings)
    if (INIGetInt("q7.ini", setting.key, setting.def)) codeFlags |= setting.flag;
  codeMaxInstr = INIGetInt("q7.ini", "codeMaxInstr", CODE_MAX_INSTR_DEFAULT);
  CodeSysVarAppend("BLOCK_CMD", CODE_TYPE_INT, 0);
  CodeSysVarAppend("TIME", CODE_TYPE_INT, 0);
  // From here on the table keeps its layout: compiler and interpreter copy it now.
  CompileInit();
  InterpInit(codeMaxInstr);
  if (codeLibraryInitHook) codeLibraryInitHook();
  DecompInit();
}

void CodeUnInit(void) {
  if (codeLibraryUnInitHook) codeLibraryUnInitHook();
  InterpUnInit();
  CodeSysVarUnInit();
  CompileUnInit();
  DecompUnInit();
  Log(LOG_BOOT, "CodeUnInit: UnInitializing\n");
}
