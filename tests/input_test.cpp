// The input poller over a fake platform: key, mouse and joystick changes become
// events on the handler stack; key names, characters, repeat and relative mode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "media/animation.h"
#include "media/blit.h"
#include "media/video.h"
#include "res/res.h"
#include "res/respool.h"
#include "res/restype.h"
#include "core/system.h"
#include "core_fixture.h"
#include "media/input.h"
#include "script/sysvar.h"

namespace {

// What the fake platform reports on the next poll.
u8 fakeKeys[INPUT_STATE_KEYS];
u32 fakeButtons[INPUT_MOUSE_BUTTONS];
i32 fakeX = 0, fakeY = 0;
std::vector<std::string> warps;
InputJoystickState fakeJoy;
int joyReads = 0, joyFailAt = -1;

const InputPlatform fakePlatform = {
    nullptr,
    nullptr,
    [](u8 *down) { memcpy(down, fakeKeys, sizeof fakeKeys); },
    [](u32 *buttons, i32 *x, i32 *y) {
      memcpy(buttons, fakeButtons, sizeof fakeButtons);
      *x = fakeX;
      *y = fakeY;
    },
    [](i32 x, i32 y) { warps.push_back(std::to_string(x) + "," + std::to_string(y)); },
    {[](InputState *s) {
       if (joyReads++ == joyFailAt) return 0;
       s->joy[0] = fakeJoy;
       return 1;
     },
     nullptr},
};

std::vector<std::string> events;

// "K A D|S" style: type letter, key name ("#319" for a code without one), flags, and
// the position when not 0,0.
std::string Describe(const InputEvent *e) {
  static const char *const types[] = {"K", "M", "J1", "J2"};
  const char *name = InputNameFromCode(e->ieCode);
  std::string s = std::string(types[e->ieType & 3]) + " ";
  s += (name ? name : "#" + std::to_string(e->ieCode)) + " ";
  static const struct {
    u32 flag;
    const char *name;
  } names[] = {{INPUT_FLAG_DOWN, "D"},  {INPUT_FLAG_UP, "U"},    {INPUT_FLAG_REPEAT, "R"},
               {INPUT_FLAG_SHIFT, "S"}, {INPUT_FLAG_CONTROL, "C"}, {INPUT_FLAG_ALT, "A"}};
  std::string f;
  for (const auto &n : names)
    if (e->ieFlags & n.flag) f += (f.empty() ? "" : "|") + std::string(n.name);
  s += f.empty() ? "-" : f;
  if (e->ieX || e->ieY) s += " @" + std::to_string(e->ieX) + "," + std::to_string(e->ieY);
  return s;
}

int Record(InputEvent *e) {
  events.push_back(Describe(e));
  return 0;
}

class InputTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    memset(fakeKeys, 0, sizeof fakeKeys);
    memset(fakeButtons, 0, sizeof fakeButtons);
    fakeX = fakeY = 0;
    warps.clear();
    joyReads = 0;
    joyFailAt = -1;
    CVarInit();
    // The cursor is a resource: the poller keeps its player from the start.
    ResTypeInit();
    ResInit(1 << 20);
    BeforeInit();
    InputSetPlatform(&fakePlatform);
    InputInit();
    systemInfo.systemStarted = 1;
    InputHandlerPush(Record);
  }
  void TearDown() override {
    InputUnInit();
    ResUnInit();
    CVarUnInit();
    TempDirTest::TearDown();
  }
  virtual void BeforeInit() {}
  // One tick; returns the events it sent, mouse motion left out unless asked for.
  static std::vector<std::string> Tick(int ms = 62, bool withMotion = false) {
    events.clear();
    InputUpdate(ms);
    std::vector<std::string> out;
    for (const std::string &e : events)
      if (withMotion || e.rfind("M #319 ", 0) != 0) out.push_back(e);
    return out;
  }
  using Events = std::vector<std::string>;
};

TEST_F(InputTest, KeyNamesLookUpBothWaysAndBecomeScriptConstants) {
  const struct {
    const char *name;
    i32 code;
  } cases[] = {
      {"escape", 0},    {"`", 96},        {"!", -1},        {"a", 97},         {"Z", 122},
      {"7", 55},        {"=", 61},        {"tilde", 96},    {"F12", 274},      {"numperiod", 294},
      {"PAGEDOWN", 308}, {"mouse10", 318}, {"JOY1DOWN", 345}, {"joy2button20", 366},
      {"JOY2DOWN", 370}, {"", -1},        {"MOUSEMOTION", -1}, {nullptr, -1},
  };
  for (const auto &c : cases) EXPECT_EQ(InputCodeFromName(c.name), c.code) << c.name;
  EXPECT_EQ(InputNameFromCode(319), nullptr);
  EXPECT_STREQ(InputNameFromCode(96), "TILDE");
  EXPECT_STREQ(InputNameFromCode(262), "RIGHTALT");
  // Every named code comes back by its name, and the codes that have one are the
  // groups' keys, the digits and letters, the F keys, the mouse buttons and each
  // joystick's buttons and four directions.
#define ONE_KEY(name, code) +1
  const int groupKeys = 0 INPUT_KEYS_SINGLE(ONE_KEY) INPUT_KEYS_PUNCTUATION(ONE_KEY)
      INPUT_KEYS_MODIFIER(ONE_KEY) INPUT_KEYS_KEYPAD(ONE_KEY) INPUT_KEYS_NAVIGATION(ONE_KEY);
#undef ONE_KEY
  int named = 0;
  for (i32 code = 0; code < INPUT_STATE_KEYS; code++) {
    const char *name = InputNameFromCode(code);
    if (!name) continue;
    named++;
    EXPECT_EQ(InputCodeFromName(name), code) << name;
  }
  EXPECT_EQ(named, groupKeys + 10 + 26 + INPUT_F_KEYS + INPUT_MOUSE_BUTTONS +
                       2 * (INPUT_JOY_BUTTONS + 4));
  auto constant = [](const char *name) -> i32 {
    const cSysVar *t = CodeSysVarTable();
    for (i32 i = 0; i < CodeSysVarCount(); i++)
      if (strcmp(t[i].cText, name) == 0) return (i32)(u32)t[i].cData;
    return -999;
  };
  EXPECT_EQ(constant("INPUT_A"), 97);
  EXPECT_EQ(constant("INPUT_ESCAPE"), 0);
  EXPECT_EQ(constant("INPUT_JOY2DOWN"), 370);
  EXPECT_EQ(constant("INPUT_MOUSEMOTION"), -999);
  // A long name is cut in the table, whole in its constant.
  InputNameAdd(400, "ABCDEFGHIJKLMNOPQRSTU", 0);
  EXPECT_STREQ(InputNameFromCode(400), "ABCDEFGHIJKLMNOPQ");
  EXPECT_EQ(constant("INPUT_ABCDEFGHIJKLMNOPQRSTU"), 400);
  EXPECT_NE(ReadFile("error.log").find("err: InputNameAdd: truncating key name string\n"),
            std::string::npos);
  InputUnInit();
  EXPECT_NE(ReadFile("boot.log").find("bt!: InputUnInit: Freeing input index storage\n"),
            std::string::npos);
}

TEST_F(InputTest, EventCharactersFollowTheUSLayout) {
  const struct {
    i32 type, code;
    u32 flags;
    char expected;
  } cases[] = {
      {INPUT_TYPE_KEYBOARD, 'a', INPUT_FLAG_DOWN, 'a'},
      {INPUT_TYPE_KEYBOARD, 'a', INPUT_FLAG_SHIFT, 'A'},
      {INPUT_TYPE_KEYBOARD, '2', INPUT_FLAG_SHIFT, '@'},
      {INPUT_TYPE_KEYBOARD, '`', INPUT_FLAG_SHIFT, '~'},
      {INPUT_TYPE_KEYBOARD, '\'', INPUT_FLAG_SHIFT, '"'},
      {INPUT_TYPE_KEYBOARD, ']', INPUT_FLAG_SHIFT, '}'},
      {INPUT_TYPE_KEYBOARD, ' ', INPUT_FLAG_SHIFT, ' '},
      {INPUT_TYPE_KEYBOARD, 10, 0, 10},
      {INPUT_TYPE_KEYBOARD, 255, 0, (char)255},
      {INPUT_TYPE_KEYBOARD, 256, 0, 0},
      {INPUT_TYPE_KEYBOARD, 300, INPUT_FLAG_SHIFT, 0},
      {INPUT_TYPE_MOUSE, 'a', 0, 0},
  };
  for (const auto &c : cases) {
    InputEvent e = {c.type, c.code, c.flags, 0, 0};
    EXPECT_EQ(InputEventToChar(&e), c.expected) << c.code << " " << c.flags;
  }
  // Caps lock inverts a held shift: the letter comes out lower case.
  fakeKeys['a'] = fakeKeys[INPUT_CAPSLOCK] = fakeKeys[INPUT_LEFTSHIFT] = 1;
  EXPECT_EQ(Tick(), (Events{"K A D", "K CAPSLOCK D", "K LEFTSHIFT D"}));
  InputEvent a = {INPUT_TYPE_KEYBOARD, 'a', INPUT_FLAG_DOWN, 0, 0};
  InputAddModifiers(&a);
  EXPECT_EQ(InputEventToChar(&a), 'a');
  fakeKeys[INPUT_CAPSLOCK] = 0;
  EXPECT_EQ(Tick(), (Events{"K CAPSLOCK U|S"}));
  InputAddModifiers(&a);
  EXPECT_EQ(InputEventToChar(&a), 'A');
}

TEST_F(InputTest, KeysSendDownUpAndRepeatWithTheHeldModifiers) {
  // tick: keys to change before it (code, state), then the events it must send.
  // Ticks of 62 ms with the defaults (500, 125): the press at clock 62 repeats
  // first at 620 (558 > 500), then whenever 125 ms more have passed.
  struct Step {
    std::vector<std::pair<int, int>> keys;
    Events expected;
  };
  const Step steps[] = {
      {{{INPUT_LEFTCONTROL, 1}}, {"K LEFTCONTROL D|C"}},
      {{{'a', 1}}, {"K A D|C"}},
      {{}, {}}, {{}, {}}, {{}, {}}, {{}, {}}, {{}, {}}, {{}, {}}, {{}, {}}, {{}, {}},
      {{}, {"K A R|C"}},  // 9 ticks after the press
      {{}, {}},
      {{}, {"K A R|C"}},
      {{}, {}},
      {{}, {"K A R|C"}},
      {{{INPUT_LEFTCONTROL, 0}}, {"K LEFTCONTROL U"}},  // a modifier change stops the repeat
      {{}, {}}, {{}, {}}, {{}, {}},
      {{{'a', 0}, {'b', 1}, {'c', 1}}, {"K A U", "K B D", "K C D"}},
      {{}, {}}, {{}, {}}, {{}, {}}, {{}, {}}, {{}, {}}, {{}, {}}, {{}, {}}, {{}, {}},
      {{}, {"K C R"}},  // the last key down repeats
      {{{'c', 0}}, {"K C U"}},  // and its release ends the repeat
      {{}, {}}, {{}, {}}, {{}, {}}, {{}, {}}, {{}, {}}, {{}, {}}, {{}, {}}, {{}, {}}, {{}, {}},
      {{{INPUT_RIGHTALT, 1}, {INPUT_RIGHTSHIFT, 1}}, {"K RIGHTSHIFT D|S|A", "K RIGHTALT D|S|A"}},
  };
  int n = 0;
  for (const Step &step : steps) {
    for (const auto &k : step.keys) fakeKeys[k.first] = (u8)k.second;
    EXPECT_EQ(Tick(), step.expected) << "tick " << n;
    n++;
  }
  EXPECT_EQ(InputGetKeyState('b'), 1);
  EXPECT_EQ(InputGetKeyState('c'), 0);
  EXPECT_EQ(InputGetKeyState(-1), 0);
  EXPECT_EQ(InputGetKeyState(512), 0);
}

TEST_F(InputTest, RepeatTimesAreStrictAndUseTheCurrentSettings) {
  // A delay of exactly 8 ticks does not repeat on the eighth: the test is "more than".
  CVarSet("inputKeyRepeatDelay", "496");
  fakeKeys['x'] = 1;
  Tick();
  std::vector<int> repeats;
  for (int t = 1; t <= 12; t++)
    if (!Tick().empty()) repeats.push_back(t);
  EXPECT_EQ(repeats, (std::vector<int>{9, 11}));
  // An interval of 0 repeats once a millisecond instead of without end: first the
  // 133 ms since the last repeat (less the one that must pass), then 1 per ms.
  CVarSet("inputKeyRepeat", "0");
  EXPECT_EQ(Tick(10).size(), 132u);
  EXPECT_EQ(Tick(10).size(), 10u);
  // A long tick after the press sends the first repeat and the due ones together.
  CVarSet("inputKeyRepeat", "125");
  CVarSet("inputKeyRepeatDelay", "500");
  fakeKeys['x'] = 0;
  Tick();
  fakeKeys['x'] = 1;
  Tick();
  EXPECT_EQ(Tick(1000), (Events{"K X R", "K X R", "K X R", "K X R"}));
}

TEST_F(InputTest, MouseSendsMotionEveryTickThenChangedButtons) {
  fakeX = 10;
  fakeY = 20;
  EXPECT_EQ(Tick(62, true), (Events{"M #319 - @10,20"}));
  EXPECT_EQ(Tick(62, true), (Events{"M #319 - @10,20"}));  // unmoved: still one motion
  EXPECT_EQ(CVarGetInt(CVarFind("inputMouseX")), 10);
  EXPECT_EQ(CVarGetInt(CVarFind("inputMouseY")), 20);
  fakeButtons[0] = fakeButtons[7] = 1;
  fakeX = 11;
  EXPECT_EQ(Tick(62, true), (Events{"M #319 - @11,20", "M MOUSE1 D @11,20", "M MOUSE8 D @11,20"}));
  fakeButtons[0] = 0;
  fakeKeys[INPUT_LEFTSHIFT] = 1;
  // The mouse is polled before the keyboard: its events carry last tick's modifiers.
  EXPECT_EQ(Tick(62, true), (Events{"M #319 - @11,20", "M MOUSE1 U @11,20", "K LEFTSHIFT D|S"}));
  EXPECT_EQ(Tick(62, true), (Events{"M #319 S @11,20"}));
  i32 x, y;
  InputGetMousePos(&x, &y);
  EXPECT_EQ(x * 100 + y, 1120);
}

TEST_F(InputTest, GrabbedMouseMovesByItsDistanceFromTheCentre) {
  systemInfo.videoCentreX = 320;
  systemInfo.videoCentreY = 240;
  fakeX = 100;
  fakeY = 50;
  Tick();
  events.clear();
  InputMouseGrab();
  InputMouseGrab();  // nested: only the first grab turns the mouse inactive
  EXPECT_EQ(events, (Events{"M #320 - @100,50"}));
  EXPECT_EQ(warps, (std::vector<std::string>{"320,240"}));
  fakeX = 325;
  fakeY = 237;
  EXPECT_EQ(Tick(62, true), (Events{"M #319 - @105,47"}));
  fakeX = 320;
  fakeY = 240;
  EXPECT_EQ(Tick(62, true), (Events{"M #319 - @105,47"}));
  EXPECT_FLOAT_EQ(InputGetState()->yaw, 2.5f);
  EXPECT_FLOAT_EQ(InputGetState()->pitch, -1.5f);
  EXPECT_EQ(warps.size(), 3u);
  events.clear();
  InputMouseUngrab();
  InputMouseUngrab();
  InputMouseUngrab();  // one too many changes nothing
  InputSetMouseActive(1);
  InputSetMouseActive(0);
  EXPECT_EQ(events, (Events{"M #321 - @105,47", "M #320 - @105,47"}));
  EXPECT_EQ(InputGetState()->grabCount, 0);
}

int Consumed(InputEvent *e) {
  events.push_back("top " + Describe(e));
  return e->ieCode == INPUT_MOUSE1 && (e->ieFlags & INPUT_FLAG_DOWN);
}

// Presses and releases the platform's event queue reports between two polls.
class InputQueueTest : public InputTest {
 protected:
  // Before a poll: presses (+code) and releases (-code) queued in this order, and the
  // platform's state (code, 0/1); then the events the poll must send, motion left out.
  struct Step {
    std::vector<int> queued;
    std::vector<std::pair<int, int>> state;
    Events expected;
  };
  static void Queue(const std::vector<int> &queued) {
    for (int q : queued) InputQueueKey(q < 0 ? -q : q, q > 0);
  }
  // Runs the steps; returns the characters the key-down events typed.
  static std::string Run(const std::vector<Step> &steps) {
    typed.clear();
    int n = 0;
    for (const Step &step : steps) {
      Queue(step.queued);
      for (const auto &k : step.state) {
        if (k.first >= INPUT_MOUSE1 && k.first < INPUT_MOUSE1 + INPUT_MOUSE_BUTTONS)
          fakeButtons[k.first - INPUT_MOUSE1] = (u32)k.second;
        else
          fakeKeys[k.first] = (u8)k.second;
      }
      EXPECT_EQ(Tick(), step.expected) << "poll " << n++;
    }
    return typed;
  }
  void SetUp() override {
    InputTest::SetUp();
    InputHandlerPush([](InputEvent *e) {
      if (e->ieType == INPUT_TYPE_KEYBOARD && (e->ieFlags & INPUT_FLAG_DOWN))
        if (char c = InputEventToChar(e)) typed += c;
      return 0;
    });
  }
  static std::string typed;
};
std::string InputQueueTest::typed;

TEST_F(InputQueueTest, TapsArriveInTheirOrderDownAtOnePollUpAtTheNext) {
  const int shift = INPUT_LEFTSHIFT;
  // A tap is down for one poll: the key state and the modifiers of other events say so.
  Queue({'x', -'x'});
  EXPECT_EQ(Tick(), (Events{"K X D"}));
  EXPECT_EQ(InputGetKeyState('x'), 1);
  EXPECT_EQ(Tick(), (Events{"K X U"}));
  EXPECT_EQ(InputGetKeyState('x'), 0);
  // "Bob Lee" typed faster than the polls: a chord (shift and a letter) goes down
  // together, a press after a release waits for the next poll, a shift still held
  // waits behind the taps before it, and a letter pressed again gets its own polls.
  const std::string typed = Run({
      {{shift, 'b', -'b', -shift, 'o', -'o', 'b', -'b'}, {}, {"K LEFTSHIFT D|S", "K B D|S"}},
      {{' ', -' ', shift}, {{shift, 1}}, {"K LEFTSHIFT U", "K B U", "K O D"}},
      {{'l', -'l', -shift, 'e', -'e', 'e', -'e'}, {{shift, 0}}, {"K O U", "K B D"}},
      {{}, {}, {"K B U", "K SPACE D"}},
      {{}, {}, {"K SPACE U", "K LEFTSHIFT D|S", "K L D|S"}},
      {{}, {}, {"K LEFTSHIFT U", "K L U", "K E D"}},
      {{}, {}, {"K E U", "K E D"}},
      {{}, {}, {"K E U"}},
      {{}, {}, {}},
  });
  EXPECT_EQ(typed, "Bob Lee");
}

// Typing "BoL" fast: the shift the scan holds for "B" is released for "o" and pressed
// again for "L" between two polls, so the scan sees it held throughout; the "o" must
// not carry it.
TEST_F(InputQueueTest, AHeldShiftReleasedAndPressedAgainAroundATapLeavesTheTapPlain) {
  const int shift = INPUT_LEFTSHIFT;
  const std::string typed = Run({
      {{shift, 'b'}, {{shift, 1}, {'b', 1}}, {"K B D|S", "K LEFTSHIFT D|S"}},
      {{-'b', -shift, 'o', -'o', shift, 'l'}, {{'b', 0}, {'l', 1}}, {"K B U|S", "K LEFTSHIFT U", "K O D"}},
      {{}, {}, {"K O U", "K L D|S", "K LEFTSHIFT D|S"}},
      {{-'l', -shift}, {{'l', 0}, {shift, 0}}, {"K L U", "K LEFTSHIFT U"}},
  });
  EXPECT_EQ(typed, "BoL");
  // Released and pressed again with nothing between, it stays held without a word.
  Run({
      {{shift}, {{shift, 1}}, {"K LEFTSHIFT D|S"}},
      {{-shift, shift}, {}, {}},
      {{-shift}, {{shift, 0}}, {"K LEFTSHIFT U"}},
  });
}

// Control held, then a tap (or a press still held) and Control let go, all within one
// tick: the tap was made with Control, so it carries it, and Control goes up after it.
TEST_F(InputQueueTest, AModifierLetGoBehindATapStillHoldsForIt) {
  const int ctrl = INPUT_LEFTCONTROL;
  Run({
      {{ctrl}, {{ctrl, 1}}, {"K LEFTCONTROL D|C"}},
      {{'e', -'e', -ctrl}, {{ctrl, 0}}, {"K E D|C"}},
      {{}, {}, {"K E U|C", "K LEFTCONTROL U"}},
      {{ctrl}, {{ctrl, 1}}, {"K LEFTCONTROL D|C"}},
      {{INPUT_MOUSE1, -INPUT_MOUSE1, -ctrl}, {{ctrl, 0}}, {"M MOUSE1 D|C"}},
      {{}, {}, {"M MOUSE1 U|C", "K LEFTCONTROL U"}},
      {{ctrl}, {{ctrl, 1}}, {"K LEFTCONTROL D|C"}},
      {{'e', -ctrl}, {{ctrl, 0}, {'e', 1}}, {"K E D|C"}},
      {{}, {}, {"K LEFTCONTROL U"}},
      {{-'e'}, {{'e', 0}}, {"K E U"}},
  });
}

TEST_F(InputQueueTest, HeldKeysBehaveAsBeforeAndTapsNeverRepeat) {
  // A press still held at the poll is the scan's, and repeats as ever; its re-press
  // between two polls while held changes nothing.
  Queue({'a'});
  fakeKeys['a'] = 1;
  EXPECT_EQ(Tick(), (Events{"K A D"}));
  Queue({-'a', 'a'});
  for (int t = 1; t < 9; t++) EXPECT_EQ(Tick(), Events{}) << t;
  EXPECT_EQ(Tick(), (Events{"K A R"}));
  Queue({-'a'});
  fakeKeys['a'] = 0;
  EXPECT_EQ(Tick(), (Events{"K A U"}));
  // A tap never repeats, and its press ends the repeat of a key held before it.
  fakeKeys['c'] = 1;
  Queue({'c'});
  EXPECT_EQ(Tick(), (Events{"K C D"}));
  Queue({'x', -'x'});
  EXPECT_EQ(Tick(), (Events{"K X D"}));
  EXPECT_EQ(Tick(), (Events{"K X U"}));
  for (int t = 0; t < 20; t++) EXPECT_EQ(Tick(), Events{}) << t;
  fakeKeys['c'] = 0;
  EXPECT_EQ(Tick(), (Events{"K C U"}));
  // Pressed while a tap was still held, a key goes down with it and stays held; pressed
  // after a tap's release, it follows one poll later.
  Run({
      {{'x', 'y', -'x'}, {{'y', 1}}, {"K X D", "K Y D"}},
      {{}, {}, {"K X U"}},
      {{-'y', 'x', -'x', 'z'}, {{'y', 0}, {'z', 1}}, {"K Y U", "K X D"}},
      {{}, {}, {"K X U", "K Z D"}},
      {{}, {}, {}},
  });
  EXPECT_EQ(InputGetKeyState('z'), 1);
}

TEST_F(InputQueueTest, ClicksAndWheelTurnsAreButtonTapsWithTheModifiersHeld) {
  fakeX = 5;
  fakeY = 6;
  // A click inside a shift tap carries the shift; the wheel's button 4 is a tap too.
  Queue({INPUT_LEFTSHIFT, INPUT_MOUSE1, -INPUT_MOUSE1, -INPUT_LEFTSHIFT, INPUT_MOUSE1 + 3,
         -(INPUT_MOUSE1 + 3)});
  EXPECT_EQ(Tick(62, true), (Events{"M #319 - @5,6", "K LEFTSHIFT D|S", "M MOUSE1 D|S @5,6"}));
  // The motion comes first at every poll, while the last poll's taps are still down.
  EXPECT_EQ(Tick(62, true),
            (Events{"M #319 S @5,6", "K LEFTSHIFT U", "M MOUSE1 U @5,6", "M MOUSE4 D @5,6"}));
  EXPECT_EQ(Tick(62, true), (Events{"M #319 - @5,6", "M MOUSE4 U @5,6"}));
  // A button held at the poll is the scan's, before the keyboard, as ever.
  Queue({INPUT_MOUSE1 + 2, 'k', -'k'});
  fakeButtons[2] = 1;
  EXPECT_EQ(Tick(62, true), (Events{"M #319 - @5,6", "M MOUSE3 D @5,6", "K K D"}));
  EXPECT_EQ(Tick(62, true), (Events{"M #319 - @5,6", "K K U"}));
}

TEST_F(InputQueueTest, PastTheBoundTheOldestPressesGoWithOneLogLine) {
  for (int i = 0; i < INPUT_QUEUE_PRESSES + 6; i++) Queue({i, -i});
  std::vector<int> downs;
  for (int t = 0; t < INPUT_QUEUE_PRESSES + 2; t++)
    for (const std::string &e : Tick())
      if (e.find(" D") != std::string::npos) {
        const std::string key = e.substr(2, e.find(' ', 2) - 2);
        downs.push_back(key[0] == '#' ? std::stoi(key.substr(1)) : InputCodeFromName(key.c_str()));
      }
  std::vector<int> expected;
  for (int i = 6; i < INPUT_QUEUE_PRESSES + 6; i++) expected.push_back(i);
  EXPECT_EQ(downs, expected);
  EXPECT_EQ(ReadFile("warning.log"),
            "wrn: InputQueueKey: more than 64 presses between polls, dropping the oldest\n");
  // Presses before the engine has started are not kept.
  systemInfo.systemStarted = 0;
  Queue({'q', -'q'});
  systemInfo.systemStarted = 1;
  EXPECT_EQ(Tick(), Events{});
}

// The platform also says where the pointer was at each button event.
class InputPlaceTest : public InputQueueTest {
 protected:
  void SetUp() override {
    InputQueueTest::SetUp();
    placed = fakePlatform;
    placed.getEventMouse = [](i32 *x, i32 *y) {
      *x = eventX;
      *y = eventY;
      return 1;
    };
    InputSetPlatform(&placed);
  }
  static void PressAt(i32 x, i32 y, const std::vector<int> &queued) {
    eventX = x;
    eventY = y;
    Queue(queued);
  }
  InputPlatform placed;
  static i32 eventX, eventY, pressY;  // pressY: "inputMouseY" as a press's handlers read it
};
i32 InputPlaceTest::eventX, InputPlaceTest::eventY, InputPlaceTest::pressY;

// A click is the gui's that was under the pointer when it was pressed: its press goes
// out with the pointer moved back to where it was made, and the pointer comes back
// to where it is after it, whether the press is still held at the poll or was a tap.
TEST_F(InputPlaceTest, APressGoesWhereItWasMadeAndThePointerComesBack) {
  fakeX = 320;
  fakeY = 300;
  PressAt(320, 240, {INPUT_MOUSE1});
  fakeButtons[0] = 1;
  InputHandlerPush([](InputEvent *e) {
    if (e->ieCode == INPUT_MOUSE1 && (e->ieFlags & INPUT_FLAG_DOWN))
      pressY = CVarGetInt(CVarFind("inputMouseY"));
    return 0;
  });
  EXPECT_EQ(Tick(62, true), (Events{"M #319 - @320,300", "M #319 - @320,240", "M MOUSE1 D @320,240",
                                    "M #319 - @320,300"}));
  EXPECT_EQ(pressY, 240);
  EXPECT_EQ(CVarGetInt(CVarFind("inputMouseY")), 300);
  fakeButtons[0] = 0;
  EXPECT_EQ(Tick(62, true), (Events{"M #319 - @320,300", "M MOUSE1 U @320,300"}));
  // A tap, with a wheel turn where the pointer is (no motion for it) after it.
  fakeX = 50;
  PressAt(10, 20, {INPUT_MOUSE1, -INPUT_MOUSE1});
  PressAt(50, 300, {INPUT_MOUSE1 + 3, -(INPUT_MOUSE1 + 3)});
  EXPECT_EQ(Tick(62, true), (Events{"M #319 - @50,300", "M #319 - @10,20", "M MOUSE1 D @10,20",
                                    "M #319 - @50,300"}));
  EXPECT_EQ(Tick(62, true), (Events{"M #319 - @50,300", "M MOUSE1 U @50,300", "M MOUSE4 D @50,300"}));
  EXPECT_EQ(Tick(62, true), (Events{"M #319 - @50,300", "M MOUSE4 U @50,300"}));
  // In relative mode the mouse keeps its own position: the press goes there.
  InputMouseGrab();
  fakeX = systemInfo.videoCentreX;
  fakeY = systemInfo.videoCentreY;
  PressAt(10, 20, {INPUT_MOUSE1, -INPUT_MOUSE1});
  EXPECT_EQ(Tick(62, true), (Events{"M #319 - @50,300", "M MOUSE1 D @50,300"}));
}

TEST_F(InputTest, HandlersRunTopDownUntilOneConsumes) {
  fakeKeys['q'] = 1;
  Tick();
  InputHandlerPush(Consumed);
  fakeButtons[0] = 1;
  EXPECT_EQ(Tick(62, true), (Events{"top M #319 -", "M #319 -", "top M MOUSE1 D"}));
  EXPECT_EQ(Tick(62, true), (Events{"top M #319 -", "M #319 -"}));
  fakeKeys['q'] = 0;
  Tick();
  // Popping restores the state saved by the push: "q" is down again.
  InputHandlerPop();
  EXPECT_EQ(InputGetKeyState('q'), 1);
  EXPECT_EQ(Tick(62, true), (Events{"M #319 -", "M MOUSE1 D", "K Q U"}));
  InputHandlerPop();
  InputHandlerPop();  // an empty stack: nothing left to drop, and every event is dropped
  EXPECT_EQ(Tick(62, true), Events{});
  // Before start-up has finished nothing is polled.
  systemInfo.systemStarted = 0;
  InputHandlerPush(Record);
  fakeKeys['q'] = 1;
  EXPECT_EQ(Tick(62, true), Events{});
  EXPECT_EQ(InputGetKeyState('q'), 0);
}

TEST_F(InputTest, JoystickButtonsAxesAndDirections) {
  fakeJoy = InputGetState()->joy[0];
  EXPECT_EQ(fakeJoy.x, INPUT_JOY_CENTRE);
  Tick();
  EXPECT_EQ(joyReads, 0);  // off until enabled
  InputSetJoystickEnabled(1, 1);
  fakeJoy.buttons[0] = fakeJoy.buttons[19] = 1;
  EXPECT_EQ(Tick(), (Events{"J1 JOY1BUTTON1 D", "J1 JOY1BUTTON20 D"}));
  fakeJoy.x = INPUT_JOY_CENTRE - 12000;  // on the dead zone's edge: no direction yet
  fakeJoy.y = INPUT_JOY_CENTRE + 12001;
  EXPECT_EQ(Tick(), (Events{"J1 #346 - @20767,44768", "J1 JOY1DOWN D"}));
  fakeJoy.x = 0;
  fakeJoy.y = 0;
  fakeJoy.buttons[0] = 0;
  EXPECT_EQ(Tick(), (Events{"J1 JOY1BUTTON1 U", "J1 #346 -", "J1 JOY1UP D", "J1 JOY1DOWN U", "J1 JOY1LEFT D"}));
  fakeJoy.x = 65534;
  EXPECT_EQ(Tick(), (Events{"J1 #346 - @65534,0", "J1 JOY1LEFT U", "J1 JOY1RIGHT D"}));
  EXPECT_EQ(Tick(), Events{});
  joyFailAt = joyReads;
  EXPECT_EQ(Tick(), Events{});
  EXPECT_EQ(Tick(), Events{});
  EXPECT_EQ(joyReads, joyFailAt + 1);  // disabled after the failed read
  EXPECT_NE(ReadFile("error.log").find("err: Joystick read error: Joystick1 Disabled\n"),
            std::string::npos);
}

// The cursor player's animation calls and the draws of the frame it shows (a
// stand-in type) are recorded.
std::vector<std::string> cursorCalls;

class InputCursorTest : public InputTest {
 protected:
  void BeforeInit() override {
    cursorCalls.clear();
    cvarUseHardwareMouse = CVarCreateInt("UseHardwareMouse", 0, CVAR_FLAG_ARCHIVE);
    frameType = ResTypeCreate(
        "CursorFrame", RESTYPE_FLAG_VIRTUAL, nullptr,
        [](const char *, i32, u32) {
          Res *r = (Res *)ResDataAlloc(sizeof(Res), alignof(Res));
          memset(r, 0, sizeof *r);
          return r;
        },
        nullptr, [](Res *r, u32 flags) { ResInitProc(r, flags); }, nullptr,
        [](Res *, i32 x, i32 y, i32 w, i32 h) {
          const VideoSurface *d = VideoGetPrimary();
          char text[96];
          snprintf(text, sizeof text, "draw %d,%d %d,%d clip %d,%d-%d,%d", x, y, w, h, d->vsClipX1,
                   d->vsClipY1, d->vsClipX2, d->vsClipY2);
          cursorCalls.push_back(text);
        },
        nullptr, -1);
    static const InputCursorProcs procs = {
        [](Res *player, i32 id, i32 frame) {
          animation = id;
          ((AnimationPlayer *)player)->AnimationID = id;
          cursorCalls.push_back("set " + std::to_string(id) + " " + std::to_string(frame));
        },
        [](Res *) { cursorCalls.push_back("animate"); },
        [](Res *) { return animation; },
    };
    InputSetCursorProcs(&procs);
    VideoInit();
    VideoSetPrimary(64, 48, 2, 0);
  }
  static i32 animation;
  i32 frameType = -1;
};
i32 InputCursorTest::animation = -1;

TEST_F(InputCursorTest, CursorAnimatesEachPollAndDrawsOverTheWholeDisplay) {
  const i32 frame = ResCreateWithPropFileByTypeID(frameType, 0, nullptr, nullptr)->rID;
  InputSetCursor(frame);
  EXPECT_EQ(InputGetCursor(), frame);
  fakeX = 30;
  fakeY = 20;
  Tick();
  VideoSurface *display = VideoGetPrimary();
  VideoSetClip(display, 5, 6, 10, 11, nullptr);
  InputDrawCursor();
  EXPECT_EQ(cursorCalls, (std::vector<std::string>{"set " + std::to_string(frame) + " -1", "animate",
                                                   "draw 30,20 -1,-1 clip 0,0-63,47"}));
  const i32 clip[4] = {display->vsClipX1, display->vsClipY1, display->vsClipX2,
                       display->vsClipY2};
  EXPECT_EQ(std::vector<i32>(clip, clip + 4), (std::vector<i32>{5, 6, 10, 11}));
  // The system cursor or an inactive mouse leaves the drawing to others.
  cursorCalls.clear();
  CVarSetInt(cvarUseHardwareMouse, 1);
  InputDrawCursor();
  CVarSetInt(cvarUseHardwareMouse, 0);
  InputSetMouseActive(0);
  InputDrawCursor();
  EXPECT_EQ(cursorCalls, std::vector<std::string>{});
}

}  // namespace
