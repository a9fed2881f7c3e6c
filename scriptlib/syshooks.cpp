// The engine's wiring: installs the entry points of the modules above the core
// into the start-up, frame-loop and fatal-stop hooks, so the core stays free of
// upper headers. Each line names a module that exists; the rest stay empty.
#include "core/cvar.h"
#include "core/log.h"
#include "core/system.h"
#include "gui/gui.h"
#include "gui/guicmds.h"
#include "media/audio.h"
#include "media/blit.h"
#include "media/image.h"
#include "media/input.h"
#include "media/textfont.h"
#include "media/video.h"
#include "res/csv.h"
#include "res/res.h"
#include "res/rescmds.h"
#include "res/respool.h"
#include "res/restype.h"
#include "script/code.h"
#include "script/codecmds.h"
#include "script/interp.h"
#include "script/sstr.h"
#include "scriptlib/fncmds.h"
#include "world/actor.h"
#include "world/particle.h"
#include "world/quadtree.h"

namespace {

void AudioSetPrimaryHook(int frequency, int sampleBytes, int channels, int stereo) {
  AudioSetPrimary(frequency, sampleBytes, channels, stereo);
}

void VideoSetPrimaryHook(int width, int height, int bytesPerPixel, int fullscreen) {
  VideoSetPrimary(width, height, bytesPerPixel, fullscreen);
}

// Only the area beyond 640x480 is cleared unless asked for all of it: games draw
// their whole 640x480 screen every frame, and the editor's wider display keeps its own.
void VideoClearNextFrame(int clearAll) {
  VideoSurface *primary = VideoGetPrimary();
  if (clearAll) {
    VideoClear(primary, 0);
    return;
  }
  i32 maxX = CVarGetInt(CVarFind("EDITOR_MAX_X"));
  i32 maxY = CVarGetInt(CVarFind("EDITOR_MAX_Y"));
  i32 saved[4];
  VideoSetClip(primary, 0, 0, maxX, maxY, saved);
  VideoDrawRect(primary, 640, 0, maxX, maxY, 0, 0, 0);
  VideoDrawRect(primary, 0, 480, 640, maxY, 0, 0, 0);
  VideoSetClipRect(primary, saved, nullptr);
}

void VideoResetPrimaryClip(void) { VideoResetClip(VideoGetPrimary()); }

// CSV registers with the manager once it is up, so ".csv" names load as tables.
void ResInitHook(u32 mainPoolBytes) {
  ResInit((i32)mainPoolBytes);
  CSVStaticInit();
}
void ResMarkResetHook(void) { ResMarkReset(); }

i32 LoadBootScript(const char *name) {
  Res *r = ResByName(name, 0);
  return r ? r->rID : -1;
}

// An 8-bit display takes its palette from an image; one without a palette leaves it as it is.
void SetDisplayPaletteFrom(const char *imageName) {
  Res *r = ResByName(imageName, 0);
  Image *image = r && ResTypeIsA(r->rTypeID, ImageTypeID()) ? (Image *)r : nullptr;
  if (image && image->Surface && image->Surface->vsPalette) VideoSetPalette(image->Surface->vsPalette);
  else Log(LOG_ERROR, "SetDisplayPaletteFrom: %s has no palette\n", imageName);
}

void SendTopLevel(int guiEventCode) { GuiSendTopLevel(guiEventCode, nullptr); }
void PushGuiInputHandler(void) { InputHandlerPush(GuiInputHandler); }

// The cursor may be an Image or an Animation; a file that cannot be loaded is fatal.
void SetCursorFrom(const char *name) { InputSetCursor(ResIDByName(name)); }

// The debugging overlays load their fonts by name on first use.
const Textfont *OverlayFont(const char *name) {
  Res *r = ResByName(name, 0);
  return r && ResTypeIsA(r->rTypeID, TextfontTypeID()) ? (const Textfont *)r : nullptr;
}
void DrawOverlayText(const char *fontName, int x, int y, const char *text) {
  TextfontDraw(VideoGetPrimary(), OverlayFont(fontName), text, x, y, 0);
}
int OverlayLineHeight(const char *fontName) {
  const Textfont *font = OverlayFont(fontName);
  return font ? font->LineHeight : 0;
}

void RunBoot(i32 scriptID) {
  if (Res *r = ResByID(scriptID)) CodeRunBoot(r);
}

// Each layer registers its own console commands.
void RegisterCommands(void) {
  ResCmdsRegister();
  AudioCmdsRegister();
  CodeCmdsRegister();
  FnCmdsRegister();
  GuiCmdsRegister();
}

struct SystemWiring {
  SystemWiring() {
    SystemHooks &h = systemHooks;
    h.sstrInit = SStrInit;
    h.sstrUnInit = SStrUnInit;
    h.particleSystemInit = ParticleSystemInit;
    h.particleSystemUnInit = ParticleSystemUnInit;
    h.audioInit = AudioInit;
    h.audioUnInit = AudioUnInit;
    h.audioIdle = AudioIdle;
    h.audioSetPrimary = AudioSetPrimaryHook;
    h.videoInit = VideoInit;
    h.videoUnInit = VideoUnInit;
    h.videoSetPrimary = VideoSetPrimaryHook;
    h.videoFlip = VideoFlip;
    h.videoClearNextFrame = VideoClearNextFrame;
    h.videoResetClip = VideoResetPrimaryClip;
    h.videoCreateSoftware = VideoCreateSoftware;
    h.videoBlit = VideoBlit;
    h.inputInit = InputInit;
    h.inputUnInit = InputUnInit;
    h.inputUpdate = InputUpdate;
    h.inputGetKeyState = InputGetKeyState;
    h.inputDrawCursor = InputDrawCursor;
    h.resTypeInit = ResTypeInit;
    h.resTypeUnInit = ResTypeUnInit;
    h.resInit = ResInitHook;
    h.resUnInit = ResUnInit;
    h.resMarkReset = ResMarkResetHook;
    h.loadBootScript = LoadBootScript;
    h.runBoot = RunBoot;
    h.setDisplayPaletteFrom = SetDisplayPaletteFrom;
    h.setCursorFrom = SetCursorFrom;
    h.commandsRegister = RegisterCommands;
    h.quadTreeInit = QuadTreeInit;
    h.quadTreeUnInit = QuadTreeUnInit;
    h.actorListInit = ActorListInit;
    h.actorListUnInit = ActorListUnInit;
    h.codeInit = CodeInit;
    h.codeUnInit = CodeUnInit;
    h.interpDumpCallstack = InterpDumpCallstack;
    h.sendTopLevel = SendTopLevel;
    h.pushGuiInputHandler = PushGuiInputHandler;
    h.drawText = DrawOverlayText;
    h.fontLineHeight = OverlayLineHeight;
    h.resMemoryUsed = ResMemoryUsed;
  }
} systemWiring;

}  // namespace
