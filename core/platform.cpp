#include "core/platform.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cvar.h"
#include "core/keys.h"
#include "core/log.h"
#include "core/system.h"

// ---- Timing ----

Timer timerBase;
static double timingBaseSeconds;

static double TimeOfDaySeconds(void) {
  struct timeval tv;
  if (gettimeofday(&tv, NULL) != 0) {
    Log(LOG_ERROR, "_timingSDL_getTime: gettimeofday returned non-zero\n");
    SysExit(SYSEXIT_FATAL);
  }
  return (double)tv.tv_sec + (double)tv.tv_usec * 1e-6;
}

void TimingSDLInit(void) { timingBaseSeconds = TimeOfDaySeconds(); }

u32 TimerLap(Timer *timer) {
  const u32 now = SDL_GetTicks();
  if (timerBase == 0) {
    timerBase = now;
    if (timer) *timer = now;
    return 0;
  }
  if (!timer) return now - timerBase;
  const u32 lap = now - *timer;
  *timer = now;
  return lap;
}

double _timingSDL_getTime(void) { return TimeOfDaySeconds() - timingBaseSeconds; }

// ---- Console output ----

static i32 consoleLineCount;

void SysConsoleEchoOn(void) {}
void SysConsoleEchoOff(void) {}

void SysConsolePuts(const char *line) {
  // A short pause now and then lets a terminal reading a long burst keep up.
  if (++consoleLineCount >= 50) {
    usleep(10);
    consoleLineCount = 0;
  }
  fputs(line ? line : "", stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

// ---- Audio device ----

static AudioSDLFormat audioFormat;
static std::atomic<const AudioSDLMixer *> audioMixer{nullptr};
static u8 audioSilence;
static int audioSignFlip;
static std::atomic<u32> audioVolume{0xFFFF};
// Per thread: only the audio thread inside the callback may skip SDL's lock; the
// engine thread must keep taking it while a callback runs.
static thread_local i32 audioCallbackDepth;

void AudioSDLInit(void) { memset(&audioFormat, 0, sizeof audioFormat); }

void AudioSDLUnInit(void) {
  SDL_CloseAudio();
  audioSignFlip = 0;
  memset(&audioFormat, 0, sizeof audioFormat);
}

void AudioSDLFlipSign(u8 *samples, i32 length) {
  for (i32 i = 0; i < length; i++) samples[i] ^= 0x80;
}

void AudioSDLSetMixer(const AudioSDLMixer *mixer) { audioMixer.store(mixer); }

struct AudioFormatRow {
  u16 sdlFormat;
  const char *name;
  u8 bytesPerSample;
  u8 isSigned;
  int8_t byteSwap;  // -1: left as it was
};

static const AudioFormatRow audioFormats[] = {
    {AUDIO_U8, "AUDIO_U8", 1, 0, -1},
    {AUDIO_S8, "AUDIO_S8", 1, 1, -1},
    {AUDIO_U16LSB, "AUDIO_U16LSB", 2, 0, 0},
    {AUDIO_S16LSB, "AUDIO_S16LSB", 2, 1, 0},
    {AUDIO_U16MSB, "AUDIO_U16MSB", 2, 0, 1},
    {AUDIO_S16MSB, "AUDIO_S16MSB", 2, 1, 1},
};

int AudioSDLSetFormat(AudioSDLFormat *format, u16 sdlFormat) {
  for (const AudioFormatRow &row : audioFormats) {
    if (row.sdlFormat != sdlFormat) continue;
    Log(LOG_BOOT, "AudioSDLSetPrimary: Audio format is: %s\n", row.name);
    format->asBytesPerSample = row.bytesPerSample;
    format->asSigned = row.isSigned;
    if (row.byteSwap >= 0) format->asByteSwap = (u8)row.byteSwap;
    return 1;
  }
  return 0;
}

const AudioSDLFormat *AudioSDLSetPrimary(i32 frequency, i32 sampleBytes, i32 channels, i32 stereo) {
  SDL_AudioSpec want, got;
  memset(&want, 0, sizeof want);
  memset(&got, 0, sizeof got);
  want.freq = frequency;
  want.format = sampleBytes == 1 ? AUDIO_S8 : AUDIO_S16LSB;
  want.channels = stereo ? 2 : 1;
  want.samples = 512;
  want.callback = AudioSDLCallback;
  want.userdata = NULL;
  int opened = SDL_OpenAudio(&want, &got) == 0;
  if (opened && got.channels != want.channels) {
    // The mixer writes exactly the channels it asked for; a device of another
    // count would play mono at double speed. Let SDL convert instead.
    SDL_CloseAudio();
    opened = SDL_OpenAudio(&want, NULL) == 0;
    got = want;
  }
  if (!opened) {
    Log(LOG_BOOT, "AudioSDLSetPrimary: Unable to open audio: %s\n", SDL_GetError());
    return NULL;
  }
  audioSilence = got.silence;
  audioFormat.asFrequency = (u16)got.freq;
  audioFormat.asStereo = (u8)(got.channels - 1);
  audioFormat.asSigned = 1;
  if (!AudioSDLSetFormat(&audioFormat, got.format)) {
    Log(LOG_ERROR, "AudioSDLSetPrimary: Audio format is unknown\n");
    SysExit(SYSEXIT_FATAL);
  }
  // The mixer writes 8-bit output unsigned around 128; a signed 8-bit device gets
  // it with the sign bit turned. Set before playback starts, read by the callback.
  audioSignFlip = audioFormat.asBytesPerSample == 1 && audioFormat.asSigned;
  SDL_PauseAudio(0);
  return &audioFormat;
}

// The volume scales the mixed samples about their silence: 16-bit output is signed,
// in the device's byte order; 8-bit output is still unsigned about 128 here.
static void ScaleByVolume(u8 *stream, int length, i32 volume) {
  if (audioFormat.asBytesPerSample == 1) {
    for (int i = 0; i < length; i++) stream[i] = (u8)(128 + (((i32)stream[i] - 128) * volume >> 16));
    return;
  }
  const int lo = audioFormat.asByteSwap ? 1 : 0, hi = 1 - lo;
  for (int i = 0; i + 1 < length; i += 2) {
    const i32 s = (i16)(stream[i + lo] | stream[i + hi] << 8) * volume >> 16;
    stream[i + lo] = (u8)s;
    stream[i + hi] = (u8)(s >> 8);
  }
}

void AudioSDLCallback(void *, u8 *stream, int length) {
  if (length <= 0) return;
  audioCallbackDepth++;
  const AudioSDLMixer *mixer = audioMixer.load();
  if (mixer && mixer->mix) {
    if (audioSignFlip) memset(stream, 128, (size_t)length);  // unsigned silence, flipped below
    if (mixer->lock) mixer->lock();
    mixer->mix(stream, length);
    if (mixer->unlock) mixer->unlock();
    // Full volume leaves the mix untouched, bit for bit.
    const u32 volume = audioVolume.load(std::memory_order_relaxed);
    if (volume < 0xFFFF) ScaleByVolume(stream, length, (i32)volume);
    if (audioSignFlip) AudioSDLFlipSign(stream, length);
  } else {
    memset(stream, audioSilence, (size_t)length);
  }
  audioCallbackDepth--;
}

void AudioSDLLock(void) {
  if (audioCallbackDepth <= 0) SDL_LockAudio();
}

void AudioSDLUnlock(void) {
  if (audioCallbackDepth <= 0) SDL_UnlockAudio();
}

int AudioSDLInCallback(void) { return audioCallbackDepth > 0; }

void AudioSDLSetVolume(u16 volume) { audioVolume.store(volume, std::memory_order_relaxed); }

// ---- Display ----

static SDL_Surface *screen;
// Set once the window system destroyed the window: SDL would still draw to it and
// unmap it at its shutdown, and Xlib ends the process on the error that follows.
static int windowDestroyed;
static VideoSDLDisplay display;
static int haveDisplay;

static int ScreenMustLock(void) {
  return screen && (screen->offset || (screen->flags & (SDL_HWSURFACE | SDL_ASYNCBLIT | SDL_RLEACCEL)));
}

void VideoSDLInit(void) {
  if (SDL_Init(SDL_INIT_VIDEO) < 0) {
    Log(LOG_ERROR, "Couldn't initialize SDL Video: %s\n", SDL_GetError());
    SysExitAtOnce(SYSEXIT_ABORT);
  }
  memset(&display, 0, sizeof display);
  haveDisplay = 0;
  screen = NULL;
}

void VideoSDLUnInit(void) {
  Log(LOG_BOOT, "VideoSDLUnInit: UnInitializing\n");
  screen = NULL;
  haveDisplay = 0;
  VideoSDLQuit();
}

void VideoSDLQuit(void) {
  if (!windowDestroyed) SDL_Quit();
}

#if defined(SDL_VIDEO_DRIVER_X11) && defined(BRUME_X11)
// Whether another X client holds the pointer: what SDL's full-screen mode set waits for.
static int PointerHeldElsewhere(Display *x) {
  const int grab = XGrabPointer(x, DefaultRootWindow(x), False, 0, GrabModeAsync, GrabModeAsync,
                                None, None, CurrentTime);
  if (grab == GrabSuccess) XUngrabPointer(x, CurrentTime);
  XSync(x, False);
  return grab == AlreadyGrabbed;
}
#endif

// SDL's full-screen mode set waits until it can grab the pointer, which an engine
// already running on the same X display holds, and while it waits nothing reads the
// quit event that SDL makes of SIGINT and SIGTERM. The engine waits here instead, before
// the mode set, where that event can end it; 0 when it did.
static int WaitForThePointer(void) {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(BRUME_X11)
  char driver[16];
  if (!SDL_VideoDriverName(driver, sizeof driver) || strcmp(driver, "x11") != 0) return 1;
  Display *x = XOpenDisplay(NULL);
  if (!x) return 1;
  int waited = 0, quit = 0;
  while (!quit && PointerHeldElsewhere(x)) {
    if (!waited++) Log(LOG_BOOT, "VideoSDLSetMode: another program holds the pointer; waiting for it\n");
    SDL_Event e;
    quit = SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_QUITMASK) > 0;
    if (!quit) SDL_Delay(100);
  }
  XCloseDisplay(x);
  return !quit;
#else
  return 1;
#endif
}

const VideoSDLDisplay *VideoSDLSetMode(i32 width, i32 height, i32 bytesPerPixel, i32 fullscreen) {
  Uint32 flags = SDL_HWSURFACE | SDL_DOUBLEBUF | SDL_HWPALETTE;
  if (fullscreen) flags |= SDL_FULLSCREEN;
  // Full screen with the system cursor hidden, SDL would read the mouse in relative
  // mode and warp the pointer back to the centre near the display's edge, and the
  // engine's pointer would drift away from the system's: an absolute pointing device
  // (a tablet, a remote desktop) would click other guis than the ones under it. The
  // engine draws its own cursor and needs no relative motion. A player's own setting
  // stays.
  setenv("SDL_MOUSE_RELATIVE", "0", 0);
  if (fullscreen && !WaitForThePointer()) {
    // Start-up cannot go on without the display; the quit ends it as it ends a running
    // engine, with the normal shutdown.
    Log(LOG_BOOT, "Quitting on SDL's quit event while waiting for the display\n");
    SystemQuit();
    SystemUnInit();
    exit(0);
  }
  screen = SDL_SetVideoMode(width, height, bytesPerPixel * 8, flags);
  if (!screen) {
    Log(LOG_ERROR, "Couldn't set display mode: %s\n", SDL_GetError());
    SysExit(SYSEXIT_FATAL);
  }
  Log(LOG_BOOT, "Set %dx%d at %d bits-per-pixel mode\n", screen->w, screen->h,
      screen->format->BitsPerPixel);
  Log(LOG_BOOT, (screen->flags & SDL_DOUBLEBUF) ? "Page Flipping via Hardware DoubleBuffer enabled\n"
                                                : "Page Flipping Emulated in software\n");
  // The engine draws width x height pixels; never more than the screen SDL gave.
  display.width = width < screen->w ? width : screen->w;
  display.height = height < screen->h ? height : screen->h;
  display.bytesPerPixel = bytesPerPixel;
  display.pitch = screen->pitch;
  display.redMask = screen->format->Rmask;
  display.greenMask = screen->format->Gmask;
  display.blueMask = screen->format->Bmask;
  haveDisplay = 1;
  return &display;
}

const VideoSDLDisplay *VideoSDLGetPrimary(void) { return haveDisplay ? &display : NULL; }

void VideoSDLFlip(void) {
  if (!screen || windowDestroyed) return;
  SDL_Flip(screen);
  screen = SDL_GetVideoSurface();
}

void *VideoSDLLock(void) {
  if (!screen) return NULL;
  if (ScreenMustLock() && SDL_LockSurface(screen) < 0) {
    Log(LOG_ERROR, "Couldn't lock display surface: %s\n", SDL_GetError());
    SysExit(SYSEXIT_FATAL);
  }
  return screen->pixels;
}

void VideoSDLUnlock(void) {
  if (ScreenMustLock()) SDL_UnlockSurface(screen);
}

void VideoSDLSetPalette(const u8 *rgb) {
  if (!screen || !rgb) return;
  SDL_Color colors[256];
  for (int i = 0; i < 256; i++) {
    colors[i].r = rgb[i * 3];
    colors[i].g = rgb[i * 3 + 1];
    colors[i].b = rgb[i * 3 + 2];
    colors[i].unused = 0;
  }
  SDL_SetPalette(screen, SDL_LOGPAL | SDL_PHYSPAL, colors, 0, 256);
}

VideoSurface *VideoSDLCreateSurface(VideoSurface *surface, i32 width, i32 height, i32 bytesPerPixel) {
  if (!systemHooks.videoCreateSoftware) return surface;
  return systemHooks.videoCreateSoftware(surface, width, height, (u32)bytesPerPixel, 0);
}

void VideoSDLBlit(VideoSurface *src, i32 sx, i32 sy, i32 w, i32 h, VideoSurface *dst, i32 dx, i32 dy) {
  if (systemHooks.videoBlit) systemHooks.videoBlit(src, sx, sy, w, h, dst, dx, dy);
}

// ---- Input ----

static i32 keyMap[INPUT_SDL_KEYMAP_SIZE];
static int cursorShown = 1;

struct KeyMapRow {
  i32 sym;
  i32 code;
};

// SDL symbol to engine key code; the ranges (digits, letters, F keys, keypad
// digits) are filled by InputSDLInit. SDLK_PLUS, not SDLK_EQUALS, is EQUAL.
static const KeyMapRow keyMapRows[] = {
    {SDLK_BACKSPACE, INPUT_BACKSPACE},   {SDLK_TAB, INPUT_TAB},
    {SDLK_RETURN, INPUT_ENTER},          {SDLK_ESCAPE, INPUT_ESCAPE},
    {SDLK_SPACE, INPUT_SPACE},           {SDLK_QUOTE, INPUT_QUOTE},
    {SDLK_COMMA, INPUT_COMMA},           {SDLK_MINUS, INPUT_MINUS},
    {SDLK_PERIOD, INPUT_PERIOD},         {SDLK_SLASH, INPUT_SLASH},
    {SDLK_SEMICOLON, INPUT_SEMICOLON},   {SDLK_LEFTBRACKET, INPUT_LEFTBRACKET},
    {SDLK_BACKSLASH, INPUT_BACKSLASH},   {SDLK_RIGHTBRACKET, INPUT_RIGHTBRACKET},
    {SDLK_BACKQUOTE, INPUT_TILDE},       {SDLK_PLUS, INPUT_EQUAL},
    {SDLK_DELETE, INPUT_DELETE},         {SDLK_INSERT, INPUT_INSERT},
    {SDLK_HOME, INPUT_HOME},             {SDLK_END, INPUT_END},
    {SDLK_PAGEUP, INPUT_PAGEUP},         {SDLK_PAGEDOWN, INPUT_PAGEDOWN},
    {SDLK_UP, INPUT_UPARROW},            {SDLK_DOWN, INPUT_DOWNARROW},
    {SDLK_LEFT, INPUT_LEFTARROW},        {SDLK_RIGHT, INPUT_RIGHTARROW},
    {SDLK_KP_PERIOD, INPUT_NUMPERIOD},   {SDLK_KP_DIVIDE, INPUT_NUMSLASH},
    {SDLK_KP_MULTIPLY, INPUT_NUMSTAR},   {SDLK_KP_MINUS, INPUT_NUMMINUS},
    {SDLK_KP_PLUS, INPUT_NUMPLUS},       {SDLK_KP_ENTER, INPUT_NUMENTER},
    {SDLK_NUMLOCK, INPUT_NUMLOCK},       {SDLK_CAPSLOCK, INPUT_CAPSLOCK},
    {SDLK_SCROLLOCK, INPUT_SCROLLLOCK},  {SDLK_PRINT, INPUT_PRINTSCREEN},
    {SDLK_BREAK, INPUT_PAUSE},           {SDLK_LSHIFT, INPUT_LEFTSHIFT},
    {SDLK_RSHIFT, INPUT_RIGHTSHIFT},     {SDLK_LCTRL, INPUT_LEFTCONTROL},
    {SDLK_RCTRL, INPUT_RIGHTCONTROL},    {SDLK_LALT, INPUT_LEFTALT},
    {SDLK_RALT, INPUT_RIGHTALT},
};

// Keypad digits are not in order among the engine codes.
static const i32 keypadCodes[10] = {INPUT_NUM0, INPUT_NUM1, INPUT_NUM2, INPUT_NUM3, INPUT_NUM4,
                                    INPUT_NUM5, INPUT_NUM6, INPUT_NUM7, INPUT_NUM8, INPUT_NUM9};

void InputSDLInit(void) {
  memset(keyMap, 0, sizeof keyMap);
  for (const KeyMapRow &row : keyMapRows) keyMap[row.sym] = row.code;
  for (int i = 0; i < 10; i++) keyMap[SDLK_0 + i] = INPUT_0 + i;
  for (int i = 0; i < 26; i++) keyMap[SDLK_a + i] = INPUT_A + i;
  for (int i = 0; i < INPUT_F_KEYS; i++) keyMap[SDLK_F1 + i] = INPUT_F1 + i;
  for (int i = 0; i < 10; i++) keyMap[SDLK_KP0 + i] = keypadCodes[i];
}

void InputSDLUnInit(void) {}

i32 InputSDLMapKey(i32 sym) {
  return sym >= 0 && sym < INPUT_SDL_KEYMAP_SIZE ? keyMap[sym] : 0;
}

void InputSDLGetKeys(u8 *down) {
  int count = 0;
  const Uint8 *keys = SDL_GetKeyState(&count);
  for (int sym = 0; sym < INPUT_SDL_KEYMAP_SIZE; sym++) {
    const i32 code = keyMap[sym];
    if (code) down[code] = (keys && sym < count && keys[sym]) ? 1 : 0;
  }
  down[0] = (keys && SDLK_ESCAPE < count && keys[SDLK_ESCAPE]) ? 1 : 0;
}

void InputSDLGetMouse(u32 *buttons, i32 *x, i32 *y) {
  const int hardware = CVarGetInt(cvarUseHardwareMouse);
  if (!hardware && cursorShown) {
    SDL_ShowCursor(SDL_DISABLE);
    cursorShown = 0;
  } else if (hardware && !cursorShown) {
    SDL_ShowCursor(SDL_ENABLE);
    cursorShown = 1;
  }
  int mx = 0, my = 0;
  const Uint8 mask = SDL_GetMouseState(&mx, &my);
  *x = mx;
  *y = my;
  for (int b = 0; b < INPUT_SDL_MOUSE_BUTTONS; b++) buttons[b] = (mask >> b) & 1;
}

void InputSDLShowCursor(i32 show) {
  const int want = show != 0;
  if (want == cursorShown) return;
  SDL_ShowCursor(want ? SDL_ENABLE : SDL_DISABLE);
  cursorShown = want;
}

void InputSDLWarpMouse(i32 x, i32 y) {
  SDL_WarpMouse((Uint16)(x < 0 ? 0 : x > 65535 ? 65535 : x), (Uint16)(y < 0 ? 0 : y > 65535 ? 65535 : y));
}

static int WindowDestroyed(const SDL_SysWMmsg *msg) {
#if defined(SDL_VIDEO_DRIVER_X11)
  return msg && msg->subsystem == SDL_SYSWM_X11 && msg->event.xevent.type == DestroyNotify;
#else
  (void)msg;
  return 0;
#endif
}

// The button event being handed to the input module, while it is.
static const SDL_MouseButtonEvent *eventButton;

// A key or button event to the input module's queue: the state that pumping keeps
// current misses a press released before the next poll, and the pointer's place at
// the next poll is not where a press was made.
static void QueueKeyEvent(const SDL_Event &e) {
  if (!systemHooks.inputQueueKey) return;
  i32 code = -1;
  if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
    const i32 sym = (i32)e.key.keysym.sym;
    code = sym == SDLK_ESCAPE ? INPUT_ESCAPE : InputSDLMapKey(sym) ? InputSDLMapKey(sym) : -1;
  } else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
    // The wheel's turns are buttons 4 and 5, pressed and released at once.
    if (e.button.button >= 1 && e.button.button <= INPUT_SDL_MOUSE_BUTTONS) {
      code = INPUT_MOUSE1 + e.button.button - 1;
      eventButton = &e.button;
    }
  }
  if (code >= 0)
    systemHooks.inputQueueKey(code, e.type == SDL_KEYDOWN || e.type == SDL_MOUSEBUTTONDOWN);
  eventButton = NULL;
}

int InputSDLGetEventMouse(i32 *x, i32 *y) {
  if (!eventButton) return 0;
  *x = eventButton->x;
  *y = eventButton->y;
  return 1;
}

int InputSDLPumpEvents(void) {
  // Input is read as state (SDL_GetKeyState, SDL_GetMouseState), which pumping keeps
  // current, and the presses in the queue go to the input module for the taps that
  // state misses; the queue is emptied every pass, or it would fill up with key and
  // motion events and SDL would drop the quit event that arrives after them.
  // SDL 1.2 makes a quit event of the close button but ignores the window's
  // destruction; that comes through as a window-system event.
  if (SDL_EventState(SDL_SYSWMEVENT, SDL_QUERY) != SDL_ENABLE) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  SDL_PumpEvents();
  int quit = 0;
  SDL_Event events[64];
  int n;
  while ((n = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_ALLEVENTS)) > 0) {
    for (int i = 0; i < n; i++) {
      if (events[i].type == SDL_QUIT) quit = 1;
      QueueKeyEvent(events[i]);
      if (events[i].type == SDL_SYSWMEVENT && WindowDestroyed(events[i].syswm.msg))
        quit = windowDestroyed = 1;
    }
  }
  return quit;
}

int InputSDLGetJoystick1(void *) { return 1; }
int InputSDLGetJoystick2(void *) { return 1; }
