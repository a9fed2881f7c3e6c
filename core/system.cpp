#include "core/system.h"

#include <SDL.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/bind.h"
#include "core/command.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/frame.h"
#include "core/hashtable.h"
#include "core/log.h"
#include "core/mem.h"
#include "core/platform.h"
#include "core/strtable.h"
#include "core/xdir.h"
#include "core/xfile.h"
#include "core/xzip.h"

SystemInfo systemInfo;
i32 systemRunning = 1;
u32 systemTime = 0;
i32 systemTypeCreationAllowed = 1;
SystemHooks systemHooks;

CVar *cvarDebugXFilePathSearch, *cvarDebugConsole, *cvarLanguage, *cvarGamePath,
    *cvarScreenMaxX, *cvarScreenMaxY, *cvarScreenBytesPerPixel, *cvarFramerate, *cvarFreeze,
    *cvarSystemVideoClear, *cvarForceImageUncompress, *cvarUseHardwareBlit,
    *cvarUseHardwareMouse, *cvarForcePropNameLower, *cvarDebugProfileScript,
    *cvarDebugShowRelease, *cvarDebugActorOutline, *cvarDebugActorQuadTree,
    *cvarDebugFullscreen, *cvarDebugResVerbose, *cvarAudioFrequency, *cvarAudioChannelNum,
    *cvarAudioSampleSize;

namespace {

// Working copy of the timing base, so engine time never moves the base itself.
Timer timerBaseCopy;
// Set once a fatal stop is under way: a second one (a failing Log inside the first,
// a hook that stops again) ends the process at once instead of recursing.
volatile int sysExitRunning = 0;

#define HOOK(name, ...) \
  do {                  \
    if (systemHooks.name) systemHooks.name(__VA_ARGS__); \
  } while (0)

// The log files may be unwritable (a read-only directory, a full disk): standard
// error is where the reason of a fatal stop is sure to be seen.
void EchoFatal(const char *reason, const char *exitLine) {
  size_t n = strlen(reason);
  if (n) fprintf(stderr, "%s%s", reason, reason[n - 1] == '\n' ? "" : "\n");
  fputs(exitLine, stderr);
  fflush(stderr);
}

// Logs the exit line and repeats it on standard error after the stop's reason, the
// last error message logged before it.
// Lines that went there already, because "error.log" took nothing, are not repeated.
void LogExitLine(int code) {
  char reason[4200];
  StrBoundedCopy(reason, LogLastErrorEchoed() ? "" : LogLastError(), sizeof reason);
  Log(LOG_ERROR, "SysSDLExit: Exiting with error level %d\n", code);
  EchoFatal(reason, LogLastErrorEchoed() ? "" : LogLastError());
}

int SplitSeconds(u32 ms, int *millis) {
  *millis = (int)(ms % 1000);
  return (int)(ms / 1000);
}

int FramerateNow() {
  int rate = CVarGetInt(cvarFramerate);
  return rate < 1 ? 1 : rate;
}

// A rate of a few hertz makes one 512-sample callback last minutes, and SDL's shutdown
// waits for it; the mixer keeps rates in 16 bits, so 65536 would become 0 and divide
// by zero on the audio thread. A negative channel count would read past the channel
// slots; 0 means no sound.
void CheckAudioSettings() {
  const int frequency = CVarGetInt(cvarAudioFrequency);
  if (frequency < AUDIO_FREQUENCY_MIN || frequency > AUDIO_FREQUENCY_MAX) {
    Log(LOG_WARNING, "SystemInit: audio_frequency %d is outside %d..%d; using %d\n", frequency,
        AUDIO_FREQUENCY_MIN, AUDIO_FREQUENCY_MAX, AUDIO_FREQUENCY_DEFAULT);
    CVarSetInt(cvarAudioFrequency, AUDIO_FREQUENCY_DEFAULT);
  }
  const int channels = CVarGetInt(cvarAudioChannelNum);
  if (channels < 0) {
    Log(LOG_WARNING, "SystemInit: audio_channelnum %d is negative; using 0\n", channels);
    CVarSetInt(cvarAudioChannelNum, 0);
  }
}

}  // namespace

void EndianInit(void) {
  const u32 probe = 1;
  if (*(const u8 *)&probe == 1) Log(LOG_BOOT, "EndianInit: Architecture is little endian\n");
}

u32 SystemEngineTime(void) {
  timerBaseCopy = timerBase;
  return (u32)TimerLap(&timerBaseCopy);
}

void TimingInit(void) {
  timerBase = 0;
  timerBaseCopy = 0;
  TimingSDLInit();
  TimerLap(&timerBase);
}

void SysGetOSInfo(void) {
  struct utsname u;
  if (uname(&u) == 0) {
    StrBoundedCopy(systemInfo.systemOSName, u.sysname, sizeof systemInfo.systemOSName);
    snprintf(systemInfo.systemOSVersion, sizeof systemInfo.systemOSVersion, "%s %s", u.release,
             u.version);
  }
  systemInfo.systemDesktopBits = 1;
  systemInfo.systemDesktopWidth = 80;
  systemInfo.systemDesktopHeight = 24;
  StrBoundedCopy(systemInfo.systemDriverName, "Console", sizeof systemInfo.systemDriverName);
}

void SysSleepMs(int ms) { usleep((useconds_t)ms * 1000); }

void SysExitAtOnce(int code) {
  char exitLine[64];
  snprintf(exitLine, sizeof exitLine, "err: Exiting with error level %d\n", code);
  EchoFatal(LogLastError(), exitLine);
  HOOK(exitAtOnce, code);
  XFileFlushHeld();
  fflush(stdout);
  exit(code);
}

void SysSDLInit(void) {
  printf("Initing SDL\n");
  fflush(stdout);
  if (SDL_Init(SDL_INIT_EVERYTHING & ~SDL_INIT_JOYSTICK) < 0) {
    Log(LOG_ERROR, "Couldn't initialize SDL Video: %s\n", SDL_GetError());
    SysExitAtOnce(SYSEXIT_ABORT);
  }
}

void SysSDLUnInit(void) { Log(LOG_BOOT, "SysSDLUnInit: UnInitializing\n"); }

void SysExit(int code) {
  // On the audio thread SDL's shutdown would wait for the very callback that
  // runs it, while the engine thread goes on: end the process here and now.
  if (AudioSDLInCallback()) {
    LogExitLine(code);
    _exit(code);
  }
  if (sysExitRunning) {
    EchoFatal(LogLastErrorEchoed() ? "" : LogLastError(), "");
    _exit(code);
  }
  sysExitRunning = 1;
  HOOK(interpDumpCallstack);
  // A listing held back for the end of the frame goes out as it would have.
  XFileFlushHeld();
  SysSDLExit(code);
}

void SysFatal(const char *format, ...) {
  char message[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  Log(LOG_ERROR, "%s\n", message);
  SysExit(SYSEXIT_FATAL);
}

void SysExitRearm(void) { sysExitRunning = 0; }

void SysGetCwd(char *buffer, u32 size) {
  if (!buffer || !size) return;
  if (!getcwd(buffer, size)) buffer[0] = 0;
}

void SysSDLExit(int code) {
  LogExitLine(code);
  fflush(stdout);
  VideoSDLQuit();
  exit(code);
}

void SysSDLQuit(void) { systemRunning = 0; }

void SystemQuit(void) {
  Log(LOG_BOOT, "SystemQuit: Normal shutdown\n");
  SysSDLQuit();
}

void SystemInit(void) {
  memset(&systemInfo, 0, sizeof systemInfo);
  StrBoundedCopy(systemInfo.systemEngineName, "Brume", sizeof systemInfo.systemEngineName);
  FrameInit();

  LogInit();
  ConsoleInit(128, 400);
  ConsoleSetEcho(0);
  Log(LOG_BOOT, "SystemInit: Starting %s\n", systemInfo.systemEngineName);

  SysGetOSInfo();
  Log(LOG_BOOT, "Running on OS: %s Version: %s\n", systemInfo.systemOSName,
      systemInfo.systemOSVersion);
  Log(LOG_BOOT, "Desktop settings: %dx%dx%d-bit color, Driver: %s\n",
      systemInfo.systemDesktopWidth, systemInfo.systemDesktopHeight,
      systemInfo.systemDesktopBits, systemInfo.systemDriverName);
  Log(LOG_BOOT, "Memory Available: %dK / %dK\n", systemInfo.systemMemAvailable / 1024,
      systemInfo.systemMemTotal / 1024);

  srand((unsigned)time(nullptr));

  TimingInit();
  HOOK(sstrInit);
  ScratchInit();
  HOOK(particleSystemInit);
  HOOK(resTypeInit);
  HOOK(resInit, 33554432u);
  HashTableSystemInit();
  Str256Init();
  StrTableInit();
  CVarInit();

  cvarDebugXFilePathSearch = CVarCreateInt("DebugXFilePathSearch", 0, CVAR_FLAG_ARCHIVE);
  cvarDebugConsole = CVarCreateInt("DebugConsole", 0, 0);

  XZipInit();
  XFileInit();
  XDirInit();
  // Start-up is one batch of loading, as a frame is: a listing changed by many
  // images is written once, at the end.
  XFileHoldBegin();
  CommandInit();
  HOOK(commandsRegister);
  HOOK(quadTreeInit);
  HOOK(actorListInit);

  CommandParseFile("autoexec.cfg");

  const int both = 1 | CVAR_FLAG_ARCHIVE;
  cvarLanguage = CVarCreateStr("LANGUAGE", "english", both);
  cvarGamePath = CVarCreateStr("GAMEPATH", "", both);
  cvarScreenMaxX = CVarCreateInt("SCREEN_MAX_X", 640, both);
  cvarScreenMaxY = CVarCreateInt("SCREEN_MAX_Y", 480, both);
  cvarScreenBytesPerPixel = CVarCreateInt("SCREEN_BYTES_PER_PIXEL", 2, both);
  cvarFramerate = CVarCreateInt("framerate", 16, CVAR_FLAG_ARCHIVE);
  cvarFreeze = CVarCreateInt("freeze", 0, 0);
  cvarSystemVideoClear = CVarCreateInt("systemVideoClear", 0, CVAR_FLAG_ARCHIVE);
  cvarForceImageUncompress = CVarCreateInt("ForceImageUncompress", 0, CVAR_FLAG_ARCHIVE);
  cvarUseHardwareBlit = CVarCreateInt("UseHardwareBlit", 1, CVAR_FLAG_ARCHIVE);
  cvarUseHardwareMouse = CVarCreateInt("UseHardwareMouse", 0, CVAR_FLAG_ARCHIVE);
  cvarForcePropNameLower = CVarCreateInt("ForcePropNameLower", 1, CVAR_FLAG_ARCHIVE);
  cvarDebugProfileScript = CVarCreateInt("DebugProfileScript", 0, CVAR_FLAG_ARCHIVE);
  cvarDebugShowRelease = CVarCreateInt("DebugShowRelease", 0, CVAR_FLAG_ARCHIVE);
  cvarDebugActorOutline = CVarCreateInt("DebugActorOutline", 0, CVAR_FLAG_ARCHIVE);
  cvarDebugActorQuadTree = CVarCreateInt("DebugActorQuadTree", 0, CVAR_FLAG_ARCHIVE);
  cvarDebugFullscreen = CVarCreateInt("DebugFullscreen", 0, CVAR_FLAG_ARCHIVE);
  cvarDebugResVerbose = CVarCreateInt("DebugResVerbose", 0, CVAR_FLAG_ARCHIVE);

  StrTableSelect(StrTableCreate("language_table"));

  HOOK(audioInit);
  HOOK(videoInit);
  HOOK(inputInit);
  BindInit();
  CommandExec("bind tilde toggleconsole");
  HOOK(codeInit);
  HOOK(pushGuiInputHandler);

  cvarAudioFrequency =
      CVarCreateInt("audio_frequency", AUDIO_FREQUENCY_DEFAULT, CVAR_FLAG_ARCHIVE);
  cvarAudioChannelNum = CVarCreateInt("audio_channelnum", 8, CVAR_FLAG_ARCHIVE);
  cvarAudioSampleSize = CVarCreateInt("audio_samplesize", 2, CVAR_FLAG_ARCHIVE);
  CheckAudioSettings();
  HOOK(audioSetPrimary, CVarGetInt(cvarAudioFrequency), CVarGetInt(cvarAudioSampleSize),
       CVarGetInt(cvarAudioChannelNum), 0);

  HOOK(videoSetPrimary, CVarGetInt(cvarScreenMaxX), CVarGetInt(cvarScreenMaxY),
       CVarGetInt(cvarScreenBytesPerPixel), 1);
  ConsoleSetEcho(0);

  if (CVarGetInt(cvarScreenBytesPerPixel) == 1) HOOK(setDisplayPaletteFrom, "default_palette.pcx");
  HOOK(setCursorFrom, "default_cursor.pcx");
  HOOK(resMarkReset);

  systemInfo.systemStarted = 1;
  systemInfo.systemBootScriptID = -1;
  if (systemHooks.loadBootScript)
    systemInfo.systemBootScriptID = systemHooks.loadBootScript("autoexec.q7");
  HOOK(runBoot, systemInfo.systemBootScriptID);
  systemTypeCreationAllowed = 0;
  XFileHoldEnd();

  Log(LOG_BOOT, "ms per frame is %d\n", 1000 / FramerateNow());
  Log(LOG_BOOT, "SystemInit: Brume startup complete\n");
  int ms;
  int s = SplitSeconds(SystemEngineTime(), &ms);
  Log(LOG_BOOT, "SystemInit: Startup time was %d.%03ds\n", s, ms);
  Log(LOG_BOOT, "SystemInit: Initial dynamic allocation was %dK\n", memAllocatedBytes / 1024);
}

void SystemUnInit(void) {
  u32 start = SystemEngineTime();
  // Divides by zero in floating point when no frame was drawn; the figures are
  // then not finite, and the shutdown goes on.
  float drawn = (float)(systemInfo.systemFrameCount - systemInfo.systemDroppedFrames);
  float average = (float)systemInfo.systemDrawTimeTotal / drawn;
  Log(LOG_BOOT, "SystemUnInit: Shutting down brume\n");
  XFileFlushHeld();

  HOOK(videoUnInit);
  HOOK(audioUnInit);
  HOOK(inputUnInit);
  BindUnInit();
  HOOK(codeUnInit);
  ConsoleUnInit();
  HOOK(actorListUnInit);
  HOOK(quadTreeUnInit);
  CommandUnInit();
  CVarUnInit();
  XDirUnInit();
  XFileUnInit();
  HOOK(resUnInit);
  HOOK(resTypeUnInit);
  HOOK(particleSystemUnInit);
  ScratchUnInit();
  StrTableUnInit();
  XZipUnInit();
  Str256UnInit();
  HashTableSystemUnInit();
  HOOK(sstrUnInit);

  int ms;
  int s = SplitSeconds(start, &ms);
  Log(LOG_BOOT, "SystemUnInit: Total system time %d.%03ds\n", s, ms);
  Log(LOG_BOOT, "SystemUnInit: Total frames was %d (%d dropped)\n",
      (int)systemInfo.systemFrameCount, (int)systemInfo.systemDroppedFrames);
  Log(LOG_BOOT, "SystemUnInit: Average Draw Time %1.2fms (Projected Frame rate %1.2f fps)\n",
      (double)average, (double)(1000.0f / average));
  s = SplitSeconds(SystemEngineTime() - start, &ms);
  Log(LOG_BOOT, "SystemUnInit: Shutdown time was %d.%03ds\n", s, ms);
  LogUnInit();
}
