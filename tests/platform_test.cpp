/*
 * Exercises the SDL side of the platform layer: lap timing, key and mouse translation, audio
 * format setup, locking between the engine and audio threads, console output and a fatal exit.
 * Tests share a fixture that brings SDL up in a test directory and shuts it down again, so
 * relative names such as boot.log and error.log can be read back after a call. The audio tests
 * install small mixer tables whose hooks run in the audio callback and report through file-level
 * variables, atomic where two threads poll them.
 */
#include <SDL.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "core/cvar.h"
#include "core/platform.h"
#include "core/system.h"
#include "test_dir.h"

namespace {

class PlatformTest : public TestDir {
 protected:
  void SetUp() override {
    TestDir::SetUp();
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_TIMER), 0);
  }
  // The mixer pointer outlives a test, so it is cleared before SDL goes down and the next test
  // starts without these hooks.
  void TearDown() override {
    AudioSDLSetMixer(NULL);
    SDL_Quit();
    TestDir::TearDown();
  }
};

TEST_F(PlatformTest, FirstLapStartsTheClockAndLaterLapsMeasureFromTheStamp) {
  SDL_Delay(5);  // SDL's tick count must be past 0 for the base to be recorded
  Timer t = 0;
  EXPECT_EQ(TimerLap(&t), 0u);
  EXPECT_NE(timerBase, 0u);
  EXPECT_EQ(t, timerBase);
  SDL_Delay(30);
  // Since t still equals timerBase, both calls measure from the same moment; this one runs first,
  // so the lap read after it can't be smaller.
  const u32 sinceBase = TimerLap(NULL);
  const u32 lap = TimerLap(&t);
  EXPECT_GE(sinceBase, 30u);
  EXPECT_GE(lap, sinceBase);
  EXPECT_LE(TimerLap(&t), lap);  // the stamp moved on
}

TEST_F(PlatformTest, KeyMap) {
  InputSDLInit();
  const struct {
    int sym, code;
  } cases[] = {
      {SDLK_ESCAPE, 0},    {SDLK_BACKSPACE, 8}, {SDLK_RETURN, 10},   {SDLK_BACKQUOTE, 96},
      {SDLK_PLUS, 61},     {SDLK_EQUALS, 0},    {SDLK_KP_EQUALS, 0}, {SDLK_0, 48},
      {SDLK_9, 57},        {SDLK_a, 97},        {SDLK_z, 122},       {SDLK_F1, 263},
      {SDLK_F12, 274},     {SDLK_F13, 0},       {SDLK_KP0, 293},     {SDLK_KP1, 289},
      {SDLK_KP7, 282},     {SDLK_KP9, 284},     {SDLK_KP_ENTER, 292}, {SDLK_KP_PERIOD, 294},
      {SDLK_NUMLOCK, 278}, {SDLK_SCROLLOCK, 297}, {SDLK_BREAK, 298}, {SDLK_PRINT, 296},
      {SDLK_UP, 299},      {SDLK_PAGEDOWN, 308}, {SDLK_LSHIFT, 257}, {SDLK_RALT, 262},
      {SDLK_LMETA, 0},     {SDLK_LSUPER, 0},    {SDLK_MENU, 0},      {-1, 0},
      {323, 0},
  };
  for (const auto &c : cases) EXPECT_EQ(InputSDLMapKey(c.sym), c.code) << c.sym;
  int mapped = 0;
  // Walks the whole table, so an accidental extra or lost mapping shows up even for a key the
  // cases above don't name.
  for (int sym = 0; sym < INPUT_SDL_KEYMAP_SIZE; sym++) mapped += InputSDLMapKey(sym) != 0;
  EXPECT_EQ(mapped, 100);  // every named keyboard key but ESCAPE, whose code is 0
}

TEST_F(PlatformTest, KeysReportEscapeAlthoughItsCodeIsZero) {
  ASSERT_NE(SDL_SetVideoMode(32, 32, 16, 0), nullptr);
  InputSDLInit();
  // SDL returns its own key array, so writing to it fakes held keys without any events.
  Uint8 *keys = SDL_GetKeyState(NULL);
  keys[SDLK_ESCAPE] = 1;
  keys[SDLK_a] = 1;
  keys[SDLK_EQUALS] = 1;  // no engine key
  u8 down[512];
  // The 7s make sure a 0 found later was written by InputSDLGetKeys and not left over.
  memset(down, 7, sizeof down);
  InputSDLGetKeys(down);
  EXPECT_EQ(down[0], 1);
  EXPECT_EQ(down[97], 1);
  EXPECT_EQ(down[98], 0);
  // SDLK_EQUALS is itself 61, which is also the engine code for SDLK_PLUS; copying the array
  // without mapping would set this entry.
  EXPECT_EQ(down[61], 0);
  keys[SDLK_ESCAPE] = 0;
  InputSDLGetKeys(down);
  EXPECT_EQ(down[0], 0);
}

// Lives outside the test because the hook is a plain function pointer, and a lambda that captures
// can't become one.
std::vector<std::pair<int, int>> queuedKeys;

TEST_F(PlatformTest, PumpedKeyAndButtonEventsReachTheInputQueueAsEngineCodes) {
  ASSERT_NE(SDL_SetVideoMode(32, 32, 16, 0), nullptr);
  InputSDLInit();
  SystemHooks saved = systemHooks;
  systemHooks.inputQueueKey = [](i32 code, int down) { queuedKeys.push_back({code, down}); };
  // The first pump turns on window-system events, and SDL drops what is queued then.
  InputSDLPumpEvents();
  queuedKeys.clear();
  auto key = [](Uint8 type, SDLKey sym) {
    SDL_Event e{};
    e.type = type;
    e.key.type = type;
    e.key.keysym.sym = sym;
    EXPECT_EQ(SDL_PushEvent(&e), 0);
  };
  auto button = [](Uint8 type, Uint8 b) {
    SDL_Event e{};
    e.type = type;
    e.button.type = type;
    e.button.button = b;
    EXPECT_EQ(SDL_PushEvent(&e), 0);
  };
  key(SDL_KEYDOWN, SDLK_ESCAPE);
  key(SDL_KEYUP, SDLK_ESCAPE);
  key(SDL_KEYDOWN, SDLK_EQUALS);  // no engine key: not queued
  key(SDL_KEYDOWN, SDLK_RSHIFT);
  button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
  button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_WHEELDOWN);
  button(SDL_MOUSEBUTTONUP, SDL_BUTTON_WHEELDOWN);
  button(SDL_MOUSEBUTTONDOWN, 9);  // beyond the eight buttons the input state has
  EXPECT_EQ(InputSDLPumpEvents(), 0);
  systemHooks = saved;
  // Eight events went in and six come out, in order. Mouse buttons follow the keys as 308 plus
  // SDL's number: left is 1, giving 309, and wheel down is 5, giving 313.
  EXPECT_EQ(queuedKeys, (std::vector<std::pair<int, int>>{
                            {0, 1}, {0, 0}, {260, 1}, {309, 1}, {313, 1}, {313, 0}}));
}

TEST_F(PlatformTest, HardwareMouseSettingShowsAndHidesTheCursorAtThePoll) {
  ASSERT_NE(SDL_SetVideoMode(32, 32, 16, 0), nullptr);
  cvarUseHardwareMouse = CVarCreateInt("UseHardwareMouse", 0, CVAR_FLAG_ARCHIVE);
  u32 buttons[INPUT_SDL_MOUSE_BUTTONS];
  i32 x = -1, y = -1;
  InputSDLGetMouse(buttons, &x, &y);
  // SDL_QUERY reads the cursor state without changing it.
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  CVarSetInt(cvarUseHardwareMouse, 1);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);  // nothing changes before the poll
  InputSDLGetMouse(buttons, &x, &y);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  CVarSetInt(cvarUseHardwareMouse, 0);
  InputSDLGetMouse(buttons, &x, &y);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  for (u32 b : buttons) EXPECT_EQ(b, 0u);
  EXPECT_GE(x, 0);
}

TEST_F(PlatformTest, AudioFormatTable) {
  const struct {
    u16 sdl;
    const char *name;
    int bytes, isSigned, swap;
  } cases[] = {
      {AUDIO_U8, "AUDIO_U8", 1, 0, 0},         {AUDIO_S8, "AUDIO_S8", 1, 1, 0},
      {AUDIO_U16LSB, "AUDIO_U16LSB", 2, 0, 0}, {AUDIO_S16LSB, "AUDIO_S16LSB", 2, 1, 0},
      {AUDIO_U16MSB, "AUDIO_U16MSB", 2, 0, 1}, {AUDIO_S16MSB, "AUDIO_S16MSB", 2, 1, 1},
  };
  for (const auto &c : cases) {
    // The log is compared as a whole below, so the line from the previous case must be gone.
    unlink("boot.log");
    AudioSDLFormat f = {};
    ASSERT_EQ(AudioSDLSetFormat(&f, c.sdl), 1) << c.name;
    EXPECT_EQ(f.asBytesPerSample, c.bytes) << c.name;
    EXPECT_EQ(f.asSigned, c.isSigned) << c.name;
    EXPECT_EQ(f.asByteSwap, c.swap) << c.name;
    EXPECT_EQ(TestSlurp("boot.log"), std::string("bt!: AudioSDLSetPrimary: Audio format is: ") + c.name + "\n");
  }
  AudioSDLFormat f = {};
  EXPECT_EQ(AudioSDLSetFormat(&f, 0x1234), 0);
}

// Mixer hooks that record what the audio thread saw.
std::atomic<int> mixCalls, mixInsideCallback, mixBusy;
u8 mixValue;
void MixLock(void) { AudioSDLLock(); }
void MixUnlock(void) { AudioSDLUnlock(); }
// The 40 ms sleep between raising and clearing mixBusy holds the callback open long enough for the
// engine thread to catch it there.
void MixSlowly(u8 *stream, i32 length) {
  mixInsideCallback = AudioSDLInCallback();
  mixBusy = 1;
  SDL_Delay(40);
  memset(stream, mixValue, (size_t)length);
  mixBusy = 0;
  mixCalls++;
}
const AudioSDLMixer slowMixer = {MixLock, MixSlowly, MixUnlock};

// The engine thread must take SDL's audio lock even while the audio thread is
// inside the callback; only the audio thread itself skips it.
TEST_F(PlatformTest, OnlyTheAudioThreadSkipsTheLock) {
  AudioSDLInit();
  AudioSDLSetMixer(&slowMixer);
  const AudioSDLFormat *f = AudioSDLSetPrimary(22050, 2, 8, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->asBytesPerSample, 2);
  EXPECT_EQ(f->asStereo, 0);
  // Waits at most 400 * 5 ms, or 2 seconds, for a callback to start.
  for (int i = 0; i < 400 && !mixBusy; i++) SDL_Delay(5);
  ASSERT_EQ(mixBusy, 1) << "the audio callback never ran";
  // The callback is still running on the other thread here, so the answer must depend on the
  // calling thread and not just on a callback being active.
  EXPECT_EQ(AudioSDLInCallback(), 0);
  AudioSDLLock();
  EXPECT_EQ(mixBusy, 0);  // the lock waited for the callback to finish
  AudioSDLUnlock();
  EXPECT_EQ(mixInsideCallback, 1);
  AudioSDLUnInit();
}

TEST_F(PlatformTest, EightBitOutputReachesASignedDeviceSigned) {
  AudioSDLInit();
  const AudioSDLFormat *f = AudioSDLSetPrimary(22050, 1, 8, 0);
  ASSERT_NE(f, nullptr);
  SDL_PauseAudio(1);  // the test drives the callback itself
  // Unsigned 8-bit silence is 128, so this is a sample 10 above silence. A signed device must
  // receive 138 - 128 = 10, an unsigned one 138 unchanged.
  mixValue = 128 + 10;
  AudioSDLSetMixer(&slowMixer);
  u8 buffer[16];
  AudioSDLCallback(NULL, buffer, sizeof buffer);
  const u8 expected = (f->asSigned ? 10 : 138);
  for (u8 b : buffer) EXPECT_EQ(b, expected);
  EXPECT_EQ(TestSlurp("boot.log").find("AUDIO_S8") != std::string::npos, f->asSigned == 1);
  AudioSDLUnInit();
}

TEST_F(PlatformTest, ConsoleLinesGoToStandardOutput) {
  testing::internal::CaptureStdout();
  for (int i = 0; i < 60; i++) SysConsolePuts(i == 59 ? "last" : "x");
  const std::string out = testing::internal::GetCapturedStdout();
  // 59 lines of "x" plus newline make 118 bytes, and "last" with its newline adds 5.
  EXPECT_EQ(out.size(), 59u * 2 + 5);
  EXPECT_EQ(out.substr(out.size() - 5), "last\n");
}

}  // namespace

namespace {

void MixAndDie(u8 *, i32) { SysExit(SYSEXIT_FATAL); }
const AudioSDLMixer dyingMixer = {NULL, MixAndDie, NULL};

// Registered with atexit, so the file appears only if the process leaves through the normal exit
// path.
void LeaveMarker(void) { fclose(fopen("exit-handlers-ran", "w")); }

// Runs in the death test's child process. The audio thread should end it during the 5 second wait;
// otherwise _exit(3) gives a status the test rejects, without running the exit handler.
void OpenDeviceThatDies(void) {
  atexit(LeaveMarker);
  AudioSDLSetMixer(&dyingMixer);
  if (AudioSDLSetPrimary(22050, 2, 8, 0)) SDL_Delay(5000);
  _exit(3);  // the callback never ran
}

// A fatal stop inside the audio callback ends the process at once with its code:
// no shutdown runs (SDL's would wait for the very callback that runs it).
TEST_F(PlatformTest, FatalStopOnTheAudioThreadExitsDirectly) {
  // An exit status keeps only the low eight bits, so level 314 arrives as 314 - 256 = 58.
  EXPECT_EXIT(OpenDeviceThatDies(), ::testing::ExitedWithCode(SYSEXIT_FATAL & 0xFF), "");
  EXPECT_NE(TestSlurp("error.log").find("err: SysSDLExit: Exiting with error level 314\n"),
            std::string::npos);
  EXPECT_EQ(TestSlurp("exit-handlers-ran"), "<missing>");
}

}  // namespace
