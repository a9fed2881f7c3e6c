// The software audio mixer. Sample data live in AudioSurface records (one per
// Sound); each playing instance is an AudioStream. Up to 16 channels each hold a
// chain of streams that play one after the other; a stream whose stNext is itself
// loops. The SDL callback calls AudioMix, which adds every channel into the device
// buffer (resampling by whole factors, saturating) and then retires the streams
// that have finished. An audio group makes several plays share one id and one
// channel, so they play in sequence and stop together.
//
// Threads: everything but AudioMix runs on the engine thread. Channels, streams and
// each surface's asPlaying are shared with the audio thread and only touched under
// the mixer lock, a recursion counter over the platform's audio lock.
#pragma once

#include "core/common.h"

struct AudioSurface {
  const char *asName;     // for messages: the Sound resource's name
  void *asData;           // sample bytes
  u32 asDataSize;         // bytes of asData
  u16 asFrequency;        // samples per second
  u8 asBytesPerSample;    // 1 (signed 8-bit) or 2 (signed 16-bit, machine order)
  u8 asStereo;            // non-zero: interleaved frames, of which the left sample plays
  u16 asPlaying;          // streams playing it now
  u8 asSigned;            // 1 for sounds; the output's as the device has it
  u8 asByteSwap;          // output only: 16-bit samples go out byte-swapped
};

struct AudioStream {
  u32 stID;                  // the id AudioPlay returned (a group's id inside a group)
  AudioSurface *stSurface;
  u32 stPosition;            // byte offset of the next sample in asData
  AudioStream *stNext;       // plays next on the channel; itself when looping; NULL last
};

enum {
  AUDIO_CHANNELS_MAX = 16,
  AUDIO_CHANNELS_UNOPENED = 4,     // channel count before the device is opened
  AUDIO_VOLUME_MAX = 65535,
  AUDIO_STREAM_BLOCK_BYTES = 2048,  // largest block of the stream allocator
};

// Without an output yet: makes the stream allocator, closes the platform device and
// clears the output.
void AudioInit(void);
// Stops every stream; frees the stream allocator when an output exists.
void AudioUnInit(void);
// Per-tick hook of the frame loop; nothing to do, the callback does the work.
void AudioIdle(void);
// Opens the device (channels: mixer channels, at most 16) and, once the output is
// known, gives the callback AudioMix; the output record, or NULL when there is no
// sound. The first call creates "AudioVolume".
AudioSurface *AudioSetPrimary(i32 frequency, i32 bytesPerSample, i32 channels, i32 stereo);
// The output record, NULL without a device.
AudioSurface *AudioGetPrimary(void);
// Mixer channels in use (4 until the device opens).
u32 AudioGetChannelCount(void);
// The head stream of channel i, NULL for an empty one. Hold the mixer lock.
AudioStream *AudioGetChannel(u32 channel);

// A surface and its data of dataSize bytes from the current pool: unnamed, signed,
// playing nowhere.
AudioSurface *AudioSurfaceCreate(u32 dataSize, u16 frequency, u8 bytesPerSample, u8 stereo);
// The sample bytes; the pair only brackets writes into them.
void *AudioSurfaceLock(AudioSurface *surface);
void AudioSurfaceUnlock(AudioSurface *surface);
// Stops every stream of the surface, logging each one; returns 0.
i32 AudioFree(AudioSurface *surface);

// Starts a stream; its id (the group's inside a group), 0 without audio. A rate
// the mixer cannot resample to the output (up by a factor other than 2 or 4) is
// fatal here, on the engine thread, never in the callback.
u32 AudioPlay(AudioSurface *surface, i32 loop);
// Stops the streams with that id (a group's whole chain).
void AudioStop(u32 id);
// 1 while the head stream of a busy channel has that id.
i32 AudioIsPlaying(u32 id);
// Stops every stream of every channel.
void AudioStopAll(void);
// Opens a group: the following plays share the id returned.
u32 AudioGroupBegin(void);
// Closes the group and uses up its id; returns 0.
u32 AudioGroupEnd(void);
// With an output: keeps the volume in "AudioVolume" and scales the output by it
// (65535 plays the mix as it is, 0 is silence).
void AudioSetVolume(u16 volume);

// The mixer lock; a negative count is fatal.
void AudioMixerLock(void);
void AudioMixerUnlock(void);
// Stops the head stream of a channel (the next in its chain takes its place, or the
// channels behind move down). The lock must be held.
void AudioStreamStop(u32 channel);
// Frees a channel for a new stream: an empty one, else preempts one. The lock must be held.
u32 AudioStreamPreempt(void);

// Fills bytes of device buffer and retires finished streams; the callback calls it
// under the lock.
void AudioMix(u8 *buffer, i32 bytes);
// The two mixers AudioMix uses: unsigned 8-bit (silence 128) or signed 16-bit output.
void AudioMixerSoftware8Mono(u8 *buffer, i32 bytes);
void AudioMixerSoftware16Mono(u8 *buffer, i32 bytes);

// Registers the console command "audioinfo".
void AudioCmdsRegister(void);
