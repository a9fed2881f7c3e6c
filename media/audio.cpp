#include "media/audio.h"

#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/balloc.h"
#include "core/command.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/log.h"
#include "core/platform.h"
#include "core/system.h"
#include "res/respool.h"

namespace {

AudioStream *audioChannels[AUDIO_CHANNELS_MAX];
u32 audioChannelCount = AUDIO_CHANNELS_UNOPENED;
AudioSurface output;
AudioSurface *audioPrimary;
u32 audioNextStreamID = 1;
u32 audioGroupID;
i32 audioMixerLock;
BAlloc audioStreamBAlloc;
bool streamsReady = false;
CVar *cvarAudioVolume;

void RequireLock(const char *message) {
  if (audioMixerLock < 1) SysFatal("%s", message);
}

bool Loops(const AudioStream *s) { return s->stNext == s; }

// The resampling of a source on the output: source bytes per frame (frames are
// skipped when the source is faster) and output samples per frame (1, 2 or 4;
// anything else cannot be mixed).
struct Resample {
  u32 step;
  u32 up;
};

Resample ResampleOf(const AudioSurface *s, const AudioSurface *out) {
  Resample r;
  r.step = (u32)s->asBytesPerSample * (s->asStereo ? 2u : 1u);
  const u32 ratio = s->asFrequency / out->asFrequency;
  if (ratio > 1) r.step *= ratio;
  r.up = s->asFrequency ? out->asFrequency / s->asFrequency : 0;
  if (s->asFrequency && r.up < 2) r.up = 1;
  return r;
}

bool Mixable(const Resample &r) { return r.step > 0 && (r.up == 1 || r.up == 2 || r.up == 4); }

// The 8-bit mixer reads the high byte of a little-endian 16-bit sample.
u32 StartOf(const AudioSurface *s, bool eightBitOut) {
  return eightBitOut && s->asBytesPerSample == 2 ? 1 : 0;
}

// Whole frames left from position; a position past the data has none.
u32 FramesLeft(const AudioSurface *s, u32 position, u32 step) {
  return position < s->asDataSize ? (s->asDataSize - position) / step : 0;
}

void StopEvery(void) {
  for (u32 i = 0; i < AUDIO_CHANNELS_MAX; i++)
    while (audioChannels[i]) AudioStreamStop(i);
}

// ---- The mixers ----

inline u8 Saturate8(i32 v) { return (u8)(v < 0 ? 0 : v > 255 ? 255 : v); }
inline i16 Saturate16(i32 v) { return (i16)(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// Source sample as the output adds it: 8-bit output takes signed bytes, 16-bit
// output 8-bit samples times 256.
template <typename Out, int Bytes>
inline i32 Sample(const u8 *p) {
  if (sizeof(Out) == 1) return (int8_t)p[0];
  if (Bytes == 1) return (int8_t)p[0] * 256;
  i16 v;
  memcpy(&v, p, 2);
  return v;
}

template <typename Out>
inline void Add(Out *out, i32 sample, i32 bias) {
  if (sizeof(Out) == 1) *out = (Out)Saturate8((i32)*out + bias + sample);
  else *out = (Out)Saturate16((i32)*out + sample);
}

// Whole groups of packed frames in vector registers, saturating as Add does; the
// frames done, the rest left to the plain loop. The common device formats take
// this road: 16-bit output from 8- or 16-bit sources at the output's rate or half
// of it, and 8-bit output from 8-bit sources at its rate.
template <typename Out, int Bytes, int Up>
u32 MixVector(Out *out, const u8 *src, u32 frames, i32 bias) {
  u32 f = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  if constexpr (sizeof(Out) == 2 && Up <= 2) {
    const u32 per = 8 / Up;  // frames in 8 output samples
    for (; f + per <= frames; f += per) {
      __m128i v;
      if constexpr (Bytes == 2) {
        v = Up == 1 ? _mm_loadu_si128((const __m128i *)(src + 2 * f))
                    : _mm_loadl_epi64((const __m128i *)(src + 2 * f));
      } else {
        if (Up == 1) {
          v = _mm_loadl_epi64((const __m128i *)(src + f));
        } else {
          i32 four;
          memcpy(&four, src + f, 4);
          v = _mm_cvtsi32_si128(four);
        }
        v = _mm_unpacklo_epi8(zero, v);  // each byte in the high half: times 256
      }
      if constexpr (Up == 2) v = _mm_unpacklo_epi16(v, v);
      __m128i *o = (__m128i *)(out + (size_t)f * Up);
      _mm_storeu_si128(o, _mm_adds_epi16(_mm_loadu_si128(o), v));
    }
  } else if constexpr (sizeof(Out) == 1 && Bytes == 1 && Up == 1) {
    const __m128i b = _mm_set1_epi16((short)bias);
    for (; f + 16 <= frames; f += 16) {
      const __m128i s = _mm_loadu_si128((const __m128i *)(src + f));
      __m128i *o = (__m128i *)(out + f);
      const __m128i old = _mm_loadu_si128(o);
      const __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(old, zero), b),
                                       _mm_srai_epi16(_mm_unpacklo_epi8(zero, s), 8));
      const __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(old, zero), b),
                                       _mm_srai_epi16(_mm_unpackhi_epi8(zero, s), 8));
      _mm_storeu_si128(o, _mm_packus_epi16(lo, hi));
    }
  }
#else
  (void)out, (void)src, (void)frames, (void)bias;
#endif
  return f;
}

// Writes frames frames, each to Up output samples; unrolled by the factor.
template <typename Out, int Bytes, int Up, bool Packed>
void MixRun(Out *out, const u8 *src, u32 frames, u32 step, i32 bias) {
  const u32 stride = Packed ? (u32)Bytes : step;
  u32 f = 0;
  if constexpr (Packed) f = MixVector<Out, Bytes, Up>(out, src, frames, bias);
  for (; f < frames; f++) {
    const i32 v = Sample<Out, Bytes>(src + (size_t)f * stride);
    Out *o = out + (size_t)f * Up;
    Add(o, v, bias);
    if (Up >= 2) Add(o + 1, v, bias);
    if (Up == 4) {
      Add(o + 2, v, bias);
      Add(o + 3, v, bias);
    }
  }
}

// The idle channel of 8-bit output adds its bias.
void AddBias(u8 *out, u32 count, i32 bias) {
  u32 i = 0;
#if defined(__SSE2__)
  const __m128i b = _mm_set1_epi8((char)bias);
  for (; i + 16 <= count; i += 16) {
    __m128i *o = (__m128i *)(out + i);
    _mm_storeu_si128(o, _mm_adds_epu8(_mm_loadu_si128(o), b));
  }
#endif
  for (; i < count; i++) out[i] = Saturate8((i32)out[i] + bias);
}

template <typename Out, int Bytes, int Up>
void MixFrames(Out *out, const u8 *src, u32 frames, u32 step, i32 bias) {
  if (step == (u32)Bytes) MixRun<Out, Bytes, Up, true>(out, src, frames, step, bias);
  else MixRun<Out, Bytes, Up, false>(out, src, frames, step, bias);
}

// count output samples at up a frame, for the factor and sample size of the
// stream; a last frame cut by the end of the buffer is written in part.
template <typename Out>
void MixSpan(Out *out, const u8 *src, u32 count, u32 step, u32 up, u32 bytes, i32 bias) {
  const u32 whole = count / up;
  if (bytes == 1) {
    if (up == 1) MixFrames<Out, 1, 1>(out, src, whole, step, bias);
    else if (up == 2) MixFrames<Out, 1, 2>(out, src, whole, step, bias);
    else MixFrames<Out, 1, 4>(out, src, whole, step, bias);
  } else {
    if (up == 1) MixFrames<Out, 2, 1>(out, src, whole, step, bias);
    else if (up == 2) MixFrames<Out, 2, 2>(out, src, whole, step, bias);
    else MixFrames<Out, 2, 4>(out, src, whole, step, bias);
  }
  const u8 *last = src + (size_t)whole * step;
  for (u32 i = whole * up; i < count; i++)
    Add(out + i, bytes == 1 ? Sample<Out, 1>(last) : Sample<Out, 2>(last), bias);
}

// One walk for both mixers: each channel adds its chain of streams into the N
// output samples; 8-bit output adds the bias of the silent channels too.
template <typename Out>
void MixChannels(Out *out, u32 n) {
  const bool eightBit = sizeof(Out) == 1;
  const i32 bias = eightBit ? (i32)(128 / audioChannelCount) : 0;
  for (u32 c = 0; c < audioChannelCount && c < AUDIO_CHANNELS_MAX; c++) {
    u32 pos = 0;
    AudioStream *s = audioChannels[c];
    while (pos < n) {
      if (!s) {
        if constexpr (sizeof(Out) == 1) AddBias(out + pos, n - pos, bias);
        break;
      }
      AudioSurface *surface = s->stSurface;
      const Resample r = ResampleOf(surface, audioPrimary);
      const u32 start = StartOf(surface, eightBit);
      if (!Mixable(r)) {
        // Refused by AudioPlay; a stream that got here anyway plays as its end.
        s->stPosition = surface->asDataSize;
        if (Loops(s)) s->stNext = NULL;
        s = s->stNext;
        continue;
      }
      if (s->stPosition < start) s->stPosition = start;
      const uint64_t frames = FramesLeft(surface, s->stPosition, r.step);
      const uint64_t room = (uint64_t)(n - pos);
      const u32 lim = frames * r.up < room ? pos + (u32)(frames * r.up) : n;
      if (lim == pos) {
        s->stPosition = surface->asDataSize;
      } else {
        MixSpan(out + pos, (const u8 *)surface->asData + s->stPosition, lim - pos, r.step, r.up,
                surface->asBytesPerSample, bias);
        s->stPosition += ((lim - pos) / r.up) * r.step;
      }
      pos = lim;
      if (pos == n) break;
      if (Loops(s)) {
        // A sound without one whole frame would loop in place for ever: it ends
        // instead, and is retired with the others.
        if (FramesLeft(surface, start, r.step) == 0) {
          s->stNext = NULL;
          s = NULL;
          continue;
        }
        s->stPosition = 0;
        continue;
      }
      s = s->stNext;
    }
  }
}

const AudioSDLMixer mixerProcs = {AudioMixerLock, AudioMix, AudioMixerUnlock};

void CmdAudioInfo(Command *, const char *);

}  // namespace

void AudioInit(void) {
  if (audioPrimary) return;
  if (!streamsReady) {
    BAllocInit(&audioStreamBAlloc, "audioStreamBAlloc", (i32)sizeof(AudioStream),
               AUDIO_STREAM_BLOCK_BYTES, BALLOC_FLAG_NODATAINDEX, NULL, NULL, NULL);
    streamsReady = true;
  }
  AudioSDLUnInit();
  memset(&output, 0, sizeof output);
  AudioSDLSetMixer(NULL);
}

void AudioUnInit(void) {
  AudioMixerLock();
  StopEvery();
  AudioMixerUnlock();
  if (audioPrimary && streamsReady) {
    BAllocFree(&audioStreamBAlloc);
    streamsReady = false;
  }
  // The output ends with the module: the next AudioInit starts one afresh, and the
  // volume variable goes with the variables' shutdown.
  AudioSDLSetMixer(NULL);
  audioPrimary = NULL;
  audioChannelCount = AUDIO_CHANNELS_UNOPENED;
  audioNextStreamID = 1;
  audioGroupID = 0;
  cvarAudioVolume = NULL;
}

void AudioIdle(void) {}

AudioSurface *AudioSetPrimary(i32 frequency, i32 bytesPerSample, i32 channels, i32 stereo) {
  // Until the device is open SDL's lock is no lock, and the callback starts before
  // the device's format comes back: it plays silence without touching the mixer
  // until the mixer is installed below, with the output complete.
  AudioSDLSetMixer(NULL);
  AudioMixerLock();
  // A negative count would index past the channel slots.
  audioChannelCount = channels < 0 ? 0u : channels > AUDIO_CHANNELS_MAX ? (u32)AUDIO_CHANNELS_MAX
                                                                        : (u32)channels;
  if (!cvarAudioVolume) cvarAudioVolume = CVarCreateInt("AudioVolume", AUDIO_VOLUME_MAX, 0);
  const AudioSDLFormat *f = AudioSDLSetPrimary(frequency, bytesPerSample, channels, stereo);
  audioPrimary = NULL;
  if (f) {
    memset(&output, 0, sizeof output);
    output.asFrequency = f->asFrequency;
    output.asBytesPerSample = f->asBytesPerSample;
    output.asStereo = f->asStereo;
    output.asSigned = f->asSigned;
    output.asByteSwap = f->asByteSwap;
    audioPrimary = &output;
    CVarSetInt(cvarAudioVolume, CVarGetInt(cvarAudioVolume) & 0xFFFF);
    AudioSDLSetVolume((u16)CVarGetInt(cvarAudioVolume));
  }
  AudioMixerUnlock();
  if (audioPrimary) AudioSDLSetMixer(&mixerProcs);
  return audioPrimary;
}

AudioSurface *AudioGetPrimary(void) { return audioPrimary; }

u32 AudioGetChannelCount(void) { return audioChannelCount; }

AudioStream *AudioGetChannel(u32 channel) {
  return channel < AUDIO_CHANNELS_MAX ? audioChannels[channel] : NULL;
}

AudioSurface *AudioSurfaceCreate(u32 dataSize, u16 frequency, u8 bytesPerSample, u8 stereo) {
  if (dataSize > (u32)INT32_MAX) SysFatal("AudioSurfaceCreate: sample data too large");
  AudioSurface *s = (AudioSurface *)ResDataAlloc((i32)sizeof(AudioSurface), (i32)alignof(AudioSurface));
  memset(s, 0, sizeof *s);
  // An empty sound is a sound of no samples; the pool has no allocation of 0 bytes.
  s->asData = ResDataAlloc(dataSize ? (i32)dataSize : 1, 8);
  s->asDataSize = dataSize;
  s->asFrequency = frequency;
  s->asBytesPerSample = bytesPerSample;
  s->asStereo = stereo;
  s->asSigned = 1;
  return s;
}

void *AudioSurfaceLock(AudioSurface *surface) { return surface ? surface->asData : NULL; }

void AudioSurfaceUnlock(AudioSurface *) {}

i32 AudioFree(AudioSurface *surface) {
  if (!surface) return 0;
  AudioMixerLock();
  while (surface->asPlaying) {
    u32 found = AUDIO_CHANNELS_MAX;
    for (u32 c = 0; c < AUDIO_CHANNELS_MAX && found == AUDIO_CHANNELS_MAX; c++)
      for (AudioStream *s = audioChannels[c]; s; s = Loops(s) ? NULL : s->stNext)
        if (s->stSurface == surface) {
          found = c;
          break;
        }
    if (found == AUDIO_CHANNELS_MAX) break;
    Log(LOG_WARNING, "AudioFree: Releasing playing sound %s\n",
        surface->asName ? surface->asName : "");
    AudioStreamStop(found);
  }
  AudioMixerUnlock();
  return 0;
}

u32 AudioPlay(AudioSurface *surface, i32 loop) {
  if (!surface || audioChannelCount == 0 || !audioPrimary || !audioPrimary->asFrequency) return 0;
  const Resample r = ResampleOf(surface, audioPrimary);
  if (r.up != 1 && r.up != 2 && r.up != 4) {
    SysFatal("AudioMixerSoftware8Mono: Upsampling by %d is illegal - Sanity failed", (int)r.up);
  }
  AudioMixerLock();
  AudioStream *stream = (AudioStream *)BAllocAlloc(&audioStreamBAlloc, NULL);
  memset(stream, 0, sizeof *stream);
  surface->asPlaying++;
  u32 channel = AUDIO_CHANNELS_MAX;
  if (audioGroupID)
    for (u32 c = 0; c < audioChannelCount && audioChannels[c]; c++)
      if (audioChannels[c]->stID == audioGroupID) {
        channel = c;
        break;
      }
  if (channel == AUDIO_CHANNELS_MAX) channel = AudioStreamPreempt();
  stream->stSurface = surface;
  stream->stID = audioNextStreamID;
  if (!audioGroupID) audioNextStreamID++;
  if (loop) stream->stNext = stream;
  if (!audioChannels[channel]) {
    audioChannels[channel] = stream;
  } else {
    AudioStream *last = audioChannels[channel];
    while (last->stNext && !Loops(last)) last = last->stNext;
    last->stNext = stream;  // a looping last stream stops looping so the new one follows it
  }
  AudioMixerUnlock();
  return stream->stID;
}

void AudioStop(u32 id) {
  AudioMixerLock();
  for (u32 c = 0; c < AUDIO_CHANNELS_MAX && audioChannels[c]; c++) {
    if (audioChannels[c]->stID != id) continue;
    while (audioChannels[c] && audioChannels[c]->stID == id) AudioStreamStop(c);
    break;
  }
  AudioMixerUnlock();
}

i32 AudioIsPlaying(u32 id) {
  i32 playing = 0;
  AudioMixerLock();
  for (u32 c = 0; c < AUDIO_CHANNELS_MAX && audioChannels[c] && !playing; c++)
    playing = audioChannels[c]->stID == id;
  AudioMixerUnlock();
  return playing;
}

void AudioStopAll(void) {
  AudioMixerLock();
  StopEvery();
  AudioMixerUnlock();
}

u32 AudioGroupBegin(void) {
  audioGroupID = audioNextStreamID;
  return audioGroupID;
}

u32 AudioGroupEnd(void) {
  audioNextStreamID++;
  audioGroupID = 0;
  return 0;
}

void AudioSetVolume(u16 volume) {
  if (!audioPrimary) return;
  CVarSetInt(cvarAudioVolume, volume);
  AudioSDLSetVolume(volume);
}

void AudioMixerLock(void) {
  if (audioMixerLock < 0) SysFatal("AudioMixerLock: audioMixerLock < 0");
  AudioSDLLock();
  audioMixerLock++;
}

void AudioMixerUnlock(void) {
  if (--audioMixerLock < 0) SysFatal("AudioMixerLock: audioMixerLock < 0");
  AudioSDLUnlock();
}

void AudioStreamStop(u32 channel) {
  RequireLock("AudioStreamStop: Mixer isnt locked unable to execute");
  if (channel >= AUDIO_CHANNELS_MAX || !audioChannels[channel]) return;
  AudioStream *head = audioChannels[channel];
  if (Loops(head)) head->stNext = NULL;
  if (head->stNext) {
    audioChannels[channel] = head->stNext;
  } else {
    u32 c = channel;
    for (; c + 1 < AUDIO_CHANNELS_MAX && audioChannels[c + 1]; c++)
      audioChannels[c] = audioChannels[c + 1];
    audioChannels[c] = NULL;
  }
  if (!head->stSurface || head->stSurface->asPlaying == 0)
    SysFatal("AudioStreamStop: stopping a surface that isnt playing - internal error");
  head->stSurface->asPlaying--;
  head->stSurface = NULL;
  head->stNext = NULL;
  BAllocRelease(&audioStreamBAlloc, head, -1);
}

u32 AudioStreamPreempt(void) {
  RequireLock("AudioStreamPreempt: Mixer isnt locked unable to execute");
  const u32 count =
      audioChannelCount < AUDIO_CHANNELS_MAX ? audioChannelCount : (u32)AUDIO_CHANNELS_MAX;
  if (count == 0) return 0;
  for (u32 c = 0; c < count; c++)
    if (!audioChannels[c]) return c;
  u32 victim = 0;
  for (u32 c = 0; c < count; c++)
    if (!audioChannels[c]->stNext) {
      victim = c;
      break;
    }
  while (audioChannels[count - 1]) AudioStreamStop(victim);
  return count - 1;
}

void AudioMix(u8 *buffer, i32 bytes) {
  if (!audioPrimary || audioChannelCount == 0 || !audioPrimary->asFrequency || bytes <= 0) return;
  if (audioPrimary->asBytesPerSample == 1) {
    if (audioStreamBAlloc.liveCount == 0) {
      memset(buffer, 128, (size_t)bytes);
      return;
    }
    memset(buffer, 0, (size_t)bytes);
    AudioMixerSoftware8Mono(buffer, bytes);
  } else {
    memset(buffer, 0, (size_t)bytes);
    AudioMixerSoftware16Mono(buffer, bytes);
    if (audioPrimary->asByteSwap)
      for (i32 i = 0; i + 1 < bytes; i += 2) {
        const u8 t = buffer[i];
        buffer[i] = buffer[i + 1];
        buffer[i + 1] = t;
      }
  }
  for (u32 c = 0; c < audioChannelCount && c < AUDIO_CHANNELS_MAX; c++)
    while (AudioStream *head = audioChannels[c]) {
      if (head->stPosition < head->stSurface->asDataSize || Loops(head)) break;
      AudioStreamStop(c);
    }
}

void AudioMixerSoftware8Mono(u8 *buffer, i32 bytes) { MixChannels(buffer, (u32)bytes); }

void AudioMixerSoftware16Mono(u8 *buffer, i32 bytes) {
  // The device buffer is aligned for its samples.
  MixChannels((i16 *)buffer, (u32)bytes / 2);
}

namespace {

void CmdAudioInfo(Command *, const char *) {
  const AudioSurface *p = audioPrimary;
  ConsolePrintf("Audio Info:\n");
  ConsolePrintf("Primary Surface: %d kHz, %dbit, stereo=%d, %d channels\n",
                p ? p->asFrequency / 1000 : 0, p ? p->asBytesPerSample * 8 : 0,
                p ? p->asStereo : 0, (int)audioChannelCount);
  AudioMixerLock();
  for (u32 c = 0; c < AUDIO_CHANNELS_MAX; c++)
    for (AudioStream *s = audioChannels[c]; s; s = Loops(s) ? NULL : s->stNext) {
      char channel[8];
      if (s == audioChannels[c]) snprintf(channel, sizeof channel, "%02u.", c);
      else snprintf(channel, sizeof channel, "   ");
      const AudioSurface *a = s->stSurface;
      // The 8-digit address field shows the low half of a 64-bit address.
      ConsolePrintf("%s %2dKhz %2db 0x%08x %s%s (%u/%u bytes)\n", channel, a->asFrequency / 1000,
                    a->asBytesPerSample * 2, (u32)(uintptr_t)a, a->asName ? a->asName : "",
                    Loops(s) ? " (looped)" : "", s->stPosition, a->asDataSize);
    }
  AudioMixerUnlock();
}

const CommandDef audioCmds[] = {
    {"audioinfo", CmdAudioInfo},
};

}  // namespace

void AudioCmdsRegister(void) { CommandRegisterTable(audioCmds); }
