// The table of the 158 built-in functions that Q7 scripts call. A built-in's
// number is its index here: the operand of OP_EXEC and OP_EXECR. The compiler,
// decompiler, disassembler and console read names and types by it.
#pragma once

#include <ctime>
#include <string>

#include "core/common.h"
#include "script/interp.h"

struct SSTR;

enum {
  FUNCTION_COUNT = 158,     // entries before the all-zero end entry
  FUNCTION_PARAM_TYPES = 22,  // CodeType bytes per entry, 0-terminated
  FUNCTION_PARAM_NAMES = 20,  // parameter names per entry
};

// A handler receives its result cell, whose icType is preset to the entry's
// return type, and the arguments, ended by an element of type CODE_TYPE_NONE.
// It writes icValue only; an unwritten icValue is returned as it lay.
typedef void (*FunctionHandler)(InterpCell *result, InterpVar *args);

struct FunctionEntry {
  const char *name;                              // name scripts use, compared without case
  FunctionHandler handler;
  u16 returnType;                                // CODE_TYPE_NONE, _INT, _STR or _RESID
  u8 paramTypes[FUNCTION_PARAM_TYPES];           // CodeType per parameter; CODE_TYPE_ETC last
  const char *paramNames[FUNCTION_PARAM_NAMES];  // NULL where a parameter has none
};

// The built-ins in their fixed order, then an entry of all zeros.
extern const FunctionEntry FunctionTable[FUNCTION_COUNT + 1];

// Index of the built-in named name (compared without case), or -1.
i32 FunctionFind(const char *name);
// Number of parameter types of entry index up to its terminator (CODE_TYPE_ETC included).
int FunctionParamCount(i32 index);

// Run scope: the strings built-ins return and the aliases of locals live
// until the end of the run that made them.

enum {
  FUNCTION_ALIAS_LOAD = 0,   // target to local
  FUNCTION_ALIAS_STORE = 1,  // local to target
  FUNCTION_SUBST_BYTES = 8192,  // expansion buffer of the format built-ins
};

// Copies between a local and its target (a resource id or a CVar) in mode.
typedef void (*FunctionAliasProc)(InterpVar *local, uintptr_t target, uintptr_t extra, int mode);

struct FunctionAlias {
  u32 variable;        // index of the local in interpVars
  uintptr_t target;    // resource id or CVar
  uintptr_t extra;     // the property descriptor of a property alias, else 0
  FunctionAliasProc proc;
};

// The month names ("january".."december", "") and weekday names ("sunday".."saturday", "").
extern const char *const functionMonthNames[13];
extern const char *const functionWeekdayNames[8];
// mktime of 1 February 1970 00:00:00 local time, daylight saving off: script times count from it.
extern time_t functionTimeBase;

// Creates the registry, the string list and the alias array; logs the table size.
void FunctionInit(void);
// Frees them again.
void FunctionUnInit(void);
// Opens the scope of a new run (called by the interpreter).
void FunctionBegin(InterpState *state);
// Stores the run's aliases, drops its strings and closes its scope.
void FunctionEnd(InterpState *state);
// Zeroes every non-int argument whose value is registered.
void FunctionRegistryFilterArgs(InterpVar *args);
void FunctionRegistryAdd(u32 value);
void FunctionRegistryRemove(u32 value);
// The interned string of text (NULL is ""; length below 1: its strlen) for a
// handler's str result; valid until the current run ends.
SSTR *FnStrNew(const char *text, i32 length);
// FnStrNew(text, 0).
SSTR *FnStr(const char *text);
// Hands a string of the current run over to the caller's run.
void FnStrKeep(SSTR *s);
// The text of a str value: "" when it holds no string.
const char *FnStrText(uintptr_t value);
// The text of a str argument, or NULL when it is missing (no string, or not a str).
const char *FnArgStr(const InterpVar *arg);
// The running script's name; "" outside any run.
const char *FnRunName(void);
// Logs "In %s:" with the running script's name at level, the line before a built-in's message.
void FnLogRunName(i32 level);
// The running script's local of that name (exact case), or NULL.
InterpVar *FunctionLocalByName(const char *name);
// The name of a local of the running script, or "".
const char *FunctionLocalName(const InterpVar *var);
// Logs the running script's locals at LOG_DEBUG.
void FunctionLogLocals(void);
// The same for run st (the call-stack dump's).
void FunctionLogLocalsOf(InterpState *st);
// Expands the script format text into out (outSize bytes) with args; returns out.
char *FnProcessStrSubstitute(char *out, i32 outSize, const char *format, InterpVar *args);
// Binds local to target through proc for the rest of the run: local = 0, then a load.
void FunctionAliasAdd(InterpVar *local, FunctionAliasProc proc, uintptr_t target, uintptr_t extra);
// Moves every alias of the current run in mode (around the ResParseEvent built-in).
void FunctionAliasTransfer(int mode);
// The aliases of the current run, which FunctionAliasTransfer moves.
i32 FunctionRunAliasCount(void);
// The event a call of the ResParseEvent built-in fires, when the interpreter may
// run it in place of the handler: the call names a resource and a public label,
// and the running script has no aliases to move around the event.
bool FunctionEventCall(InterpVar *args, InterpEventCall *call);
// Alias procedure of CVarAlias: target is the CVar.
void CVarAliasProc(InterpVar *local, uintptr_t target, uintptr_t extra, int mode);
// Alias procedure of ResPropAlias: target is the resource id, extra its ResProp.
void ResPropAliasProc(InterpVar *local, uintptr_t target, uintptr_t extra, int mode);
// The value text of a local as the dumps and trace lines show it.
std::string FunctionValueText(const InterpVar *var);

// The handlers, named Fn and the built-in's name, grouped by family in their
// own files. Three pairs of entries share one: 92/103, 93/104 and 94/105.
#define FN_HANDLER(name) void Fn##name(InterpCell *result, InterpVar *args);
// Script and debugging, numbers, strings, string tables and time.
FN_HANDLER(Version) FN_HANDLER(LogLocalTable) FN_HANDLER(LogCallStack) FN_HANDLER(Trace)
FN_HANDLER(Q7Version) FN_HANDLER(ParamInt) FN_HANDLER(ParamStr) FN_HANDLER(ParamResID)
FN_HANDLER(Random) FN_HANDLER(RandomDeckShuffle) FN_HANDLER(RandomDeckGetCard) FN_HANDLER(Dice)
FN_HANDLER(Bound) FN_HANDLER(Max) FN_HANDLER(Min)
FN_HANDLER(IntToStr) FN_HANDLER(IntToCommaStr) FN_HANDLER(IntToDecimalStr) FN_HANDLER(StrCat)
FN_HANDLER(StrFormatStr) FN_HANDLER(StrCmp) FN_HANDLER(StrICmp) FN_HANDLER(StrNCmp)
FN_HANDLER(StrNICmp) FN_HANDLER(StrLen) FN_HANDLER(StrIn) FN_HANDLER(StrAt) FN_HANDLER(StrAtExact)
FN_HANDLER(StrExact) FN_HANDLER(StrGetChar) FN_HANDLER(StrToInt) FN_HANDLER(StrToLower)
FN_HANDLER(StrToUpper) FN_HANDLER(StrCapFirst) FN_HANDLER(StrToFilename) FN_HANDLER(StrLeft)
FN_HANDLER(StrRight) FN_HANDLER(StrMid)
FN_HANDLER(MangleLoadTable) FN_HANDLER(MangleStrToStr) FN_HANDLER(MangleSIDToStr)
FN_HANDLER(MangleStrToSID) FN_HANDLER(MangleSIDToSID)
FN_HANDLER(TimeGetYear) FN_HANDLER(TimeGetMonth) FN_HANDLER(TimeGetWeekday) FN_HANDLER(TimeGetDay)
FN_HANDLER(TimeGetHour) FN_HANDLER(TimeGetMinute) FN_HANDLER(TimeGetSecond) FN_HANDLER(TimeGetNow)
FN_HANDLER(TimeMakeTime) FN_HANDLER(TimeGetMonthStr) FN_HANDLER(TimeGetWeekdayStr)
FN_HANDLER(TimeGetClock24Str) FN_HANDLER(TimeGetClock12Str) FN_HANDLER(TimeGetSunSetRise)
FN_HANDLER(TimeAddTime)
// Log, resources, names, drawing, properties and script-defined types.
FN_HANDLER(Log) FN_HANDLER(LogStr)
FN_HANDLER(AddGamePath) FN_HANDLER(ResSaveAsAbs) FN_HANDLER(ResSaveAs) FN_HANDLER(ResLoadAs)
FN_HANDLER(ResCreate) FN_HANDLER(ResCreateWithPropFile) FN_HANDLER(ResValid) FN_HANDLER(ResByName)
FN_HANDLER(ResByNameFallbackID) FN_HANDLER(ResDraw) FN_HANDLER(ResParseEvent)
FN_HANDLER(ResActive) FN_HANDLER(UniqueName) FN_HANDLER(ResName)
FN_HANDLER(ResPropGetInt) FN_HANDLER(ResPropSetInt) FN_HANDLER(ResPropGetStr)
FN_HANDLER(ResPropSetStr) FN_HANDLER(ResPropGetResID) FN_HANDLER(ResPropSetResID)
FN_HANDLER(ResPropAlias) FN_HANDLER(ResTypeStart) FN_HANDLER(ResTypeAddProp)
FN_HANDLER(ResTypeAddExt) FN_HANDLER(ResTypeEnd)
FN_HANDLER(DrawLine) FN_HANDLER(DrawRect) FN_HANDLER(DrawTextStr) FN_HANDLER(DrawTextRectStr)
FN_HANDLER(TextfontGetHeight) FN_HANDLER(TextfontGetWidth)
// GUI tree, lists and list boxes, marks, CSV, console, input, audio, files and world.
FN_HANDLER(GuiMoveForward) FN_HANDLER(GuiMoveBackward) FN_HANDLER(GuiMoveFrontOf)
FN_HANDLER(GuiMoveBackOf) FN_HANDLER(GuiToFront) FN_HANDLER(GuiToBack) FN_HANDLER(GuiParent)
FN_HANDLER(GuiChild) FN_HANDLER(GuiNext) FN_HANDLER(GuiPrev) FN_HANDLER(GuiSiblingByName)
FN_HANDLER(GuiUncleByName) FN_HANDLER(GuiChildByName) FN_HANDLER(GuiAppendChild)
FN_HANDLER(StrListClear) FN_HANDLER(StrListAppend) FN_HANDLER(StrListAt) FN_HANDLER(StrListDelete)
FN_HANDLER(StrListToFile) FN_HANDLER(StrListLoadDir) FN_HANDLER(StrListLoadDirFiltered)
FN_HANDLER(StrListLoadCSVColumn) FN_HANDLER(GuiListboxAt) FN_HANDLER(GuiListboxClear)
FN_HANDLER(GuiListboxAppend) FN_HANDLER(GuiListboxGetSelectedIndex)
FN_HANDLER(GuiListboxSetSelectedIndex) FN_HANDLER(GuiListboxGetSelected)
FN_HANDLER(GuiListboxSetSelected) FN_HANDLER(GuiDirListboxLoadDir)
FN_HANDLER(Mark) FN_HANDLER(Release)
FN_HANDLER(CSVGetStr) FN_HANDLER(CSVGetInt) FN_HANDLER(CSVSearch) FN_HANDLER(CSVGetRowCount)
FN_HANDLER(CVarGetStr) FN_HANDLER(CVarSetStr) FN_HANDLER(CVarGetInt) FN_HANDLER(CVarSetInt)
FN_HANDLER(CVarAlias) FN_HANDLER(Command) FN_HANDLER(CommandPublishCVar)
FN_HANDLER(InputKeyCheck)
FN_HANDLER(AudioPlay) FN_HANDLER(AudioPlayLooped) FN_HANDLER(AudioStop) FN_HANDLER(AudioIsPlaying)
FN_HANDLER(AudioGroupBegin) FN_HANDLER(AudioGroupEnd) FN_HANDLER(AudioSetVolume)
FN_HANDLER(FileExist)
FN_HANDLER(ActorAddToTileMap) FN_HANDLER(ActorSetMXMY) FN_HANDLER(ActorMoveToFront)
FN_HANDLER(ActorBroadcastEvent) FN_HANDLER(TileMapClear) FN_HANDLER(TileMapAddTile)
FN_HANDLER(TileMapSetTile) FN_HANDLER(TileMapGetTileResID) FN_HANDLER(TileMapGetTileNumberByName)
FN_HANDLER(TileMapGetTileNumberByRowCol) FN_HANDLER(GuiTileMapGetRow) FN_HANDLER(GuiTileMapGetCol)
#undef FN_HANDLER
