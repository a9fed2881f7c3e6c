// The thin layer over SDL 1.2 and the C library: the millisecond clock, console
// output, the sound device, the display, and keyboard, mouse and cursor state.
// Upper modules reach it through these entry points only; it calls up only
// through the mixer procedures the audio mixer installs.
#pragma once

#include "core/common.h"

// ---- Timing ----
typedef u32 Timer;  // a millisecond stamp that TimerLap reads and replaces

extern Timer timerBase; // SDL's tick count when timing started; 0 until then

// Stores the time of day as the base of _timingSDL_getTime.
void TimingSDLInit(void);
// First call of the run: starts timerBase and returns 0. Then, with a timer: ms since
// its stamp, which becomes now; without: ms since timerBase.
u32 TimerLap(Timer *timer);
// Seconds since TimingSDLInit.
double _timingSDL_getTime(void);

// ---- Console output ----
// The console keeps its own echo flag; these are the platform's side of turning it.
void SysConsoleEchoOn(void);
void SysConsoleEchoOff(void);
// Prints one line and a newline on standard output and flushes it.
void SysConsolePuts(const char *line);

// ---- Audio device ----
// The format SDL granted, as the mixer's output record needs it.
struct AudioSDLFormat {
  u16 asFrequency;
  u8 asBytesPerSample;
  u8 asStereo;
  u8 asSigned;
  u8 asByteSwap;
};

// The mixer's side of the callback: lock, fill length bytes, unlock.
struct AudioSDLMixer {
  void (*lock)(void);
  void (*mix)(u8 *stream, i32 length);
  void (*unlock)(void);
};

// Clears the output format record.
void AudioSDLInit(void);
// Closes the device and clears the record.
void AudioSDLUnInit(void);
// Installs the mixer the callback runs (NULL: the callback plays silence).
void AudioSDLSetMixer(const AudioSDLMixer *mixer);
// Opens the device (sampleBytes 1: signed 8-bit, else signed 16-bit); the granted
// format, or NULL when there is no device. channels is the mixer's and unused here.
const AudioSDLFormat *AudioSDLSetPrimary(i32 frequency, i32 sampleBytes, i32 channels, i32 stereo);
// Fills the record from an SDL audio format value; 0 for a format the mixer cannot write.
int AudioSDLSetFormat(AudioSDLFormat *format, u16 sdlFormat);
// Turns unsigned 8-bit samples into signed ones (and back).
void AudioSDLFlipSign(u8 *samples, i32 length);
// SDL's audio callback.
void AudioSDLCallback(void *userdata, u8 *stream, int length);
// SDL's audio lock; skipped on the audio thread while the callback runs.
void AudioSDLLock(void);
void AudioSDLUnlock(void);
// 1 on the audio thread inside the callback: a fatal stop there must not shut SDL down.
int AudioSDLInCallback(void);
// Called after the volume changes: every mixed sample is scaled by volume / 65536
// about its silence from then on; 65535 leaves the samples as mixed, 0 is silence.
void AudioSDLSetVolume(u16 volume);

// ---- Display ----
// What the display mode gives the video module to fill the display surface from.
struct VideoSDLDisplay {
  i32 width, height;
  i32 bytesPerPixel;      // as asked
  i32 pitch;              // as SDL reports it
  u32 redMask, greenMask, blueMask; // 16-bit displays
};

// Starts SDL's video subsystem; exits with 1 when it cannot.
void VideoSDLInit(void);
// Shuts SDL down.
void VideoSDLUnInit(void);
// SDL_Quit, skipped once the window was destroyed: SDL would unmap the window that is
// gone and Xlib would end the process on the error; the process ends anyway.
void VideoSDLQuit(void);
// Sets the display mode with page flipping (or its software emulation); fatal on failure.
const VideoSDLDisplay *VideoSDLSetMode(i32 width, i32 height, i32 bytesPerPixel, i32 fullscreen);
// The current display description, NULL before a mode is set.
const VideoSDLDisplay *VideoSDLGetPrimary(void);
// Shows the back buffer.
void VideoSDLFlip(void);
// The display's pixel address, locking SDL's screen where SDL needs it; NULL without a display.
void *VideoSDLLock(void);
// Releases the lock VideoSDLLock took, if any.
void VideoSDLUnlock(void);
// Hands 256 RGB entries to SDL as logical and physical palette.
void VideoSDLSetPalette(const u8 *rgb);
struct VideoSurface;
// The surface and blit hooks of the platform's video layer, which the engine's own
// video module does in software: VideoCreateSoftware (surface, width, height,
// bytesPerPixel, 0), with bytesPerPixel in the place of the flags, and VideoBlit.
// Nothing in the engine calls them; without the video module they do nothing.
VideoSurface *VideoSDLCreateSurface(VideoSurface *surface, i32 width, i32 height, i32 bytesPerPixel);
void VideoSDLBlit(VideoSurface *src, i32 sx, i32 sy, i32 w, i32 h, VideoSurface *dst, i32 dx, i32 dy);

// ---- Input ----
enum {
  INPUT_SDL_KEYMAP_SIZE = 323, // SDLK_FIRST to SDLK_LAST - 1
  INPUT_SDL_MOUSE_BUTTONS = 8,
};

// Builds the key map.
void InputSDLInit(void);
void InputSDLUnInit(void);
// The engine key code of an SDL key symbol (0: none, or ESCAPE).
i32 InputSDLMapKey(i32 sym);
// down[code] := 1 for every engine key held, 0 for the others (down holds 512 bytes).
void InputSDLGetKeys(u8 *down);
// Applies "UseHardwareMouse" to the cursor, then reads the position and eight button flags.
void InputSDLGetMouse(u32 *buttons, i32 *x, i32 *y);
// Shows or hides SDL's cursor.
void InputSDLShowCursor(i32 show);
// Moves the pointer.
void InputSDLWarpMouse(i32 x, i32 y);
// Pumps SDL's events and empties its queue; nonzero when a quit was asked (the window's
// close button, a destroyed window, SIGINT or SIGTERM, which SDL turns into its quit event).
// Key and mouse button presses and releases go to systemHooks.inputQueueKey on the way.
int InputSDLPumpEvents(void);
// While a button's event goes to systemHooks.inputQueueKey: 1 and where SDL had the
// pointer at that event. 0 at any other time.
int InputSDLGetEventMouse(i32 *x, i32 *y);
// Joystick reads: succeed (1) and deliver nothing; SDL's joystick subsystem is never started.
int InputSDLGetJoystick1(void *state);
int InputSDLGetJoystick2(void *state);
