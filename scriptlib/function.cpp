#include "scriptlib/function.h"

#include <cctype>
#include <string>
#include <unordered_map>

#include "script/compile.h"
#include "script/sysvar.h"

namespace {

constexpr u8 N = CODE_TYPE_NONE;
constexpr u8 I = CODE_TYPE_INT;
constexpr u8 S = CODE_TYPE_STR;
constexpr u8 R = CODE_TYPE_RESID;
constexpr u8 E = CODE_TYPE_ETC;

}  // namespace

// Name, handler, return type, parameter types, parameter names.
const FunctionEntry FunctionTable[FUNCTION_COUNT + 1] = {
    {"Version", FnVersion, I, {}, {}},
    {"LogLocalTable", FnLogLocalTable, N, {}, {}},
    {"LogCallStack", FnLogCallStack, N, {}, {}},
    {"Trace", FnTrace, N, {I}, {"traceOnOff"}},
    {"Q7Version", FnQ7Version, I, {}, {}},
    {"ParamInt", FnParamInt, I, {I}, {"paramNum"}},
    {"ParamStr", FnParamStr, S, {I}, {"paramNum"}},
    {"ParamResID", FnParamResID, R, {I}, {"paramNum"}},
    {"Random", FnRandom, I, {I, I}, {"min", "max"}},
    {"RandomDeckShuffle", FnRandomDeckShuffle, N, {I}, {"cardCount"}},
    {"RandomDeckGetCard", FnRandomDeckGetCard, I, {}, {}},
    {"Dice", FnDice, I, {I, I}, {"numDice", "dieSize"}},
    {"Bound", FnBound, I, {I, I, I}, {"min", "value", "max"}},
    {"Max", FnMax, I, {I, I}, {"valueA", "valueB"}},
    {"Min", FnMin, I, {I, I}, {"valueA", "valueB"}},
    {"IntToStr", FnIntToStr, S, {I}, {"int"}},
    {"IntToCommaStr", FnIntToCommaStr, S, {I}, {"int"}},
    {"IntToDecimalStr", FnIntToDecimalStr, S, {I, I}, {"int", "precision"}},
    {"StrCat", FnStrCat, S, {S, S}, {"str", "strAdd"}},
    {"StrFormatStr", FnStrFormatStr, S, {S, E}, {"formatStr", "variableList"}},
    {"StrCmp", FnStrCmp, I, {S, S}, {"str1", "str2"}},
    {"StrICmp", FnStrICmp, I, {S, S}, {"str1", "str2"}},
    {"StrNCmp", FnStrNCmp, I, {S, S, I}, {"str1", "str2", "numToCompare"}},
    {"StrNICmp", FnStrNICmp, I, {S, S, I}, {"str1", "str2", "numToCompare"}},
    {"StrLen", FnStrLen, I, {S}, {"str"}},
    {"StrIn", FnStrIn, I, {S, E}, {"str", "substr ..."}},
    {"StrAt", FnStrAt, I, {S, S, I}, {"substr", "str", "position"}},
    {"StrAtExact", FnStrAtExact, I, {S, S, I}, {"substr", "str", "position"}},
    {"StrExact", FnStrExact, I, {S, S}, {"str1", "str2"}},
    {"StrGetChar", FnStrGetChar, I, {S, I}, {"str", "position"}},
    {"StrToInt", FnStrToInt, I, {S}, {"str"}},
    {"StrToLower", FnStrToLower, S, {S}, {"str"}},
    {"StrToUpper", FnStrToUpper, S, {S}, {"str"}},
    {"StrCapFirst", FnStrCapFirst, S, {S}, {"str"}},
    {"StrToFilename", FnStrToFilename, S, {S}, {"str"}},
    {"StrLeft", FnStrLeft, S, {S, I}, {"str", "num"}},
    {"StrRight", FnStrRight, S, {S, I}, {"str", "num"}},
    {"StrMid", FnStrMid, S, {S, I, I}, {"str", "start", "num"}},
    {"MangleLoadTable", FnMangleLoadTable, N, {S}, {"str"}},
    {"MangleStrToStr", FnMangleStrToStr, S, {S}, {"str"}},
    {"MangleSIDToStr", FnMangleSIDToStr, S, {I}, {"strID"}},
    {"MangleStrToSID", FnMangleStrToSID, I, {S}, {"str"}},
    {"MangleSIDToSID", FnMangleSIDToSID, I, {I}, {"strID"}},
    {"TimeGetYear", FnTimeGetYear, I, {I}, {"time"}},
    {"TimeGetMonth", FnTimeGetMonth, I, {I}, {"time"}},
    {"TimeGetWeekday", FnTimeGetWeekday, I, {I}, {"time"}},
    {"TimeGetDay", FnTimeGetDay, I, {I}, {"time"}},
    {"TimeGetHour", FnTimeGetHour, I, {I}, {"time"}},
    {"TimeGetMinute", FnTimeGetMinute, I, {I}, {"time"}},
    {"TimeGetSecond", FnTimeGetSecond, I, {I}, {"time"}},
    {"TimeGetNow", FnTimeGetNow, I, {}, {}},
    {"TimeMakeTime", FnTimeMakeTime, I, {I, I, I, I, I, I}, {"yy", "mm", "dd", "h", "m", "s"}},
    {"TimeGetMonthStr", FnTimeGetMonthStr, S, {I}, {"time"}},
    {"TimeGetWeekdayStr", FnTimeGetWeekdayStr, S, {I}, {"time"}},
    {"TimeGetClock24Str", FnTimeGetClock24Str, S, {I}, {"time"}},
    {"TimeGetClock12Str", FnTimeGetClock12Str, S, {I}, {"time"}},
    {"TimeGetSunSetRise", FnTimeGetSunSetRise, I, {I, I, I, I, I, I},
     {"yy", "mm", "dd", "lat", "long", "setRise"}},
    {"TimeAddTime", FnTimeAddTime, I, {I, I, I, I, I, I, I},
     {"time", "yy", "mm", "dd", "h", "m", "s"}},
    {"Log", FnLog, N, {I, S}, {"logChannel", "str"}},
    {"LogStr", FnLogStr, N, {I, S, E}, {"logChannel", "formatStr", "variableList"}},
    {"AddGamePath", FnAddGamePath, I, {S}, {"path"}},
    {"ResSaveAsAbs", FnResSaveAsAbs, I, {R, S}, {"resID", "fileName"}},
    {"ResSaveAs", FnResSaveAs, I, {R, S}, {"resID", "fileName"}},
    {"ResLoadAs", FnResLoadAs, I, {S, S, S}, {"resTypeName", "resName", "fileName"}},
    {"ResCreate", FnResCreate, R, {S, S}, {"typeName", "resName"}},
    {"ResCreateWithPropFile", FnResCreateWithPropFile, R, {S, S, S},
     {"typeName", "resName", "propFile"}},
    {"ResValid", FnResValid, I, {R}, {"resID"}},
    {"ResByName", FnResByName, R, {S}, {"resName"}},
    {"ResByNameFallbackID", FnResByNameFallbackID, R, {S, R}, {"resName", "resid"}},
    {"ResDraw", FnResDraw, N, {R, I, I}, {"resID", "x", "y"}},
    {"ResParseEvent", FnResParseEvent, N, {R, E}, {"resID", "eventName"}},
    {"ResActive", FnResActive, I, {R}, {"resID"}},
    {"UniqueName", FnUniqueName, S, {S}, {"prefix"}},
    {"GuiMoveForward", FnGuiMoveForward, R, {R}, {"guiID"}},
    {"GuiMoveBackward", FnGuiMoveBackward, R, {R}, {"guiID"}},
    {"GuiMoveFrontOf", FnGuiMoveFrontOf, N, {R, R}, {"guiID", "guiID"}},
    {"GuiMoveBackOf", FnGuiMoveBackOf, N, {R, R}, {"guiID", "guiID"}},
    {"GuiToFront", FnGuiToFront, N, {R}, {"guiID"}},
    {"GuiToBack", FnGuiToBack, N, {R}, {"guiID"}},
    {"GuiParent", FnGuiParent, R, {R}, {"guiID"}},
    {"GuiChild", FnGuiChild, R, {R}, {"guiID"}},
    {"GuiNext", FnGuiNext, R, {R}, {"guiID"}},
    {"GuiPrev", FnGuiPrev, R, {R}, {"guiID"}},
    {"GuiSiblingByName", FnGuiSiblingByName, R, {S}, {"siblingName"}},
    {"GuiUncleByName", FnGuiUncleByName, R, {S}, {"uncleName"}},
    {"GuiChildByName", FnGuiChildByName, R, {R, S}, {"parentID", "childName"}},
    {"GuiAppendChild", FnGuiAppendChild, R, {R, R}, {"parentID", "childDC"}},
    {"StrListClear", FnStrListClear, N, {R}, {"StrList"}},
    {"StrListAppend", FnStrListAppend, I, {R, S}, {"StrList", "string"}},
    {"StrListAt", FnStrListAt, S, {R, I}, {"StrList", "offset"}},
    {"StrListDelete", FnStrListDelete, N, {R, S}, {"StrList", "str"}},
    {"StrListToFile", FnStrListToFile, I, {R, S}, {"StrList", "abs_path_to_filename"}},
    {"StrListLoadDir", FnStrListLoadDir, N, {R, S}, {"StrList", "dir"}},
    {"StrListLoadDirFiltered", FnStrListLoadDirFiltered, N, {R, S, S},
     {"StrList", "dir", "filter"}},
    {"StrListLoadCSVColumn", FnStrListLoadCSVColumn, N, {R, R, S},
     {"StrList", "csvID", "columnName"}},
    {"GuiListboxAt", FnGuiListboxAt, S, {R, I}, {"guiListbox", "offset"}},
    {"GuiListboxClear", FnGuiListboxClear, N, {R}, {"guiListbox"}},
    {"GuiListboxAppend", FnGuiListboxAppend, N, {R, S}, {"guiListbox", "string"}},
    {"GuiListboxGetSelectedIndex", FnGuiListboxGetSelectedIndex, I, {R}, {"guiListbox"}},
    {"GuiListboxSetSelectedIndex", FnGuiListboxSetSelectedIndex, N, {R, I},
     {"guiListbox", "index"}},
    {"GuiListboxGetSelected", FnGuiListboxGetSelected, S, {R}, {"guiListbox"}},
    {"GuiListboxSetSelected", FnGuiListboxSetSelected, N, {R, S}, {"guiListbox", "string"}},
    {"GuiDirListboxLoadDir", FnGuiDirListboxLoadDir, N, {R, S}, {"guiDirListbox", "dir"}},
    {"GuiListboxLoadDir", FnStrListLoadDir, N, {R, S}, {"guiListbox", "dir"}},
    {"GuiListboxLoadDirFiltered", FnStrListLoadDirFiltered, N, {R, S, S},
     {"guiListbox", "dir", "filter"}},
    {"GuiListboxLoadCSVColumn", FnStrListLoadCSVColumn, N, {R, R, S},
     {"guiListboxID", "csvID", "columnName"}},
    {"ResPropGetInt", FnResPropGetInt, I, {R, S}, {"resID", "propName"}},
    {"ResPropSetInt", FnResPropSetInt, I, {R, S, I}, {"resID", "propName", "intValue"}},
    {"ResPropGetStr", FnResPropGetStr, S, {R, S}, {"resID", "propName"}},
    {"ResPropSetStr", FnResPropSetStr, I, {R, S, S}, {"resID", "propName", "strValue"}},
    {"ResPropGetResID", FnResPropGetResID, R, {R, S}, {"resID", "propName"}},
    {"ResPropSetResID", FnResPropSetResID, I, {R, S, R}, {"resID", "propName", "resIDValue"}},
    {"ResPropAlias", FnResPropAlias, I, {R, S, S}, {"resPropName", "localName", nullptr}},
    {"ResTypeStart", FnResTypeStart, I, {S, S}, {"parentName", "typeName"}},
    {"ResTypeAddProp", FnResTypeAddProp, I, {S, I, I}, {"propName", "propType", "propFlags"}},
    {"ResTypeAddExt", FnResTypeAddExt, I, {S}, {"fileExtension"}},
    {"ResTypeEnd", FnResTypeEnd, I, {}, {}},
    {"ResName", FnResName, S, {R}, {"resID"}},
    {"Mark", FnMark, N, {S}, {nullptr}},
    {"Release", FnRelease, N, {S}, {nullptr}},
    {"DrawLine", FnDrawLine, N, {I, I, I, I, I, I}, {"x", "y", "w", "h", "color", "thickness"}},
    {"DrawRect", FnDrawRect, N, {I, I, I, I, I, I, I},
     {"x", "y", "w", "h", "fillColor", "borderColor", "borderThickness"}},
    {"DrawTextStr", FnDrawTextStr, N, {R, I, I, S, E},
     {"textfontID", "x", "y", "formatStr", "variableList"}},
    {"DrawTextRectStr", FnDrawTextRectStr, N, {R, I, I, I, I, S, E},
     {"textfontID", "x", "y", "w", "h", "formatStr", "variableList"}},
    {"TextfontGetHeight", FnTextfontGetHeight, I, {R, S}, {"textfontID", "str"}},
    {"TextfontGetWidth", FnTextfontGetWidth, I, {R, S}, {"textfontID", "str"}},
    {"CSVGetStr", FnCSVGetStr, S, {R, S, I}, {"cvsResID", "columnName", "rowNumber"}},
    {"CSVGetInt", FnCSVGetInt, I, {R, S, I}, {"cvsResID", "columnName", "rowNumber"}},
    {"CSVSearch", FnCSVSearch, I, {R, S, S}, {"cvsResID", "columnName", "rowKey"}},
    {"CSVGetRowCount", FnCSVGetRowCount, I, {R}, {"cvsResID"}},
    {"CVarGetStr", FnCVarGetStr, S, {S}, {"name"}},
    {"CVarSetStr", FnCVarSetStr, N, {S, S}, {"name", "value"}},
    {"CVarGetInt", FnCVarGetInt, I, {S}, {"name"}},
    {"CVarSetInt", FnCVarSetInt, N, {S, I}, {"name", "value"}},
    {"CVarAlias", FnCVarAlias, I, {S, S}, {"cvarName", "localName"}},
    {"Command", FnCommand, N, {S}, {"consoleCommand"}},
    {"CommandPublishCVar", FnCommandPublishCVar, N, {S}, {"cvarName"}},
    {"InputKeyCheck", FnInputKeyCheck, I, {I}, {"key"}},
    {"AudioPlay", FnAudioPlay, I, {R}, {"soundResID"}},
    {"AudioPlayLooped", FnAudioPlayLooped, I, {R}, {"soundResID"}},
    {"AudioStop", FnAudioStop, N, {I}, {"soundID"}},
    {"AudioIsPlaying", FnAudioIsPlaying, I, {I}, {"soundID"}},
    {"AudioGroupBegin", FnAudioGroupBegin, I, {}, {}},
    {"AudioGroupEnd", FnAudioGroupEnd, N, {}, {}},
    {"AudioSetVolume", FnAudioSetVolume, N, {I}, {"Volume_UINT16"}},
    {"FileExist", FnFileExist, I, {S}, {"fileName"}},
    {"ActorAddToTileMap", FnActorAddToTileMap, N, {R, R}, {"actorID", "tileMapID"}},
    {"ActorSetMXMY", FnActorSetMXMY, N, {R, I, I}, {"actorID", "milliX", "milliY"}},
    {"ActorMoveToFront", FnActorMoveToFront, N, {R}, {"actorID"}},
    {"ActorBroadcastEvent", FnActorBroadcastEvent, N, {R, S}, {"tileMapID", "label"}},
    {"TileMapClear", FnTileMapClear, N, {R}, {"tileMapID"}},
    {"TileMapAddTile", FnTileMapAddTile, I, {R, R}, {"tileMapID", "tileID"}},
    {"TileMapSetTile", FnTileMapSetTile, N, {R, I, I, I}, {"tileMapID", "row", "col", "tileNumber"}},
    {"TileMapGetTileResID", FnTileMapGetTileResID, R, {R, I}, {"tileMapID", "tileNumber"}},
    {"TileMapGetTileNumberByName", FnTileMapGetTileNumberByName, I, {R, S},
     {"tileMapID", "tileName"}},
    {"TileMapGetTileNumberByRowCol", FnTileMapGetTileNumberByRowCol, I, {R, I, I},
     {"tileMapID", "row", "col"}},
    {"GuiTileMapGetRow", FnGuiTileMapGetRow, I, {R, I, I}, {"guiTileMapID", "x", "y"}},
    {"GuiTileMapGetCol", FnGuiTileMapGetCol, I, {R, I, I}, {"guiTileMapID", "x", "y"}},
    {nullptr, nullptr, N, {}, {}},
};

namespace {

// Lower-cased names to indices, built at first use: the compiler asks for
// every identifier it reads.
const std::unordered_map<std::string, i32> &NameIndex() {
  static const std::unordered_map<std::string, i32> index = [] {
    std::unordered_map<std::string, i32> m;
    for (i32 i = 0; i < FUNCTION_COUNT; i++) {
      std::string key = FunctionTable[i].name;
      for (char &c : key) c = (char)tolower((unsigned char)c);
      m.emplace(key, i);
    }
    return m;
  }();
  return index;
}

int FindForCompiler(const char *name, CompileFunction *out) {
  i32 i = FunctionFind(name);
  if (i < 0) return -1;
  out->name = FunctionTable[i].name;
  out->returnType = FunctionTable[i].returnType;
  out->paramTypes = FunctionTable[i].paramTypes;
  return i;
}

// The compiler sits below the library and reaches the table through its hook.
struct InstallCompileHook {
  InstallCompileHook() { compileFindFunction = FindForCompiler; }
} installCompileHook;

}  // namespace

i32 FunctionFind(const char *name) {
  if (!name) return -1;
  char key[NAME_MAX_LEN + 1];
  size_t n = 0;
  for (; name[n]; n++) {
    if (n >= NAME_MAX_LEN) return -1;  // longer than every built-in name
    key[n] = (char)tolower((unsigned char)name[n]);
  }
  key[n] = 0;
  const auto &index = NameIndex();
  auto it = index.find(std::string(key, n));
  return it == index.end() ? -1 : it->second;
}

int FunctionParamCount(i32 index) {
  if (index < 0 || index >= FUNCTION_COUNT) return 0;
  int n = 0;
  while (n < FUNCTION_PARAM_TYPES && FunctionTable[index].paramTypes[n]) n++;
  return n;
}
