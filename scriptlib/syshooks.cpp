// The engine's wiring: registers every module in floor order, then installs the entry
// points of the modules above the core into the start-up, frame-loop and fatal-stop
// hooks, so the core stays free of upper headers. Each line names a module that
// exists; the rest stay empty.
#include "scriptlib/syshooks.h"

#include <cstring>

#include "core/cvar.h"
#include "core/log.h"
#include "core/system.h"
#include "core/xfile.h"
#include "gui/gui.h"
#include "gui/guianimation.h"
#include "gui/guibutton.h"
#include "gui/guibuttongroup.h"
#include "gui/guicmds.h"
#include "gui/guidirlistbox.h"
#include "gui/guieditor.h"
#include "gui/guilayer.h"
#include "gui/guilistbox.h"
#include "gui/guiscrollbar.h"
#include "gui/guitextinput.h"
#include "gui/strlist.h"
#include "media/animation.h"
#include "media/audio.h"
#include "media/blit.h"
#include "media/image.h"
#include "media/input.h"
#include "media/sound.h"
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
#include "scriptlib/function.h"
#include "world/actor.h"
#include "world/guiparticle.h"
#include "world/guitilemap.h"
#include "world/line.h"
#include "world/particle.h"
#include "world/quadtree.h"
#include "world/tilemap.h"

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

// The debugging overlays load their fonts by name on first use. A font that cannot
// be found gives none, rather than the fatal stop of a game's missing font: a debugging
// aid must not end the game it looks at. Such a name is not searched for again.
const Textfont *OverlayFont(const char *name) {
  static char missing[2][XFILE_PATH_SIZE];
  Res *r = ResByName(name, RES_LOAD_FIND_ONLY);
  if (!r) {
    for (const char *m : missing)
      if (strcmp(m, name) == 0) return nullptr;
    if (!TextfontFindable(name)) {
      for (char *m : missing)
        if (!m[0]) {
          StrBoundedCopy(m, name, sizeof missing[0]);
          break;
        }
      return nullptr;
    }
    r = ResByName(name, 0);
  }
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

// Widgets, actors and maps are named by type in the child lists of layer files: every
// type exists before the first file is read. Within a floor the types are registered
// in the order that gives each its id of earlier versions, and the system variables
// their numbers (both are kept in compiled code and saved files).
void RegisterModules(void) {
  CodeRegister();

  AnimationTypeID();
  ImageTypeID();
  SoundTypeID();
  TextfontTypeID();
  VideoRegister();

  GuiRegister();
  GuiAnimationRegister();
  GuiButtonStyleTypeID();
  GuiButtonTypeID();
  GuiButtonGroupTypeID();
  StrListTypeID();
  GuiScrollBarTypeID();
  GuiListboxTypeID();
  GuiDirListboxTypeID();
  GuiLayerTypeID();
  GuiEditorLayerTypeID();
  GuiTextinputTypeID();

  ActorTypeID();
  GuiParticleSystemTypeID();
  GuiTileMapTypeID();
  LineTypeID();
  ParticleSystemTypeID();
  TileMapTypeID();

  FunctionRegister();
}

}  // namespace

void SysHooksProgramStart(void) {
  LogPreInit();
  EndianInit();
  SysHooksRegister();
}

void SysHooksRegister(void) {
  RegisterModules();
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
  h.inputHandlerPush = InputHandlerPush;
  h.inputCodeFromName = InputCodeFromName;
  h.inputNameFromCode = InputNameFromCode;
  h.inputQueueKey = InputQueueKey;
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
