// The engine's wiring: installs the entry points of the modules above the core
// into the start-up, frame-loop and fatal-stop hooks, so the core stays free of
// upper headers. Each line names a module that exists; the rest stay empty.
#include "core/system.h"
#include "media/audio.h"
#include "media/video.h"
#include "script/code.h"
#include "script/sstr.h"

namespace {

void AudioSetPrimaryHook(int frequency, int sampleBytes, int channels, int stereo) {
  AudioSetPrimary(frequency, sampleBytes, channels, stereo);
}

void VideoSetPrimaryHook(int width, int height, int bytesPerPixel, int fullscreen) {
  VideoSetPrimary(width, height, bytesPerPixel, fullscreen);
}

void VideoClearNextFrame(int clearAll) {
  VideoSurface *primary = VideoGetPrimary();
  if (primary && clearAll) VideoClear(primary, 0);
}

struct SystemWiring {
  SystemWiring() {
    SystemHooks &h = systemHooks;
    h.sstrInit = SStrInit;
    h.sstrUnInit = SStrUnInit;
    h.audioInit = AudioInit;
    h.audioUnInit = AudioUnInit;
    h.audioSetPrimary = AudioSetPrimaryHook;
    h.videoInit = VideoInit;
    h.videoUnInit = VideoUnInit;
    h.videoSetPrimary = VideoSetPrimaryHook;
    h.videoFlip = VideoFlip;
    h.videoClearNextFrame = VideoClearNextFrame;
    h.codeInit = CodeInit;
    h.codeUnInit = CodeUnInit;
  }
} systemWiring;

}  // namespace
