// The software audio mixer (stand-in declarations until the module lands: only the
// start-up side that opens the device).
#pragma once

#include "core/common.h"

struct AudioSurface {
  const char *asName;
  void *asData;
  u32 asDataSize;
  u16 asFrequency;
  u8 asBytesPerSample;
  u8 asStereo;
  u16 asPlaying;
  u8 asSigned;
  u8 asByteSwap;
};

// Closes the platform device and clears the output record.
void AudioInit(void);
// Stops everything.
void AudioUnInit(void);
// Opens the device; the output record, or NULL when there is no sound.
AudioSurface *AudioSetPrimary(i32 frequency, i32 bytesPerSample, i32 channels, i32 stereo);
// The output record, NULL without a device.
AudioSurface *AudioGetPrimary(void);
// The mixer lock: a recursion counter over the platform's audio lock.
void AudioMixerLock(void);
void AudioMixerUnlock(void);
