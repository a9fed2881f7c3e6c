// WAV files: the input is a Sound's file, so the chunk walk, the size checks and
// the 8-bit conversion meet what the file claims; a loaded sound is then played
// once and looped through both mixers at an output rate the input picks. A fatal
// stop while loading is the expected end of a broken file; one inside the mixer
// is a fault and aborts.
#include <SDL.h>

#include <cstdint>
#include <cstdlib>

#include "core/cvar.h"
#include "core/platform.h"
#include "fuzz_res.h"
#include "media/audio.h"
#include "media/sound.h"

namespace {

bool mixing = false;

void Fatal() {
  if (mixing) abort();
  FuzzFatalReturn();
}

void Start() {
  FuzzResStart<benchstart::CVAR>("wav_fuzz");
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_AUDIO) != 0) abort();
  benchstart::Start<benchstart::AUDIO>();
  if (!AudioSetPrimary(22050, 2, 8, 0)) abort();
  AudioSDLUnInit();  // the target mixes every buffer itself
  SoundTypeID();
  systemHooks.interpDumpCallstack = Fatal;
}

void Mix(i32 bytes) {
  alignas(16) static u8 buffer[2048];
  mixing = true;
  AudioMixerLock();
  AudioMix(buffer, bytes);
  AudioMixerUnlock();
  mixing = false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = (Start(), true);
  (void)started;
  AudioStopAll();
  FuzzResReset();
  FuzzResPut("in.wav", data, size);
  FuzzFatalRun([&]() -> int {
    Sound *sound = (Sound *)ResByName("in.wav", RES_LOAD_MAY_FAIL);
    if (!sound || !sound->Surface) return 0;
    static const u16 rates[] = {8000, 11025, 22050, 44100, 48000};
    const u8 pick = size ? data[size - 1] : 0;
    AudioSurface *out = AudioGetPrimary();
    out->asFrequency = rates[pick % 5];
    out->asBytesPerSample = pick & 8 ? 1 : 2;
    out->asByteSwap = pick >> 4 & 1;
    AudioPlay(sound->Surface, 0);
    AudioPlay(sound->Surface, 1);
    for (i32 bytes : {1024, 1023, 7, 2048}) Mix(bytes);
    return 0;
  });
  return 0;
}
