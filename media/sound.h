// Sound resources: the samples of one WAV file in an AudioSurface, played through
// the mixer. Loading walks the file's RIFF chunks: the PCM format chunk (8 or 16
// bits, mono or stereo), "fact" and "cue " chunks skipped, then "data". Near-standard
// rates snap to 11025, 22050 or 44100 Hz, and 8-bit samples are made signed.
// Every load problem is fatal; a Sound never exists half loaded.
//
// WAV file as read, little-endian: "RIFF", size, form type (12 bytes, not checked),
// the format chunk's id and size S, its body (tag u16 = 1, channels u16, rate u32,
// byte rate u32, block align u16, bits u16, extra size u16 when S holds it), then
// from offset 20 + S chunks of id (4), size (u32) and that many bytes.
#pragma once

#include "core/common.h"
#include "media/audio.h"
#include "res/res.h"

struct XFile;

struct Sound {
  Res res;
  AudioSurface *Surface;  // never NULL once loaded
};

enum {
  SOUND_FORMAT_BODY_BYTES = 18,  // the format body as read
  SOUND_FORMAT_PCM_BYTES = 16,   // the part of it a file must hold: tag to bits per sample
  SOUND_FORMAT_PCM = 1,
};

// Id of "Sound"; registers it and "wav" on first use.
i32 SoundTypeID(void);
// Opens and reads the file; a missing file (NULL instead under RES_LOAD_MAY_FAIL), an
// unknown or unplayable format and any broken chunk are fatal.
Res *SoundAllocProc(const char *name, i32 id, u32 loadFlags);
// Names the surface after the resource, then reads the property file.
void SoundInitProc(Res *r, u32 loadFlags);
void SoundLoadedProc(Res *r, u32 loadFlags);
// Stops the streams still playing the sound, with a warning each.
void SoundFreeProc(Res *r);

// Reads the headers and finds the "data" chunk: 1 with the format, 0 for a format the
// mixer cannot play.
i32 SoundWavQuery(XFile *file, u32 *dataSize, u16 *frequency, u8 *stereo, u8 *bytesPerSample);
// Reads the samples into the sound's surface.
void SoundWavRead(XFile *file, const char *name, Sound *sound);

// Get hooks of "Frequency", "DataSize", "SampleSize", "Stereo" and "Playing"; 0 without a surface.
int SoundGetFrequency(Res *r, const char *name, void *out);
int SoundGetDataSize(Res *r, const char *name, void *out);
int SoundGetSampleSize(Res *r, const char *name, void *out);
int SoundGetStereo(Res *r, const char *name, void *out);
int SoundGetPlaying(Res *r, const char *name, void *out);
