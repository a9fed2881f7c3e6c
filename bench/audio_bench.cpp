// One second of 22050 Hz 16-bit output from 16 channels, in device buffers of 512
// samples: the engine's mixer against SDL 1.2's SDL_MixAudio over the same source
// buffers (one call per channel and buffer, at full volume). Items per second are
// seconds of output mixed per second.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_start.h"
#include "core/cvar.h"
#include "core/mem.h"
#include "core/platform.h"
#include "media/audio.h"
#include "res/respool.h"

namespace {

enum { RATE = 22050, CHANNELS = 16, BUFFER_SAMPLES = 512, BUFFERS = RATE / BUFFER_SAMPLES + 1 };

// Sixteen different signals loud enough to saturate now and then.
std::vector<std::vector<i16>> Sources() {
  std::vector<std::vector<i16>> sources(CHANNELS);
  for (int c = 0; c < CHANNELS; c++) {
    sources[c].resize((size_t)RATE * 2);
    u32 seed = 12345u + (u32)c * 777u;
    for (size_t i = 0; i < sources[c].size(); i++) {
      seed = seed * 1103515245u + 12345u;
      sources[c][i] = (i16)((int)(i % (50 + c)) * 300 - 7000 + (int)(seed >> 24));
    }
  }
  return sources;
}

const std::vector<std::vector<i16>> &TheSources() {
  static std::vector<std::vector<i16>> sources = Sources();
  return sources;
}

// The mixer's output as the device would have it, the device itself closed again.
void OpenMixer() {
  static bool open = [] {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SDL_Init(SDL_INIT_AUDIO);
    benchstart::Start<benchstart::SCRATCH | benchstart::RES | benchstart::CVAR | benchstart::AUDIO>(64 << 20);
    AudioSetPrimary(RATE, 2, CHANNELS, 0);
    AudioSDLUnInit();
    return AudioGetPrimary() != nullptr;
  }();
  if (!open) abort();
}

void BM_BrumeMix16Channels(benchmark::State &state) {
  OpenMixer();
  const auto &sources = TheSources();
  for (const auto &s : sources) {
    AudioSurface *surface = AudioSurfaceCreate((u32)(s.size() * 2), RATE, 2, 0);
    memcpy(surface->asData, s.data(), s.size() * 2);
    AudioPlay(surface, 1);
  }
  std::vector<i16> buffer(BUFFER_SAMPLES);
  for (auto _ : state) {
    for (int b = 0; b < BUFFERS; b++) {
      AudioMixerLock();
      AudioMix((u8 *)buffer.data(), BUFFER_SAMPLES * 2);
      AudioMixerUnlock();
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  AudioStopAll();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BrumeMix16Channels);

void BM_SDLMixAudio16Channels(benchmark::State &state) {
  OpenMixer();
  const auto &sources = TheSources();
  std::vector<i16> buffer(BUFFER_SAMPLES);
  for (auto _ : state) {
    for (int b = 0; b < BUFFERS; b++) {
      memset(buffer.data(), 0, BUFFER_SAMPLES * 2);
      const size_t at = (size_t)b * BUFFER_SAMPLES;
      for (const auto &s : sources)
        SDL_MixAudio((Uint8 *)buffer.data(), (const Uint8 *)(s.data() + at), BUFFER_SAMPLES * 2,
                     SDL_MIX_MAXVOLUME);
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SDLMixAudio16Channels);

}  // namespace

BENCHMARK_MAIN();
