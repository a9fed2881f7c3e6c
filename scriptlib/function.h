// The table of the built-in functions that Q7 scripts call. A built-in's
// number is its index here: the operand of OP_EXEC and OP_EXECR. The compiler,
// decompiler, disassembler and console read names and types by it.
#pragma once

#include <ctime>
#include <string>

#include "core/common.h"
#include "core/index.h"
#include "script/interp.h"

struct SSTR;

// The built-ins in their fixed order, one row each:
//   X(name scripts use, handler (Fn and this), return type, (parameter types), (parameter names))
// with the types among N, I, S, R and E: CODE_TYPE_NONE, _INT, _STR, _RESID and
// _ETC (last, for any further arguments). The table, the handlers' declarations
// and FUNCTION_COUNT are made from the rows, so a new built-in is a row and its
// handler. Three pairs of rows share a handler: 92/103, 93/104 and 94/105.
#define FUNCTION_LIST(X) \
  X("Version", Version, I, (), ())                                                                     \
  X("LogLocalTable", LogLocalTable, N, (), ())                                                         \
  X("LogCallStack", LogCallStack, N, (), ())                                                           \
  X("Trace", Trace, N, (I), ("traceOnOff"))                                                            \
  X("Q7Version", Q7Version, I, (), ())                                                                 \
  X("ParamInt", ParamInt, I, (I), ("paramNum"))                                                        \
  X("ParamStr", ParamStr, S, (I), ("paramNum"))                                                        \
  X("ParamResID", ParamResID, R, (I), ("paramNum"))                                                    \
  X("Random", Random, I, (I, I), ("min", "max"))                                                       \
  X("RandomDeckShuffle", RandomDeckShuffle, N, (I), ("cardCount"))                                     \
  X("RandomDeckGetCard", RandomDeckGetCard, I, (), ())                                                 \
  X("Dice", Dice, I, (I, I), ("numDice", "dieSize"))                                                   \
  X("Bound", Bound, I, (I, I, I), ("min", "value", "max"))                                             \
  X("Max", Max, I, (I, I), ("valueA", "valueB"))                                                       \
  X("Min", Min, I, (I, I), ("valueA", "valueB"))                                                       \
  X("IntToStr", IntToStr, S, (I), ("int"))                                                             \
  X("IntToCommaStr", IntToCommaStr, S, (I), ("int"))                                                   \
  X("IntToDecimalStr", IntToDecimalStr, S, (I, I), ("int", "precision"))                               \
  X("StrCat", StrCat, S, (S, S), ("str", "strAdd"))                                                    \
  X("StrFormatStr", StrFormatStr, S, (S, E), ("formatStr", "variableList"))                            \
  X("StrCmp", StrCmp, I, (S, S), ("str1", "str2"))                                                     \
  X("StrICmp", StrICmp, I, (S, S), ("str1", "str2"))                                                   \
  X("StrNCmp", StrNCmp, I, (S, S, I), ("str1", "str2", "numToCompare"))                                \
  X("StrNICmp", StrNICmp, I, (S, S, I), ("str1", "str2", "numToCompare"))                              \
  X("StrLen", StrLen, I, (S), ("str"))                                                                 \
  X("StrIn", StrIn, I, (S, E), ("str", "substr ..."))                                                  \
  X("StrAt", StrAt, I, (S, S, I), ("substr", "str", "position"))                                       \
  X("StrAtExact", StrAtExact, I, (S, S, I), ("substr", "str", "position"))                             \
  X("StrExact", StrExact, I, (S, S), ("str1", "str2"))                                                 \
  X("StrGetChar", StrGetChar, I, (S, I), ("str", "position"))                                          \
  X("StrToInt", StrToInt, I, (S), ("str"))                                                             \
  X("StrToLower", StrToLower, S, (S), ("str"))                                                         \
  X("StrToUpper", StrToUpper, S, (S), ("str"))                                                         \
  X("StrCapFirst", StrCapFirst, S, (S), ("str"))                                                       \
  X("StrToFilename", StrToFilename, S, (S), ("str"))                                                   \
  X("StrLeft", StrLeft, S, (S, I), ("str", "num"))                                                     \
  X("StrRight", StrRight, S, (S, I), ("str", "num"))                                                   \
  X("StrMid", StrMid, S, (S, I, I), ("str", "start", "num"))                                           \
  X("MangleLoadTable", MangleLoadTable, N, (S), ("str"))                                               \
  X("MangleStrToStr", MangleStrToStr, S, (S), ("str"))                                                 \
  X("MangleSIDToStr", MangleSIDToStr, S, (I), ("strID"))                                               \
  X("MangleStrToSID", MangleStrToSID, I, (S), ("str"))                                                 \
  X("MangleSIDToSID", MangleSIDToSID, I, (I), ("strID"))                                               \
  X("TimeGetYear", TimeGetYear, I, (I), ("time"))                                                      \
  X("TimeGetMonth", TimeGetMonth, I, (I), ("time"))                                                    \
  X("TimeGetWeekday", TimeGetWeekday, I, (I), ("time"))                                                \
  X("TimeGetDay", TimeGetDay, I, (I), ("time"))                                                        \
  X("TimeGetHour", TimeGetHour, I, (I), ("time"))                                                      \
  X("TimeGetMinute", TimeGetMinute, I, (I), ("time"))                                                  \
  X("TimeGetSecond", TimeGetSecond, I, (I), ("time"))                                                  \
  X("TimeGetNow", TimeGetNow, I, (), ())                                                               \
  X("TimeMakeTime", TimeMakeTime, I, (I, I, I, I, I, I), ("yy", "mm", "dd", "h", "m", "s"))            \
  X("TimeGetMonthStr", TimeGetMonthStr, S, (I), ("time"))                                              \
  X("TimeGetWeekdayStr", TimeGetWeekdayStr, S, (I), ("time"))                                          \
  X("TimeGetClock24Str", TimeGetClock24Str, S, (I), ("time"))                                          \
  X("TimeGetClock12Str", TimeGetClock12Str, S, (I), ("time"))                                          \
  X("TimeGetSunSetRise", TimeGetSunSetRise, I, (I, I, I, I, I, I), ("yy", "mm", "dd", "lat", "long", "setRise")) \
  X("TimeAddTime", TimeAddTime, I, (I, I, I, I, I, I, I), ("time", "yy", "mm", "dd", "h", "m", "s"))   \
  X("Log", Log, N, (I, S), ("logChannel", "str"))                                                      \
  X("LogStr", LogStr, N, (I, S, E), ("logChannel", "formatStr", "variableList"))                       \
  X("AddGamePath", AddGamePath, I, (S), ("path"))                                                      \
  X("ResSaveAsAbs", ResSaveAsAbs, I, (R, S), ("resID", "fileName"))                                    \
  X("ResSaveAs", ResSaveAs, I, (R, S), ("resID", "fileName"))                                          \
  X("ResLoadAs", ResLoadAs, I, (S, S, S), ("resTypeName", "resName", "fileName"))                      \
  X("ResCreate", ResCreate, R, (S, S), ("typeName", "resName"))                                        \
  X("ResCreateWithPropFile", ResCreateWithPropFile, R, (S, S, S), ("typeName", "resName", "propFile")) \
  X("ResValid", ResValid, I, (R), ("resID"))                                                           \
  X("ResByName", ResByName, R, (S), ("resName"))                                                       \
  X("ResByNameFallbackID", ResByNameFallbackID, R, (S, R), ("resName", "resid"))                       \
  X("ResDraw", ResDraw, N, (R, I, I), ("resID", "x", "y"))                                             \
  X("ResParseEvent", ResParseEvent, N, (R, E), ("resID", "eventName"))                                 \
  X("ResActive", ResActive, I, (R), ("resID"))                                                         \
  X("UniqueName", UniqueName, S, (S), ("prefix"))                                                      \
  X("GuiMoveForward", GuiMoveForward, R, (R), ("guiID"))                                               \
  X("GuiMoveBackward", GuiMoveBackward, R, (R), ("guiID"))                                             \
  X("GuiMoveFrontOf", GuiMoveFrontOf, N, (R, R), ("guiID", "guiID"))                                   \
  X("GuiMoveBackOf", GuiMoveBackOf, N, (R, R), ("guiID", "guiID"))                                     \
  X("GuiToFront", GuiToFront, N, (R), ("guiID"))                                                       \
  X("GuiToBack", GuiToBack, N, (R), ("guiID"))                                                         \
  X("GuiParent", GuiParent, R, (R), ("guiID"))                                                         \
  X("GuiChild", GuiChild, R, (R), ("guiID"))                                                           \
  X("GuiNext", GuiNext, R, (R), ("guiID"))                                                             \
  X("GuiPrev", GuiPrev, R, (R), ("guiID"))                                                             \
  X("GuiSiblingByName", GuiSiblingByName, R, (S), ("siblingName"))                                     \
  X("GuiUncleByName", GuiUncleByName, R, (S), ("uncleName"))                                           \
  X("GuiChildByName", GuiChildByName, R, (R, S), ("parentID", "childName"))                            \
  X("GuiAppendChild", GuiAppendChild, R, (R, R), ("parentID", "childDC"))                              \
  X("StrListClear", StrListClear, N, (R), ("StrList"))                                                 \
  X("StrListAppend", StrListAppend, I, (R, S), ("StrList", "string"))                                  \
  X("StrListAt", StrListAt, S, (R, I), ("StrList", "offset"))                                          \
  X("StrListDelete", StrListDelete, N, (R, S), ("StrList", "str"))                                     \
  X("StrListToFile", StrListToFile, I, (R, S), ("StrList", "abs_path_to_filename"))                    \
  X("StrListLoadDir", StrListLoadDir, N, (R, S), ("StrList", "dir"))                                   \
  X("StrListLoadDirFiltered", StrListLoadDirFiltered, N, (R, S, S), ("StrList", "dir", "filter"))      \
  X("StrListLoadCSVColumn", StrListLoadCSVColumn, N, (R, R, S), ("StrList", "csvID", "columnName"))    \
  X("GuiListboxAt", GuiListboxAt, S, (R, I), ("guiListbox", "offset"))                                 \
  X("GuiListboxClear", GuiListboxClear, N, (R), ("guiListbox"))                                        \
  X("GuiListboxAppend", GuiListboxAppend, N, (R, S), ("guiListbox", "string"))                         \
  X("GuiListboxGetSelectedIndex", GuiListboxGetSelectedIndex, I, (R), ("guiListbox"))                  \
  X("GuiListboxSetSelectedIndex", GuiListboxSetSelectedIndex, N, (R, I), ("guiListbox", "index"))      \
  X("GuiListboxGetSelected", GuiListboxGetSelected, S, (R), ("guiListbox"))                            \
  X("GuiListboxSetSelected", GuiListboxSetSelected, N, (R, S), ("guiListbox", "string"))               \
  X("GuiDirListboxLoadDir", GuiDirListboxLoadDir, N, (R, S), ("guiDirListbox", "dir"))                 \
  X("GuiListboxLoadDir", StrListLoadDir, N, (R, S), ("guiListbox", "dir"))                             \
  X("GuiListboxLoadDirFiltered", StrListLoadDirFiltered, N, (R, S, S), ("guiListbox", "dir", "filter")) \
  X("GuiListboxLoadCSVColumn", StrListLoadCSVColumn, N, (R, R, S), ("guiListboxID", "csvID", "columnName")) \
  X("ResPropGetInt", ResPropGetInt, I, (R, S), ("resID", "propName"))                                  \
  X("ResPropSetInt", ResPropSetInt, I, (R, S, I), ("resID", "propName", "intValue"))                   \
  X("ResPropGetStr", ResPropGetStr, S, (R, S), ("resID", "propName"))                                  \
  X("ResPropSetStr", ResPropSetStr, I, (R, S, S), ("resID", "propName", "strValue"))                   \
  X("ResPropGetResID", ResPropGetResID, R, (R, S), ("resID", "propName"))                              \
  X("ResPropSetResID", ResPropSetResID, I, (R, S, R), ("resID", "propName", "resIDValue"))             \
  X("ResPropAlias", ResPropAlias, I, (R, S, S), ("resPropName", "localName", nullptr))                 \
  X("ResTypeStart", ResTypeStart, I, (S, S), ("parentName", "typeName"))                               \
  X("ResTypeAddProp", ResTypeAddProp, I, (S, I, I), ("propName", "propType", "propFlags"))             \
  X("ResTypeAddExt", ResTypeAddExt, I, (S), ("fileExtension"))                                         \
  X("ResTypeEnd", ResTypeEnd, I, (), ())                                                               \
  X("ResName", ResName, S, (R), ("resID"))                                                             \
  X("Mark", Mark, N, (S), (nullptr))                                                                   \
  X("Release", Release, N, (S), (nullptr))                                                             \
  X("DrawLine", DrawLine, N, (I, I, I, I, I, I), ("x", "y", "w", "h", "color", "thickness"))           \
  X("DrawRect", DrawRect, N, (I, I, I, I, I, I, I), ("x", "y", "w", "h", "fillColor", "borderColor", "borderThickness")) \
  X("DrawTextStr", DrawTextStr, N, (R, I, I, S, E), ("textfontID", "x", "y", "formatStr", "variableList")) \
  X("DrawTextRectStr", DrawTextRectStr, N, (R, I, I, I, I, S, E), ("textfontID", "x", "y", "w", "h", "formatStr", "variableList")) \
  X("TextfontGetHeight", TextfontGetHeight, I, (R, S), ("textfontID", "str"))                          \
  X("TextfontGetWidth", TextfontGetWidth, I, (R, S), ("textfontID", "str"))                            \
  X("CSVGetStr", CSVGetStr, S, (R, S, I), ("cvsResID", "columnName", "rowNumber"))                     \
  X("CSVGetInt", CSVGetInt, I, (R, S, I), ("cvsResID", "columnName", "rowNumber"))                     \
  X("CSVSearch", CSVSearch, I, (R, S, S), ("cvsResID", "columnName", "rowKey"))                        \
  X("CSVGetRowCount", CSVGetRowCount, I, (R), ("cvsResID"))                                            \
  X("CVarGetStr", CVarGetStr, S, (S), ("name"))                                                        \
  X("CVarSetStr", CVarSetStr, N, (S, S), ("name", "value"))                                            \
  X("CVarGetInt", CVarGetInt, I, (S), ("name"))                                                        \
  X("CVarSetInt", CVarSetInt, N, (S, I), ("name", "value"))                                            \
  X("CVarAlias", CVarAlias, I, (S, S), ("cvarName", "localName"))                                      \
  X("Command", Command, N, (S), ("consoleCommand"))                                                    \
  X("CommandPublishCVar", CommandPublishCVar, N, (S), ("cvarName"))                                    \
  X("InputKeyCheck", InputKeyCheck, I, (I), ("key"))                                                   \
  X("AudioPlay", AudioPlay, I, (R), ("soundResID"))                                                    \
  X("AudioPlayLooped", AudioPlayLooped, I, (R), ("soundResID"))                                        \
  X("AudioStop", AudioStop, N, (I), ("soundID"))                                                       \
  X("AudioIsPlaying", AudioIsPlaying, I, (I), ("soundID"))                                             \
  X("AudioGroupBegin", AudioGroupBegin, I, (), ())                                                     \
  X("AudioGroupEnd", AudioGroupEnd, N, (), ())                                                         \
  X("AudioSetVolume", AudioSetVolume, N, (I), ("Volume_UINT16"))                                       \
  X("FileExist", FileExist, I, (S), ("fileName"))                                                      \
  X("ActorAddToTileMap", ActorAddToTileMap, N, (R, R), ("actorID", "tileMapID"))                       \
  X("ActorSetMXMY", ActorSetMXMY, N, (R, I, I), ("actorID", "milliX", "milliY"))                       \
  X("ActorMoveToFront", ActorMoveToFront, N, (R), ("actorID"))                                         \
  X("ActorBroadcastEvent", ActorBroadcastEvent, N, (R, S), ("tileMapID", "label"))                     \
  X("TileMapClear", TileMapClear, N, (R), ("tileMapID"))                                               \
  X("TileMapAddTile", TileMapAddTile, I, (R, R), ("tileMapID", "tileID"))                              \
  X("TileMapSetTile", TileMapSetTile, N, (R, I, I, I), ("tileMapID", "row", "col", "tileNumber"))      \
  X("TileMapGetTileResID", TileMapGetTileResID, R, (R, I), ("tileMapID", "tileNumber"))                \
  X("TileMapGetTileNumberByName", TileMapGetTileNumberByName, I, (R, S), ("tileMapID", "tileName"))    \
  X("TileMapGetTileNumberByRowCol", TileMapGetTileNumberByRowCol, I, (R, I, I), ("tileMapID", "row", "col")) \
  X("GuiTileMapGetRow", GuiTileMapGetRow, I, (R, I, I), ("guiTileMapID", "x", "y"))                    \
  X("GuiTileMapGetCol", GuiTileMapGetCol, I, (R, I, I), ("guiTileMapID", "x", "y"))

enum {
#define FUNCTION_ONE(...) +1
  FUNCTION_COUNT = 0 FUNCTION_LIST(FUNCTION_ONE),  // entries before the all-zero end entry
#undef FUNCTION_ONE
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

// Registers the library with the floors below: the compiler's, the interpreter's and
// the code module's hooks into the built-in table, and the script time base.
void FunctionRegister(void);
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
// s (a reference the caller made, e.g. by SStrJoin) as FnStrNew hands out its
// strings: valid until the current run ends.
SSTR *FnStrAdopt(SSTR *s);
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
// Every alias of the active runs, oldest first, and whether the library has started.
extern DArray fnAliasDArray;
extern bool fnReady;
// The aliases of the current run, which FunctionAliasTransfer moves (inline: every
// event fired from a script asks).
inline i32 FunctionRunAliasCount(void) {
  if (!fnAliasDArray.count) return 0;
  InterpState *st = InterpCurrent();
  return st && fnReady ? fnAliasDArray.count - st->stAliasMark : 0;
}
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

// The handlers, grouped by family in their own files.
#define FUNCTION_DECLARE(name, handler, ...) void Fn##handler(InterpCell *result, InterpVar *args);
FUNCTION_LIST(FUNCTION_DECLARE)
#undef FUNCTION_DECLARE
