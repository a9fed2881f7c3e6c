// Small stand-in for the input module until it lands: the handler stack and the key names.
#include "media/input.h"

#include <cctype>
#include <cstdio>
#include <strings.h>

namespace {

// Keeps two fixed tables: a stack of input handlers, and a list of keys that maps codes to names
// and back. An event goes to the newest handler first and stops at the first one that returns
// true. The key list fills itself on the first lookup in either direction, and both lookups scan
// it from the start, so the earliest match wins.
InputHandler handlers[16];
int handlerCount = 0;

struct KeyName {
  i32 code;
  char name[18];
  // Upper-case character that also names the key, or 0 when the key has just its full name.
  char ascii;
};

// Register fills 159 of these slots and Add does no bounds check, so added keys must keep the
// total within 200.
KeyName keys[200];
int keyCount = 0;

void Add(i32 code, const char *name, char ascii) {
  KeyName &k = keys[keyCount++];
  k.code = code;
  StrBoundedCopy(k.name, name, sizeof k.name);
  k.ascii = ascii;
}

// The code advances with the number: F1 is 263, so F12 is 274.
void AddRange(const char *format, int first, int last, i32 code) {
  char name[18];
  for (int i = first; i <= last; i++, code++) {
    snprintf(name, sizeof name, format, i);
    Add(code, name, 0);
  }
}

void Register(void) {
  // A non-zero count marks the list as built, so later lookups add no duplicates.
  if (keyCount) return;
  Add(0, "ESCAPE", 0); Add(8, "BACKSPACE", 0); Add(9, "TAB", 0); Add(10, "ENTER", 0);
  Add(32, "SPACE", 0);
  for (int i = 0; i <= 9; i++) { char n[2] = {(char)('0' + i), 0}; Add(48 + i, n, n[0]); }
  // Letters carry the lower-case code but an upper-case name: A is stored under 97.
  for (int i = 0; i < 26; i++) { char n[2] = {(char)('A' + i), 0}; Add(97 + i, n, n[0]); }
  const char *punct[] = {"TILDE", "MINUS", "EQUAL", "LEFTBRACKET", "RIGHTBRACKET",
                         "BACKSLASH", "SEMICOLON", "QUOTE", "COMMA", "PERIOD", "SLASH"};
  const char codes[] = {96, 45, 61, 91, 93, 92, 59, 39, 44, 46, 47};
  for (int i = 0; i < 11; i++) Add(codes[i], punct[i], codes[i]);
  const char *mods[] = {"CAPSLOCK", "LEFTSHIFT", "LEFTCONTROL", "LEFTALT",
                        "RIGHTSHIFT", "RIGHTCONTROL", "RIGHTALT"};
  for (int i = 0; i < 7; i++) Add(256 + i, mods[i], 0);
  AddRange("F%d", 1, 12, 263);
  const char *nums[] = {"NUMLOCK", "NUMSLASH", "NUMSTAR", "NUMMINUS", "NUM7", "NUM8",
                        "NUM9", "NUMPLUS", "NUM4", "NUM5", "NUM6", "NUM1", "NUM2",
                        "NUM3", "NUMENTER", "NUM0", "NUMPERIOD"};
  for (int i = 0; i < 17; i++) Add(278 + i, nums[i], 0);
  const char *nav[] = {"PRINTSCREEN", "SCROLLLOCK", "PAUSE", "UPARROW", "LEFTARROW",
                       "RIGHTARROW", "DOWNARROW", "INSERT", "HOME", "PAGEUP", "DELETE",
                       "END", "PAGEDOWN"};
  for (int i = 0; i < 13; i++) Add(296 + i, nav[i], 0);
  AddRange("MOUSE%d", 1, 10, 309);
  AddRange("JOY1BUTTON%d", 1, 20, 322);
  Add(342, "JOY1LEFT", 0); Add(343, "JOY1RIGHT", 0); Add(344, "JOY1UP", 0);
  Add(345, "JOY1DOWN", 0);
  AddRange("JOY2BUTTON%d", 1, 20, 347);
  Add(367, "JOY2LEFT", 0); Add(368, "JOY2RIGHT", 0); Add(369, "JOY2UP", 0);
  Add(370, "JOY2DOWN", 0);
}

}  // namespace

void InputHandlerPush(InputHandler handler) {
  // A seventeenth handler is dropped silently.
  if (handlerCount < 16) handlers[handlerCount++] = handler;
}

void InputDispatch(InputEvent *event) {
  for (int i = handlerCount - 1; i >= 0; i--)
    if (handlers[i](event)) return;
}

const char *InputNameFromCode(i32 code) {
  Register();
  for (int i = 0; i < keyCount; i++)
    if (keys[i].code == code) return keys[i].name;
  return nullptr;
}

i32 InputCodeFromName(const char *name) {
  Register();
  if (!name) return -1;
  for (int i = 0; i < keyCount; i++) {
    if (strcasecmp(keys[i].name, name) == 0) return keys[i].code;
    // Lets a single character stand for its key: "-" finds MINUS and gives 45. The typed character
    // is folded to upper case to match the stored one.
    if (name[0] && !name[1] && keys[i].ascii && toupper((unsigned char)name[0]) == keys[i].ascii)
      return keys[i].code;
  }
  return -1;
}
