// Prints docs/builtins.md, the game makers' list of built-ins, from the built-in
// table itself: names, numbers, return and parameter types and parameter names
// come from FunctionTable, so the page cannot drift from the engine. The one-line
// notes are kept here, one per built-in; a built-in without a note, or a note
// without a built-in, fails the run, so a new table row cannot go undocumented.
//
// Regenerate: cmake --build build/release --target builtins-doc
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "script/code.h"
#include "scriptlib/fncmds.h"
#include "scriptlib/function.h"
#include "scriptlib/syshooks.h"

namespace {

// Headings, each placed before the built-in of that name (in table order).
const std::pair<const char *, const char *> kFamilies[] = {
    {"Version", "Script and debugging"},
    {"ParamInt", "Arguments of an event run by ResParseEvent"},
    {"Random", "Numbers"},
    {"IntToStr", "Strings"},
    {"MangleLoadTable", "String tables"},
    {"TimeGetYear", "Time"},
    {"Log", "Log"},
    {"AddGamePath", "Resources"},
    {"GuiMoveForward", "The gui tree"},
    {"StrListClear", "String lists"},
    {"GuiListboxAt", "List boxes"},
    {"ResPropGetInt", "Properties"},
    {"ResTypeStart", "Script-defined resource types"},
    {"ResName", "Resources (continued)"},
    {"DrawLine", "Drawing and fonts"},
    {"CSVGetStr", "CSV tables"},
    {"CVarGetStr", "Console variables and commands"},
    {"InputKeyCheck", "Input"},
    {"AudioPlay", "Audio"},
    {"FileExist", "Files"},
    {"ActorAddToTileMap", "Actors and tile maps"},
};

// What each built-in does and what it gives back when it fails.
const std::map<std::string, const char *> kNotes = {
    {"Version", "The engine's version number, 259."},
    {"LogLocalTable", "Logs the running script's locals to debug.log."},
    {"LogCallStack", "Logs the script call stack to debug.log."},
    {"Trace", "Non-zero turns tracing of the running script on, 0 off; debug.log says which."},
    {"Q7Version", "The language's version number, 265."},
    {"ParamInt", "Further argument number paramNum (from 0) of the ResParseEvent call that started this run; 0 when there is none or it is no int."},
    {"ParamStr", "The same for a str argument; \"\" on failure."},
    {"ParamResID", "The same for a resid argument; -1 on failure."},
    {"Random", "A random number from min to max."},
    {"RandomDeckShuffle", "Shuffles the one shared deck of the cards 0 to cardCount - 1; more than 1023 cards stop the engine."},
    {"RandomDeckGetCard", "Deals the next card of the deck; -1 when it is empty."},
    {"Dice", "The sum of numDice (1 to 255) rolls of a die of dieSize (at least 2) sides."},
    {"Bound", "value raised to min, then lowered to max."},
    {"Max", "The larger of the two."},
    {"Min", "The smaller of the two."},
    {"IntToStr", "The number in decimal."},
    {"IntToCommaStr", "The number with its digits grouped by three: 1234567 gives \"1,234,567\"."},
    {"IntToDecimalStr", "int / precision with decimals: 1234 and 100 give \"12.34\"."},
    {"StrCat", "str followed by strAdd."},
    {"StrFormatStr", "formatStr with its % entries filled from the further arguments (see the guide)."},
    {"StrCmp", "Compares with case, as strcmp: negative, 0 or positive."},
    {"StrICmp", "Compares without case: -1, 0 or 1."},
    {"StrNCmp", "StrCmp of at most numToCompare characters."},
    {"StrNICmp", "StrICmp of at most numToCompare characters."},
    {"StrLen", "The length in bytes."},
    {"StrIn", "1 when any of the further str arguments occurs in str, without case; else 0."},
    {"StrAt", "1 when word number position (from 0, words split by spaces) of str starts with substr, without case."},
    {"StrAtExact", "1 when word number position of str is substr, without case."},
    {"StrExact", "1 when the two are equal without case."},
    {"StrGetChar", "The byte at position, signed; 0 outside the text."},
    {"StrToInt", "The decimal number at the start of the text; 0 when there is none."},
    {"StrToLower", "A lower-case copy."},
    {"StrToUpper", "An upper-case copy."},
    {"StrCapFirst", "A copy with the first character in upper case."},
    {"StrToFilename", "A lower-case copy with blanks and punctuation turned into \"_\": \"My File.TXT\" gives \"my_file_txt\"."},
    {"StrLeft", "The first num characters."},
    {"StrRight", "The text from index num on: \"abcdef\" and 2 give \"cdef\"."},
    {"StrMid", "num characters from index start."},
    {"MangleLoadTable", "Reads the string-table text file str into the current string table."},
    {"MangleStrToStr", "str itself."},
    {"MangleSIDToStr", "The text of string id strID in the current string table; \"\" when it has none."},
    {"MangleStrToSID", "The string id of str, added to the current string table when it is not there."},
    {"MangleSIDToSID", "strID itself."},
    {"TimeGetYear", "The year of a script time."},
    {"TimeGetMonth", "Its month, 1 to 12."},
    {"TimeGetWeekday", "Its weekday, 1 (Sunday) to 7."},
    {"TimeGetDay", "Its day of the month."},
    {"TimeGetHour", "Its hour."},
    {"TimeGetMinute", "Its minute."},
    {"TimeGetSecond", "Its second."},
    {"TimeGetNow", "The script time now."},
    {"TimeMakeTime", "The script time of a local date and clock time (month 1 to 12)."},
    {"TimeGetMonthStr", "The month's name in lower case, \"january\" to \"december\"."},
    {"TimeGetWeekdayStr", "The weekday's name, \"sunday\" to \"saturday\"."},
    {"TimeGetClock24Str", "\"hh:mm:ss\"."},
    {"TimeGetClock12Str", "\"hh:mm:ss AM\" or \"hh:mm:ss PM\"."},
    {"TimeGetSunSetRise", "The script time of sunrise (setRise non-zero) or sunset on that date at whole degrees of latitude (north) and longitude (east); 0 when the sun does not rise or set."},
    {"TimeAddTime", "time with the amounts added to its year, month, day, hour, minute and second."},
    {"Log", "Writes str to the log channel (LOG_BOOT, LOG_ERROR, LOG_Q7SNOOP, LOG_DEBUG, or 4 for warning.log)."},
    {"LogStr", "Writes formatStr, filled from the further arguments, to the log channel."},
    {"AddGamePath", "Puts the directory path on top of the game paths and mounts its archives; -1."},
    {"ResSaveAsAbs", "Writes the resource's property file to exactly fileName in the game directory; an absolute path or one outside it is refused. 1 when written, else 0."},
    {"ResSaveAs", "Writes the resource's property file to fileName in the working directory; 1 or 0."},
    {"ResLoadAs", "Reads the property file fileName into the resource resName, made of type resTypeName when there is none; 1 or 0."},
    {"ResCreate", "Makes a resource of the type without a property file and runs its @LOADED; a type name that no type has stops the engine."},
    {"ResCreateWithPropFile", "Makes a resource of the type and reads propFile into it; a type name that no type has stops the engine."},
    {"ResValid", "1 when resID names a live resource."},
    {"ResByName", "The resource of that name, loaded when needed; a name that cannot be loaded stops the engine."},
    {"ResByNameFallbackID", "The resource of that name, loaded when needed; resid when it cannot be loaded, as when no file of that name (for an image, nor a valid cache of it) is there. A file that is there but broken still ends the engine."},
    {"ResDraw", "Draws the resource at x, y on the display."},
    {"ResParseEvent", "Runs label eventName (a str) of the resource now; further arguments are read there with ParamInt, ParamStr and ParamResID."},
    {"ResActive", "1 when the resource is live and was not loaded during the current frame."},
    {"UniqueName", "A resource name not in use yet: prefix and a hexadecimal number."},
    {"GuiMoveForward", "Swaps the gui with the sibling drawn after it; that sibling's id, or -1."},
    {"GuiMoveBackward", "Swaps the gui with the sibling drawn before it; that sibling's id, or -1."},
    {"GuiMoveFrontOf", "Moves the first gui to right in front of the second."},
    {"GuiMoveBackOf", "Moves the first gui to right behind the second."},
    {"GuiToFront", "Makes the gui the last drawn of its siblings."},
    {"GuiToBack", "Makes the gui the first drawn of its siblings."},
    {"GuiParent", "The gui's parent; -1 when none."},
    {"GuiChild", "The gui's first child; -1 when none."},
    {"GuiNext", "The gui's next sibling; -1 when none."},
    {"GuiPrev", "The gui's previous sibling; -1 when none."},
    {"GuiSiblingByName", "The sibling of the running gui with that name; -1 when none."},
    {"GuiUncleByName", "The sibling of the running gui's parent with that name; -1 when none."},
    {"GuiChildByName", "The child of parentID named childName (its name is the parent's, \"/\" and childName); -1 when none."},
    {"GuiAppendChild", "Makes childDC the last child of parentID; 0, or -1 when either is not live."},
    {"StrListClear", "Empties the list."},
    {"StrListAppend", "Appends the string; 1 when the list grew (an empty or duplicate string is refused), else 0."},
    {"StrListAt", "The entry at offset; \"\" when there is none. The list must have Indexed on, as every list box's own list has; a list made without it stops the engine."},
    {"StrListDelete", "Removes the first entry equal to str without case."},
    {"StrListToFile", "Writes the entries, one a line, to the file in the working directory; 1 or 0."},
    {"StrListLoadDir", "Appends the names of the files in directory dir of the game paths."},
    {"StrListLoadDirFiltered", "The same for the names whose extension is one of filter's, written as \"bmp|pcx\"."},
    {"StrListLoadCSVColumn", "Appends the column's cell of every data row of the CSV table."},
    {"GuiListboxAt", "The entry at offset of the list box's list; \"\" when there is none. Its own list is indexed; a list given to it (StrListID) that was made without Indexed stops the engine."},
    {"GuiListboxClear", "Empties the list box and clears its selection."},
    {"GuiListboxAppend", "Appends the string to the list box's list."},
    {"GuiListboxGetSelectedIndex", "The index of the selected entry; -1 when none."},
    {"GuiListboxSetSelectedIndex", "Selects the entry at index; an index below 0 or past the end clears the selection. Its own list is indexed; with a list given to it (StrListID) that was made without Indexed every index clears the selection."},
    {"GuiListboxGetSelected", "The selected entry; \"\" when none."},
    {"GuiListboxSetSelected", "Selects the first entry equal to the string without case; none clears the selection."},
    {"GuiDirListboxLoadDir", "Fills the directory list box from directory dir."},
    {"GuiListboxLoadDir", "StrListLoadDir on the list box's list."},
    {"GuiListboxLoadDirFiltered", "StrListLoadDirFiltered on the list box's list."},
    {"GuiListboxLoadCSVColumn", "StrListLoadCSVColumn on the list box's list."},
    {"ResPropGetInt", "The int (or bool) property's value; 0 on failure."},
    {"ResPropSetInt", "Sets the int (or bool) property; 1 when set, else 0."},
    {"ResPropGetStr", "The str property's text; \"\" on failure."},
    {"ResPropSetStr", "Copies the text into the str property, cut to its size; 1 or 0."},
    {"ResPropGetResID", "The resid property's value; -1 on failure."},
    {"ResPropSetResID", "Sets the resid property; 1 or 0."},
    {"ResPropAlias", "Binds the local named by the third argument to the property named by the second of resource resPropName for the rest of the run; 1 when bound."},
    {"ResTypeStart", "Opens the definition of a new type derived from parentName (\"\" for none); only while @BOOT of autoexec.q7 runs."},
    {"ResTypeAddProp", "Adds a property to the open type: propType RESPROP_TYPE_INT, _STR, _STRID, _RESID or _BOOL; propFlags RESPROP_FLAG_STREAM to read it from property files. The name is lower-cased while ForcePropNameLower is 1."},
    {"ResTypeAddExt", "Makes files of that extension load as the open type."},
    {"ResTypeEnd", "Closes the open type's definition."},
    {"ResName", "The resource's name; \"\" when it has none or is not live."},
    {"Mark", "Sets a release mark of that label; \"\" clears every mark."},
    {"Release", "Releases every resource made since the mark of that label (their @unload runs)."},
    {"DrawLine", "Draws a line from x, y to the point w, h in color (0xRRGGBB)."},
    {"DrawRect", "Draws a rectangle of w by h at x, y, filled and bordered."},
    {"DrawTextStr", "Draws formatStr, filled from the further arguments, in the font at x, y."},
    {"DrawTextRectStr", "The same, word-wrapped in the rectangle x, y, w, h."},
    {"TextfontGetHeight", "The height of str in the font, in pixels; 0 on failure."},
    {"TextfontGetWidth", "The width of str in the font, in pixels; 0 on failure."},
    {"CSVGetStr", "The cell of that column (header without case) in data row rowNumber; \"\" on failure."},
    {"CSVGetInt", "The same as a number; 0 on failure."},
    {"CSVSearch", "The first data row whose cell of that column equals rowKey without case; -1 when none."},
    {"CSVGetRowCount", "The number of data rows."},
    {"CVarGetStr", "The console variable's value as text; \"\" when there is none."},
    {"CVarSetStr", "Sets the console variable, making it when there is none."},
    {"CVarGetInt", "The int console variable's value; 0 otherwise."},
    {"CVarSetInt", "Sets the int console variable, making it when there is none."},
    {"CVarAlias", "Binds the local named localName to the console variable for the rest of the run, making the variable when there is none; 1 when bound."},
    {"Command", "Runs a console command line."},
    {"CommandPublishCVar", "Makes the commands \"+name\" (adds 1 to the int variable) and \"-name\" (sets it to 0) for key bindings."},
    {"InputKeyCheck", "1 while the key (an INPUT_ constant) is held down."},
    {"AudioPlay", "Plays the Sound once; the play's id, or -1 when it is no Sound."},
    {"AudioPlayLooped", "Plays the Sound in a loop; the play's id, or -1."},
    {"AudioStop", "Stops the plays of that id."},
    {"AudioIsPlaying", "1 while a play of that id is playing."},
    {"AudioGroupBegin", "Starts a group: the plays until AudioGroupEnd share the id returned."},
    {"AudioGroupEnd", "Ends the group."},
    {"AudioSetVolume", "Sets the volume of all sound, 0 to 65535 (values beyond are clamped): every mixed sample is scaled by the volume / 65536, so 65535 (the start) plays the mix unchanged, 16383 about a quarter as loud, 0 silence. The console variable \"AudioVolume\" shows it."},
    {"FileExist", "1 when the file is found in the game paths."},
    {"ActorAddToTileMap", "Puts the actor on the tile map."},
    {"ActorSetMXMY", "Moves the actor to milliX, milliY (thousandths of a pixel)."},
    {"ActorMoveToFront", "Does nothing but log that it is defunct."},
    {"ActorBroadcastEvent", "Runs the label for every actor of the tile map."},
    {"TileMapClear", "Empties every cell of the map."},
    {"TileMapAddTile", "Adds the Tile to the map's tile set; its tile number, or -1."},
    {"TileMapSetTile", "Puts tile tileNumber in the cell at row, col."},
    {"TileMapGetTileResID", "The Tile of that tile number; -1 when none."},
    {"TileMapGetTileNumberByName", "The tile number of the Tile of that name; -1 when none."},
    {"TileMapGetTileNumberByRowCol", "The tile number in the cell at row, col; -1 when none."},
    {"GuiTileMapGetRow", "The map row under screen point x, y of the tile-map view."},
    {"GuiTileMapGetCol", "The map column under screen point x, y of the tile-map view."},
};

std::string Signature(i32 index) {
  const FunctionEntry &f = FunctionTable[index];
  std::string s = FnTypeName(f.returnType & 0xFF);
  s += ' ';
  s += f.name;
  s += '(';
  const int n = FunctionParamCount(index);
  for (int k = 0; k < n; k++) {
    if (k) s += ", ";
    s += FnTypeName(f.paramTypes[k]);
    if (k < FUNCTION_PARAM_NAMES && f.paramNames[k]) {
      s += ' ';
      s += f.paramNames[k];
    }
  }
  return s + ')';
}

}  // namespace

int main() {
  // The table as the engine has it once its modules registered.
  SysHooksProgramStart();
  std::map<std::string, const char *> headings(std::begin(kFamilies), std::end(kFamilies));
  std::set<std::string> unused;
  for (const auto &h : headings) unused.insert(h.first);
  std::set<std::string> notesUnused;
  for (const auto &n : kNotes) notesUnused.insert(n.first);
  int faults = 0;

  std::string out =
      "# Q7 built-in functions\n\n"
      "<!-- Generated from the built-in table by docs/builtins_md.cpp; do not edit.\n"
      "     Regenerate: cmake --build build/release --target builtins-doc -->\n\n"
      "The built-ins in the order of the engine's table (the console command `flist` lists\n"
      "them the same way); the number is the one compiled code calls a built-in by. Names\n"
      "compare without case; `...` takes any number of further arguments of any type. A\n"
      "resid that names no live resource is refused with the failure result given (0, -1\n"
      "or \"\") unless a line says otherwise. Script times are seconds counted from local\n"
      "midnight of 1 February 1970. The [guide](guide.md) describes the language.\n";
  for (i32 i = 0; i < FUNCTION_COUNT; i++) {
    const char *name = FunctionTable[i].name;
    auto h = headings.find(name);
    if (h != headings.end()) {
      out += "\n## " + std::string(h->second) + "\n\n| # | Built-in | What it does |\n|---|---|---|\n";
      unused.erase(name);
    }
    if (i == 0 && h == headings.end()) {
      fprintf(stderr, "builtins_md: the first built-in, %s, has no heading\n", name);
      faults++;
    }
    auto note = kNotes.find(name);
    if (note == kNotes.end()) {
      fprintf(stderr, "builtins_md: %s has no note\n", name);
      faults++;
      continue;
    }
    notesUnused.erase(name);
    out += "| " + std::to_string(i) + " | `" + Signature(i) + "` | " + note->second + " |\n";
  }
  for (const std::string &name : unused) {
    fprintf(stderr, "builtins_md: heading before %s, which is no built-in\n", name.c_str());
    faults++;
  }
  for (const std::string &name : notesUnused) {
    fprintf(stderr, "builtins_md: note for %s, which is no built-in\n", name.c_str());
    faults++;
  }
  if (faults) return 1;
  fputs(out.c_str(), stdout);
  return 0;
}
