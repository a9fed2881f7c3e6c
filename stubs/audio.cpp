// Small stand-in for the audio mixer until it lands: opens the device and plays
// silence (the platform's callback fills the buffer when no mixer is installed).
#include "media/audio.h"

#include "core/log.h"
#include "core/platform.h"
#include "core/system.h"

// Opens the output device and tracks its format. AudioSetPrimary copies what the device accepted
// into one static surface and publishes it through audioPrimary, which AudioGetPrimary returns and
// which is null until an open succeeds. Device changes run between AudioMixerLock and
// AudioMixerUnlock, which must pair up because they share one depth count.
static AudioSurface output;
static AudioSurface *audioPrimary;
static i32 audioMixerLock;

void AudioInit(void) {
  if (audioPrimary) return;
  AudioSDLUnInit();
  memset(&output, 0, sizeof output);
}

void AudioUnInit(void) {}

AudioSurface *AudioSetPrimary(i32 frequency, i32 bytesPerSample, i32 channels, i32 stereo) {
  AudioMixerLock();
  const AudioSDLFormat *f = AudioSDLSetPrimary(frequency, bytesPerSample, channels, stereo);
  // Cleared before the result is looked at, so a failed open leaves null behind, not the format of
  // the earlier device.
  audioPrimary = NULL;
  if (f) {
    memset(&output, 0, sizeof output);
    output.asFrequency = f->asFrequency;
    output.asBytesPerSample = f->asBytesPerSample;
    output.asStereo = f->asStereo;
    output.asSigned = f->asSigned;
    output.asByteSwap = f->asByteSwap;
    audioPrimary = &output;
    AudioSDLSetVolume();
  }
  AudioMixerUnlock();
  return audioPrimary;
}

AudioSurface *AudioGetPrimary(void) { return audioPrimary; }

void AudioMixerLock(void) {
  if (audioMixerLock < 0) {
    Log(LOG_ERROR, "AudioMixerLock: audioMixerLock < 0\n");
    SysExit(SYSEXIT_FATAL);
  }
  AudioSDLLock();
  audioMixerLock++;
}

void AudioMixerUnlock(void) {
  if (--audioMixerLock < 0) {
    Log(LOG_ERROR, "AudioMixerLock: audioMixerLock < 0\n");
    SysExit(SYSEXIT_FATAL);
  }
  AudioSDLUnlock();
}
