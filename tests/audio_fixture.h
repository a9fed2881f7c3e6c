// The mixer over an output opened through SDL's dummy driver and then closed again,
// so that the test mixes every buffer itself; surfaces from the resource pool, the
// file layer for Sounds.
#pragma once

#include <SDL.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "core/platform.h"
#include "media/audio.h"
#include "res/res.h"
#include "res/respool.h"
#include "res/restype.h"
#include "vfs_fixture.h"
#include "wav_fixture.h"

class AudioTest : public VfsTest {
 protected:
  void SetUp() override {
    VfsTest::SetUp();
    Start();
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0);
    CVarInit();
    ResTypeInit();
    ResInit(4 << 20);
    AudioInit();
  }
  void TearDown() override {
    AudioUnInit();
    AudioSDLSetMixer(NULL);
    SDL_Quit();
    ResUnInit();
    CVarUnInit();
    XFileUnInit();
    VfsTest::TearDown();
  }
  // Opens the output; the device is closed at once and the output record kept.
  static AudioSurface *Open(i32 frequency = 22050, i32 bytes = 2, i32 channels = 8) {
    AudioSurface *out = AudioSetPrimary(frequency, bytes, channels, 0);
    EXPECT_NE(out, nullptr);
    AudioSDLUnInit();
    return out;
  }
  // A surface holding samples (signed, as the mixer takes them).
  static AudioSurface *Surface(u16 frequency, u8 bytes, u8 stereo, const std::vector<int> &samples,
                               const char *name = "s.wav") {
    AudioSurface *s = AudioSurfaceCreate((u32)(samples.size() * bytes), frequency, bytes, stereo);
    u8 *p = (u8 *)s->asData;
    for (size_t i = 0; i < samples.size(); i++) {
      if (bytes == 1) p[i] = (u8)samples[i];
      else p[2 * i] = (u8)samples[i], p[2 * i + 1] = (u8)(samples[i] >> 8);
    }
    s->asName = name;
    return s;
  }
  // One device buffer of n output samples, mixed as the callback mixes it.
  static std::vector<int> Mix(i32 n) {
    const AudioSurface *out = AudioGetPrimary();
    std::vector<u8> buffer((size_t)n * out->asBytesPerSample, 0xEE);
    AudioMixerLock();
    AudioMix(buffer.data(), (i32)buffer.size());
    AudioMixerUnlock();
    std::vector<int> samples;
    for (i32 i = 0; i < n; i++)
      samples.push_back(out->asBytesPerSample == 1
                            ? buffer[i]
                            : (int)(i16)(buffer[2 * i] | buffer[2 * i + 1] << 8));
    return samples;
  }
  // The head stream of every busy channel as "id@position".
  static std::vector<std::string> Channels() {
    std::vector<std::string> heads;
    AudioMixerLock();
    for (u32 c = 0; c < AUDIO_CHANNELS_MAX; c++)
      if (AudioStream *s = AudioGetChannel(c))
        heads.push_back(std::to_string(s->stID) + "@" + std::to_string(s->stPosition));
    AudioMixerUnlock();
    return heads;
  }
  static bool Logged(const char *file, const std::string &line) {
    return ReadFile(file).find(line) != std::string::npos;
  }
};
