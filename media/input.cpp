#include "media/input.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/cvar.h"
#include "core/deck.h"
#include "core/index.h"
#include "core/log.h"
#include "core/platform.h"
#include "core/system.h"
#include "media/animation.h"
#include "media/blit.h"
#include "media/video.h"
#include "res/res.h"
#include "res/restype.h"
#include "script/sysvar.h"

namespace {

// ---- Key names, in registration order (the order of first-match lookups) ----

struct KeyRow {
  i32 code;
  const char *name;
};

// The punctuation keys look themselves up by their own character; the other rows
// have no ascii.
#define KEY_ROW(name, code) {code, #name},
const KeyRow singleKeys[] = {INPUT_KEYS_SINGLE(KEY_ROW)};
const KeyRow punctuationKeys[] = {INPUT_KEYS_PUNCTUATION(KEY_ROW)};
const KeyRow modifierKeys[] = {INPUT_KEYS_MODIFIER(KEY_ROW)};
const KeyRow keypadKeys[] = {INPUT_KEYS_KEYPAD(KEY_ROW)};
const KeyRow navigationKeys[] = {INPUT_KEYS_NAVIGATION(KEY_ROW)};
#undef KEY_ROW

// Joystick directions follow the buttons: LEFT, RIGHT, UP, DOWN.
enum {
  JOY_LEFT = INPUT_JOY_BUTTONS,
  JOY_RIGHT,
  JOY_UP,
  JOY_DOWN,
};

// Shifted characters of the US layout, by unshifted code.
const struct {
  u8 from, to;
} shiftedChars[] = {
    {39, 34}, {44, 60}, {45, 95}, {46, 62}, {47, 63}, {48, 41}, {49, 33},
    {50, 64}, {51, 35}, {52, 36}, {53, 37}, {54, 94}, {55, 38}, {56, 42},
    {57, 40}, {59, 58}, {61, 43}, {91, 123}, {92, 124}, {93, 125}, {96, 126},
};

// ---- Module state ----

InputState inputState = [] {
  InputState s{};
  for (InputJoystickState &j : s.joy) j.x = j.y = INPUT_JOY_CENTRE;
  return s;
}();

Index inputIndex;
Deck inputStateDeck;
Deck inputNameDeck;
bool stackReady = false;
bool namesReady = false;
bool builtinsRegistered = false;

i32 inputCursorID = -1;
i32 inputMouseActive = 1;
i32 inputJoystickEnabled[2] = {0, 0};

struct RepeatState {
  i32 armed;
  i32 repeating;
  i32 key;
  u32 last;   // input clock of the press or the last repeat
  u32 clock;  // ms, the sum of the tick lengths given to the keyboard poll
} inputRepeatState;

// The platform's last report; it may fill only the entries it knows.
u8 platformKeys[INPUT_STATE_KEYS];
u32 platformButtons[INPUT_MOUSE_BUTTONS];

// Where a button was pressed, when the platform said.
struct Where {
  bool known;
  i32 x, y;
};
const Where nowhere = {false, 0, 0};

// Presses between polls. The pollers compare state, so a key or button pressed and
// released between two polls would never reach a handler: the platform reports each
// press and release from its event queue, and what the state scan does not see is
// replayed, each press down at one poll and up at the next, in the order they came.
// (A departure from a pure state scan, which loses every tap shorter than a tick.)
struct QueuedPress {
  i32 code;
  u32 pressed;   // place of the press among presses and releases; 0 for a held modifier's release
  u32 released;  // place of its release, 0 while held
  bool scanMay;  // this poll's scan may report it as an ordinary held key
  Where at;      // a button's press: where the pointer was
};
QueuedPress pending[INPUT_QUEUE_PRESSES];
int pendingCount = 0;
i32 sentDown[INPUT_QUEUE_PRESSES];  // codes a queued press sent down at the last poll
int sentDownCount = 0;
u32 queueOrder = 0;
bool queueDropLogged = false;

CVar *cvarYawRate, *cvarPitchRate, *cvarDeadZone, *cvarMouseX, *cvarMouseY, *cvarRepeatDelay,
    *cvarRepeatInterval;

const InputPlatform sdlPlatform = {
    InputSDLInit,
    InputSDLUnInit,
    InputSDLGetKeys,
    InputSDLGetMouse,
    InputSDLWarpMouse,
    {[](InputState *s) { return InputSDLGetJoystick1(s); },
     [](InputState *s) { return InputSDLGetJoystick2(s); }},
    InputSDLGetEventMouse,
};
const InputPlatform *platform = &sdlPlatform;

const InputCursorProcs playerProcs = {
    [](Res *player, i32 id, i32 frame) {
      AnimationPlayerSetAnimation((AnimationPlayer *)player, id, frame);
    },
    [](Res *player) { AnimationPlayerAnimate((AnimationPlayer *)player); },
    [](Res *player) { return ((AnimationPlayer *)player)->AnimationID; },
};
InputCursorProcs cursorProcs = playerProcs;

// ---- Names ----

void ReadyNameDeck(void) {
  if (namesReady) return;
  DeckInit(&inputNameDeck, "inputNameDeck", (i32)sizeof(InputKeyName), 512);
  namesReady = true;
}

// A built-in key's constant goes into the table once, however often the names are
// rebuilt; a name added later always adds its own.
void AddName(i32 code, const char *name, u8 ascii, bool builtin) {
  ReadyNameDeck();
  if (!name) name = "";
  InputKeyName *k = (InputKeyName *)DeckAppend(&inputNameDeck);
  memset(k, 0, sizeof *k);
  k->code = (u32)code;
  if (strlen(name) >= INPUT_NAME_BYTES)
    Log(LOG_ERROR, "InputNameAdd: truncating key name string\n");
  StrBoundedCopy(k->name, name, sizeof k->name);
  k->ascii = ascii;
  char constant[64];
  snprintf(constant, sizeof constant, "INPUT_%s", name);
  if (builtin) CodeSysVarAddOnce(constant, CODE_TYPE_INT, code);
  else CodeSysVarAddDynamic(constant, CODE_TYPE_INT, code);
}

void AddRows(const KeyRow *rows, size_t n, bool ownAscii) {
  for (size_t i = 0; i < n; i++)
    AddName(rows[i].code, rows[i].name, ownAscii ? (u8)rows[i].code : 0, true);
}

void AddNumbered(const char *format, int count, i32 firstCode) {
  char name[INPUT_NAME_BYTES];
  for (int i = 0; i < count; i++) {
    snprintf(name, sizeof name, format, i + 1);
    AddName(firstCode + i, name, 0, true);
  }
}

// "autoexec.cfg" binds keys before InputInit runs, so the names are made on first need.
void RegisterBuiltins(void) {
  if (builtinsRegistered) return;
  builtinsRegistered = true;
  AddRows(singleKeys, sizeof singleKeys / sizeof *singleKeys, false);
  for (int i = 0; i < 10; i++) {
    const char name[2] = {(char)('0' + i), 0};
    AddName(INPUT_0 + i, name, (u8)name[0], true);
  }
  for (int i = 0; i < 26; i++) {
    const char name[2] = {(char)('A' + i), 0};
    AddName(INPUT_A + i, name, (u8)name[0], true);
  }
  AddRows(punctuationKeys, sizeof punctuationKeys / sizeof *punctuationKeys, true);
  AddRows(modifierKeys, sizeof modifierKeys / sizeof *modifierKeys, false);
  AddNumbered("F%d", INPUT_F_KEYS, INPUT_F1);
  AddRows(keypadKeys, sizeof keypadKeys / sizeof *keypadKeys, false);
  AddRows(navigationKeys, sizeof navigationKeys / sizeof *navigationKeys, false);
  AddNumbered("MOUSE%d", INPUT_MOUSE_BUTTONS, INPUT_MOUSE1);
  static const char *const directions[] = {"LEFT", "RIGHT", "UP", "DOWN"};
  for (int j = 0; j < 2; j++) {
    const i32 base = j ? INPUT_JOY2BUTTON1 : INPUT_JOY1BUTTON1;
    AddNumbered(j ? "JOY2BUTTON%d" : "JOY1BUTTON%d", INPUT_JOY_BUTTONS, base);
    for (int d = 0; d < 4; d++) {
      char name[INPUT_NAME_BYTES];
      snprintf(name, sizeof name, "JOY%d%s", j + 1, directions[d]);
      AddName(base + JOY_LEFT + d, name, 0, true);
    }
  }
}

// ---- Stack and events ----

void ReadyStack(void) {
  if (stackReady) return;
  IndexInit(&inputIndex, 1024, "inputIndex", 0);
  DeckInit(&inputStateDeck, "inputStateDeck", (i32)sizeof(InputState), 2048);
  stackReady = true;
}

u32 Modifiers(void) {
  return (inputState.alt ? INPUT_FLAG_ALT : 0) | (inputState.shift ? INPUT_FLAG_SHIFT : 0) |
         (inputState.control ? INPUT_FLAG_CONTROL : 0);
}

void Send(i32 type, i32 code, u32 flags, i32 x, i32 y) {
  InputEvent e = {type, code, flags | Modifiers(), x, y};
  InputDispatch(&e);
}

void SendMouse(i32 code, u32 flags) {
  Send(INPUT_TYPE_MOUSE, code, flags, inputState.mouseX, inputState.mouseY);
}

u32 DownOrUp(u32 now) { return now ? INPUT_FLAG_DOWN : INPUT_FLAG_UP; }

void RefreshModifiers(void) {
  const u8 *k = inputState.keys;
  inputState.shift = k[INPUT_LEFTSHIFT] || k[INPUT_RIGHTSHIFT];
  inputState.control = k[INPUT_LEFTCONTROL] || k[INPUT_RIGHTCONTROL];
  inputState.alt = k[INPUT_LEFTALT] || k[INPUT_RIGHTALT];
  if (k[INPUT_CAPSLOCK]) inputState.shift = !inputState.shift;
}

// The mouse position, its console variables and the motion event that tells the
// handlers (the guis hit-test there).
void MoveMouse(i32 x, i32 y) {
  inputState.mouseX = x;
  inputState.mouseY = y;
  if (cvarMouseX) CVarSetInt(cvarMouseX, x);
  if (cvarMouseY) CVarSetInt(cvarMouseY, y);
  SendMouse(INPUT_MOUSEMOTION, 0);
}

// A key that went down repeats while held; any other change ends the repeat.
void ArmRepeat(i32 code, bool arm) {
  RepeatState &r = inputRepeatState;
  r.armed = arm;
  if (!arm) return;
  r.repeating = 0;
  r.key = code;
  r.last = r.clock;
}

// ---- Presses between polls ----

bool IsButton(i32 code) { return code >= INPUT_MOUSE1 && code < INPUT_MOUSE1 + INPUT_MOUSE_BUTTONS; }

// Down as the handlers see it.
bool Held(i32 code) {
  return IsButton(code) ? inputState.buttons[code - INPUT_MOUSE1] != 0 : inputState.keys[code] != 0;
}

void SetHeld(i32 code, bool down) {
  if (IsButton(code))
    inputState.buttons[code - INPUT_MOUSE1] = down;
  else
    inputState.keys[code] = down;
}

// Down as the platform last reported it.
bool PlatformHeld(i32 code) {
  return IsButton(code) ? platformButtons[code - INPUT_MOUSE1] != 0 : platformKeys[code] != 0;
}

// A button's event goes where the button was pressed: the pointer moves there for it
// and back after, so the gui under the pointer at the press takes it, however far the
// pointer went before the poll. (Relative mode keeps a position of its own: no such move.)
void SendCode(i32 code, u32 flags, const Where &at) {
  if (!IsButton(code)) {
    Send(INPUT_TYPE_KEYBOARD, code, flags, 0, 0);
    return;
  }
  const i32 x = inputState.mouseX, y = inputState.mouseY;
  const bool away = at.known && inputState.grabCount <= 0 && (at.x != x || at.y != y);
  if (away) MoveMouse(at.x, at.y);
  SendMouse(code, flags);
  if (away) MoveMouse(x, y);
}

// A change the queue sends: the state and the modifiers the handlers read, the event,
// and the repeat (arm: the key stays down and repeats).
void SendChange(i32 code, bool down, bool arm, const Where &at) {
  SetHeld(code, down);
  RefreshModifiers();
  SendCode(code, DownOrUp(down), at);
  ArmRepeat(code, down && arm);
}

u32 NextOrder(void) {
  if (++queueOrder == 0) queueOrder = 1;  // 0 means "not released"
  return queueOrder;
}

// Wraps like the counter: a few hundred places apart at most.
bool OrderBefore(u32 a, u32 b) { return (i32)(a - b) < 0; }

int FindPending(i32 code) {
  for (int i = 0; i < pendingCount; i++)
    if (pending[i].code == code) return i;
  return -1;
}

void RemovePending(int i) {
  memmove(&pending[i], &pending[i + 1], (size_t)(pendingCount - i - 1) * sizeof *pending);
  pendingCount--;
}

// Appends to the queue; past its bound the oldest entry goes, with one warning.
void Enqueue(const QueuedPress &p) {
  if (pendingCount == INPUT_QUEUE_PRESSES) {
    if (!queueDropLogged)
      Log(LOG_WARNING, "InputQueueKey: more than %d presses between polls, dropping the oldest\n",
          (int)INPUT_QUEUE_PRESSES);
    queueDropLogged = true;
    RemovePending(0);
  }
  pending[pendingCount++] = p;
}

bool SentDown(i32 code) {
  for (int i = 0; i < sentDownCount; i++)
    if (sentDown[i] == code) return true;
  return false;
}

void ClearQueue(void) {
  pendingCount = sentDownCount = 0;
  queueDropLogged = false;
}

// The queued presses sent down at the last poll go up, in their order.
void SendQueuedUps(void) {
  const int n = sentDownCount;
  sentDownCount = 0;
  for (int i = 0; i < n; i++) SendChange(sentDown[i], false, false, nowhere);
}

// The presses at the head of the queue that are still held are the ones a plain state
// scan sees: it reports them as it always has. A press behind one that was already
// released waits for its turn, or it would overtake it.
void MarkScanMay(void) {
  bool head = true;
  for (int i = 0; i < pendingCount; i++) {
    if (!pending[i].pressed) continue;  // a held modifier's release: the scan's own
    head = head && !pending[i].released && !Held(pending[i].code);
    pending[i].scanMay = head;
  }
}

// Whether the scan may report code going down; a press the scan reports leaves the
// queue, and where it was made goes to at.
bool ScanTakesPress(i32 code, Where *at) {
  const int i = FindPending(code);
  if (i < 0) return true;
  if (!pending[i].scanMay) return false;
  if (at) *at = pending[i].at;
  RemovePending(i);
  return true;
}

// Whether the scan may report code going up. A held modifier let go behind presses the
// queue has still to send is theirs to release, in its place: Control held, E tapped and
// Control let go within one tick is Control+E, not E.
bool ScanTakesRelease(i32 code) {
  bool pressBefore = false;
  for (int i = 0; i < pendingCount; i++) {
    if (!pending[i].pressed && pending[i].code == code) return !pressBefore;
    pressBefore = pressBefore || pending[i].pressed;
  }
  return true;
}

// Whether another key's press comes among the queued presses before code's own next one.
bool PressBeforeOwn(i32 code) {
  for (int i = 0; i < pendingCount; i++)
    if (pending[i].pressed) return pending[i].code != code;
  return false;
}

// After the scan: the presses it did not report, in the order they came. They go down
// together while each was pressed before any of the others was released (a chord such
// as shift and a letter); a press after such a release, or a second press of a key that
// is down, waits for the next poll. A press still held when sent becomes an ordinary
// held key, which the scan releases; any other goes up at the next poll and never repeats.
void SendQueuedPresses(void) {
  bool limited = false;
  u32 limit = 0;  // the first release among the presses sent at this poll
  while (pendingCount > 0) {
    const QueuedPress p = pending[0];
    if (limited && !OrderBefore(p.pressed ? p.pressed : p.released, limit)) break;
    if (!p.pressed) {
      // A held modifier released and pressed again between two polls looks held throughout
      // to the scan; the presses queued in between were made without it.
      RemovePending(0);
      if (Held(p.code) && PressBeforeOwn(p.code)) SendChange(p.code, false, false, nowhere);
      continue;
    }
    if (Held(p.code)) {
      if (SentDown(p.code)) break;
      // Released and pressed again between two polls while held: it stays held.
      RemovePending(0);
      continue;
    }
    RemovePending(0);
    const bool stays = !p.released && PlatformHeld(p.code);
    if (!stays) sentDown[sentDownCount++] = p.code;
    if (p.released && (!limited || OrderBefore(p.released, limit))) {
      limit = p.released;
      limited = true;
    }
    SendChange(p.code, true, stays && !IsButton(p.code) && !InputIsModifier(p.code), p.at);
  }
  if (pendingCount == 0) queueDropLogged = false;
}

Res *CursorPlayer(void) { return ResByID(inputCursorID); }

// ---- The steps of a poll, in the order InputUpdate takes them ----

// The platform's position and buttons; in relative mode the pointer goes back to the
// centre and the mouse moves by its distance from there. The result is the position
// of this poll.
void ReadMouse(i32 *x, i32 *y) {
  *x = inputState.mouseX;
  *y = inputState.mouseY;
  i32 px = *x, py = *y;
  platform->getMouse(platformButtons, &px, &py);
  if (inputState.grabCount <= 0) {
    *x = px;
    *y = py;
    return;
  }
  const i32 cx = systemInfo.videoCentreX, cy = systemInfo.videoCentreY;
  platform->warpMouse(cx, cy);
  const i32 dx = WrapSub(px, cx), dy = WrapSub(py, cy);
  if (!dx && !dy) return;
  *x = WrapAdd(*x, dx);
  *y = WrapAdd(*y, dy);
  inputState.yaw += (float)dx * CVarGetFloat(cvarYawRate);
  inputState.pitch += (float)dy * CVarGetFloat(cvarPitchRate);
}

// The buttons that changed since the last poll, lowest first; a press the queue holds
// is the scan's only while MarkScanMay lets it be.
void ScanButtons(void) {
  u32 before[INPUT_MOUSE_BUTTONS];
  memcpy(before, inputState.buttons, sizeof before);
  Where at[INPUT_MOUSE_BUTTONS] = {};
  for (int i = 0; i < INPUT_MOUSE_BUTTONS; i++) {
    const u32 now = platformButtons[i] != 0;
    if (now != before[i] && (!now || ScanTakesPress(INPUT_MOUSE1 + i, &at[i])))
      inputState.buttons[i] = now;
  }
  for (int i = 0; i < INPUT_MOUSE_BUTTONS; i++)
    if (inputState.buttons[i] != before[i])
      SendCode(INPUT_MOUSE1 + i, DownOrUp(inputState.buttons[i]), at[i]);
}

void AnimateCursor(void) {
  if (cursorProcs.animate)
    if (Res *player = CursorPlayer()) cursorProcs.animate(player);
}

// The input clock grows by ms; the keys that changed since the last poll, lowest
// first, with the modifiers they make.
void ScanKeys(int ms) {
  inputRepeatState.clock += (u32)ms;
  u8 before[INPUT_STATE_KEYS];
  memcpy(before, inputState.keys, sizeof before);
  platform->getKeys(platformKeys);
  // Releases first: the presses the scan takes leave the queue, and a release waits
  // only behind the presses still in it.
  for (i32 code = 0; code < INPUT_STATE_KEYS; code++)
    if (before[code] && !platformKeys[code] && ScanTakesRelease(code)) inputState.keys[code] = 0;
  for (i32 code = 0; code < INPUT_STATE_KEYS; code++)
    if (!before[code] && platformKeys[code] && ScanTakesPress(code, nullptr)) inputState.keys[code] = 1;
  RefreshModifiers();
  for (i32 code = 0; code < INPUT_STATE_KEYS; code++) {
    if (inputState.keys[code] == before[code]) continue;
    const bool down = inputState.keys[code] != 0;
    Send(INPUT_TYPE_KEYBOARD, code, DownOrUp(down), 0, 0);
    ArmRepeat(code, down && !InputIsModifier(code));
  }
}

void SendRepeats(void) {
  RepeatState &r = inputRepeatState;
  if (!r.armed) return;
  if (!r.repeating) {
    const i32 delay = CVarGetInt(cvarRepeatDelay);
    if ((i32)(r.clock - r.last) <= delay) return;
    Send(INPUT_TYPE_KEYBOARD, r.key, INPUT_FLAG_REPEAT, 0, 0);
    r.last += (u32)delay;
    r.repeating = 1;
  }
  // An interval below 1 ms, set from the console, would repeat without end.
  i32 interval = CVarGetInt(cvarRepeatInterval);
  if (interval < 1) interval = 1;
  while ((i32)(r.clock - r.last) > interval) {
    Send(INPUT_TYPE_KEYBOARD, r.key, INPUT_FLAG_REPEAT, 0, 0);
    r.last += (u32)interval;
  }
}

void PollJoystick(int j) {
  const i32 type = j ? INPUT_TYPE_JOY2 : INPUT_TYPE_JOY1;
  const i32 base = j ? INPUT_JOY2BUTTON1 : INPUT_JOY1BUTTON1;
  InputJoystickState &joy = inputState.joy[j];
  const InputJoystickState before = joy;
  if (!platform->getJoystick[j] || !platform->getJoystick[j](&inputState)) {
    Log(LOG_ERROR, j ? "Joystick read error: Joystick2 Disabled\n"
                     : "Joystick read error: Joystick1 Disabled\n");
    inputJoystickEnabled[j] = 0;
    return;
  }
  for (int i = 0; i < INPUT_JOY_BUTTONS; i++)
    if (joy.buttons[i] != before.buttons[i]) Send(type, base + i, DownOrUp(joy.buttons[i]), 0, 0);
  if (joy.x == before.x && joy.y == before.y) return;
  Send(type, j ? INPUT_JOY2AXIS : INPUT_JOY1AXIS, 0, joy.x, joy.y);
  const int64_t dz = CVarGetInt(cvarDeadZone);
  struct Direction {
    int offset;
    bool was, now;
  } directions[] = {
      {JOY_UP, before.y < INPUT_JOY_CENTRE - dz, joy.y < INPUT_JOY_CENTRE - dz},
      {JOY_DOWN, before.y > INPUT_JOY_CENTRE + dz, joy.y > INPUT_JOY_CENTRE + dz},
      {JOY_LEFT, before.x < INPUT_JOY_CENTRE - dz, joy.x < INPUT_JOY_CENTRE - dz},
      {JOY_RIGHT, before.x > INPUT_JOY_CENTRE + dz, joy.x > INPUT_JOY_CENTRE + dz},
  };
  for (const Direction &d : directions)
    if (d.was != d.now) Send(type, base + d.offset, DownOrUp(d.now), 0, 0);
}

}  // namespace

void InputInit(void) {
  memset(&inputState, 0, sizeof inputState);
  inputRepeatState = {};
  inputMouseActive = 1;
  inputJoystickEnabled[0] = inputJoystickEnabled[1] = 0;
  memset(platformKeys, 0, sizeof platformKeys);
  memset(platformButtons, 0, sizeof platformButtons);
  ClearQueue();
  for (InputJoystickState &j : inputState.joy) j.x = j.y = INPUT_JOY_CENTRE;
  cvarYawRate = CVarCreateFloat("inputMouseYawRate", 0.5f, CVAR_FLAG_ARCHIVE);
  cvarPitchRate = CVarCreateFloat("inputMousePitchRate", 0.5f, CVAR_FLAG_ARCHIVE);
  cvarDeadZone = CVarCreateInt("inputJoystickDeadZone", 12000, CVAR_FLAG_ARCHIVE);
  cvarMouseX = CVarCreateInt("inputMouseX", 0, 1);
  cvarMouseY = CVarCreateInt("inputMouseY", 0, 1);
  cvarRepeatDelay = CVarCreateInt("inputKeyRepeatDelay", 500, CVAR_FLAG_ARCHIVE);
  cvarRepeatInterval = CVarCreateInt("inputKeyRepeat", 125, CVAR_FLAG_ARCHIVE);
  ReadyStack();
  RegisterBuiltins();
  if (platform->init) platform->init();
  Res *player = ResCreateWithPropFileByTypeID(AnimationPlayerTypeID(), 0, nullptr, nullptr);
  inputCursorID = player ? player->rID : -1;
}

void InputUnInit(void) {
  if (platform->unInit) platform->unInit();
  ClearQueue();
  Log(LOG_BOOT, "InputUnInit: Freeing input index storage\n");
  if (stackReady) {
    IndexFree(&inputIndex);
    DeckFree(&inputStateDeck);
    stackReady = false;
  }
  if (namesReady) {
    DeckFree(&inputNameDeck);
    namesReady = false;
    builtinsRegistered = false;
  }
}

void InputHandlerPush(InputHandler handler) {
  ReadyStack();
  *(InputState *)DeckAppend(&inputStateDeck) = inputState;
  IndexInsert(&inputIndex, reinterpret_cast<void *>(handler), nullptr);
}

void InputHandlerPop(void) {
  if (!stackReady || inputIndex.count == 0) return;
  if (InputState *saved = (InputState *)DeckLast(&inputStateDeck)) {
    inputState = *saved;
    DeckRemove(&inputStateDeck, saved);
  }
  IndexDeleteElement(&inputIndex, inputIndex.count - 1, nullptr);
}

void InputDispatch(InputEvent *event) {
  if (!stackReady || !event) return;
  // A handler may push or pop handlers; the count is read again for every step.
  for (i32 i = inputIndex.count - 1; i >= 0; i--) {
    if (i >= inputIndex.count) continue;
    InputHandler handler = reinterpret_cast<InputHandler>(inputIndex.data[i]);
    if (handler(event)) return;
  }
}

// One poll. The mouse goes first: its motion, every poll, before any button; then the
// queue's taps of the last poll go up, before the scans can report those codes down
// again; the scans report what stayed held, the queue then what they missed; the
// repeat comes last, from the keys as they are after all that.
void InputUpdate(int ms) {
  if (!systemInfo.systemStarted) return;
  i32 x, y;
  ReadMouse(&x, &y);
  MoveMouse(x, y);
  SendQueuedUps();
  MarkScanMay();
  ScanButtons();
  AnimateCursor();
  ScanKeys(ms);
  SendQueuedPresses();
  SendRepeats();
  for (int j = 0; j < 2; j++)
    if (inputJoystickEnabled[j]) PollJoystick(j);
}

void InputQueueKey(i32 code, int down) {
  if (!systemInfo.systemStarted || code < 0 || code >= INPUT_STATE_KEYS) return;
  int last = pendingCount - 1;
  while (last >= 0 && pending[last].code != code) last--;
  if (!down) {
    if (last >= 0 && !pending[last].released) pending[last].released = NextOrder();
    else if (last < 0 && InputIsModifier(code) && Held(code))
      Enqueue({code, 0, NextOrder(), false, nowhere});
    return;
  }
  // Pressed again without a release: the platform's own key repeat.
  if (last >= 0 && !pending[last].released) return;
  Where at = nowhere;
  if (IsButton(code) && platform->getEventMouse)
    at.known = platform->getEventMouse(&at.x, &at.y) != 0;
  Enqueue({code, NextOrder(), 0, false, at});
}

int InputGetKeyState(int code) {
  return code >= 0 && code < INPUT_STATE_KEYS ? inputState.keys[code] != 0 : 0;
}

void InputGetMousePos(i32 *x, i32 *y) {
  if (x) *x = inputState.mouseX;
  if (y) *y = inputState.mouseY;
}

char InputEventToChar(const InputEvent *event) {
  if (!event || event->ieType != INPUT_TYPE_KEYBOARD) return 0;
  const i32 code = event->ieCode;
  if (code < 0 || code > 255) return 0;
  if (!(event->ieFlags & INPUT_FLAG_SHIFT)) return (char)code;
  if (code >= 'a' && code <= 'z') return (char)(code - 32);
  for (const auto &s : shiftedChars)
    if (s.from == code) return (char)s.to;
  return (char)code;
}

const char *InputNameFromCode(i32 code) {
  RegisterBuiltins();
  for (InputKeyName *k = (InputKeyName *)DeckFirst(&inputNameDeck); k;
       k = (InputKeyName *)DeckNext(k))
    if ((i32)k->code == code) return k->name;
  return nullptr;
}

i32 InputCodeFromName(const char *name) {
  RegisterBuiltins();
  if (!name) return -1;
  const bool single = name[0] && !name[1];
  const int upper = toupper((unsigned char)name[0]);
  for (InputKeyName *k = (InputKeyName *)DeckFirst(&inputNameDeck); k;
       k = (InputKeyName *)DeckNext(k)) {
    if (strcasecmp(k->name, name) == 0) return (i32)k->code;
    if (single && k->ascii && upper == k->ascii) return (i32)k->code;
  }
  return -1;
}

void InputNameAdd(i32 code, const char *name, u8 ascii) {
  RegisterBuiltins();
  AddName(code, name, ascii, false);
}

void InputAddModifiers(InputEvent *event) {
  if (event) event->ieFlags |= Modifiers();
}

int InputIsModifier(i32 code) {
  return (code >= INPUT_CAPSLOCK && code <= INPUT_RIGHTALT) || code == INPUT_NUMLOCK;
}

void InputSetCursor(i32 id) {
  Res *player = CursorPlayer();
  if (player && cursorProcs.setAnimation) cursorProcs.setAnimation(player, id, -1);
}

i32 InputGetCursor(void) {
  Res *player = CursorPlayer();
  return player && cursorProcs.getAnimation ? cursorProcs.getAnimation(player) : -1;
}

void InputDrawCursor(void) {
  if (CVarGetInt(cvarUseHardwareMouse)) return;
  VideoSurface *display = VideoGetPrimary();
  if (!display) return;
  i32 saved[4];
  VideoSetClip(display, 0, 0, display->vsWidth - 1, display->vsHeight - 1, saved);
  Res *player = CursorPlayer();
  if (inputMouseActive && player) ResDraw(player, inputState.mouseX, inputState.mouseY, -1, -1);
  VideoSetClipRect(display, saved, nullptr);
}

void InputMouseGrab(void) {
  if (++inputState.grabCount != 1) return;
  if (inputMouseActive) SendMouse(INPUT_MOUSEINACTIVE, 0);
  inputMouseActive = 0;
  platform->warpMouse(systemInfo.videoCentreX, systemInfo.videoCentreY);
}

void InputMouseUngrab(void) {
  // An ungrab without a grab would leave the count below 0 and the next grab unseen.
  if (inputState.grabCount <= 0) return;
  if (--inputState.grabCount != 0) return;
  if (!inputMouseActive) SendMouse(INPUT_MOUSEACTIVE, 0);
  inputMouseActive = 1;
}

void InputSetMouseActive(int active) {
  active = active != 0;
  if (active != inputMouseActive) SendMouse(active ? INPUT_MOUSEACTIVE : INPUT_MOUSEINACTIVE, 0);
  inputMouseActive = active;
}

void InputSetJoystickEnabled(int joystick, int enabled) {
  if (joystick == 1 || joystick == 2) inputJoystickEnabled[joystick - 1] = enabled != 0;
}

const InputState *InputGetState(void) { return &inputState; }

void InputSetPlatform(const InputPlatform *p) { platform = p ? p : &sdlPlatform; }

void InputSetCursorProcs(const InputCursorProcs *procs) {
  cursorProcs = procs ? *procs : playerProcs;
}
