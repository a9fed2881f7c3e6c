// The engine's spine at both ends of a run: start-up, shutdown, the fatal stop
// and the system record the frame loop keeps and the widgets read.
#pragma once

#include "core/common.h"
#include "core/keys.h"

enum {
  AUDIO_FREQUENCY_DEFAULT = 22050,  // "audio_frequency" when unset or out of range
  AUDIO_FREQUENCY_MIN = 4000,       // the rates start-up opens the device with
  AUDIO_FREQUENCY_MAX = 48000,
};

struct SystemInfo {
  i32 systemBootScriptID;
  i32 systemDesktopBits;
  i32 systemDesktopWidth;
  i32 systemDesktopHeight;
  char systemDriverName[128];
  i32 systemMemAvailable;
  i32 systemMemTotal;
  i32 systemMemNative;
  char systemOSName[128];
  char systemOSVersion[256];
  char systemEngineName[128];
  i32 videoCentreX;
  i32 videoCentreY;
  i32 systemStarted;
  u32 systemFrameCount;
  u32 systemDroppedFrames;
  i32 systemMsPerFrame;
  i32 systemDrawTimeTotal;
  i32 systemDrawTimeLast;
};

extern SystemInfo systemInfo;
extern i32 systemRunning;             // the main loop runs while nonzero
extern u32 systemTime;                // ms since timerBase, kept by the frame loop
extern i32 systemTypeCreationAllowed; // 1 until the boot script's @BOOT has run

struct CVar;
struct VideoSurface;
// The console variables SystemInit creates; other modules read them through these.
extern CVar *cvarDebugXFilePathSearch, *cvarDebugConsole, *cvarLanguage, *cvarGamePath,
    *cvarScreenMaxX, *cvarScreenMaxY, *cvarScreenBytesPerPixel, *cvarFramerate, *cvarFreeze,
    *cvarSystemVideoClear, *cvarForceImageUncompress, *cvarUseHardwareBlit,
    *cvarUseHardwareMouse, *cvarForcePropNameLower, *cvarDebugProfileScript,
    *cvarDebugShowRelease, *cvarDebugActorOutline, *cvarDebugActorQuadTree,
    *cvarDebugFullscreen, *cvarDebugResVerbose, *cvarAudioFrequency, *cvarAudioChannelNum,
    *cvarAudioSampleSize;

// Entry points of the modules above the core. The engine's wiring
// (scriptlib/syshooks.cpp) installs them when the modules register, before start-up,
// so the core never includes an upper header; an empty slot is skipped.
struct SystemHooks {
  void (*sstrInit)(void);
  void (*sstrUnInit)(void);
  void (*particleSystemInit)(void);
  void (*particleSystemUnInit)(void);
  void (*resTypeInit)(void);
  void (*resTypeUnInit)(void);
  void (*resInit)(u32 mainPoolBytes);
  void (*resUnInit)(void);
  // Registers the console commands of the layers above the core.
  void (*commandsRegister)(void);
  void (*quadTreeInit)(void);
  void (*quadTreeUnInit)(void);
  void (*actorListInit)(void);
  void (*actorListUnInit)(void);
  void (*audioInit)(void);
  void (*audioUnInit)(void);
  void (*audioIdle)(void);
  void (*audioSetPrimary)(int frequency, int sampleBytes, int channels, int stereo);
  void (*videoInit)(void);
  void (*videoUnInit)(void);
  void (*videoSetPrimary)(int width, int height, int bytesPerPixel, int fullscreen);
  void (*inputInit)(void);
  void (*inputUnInit)(void);
  void (*codeInit)(void);
  void (*codeUnInit)(void);
  void (*pushGuiInputHandler)(void);
  // Loads an image by name and makes its palette the display palette.
  void (*setDisplayPaletteFrom)(const char *imageName);
  // Loads an image or animation by name and makes it the mouse cursor.
  void (*setCursorFrom)(const char *name);
  void (*resMarkReset)(void);
  // Loads the boot script; returns its resource id or -1.
  i32 (*loadBootScript)(const char *name);
  // Runs @BOOT of the boot script.
  void (*runBoot)(i32 scriptID);
  int (*inputGetKeyState)(int code);
  // Puts a handler on top of the input handler stack (the key bindings' own).
  void (*inputHandlerPush)(InputHandler handler);
  // The code of a key name, or -1; the name of the first key with a code, or NULL.
  i32 (*inputCodeFromName)(const char *name);
  const char *(*inputNameFromCode)(i32 code);
  // A key or mouse button (engine code) pressed or released, as SDL's event queue reports it.
  void (*inputQueueKey)(i32 code, int down);
  void (*inputUpdate)(int ms);
  // Sends a gui event code to every top-level gui, from the root along the sibling chain.
  void (*sendTopLevel)(int guiEventCode);
  void (*inputDrawCursor)(void);
  void (*videoFlip)(void);
  // Clears the display for the next frame: all of it, or only beyond 640x480.
  void (*videoClearNextFrame)(int clearAll);
  void (*videoResetClip)(void);
  // The video module's surface memory and blit, behind the platform's video hooks.
  VideoSurface *(*videoCreateSoftware)(VideoSurface *surface, i32 width, i32 height, u32 flags,
                                       i32 dataSize);
  void (*videoBlit)(VideoSurface *src, i32 sx, i32 sy, i32 w, i32 h, VideoSurface *dst, i32 dx,
                    i32 dy);
  void (*interpDumpCallstack)(void);
  // The debugging overlays' text: drawn with the named font on the display, and
  // the font's line height (0 without one).
  void (*drawText)(const char *fontName, int x, int y, const char *text);
  int (*fontLineHeight)(const char *fontName);
  // Bytes used in the current resource pool.
  u32 (*resMemoryUsed)(void);
  // Called by the stops that end at once, just before the process exits (a harness
  // may leave by a jump instead).
  void (*exitAtOnce)(int code);
};
extern SystemHooks systemHooks;

// Logs the byte order at LOG_BOOT; the engine runs it once, before the modules
// register. The engine runs on little-endian machines only.
void EndianInit(void);
// The start-up sequence; main calls it once.
void SystemInit(void);
// The shutdown sequence with the run statistics; main calls it once after the loop.
void SystemUnInit(void);
// Logs "SystemQuit: Normal shutdown" and ends the main loop after the current pass.
void SystemQuit(void);
// The fatal stop: dumps the script call stack, then SysSDLExit(code). Never returns.
BRUME_NORETURN void SysExit(int code);
// Logs the formatted message and a newline at LOG_ERROR, then SysExit(SYSEXIT_FATAL).
BRUME_NORETURN BRUME_PRINTF(1, 2) void SysFatal(const char *format, ...);
// Re-arms SysExit after a harness left it by jumping out of its first hook, so the
// next fatal stop runs the hook again instead of ending the process at once.
void SysExitRearm(void);
// The fatal paths that end at once (no call-stack dump, no SDL shutdown): repeats the
// last error message and the exit code on standard error, then exits with code.
BRUME_NORETURN void SysExitAtOnce(int code);
// Logs the exit line, shuts SDL down and exits the process with code; the reason (the
// last error message) and the exit line go to standard error too.
BRUME_NORETURN void SysSDLExit(int code);
// getcwd into buffer; the empty string when it does not fit.
void SysGetCwd(char *buffer, u32 size);
// Clears systemRunning.
void SysSDLQuit(void);
void SysSDLInit(void);
void SysSDLUnInit(void);
// Fills the OS name, version and desktop fields of systemInfo.
void SysGetOSInfo(void);
// Sleeps ms milliseconds.
void SysSleepMs(int ms);
// Resets and starts the timing base.
void TimingInit(void);
// Milliseconds since start: TimerLap on a copy of timerBase.
u32 SystemEngineTime(void);
