/*
 * Turns a WAV file into a sound resource and exposes the result as readable properties. Loading
 * passes over the same open file twice: QueryWav walks the chunks to check the format and learn
 * the data size, an audio surface of that size is created, then SoundWavRead rewinds, walks the
 * chunks again and fills it. Both passes share ReadHeaders and ReadChunk, which leave the file
 * position where the next step expects it. The query has to come first, since the read relies on
 * its checks. The property getters later read the finished surface.
 */
#include "media/sound.h"

#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/str.h"
#include "core/system.h"
#include "core/xfile.h"
#include "res/propfile.h"
#include "res/respool.h"
#include "res/resprop.h"
#include "res/restype.h"

namespace {

// Starts at -1, meaning not registered; SoundTypeID has the cached value checked on each call.
i32 soundTypeID = -1;

// Built byte by byte, so the host's byte order does not matter: 0x22 0x56 gives 0x5622, which is
// 22050.
u16 Le16(const u8 *p) { return (u16)(p[0] | p[1] << 8); }
// Each byte is widened before its shift; without that, a top byte of 128 or more would be shifted
// into the sign bit of an int.
u32 Le32(const u8 *p) { return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24; }

// The field extra has meaning only when the format chunk holds at least 18 bytes; after a 16-byte
// one it picks up the first two id bytes of the next chunk.
struct WavFormat {
  u16 tag, channels;
  u32 rate, byteRate;
  u16 blockAlign, bits, extra;
};

// The id has room for a terminator so that strcmp works on it. The size is what the file claims,
// and it can exceed what the file holds.
struct Chunk {
  char id[5];
  u32 size;
};

// The RIFF header, the format chunk's header and its body, leaving the file at the
// chunk after the format chunk; false when the file ends before the PCM fields, with
// the bytes of them that it holds in *got.
bool ReadHeaders(XFile *file, WavFormat *format, i32 *got = NULL) {
  // The rewind lets the query and the read each start from the same open file, wherever the last
  // one stopped.
  XFileSeek(file, 0, 0);
  u8 head[20];
  // Zeroed so that a file ending inside the body yields zero fields and not stray stack contents.
  u8 body[SOUND_FORMAT_BODY_BYTES] = {};
  if (got) *got = 0;
  if (XFileRead(file, head, 20, NULL) != 20) return false;
  const u32 formatSize = Le32(head + 16);
  const i32 read = XFileRead(file, body, SOUND_FORMAT_BODY_BYTES, NULL);
  if (got) *got = read < SOUND_FORMAT_PCM_BYTES ? read : SOUND_FORMAT_PCM_BYTES;
  format->tag = Le16(body);
  format->channels = Le16(body + 2);
  format->rate = Le32(body + 4);
  format->byteRate = Le32(body + 8);
  format->blockAlign = Le16(body + 12);
  format->bits = Le16(body + 14);
  format->extra = Le16(body + 16);
  // The size is unsigned: a huge one moves to the end of the file, never back.
  const int64_t next = 20 + (int64_t)formatSize;
  // The body read takes 18 bytes whatever the chunk's size, so the position must be set again:
  // with a size of 16 the next chunk starts at 36, two bytes before the place where the read
  // stopped.
  XFileSeek(file, (i32)(next < file->size ? next : file->size), 0);
  return read >= SOUND_FORMAT_PCM_BYTES;
}

// The next chunk header; false when the file ends before a whole one.
bool ReadChunk(XFile *file, Chunk *chunk) {
  u8 head[8];
  if (XFileRead(file, head, 8, NULL) != 8) return false;
  memcpy(chunk->id, head, 4);
  chunk->id[4] = 0;
  chunk->size = Le32(head + 4);
  return true;
}

void SkipChunk(XFile *file, const Chunk &chunk) {
  // Summed in 64 bits because the size can approach 4 GiB. A chunk running past the end stops at
  // the end, where the next ReadChunk fails and ends the caller's loop.
  const int64_t to = (int64_t)XFileTell(file) + chunk.size;
  XFileSeek(file, (i32)(to < file->size ? to : file->size), 0);
}

// Messages name a chunk by its first three characters.
const char *ShortID(const Chunk &chunk, char out[4]) {
  // The caller supplies the buffer, so the call can sit inside a message's argument list; "fact"
  // comes out as "fac".
  memcpy(out, chunk.id, 3);
  out[3] = 0;
  return out;
}

BRUME_NORETURN void NoDataChunk(XFile *file) {
  SysFatal("SoundWavRead: Reached EOF in %s without finding data block!", file->path);
}

BRUME_NORETURN void ShortDataChunk(XFile *file) {
  SysFatal("SoundWavRead: %s sanity check failed - unable to read entire data block!", file->path);
}

// For example 22255 becomes 22050, while 8000 passes unchanged. The final cast loses nothing for
// rates that QueryWav let through, as it refuses those above 65535.
u16 SnapRate(u32 rate) {
  if (rate >= 11000 && rate <= 11999) return 11025;
  if (rate >= 22000 && rate <= 22999) return 22050;
  if (rate >= 44000 && rate <= 44999) return 44100;
  return (u16)rate;
}

// Shared body of the getters. out must point to an i32, and it is left untouched when 0 is
// returned.
int SurfaceValue(Res *r, void *out, i32 (*field)(const AudioSurface *)) {
  const AudioSurface *s = ((Sound *)r)->Surface;
  if (!s) return 0;
  *(i32 *)out = field(s);
  return 1;
}

ResProp soundProps[] = {
    ResPropComputed("Frequency", SoundGetFrequency),
    ResPropComputed("DataSize", SoundGetDataSize),
    ResPropComputed("SampleSize", SoundGetSampleSize),
    ResPropComputed("Stereo", SoundGetStereo),
    ResPropComputed("Playing", SoundGetPlaying),
    ResPropEnd(),
};

// The header field that makes a file unplayable and its value, for the line that goes
// before the one catch-all message: a game maker learns which field to fix.
struct WavFault {
  char text[64] = "";
};

// The four results are written only once all checks have passed, so a return of 0 leaves them as
// they were. A missing or oversized data chunk does not return at all.
i32 QueryWav(XFile *file, u32 *dataSize, u16 *frequency, u8 *stereo, u8 *bytesPerSample,
             WavFault *fault) {
  WavFormat format;
  i32 got = 0;
  if (!ReadHeaders(file, &format, &got)) {
    snprintf(fault->text, sizeof fault->text, "format chunk of %d bytes, %d needed", (int)got,
             (int)SOUND_FORMAT_PCM_BYTES);
    return 0;
  }
  Chunk chunk;
  char shortID[4];
  // Each pass consumes a chunk header, so the walk ends at "data" or at the end of the file. Other
  // ids than "fact" and "cue " are fatal, so a "LIST" chunk before the data stops the load. On
  // leaving, the file stands at the first sample byte, which the size check below depends on.
  for (;;) {
    if (!ReadChunk(file, &chunk)) NoDataChunk(file);
    if (!strcmp(chunk.id, "data")) break;
    if (strcmp(chunk.id, "fact") && strcmp(chunk.id, "cue "))
      SysFatal("SoundWavQuery: Wave file %s - Unknown block %s!", file->path, ShortID(chunk, shortID));
    Log(LOG_WARNING, "SoundWavQuery: Wave file %s - Ignoring block %s!\n", file->path,
        ShortID(chunk, shortID));
    SkipChunk(file, chunk);
  }
  if (format.tag != SOUND_FORMAT_PCM) {
    snprintf(fault->text, sizeof fault->text, "format tag %u", (unsigned)format.tag);
    return 0;
  }
  if (format.channels > 2)
    Log(LOG_WARNING, "SoundWavQuery: Wave file %s - contains %d channels, format unsupported!\n",
        file->path, format.channels);
  // What the mixer cannot play ends here, on the engine thread: no channels, a
  // sample size other than 8 or 16 bits, no rate or one beyond 16 bits.
  if (format.channels == 0) {
    snprintf(fault->text, sizeof fault->text, "0 channels");
    return 0;
  }
  if (format.bits != 8 && format.bits != 16) {
    snprintf(fault->text, sizeof fault->text, "%u bits per sample", (unsigned)format.bits);
    return 0;
  }
  // The rate is narrowed to 16 bits further down; without this limit 65536 would turn into 0.
  if (format.rate == 0 || format.rate > 0xFFFF) {
    snprintf(fault->text, sizeof fault->text, "sample rate %u", (unsigned)format.rate);
    return 0;
  }
  // Checked before the samples get their memory.
  if ((int64_t)chunk.size > (int64_t)file->size - XFileTell(file)) ShortDataChunk(file);
  *dataSize = chunk.size;
  *frequency = SnapRate(format.rate);
  *bytesPerSample = (u8)(format.bits / 8);
  *stereo = (u8)(format.channels - 1);
  return 1;
}

}  // namespace

i32 SoundTypeID(void) {
  if (ResTypeFindCached(&soundTypeID, "Sound") >= 0) return soundTypeID;
  soundTypeID = ResTypeCreate("Sound", 0, soundProps, SoundAllocProc, SoundFreeProc, SoundInitProc,
                              SoundLoadedProc, NULL, NULL, -1);
  ResTypeExtRegister("wav", soundTypeID);
  return soundTypeID;
}

Res *SoundAllocProc(const char *name, i32, u32 loadFlags) {
  if (!name || !name[0]) SysFatal("SoundAllocProc: Sounds must have a name!");
  // Must come before the open, because a failed open below is fatal.
  if (ResLoadGivesUp(name, loadFlags)) return NULL;
  XFile *file = NULL;
  const XFileStatus status = XFileOpen(&file, name, XFILE_MODE_READ | XFILE_MODE_LITTLEENDIAN);
  if (status != XFILE_STATUS_OK) {
    XFileLogEmpty("SoundAllocProc", name, status);
    SysFatal("SoundAllocProc: %s - XFile error %s", name, XFileStatusText(status));
  }
  u32 dataSize = 0;
  u16 frequency = 0;
  u8 stereo = 0, bytesPerSample = 0;
  WavFault fault;
  // The extension is tested first, so a file of another type is not parsed and gets just the
  // general message.
  const bool wav = StrEndsWithNoCase(name, ".wav");
  const bool ok = wav && QueryWav(file, &dataSize, &frequency, &stereo, &bytesPerSample, &fault);
  if (wav && !ok) Log(LOG_ERROR, "SoundAllocProc: %s - %s\n", name, fault.text);
  if (!ok)
    SysFatal("SoundAllocProc: %s - unsupported sound format (I suspect our artist is using 24 bit "
          "color again)",
          name);
  Sound *sound = (Sound *)ResDataAlloc((i32)sizeof(Sound), (i32)alignof(Sound));
  memset(sound, 0, sizeof *sound);
  // Sized from the query's data size; SoundWavRead insists that the two agree.
  sound->Surface = AudioSurfaceCreate(dataSize, frequency, bytesPerSample, stereo);
  SoundWavRead(file, name, sound);
  XFileClose(&file);
  return &sound->res;
}

void SoundInitProc(Res *r, u32 loadFlags) {
  Sound *sound = (Sound *)r;
  // The name is set here because the resource part is still all zero when SoundAllocProc returns.
  if (sound->Surface) sound->Surface->asName = r->rName;
  ResInitProc(r, loadFlags);
  ResPropLoad(r, loadFlags);
}

// Nothing is left to do at this stage, as the samples were read during allocation.
void SoundLoadedProc(Res *, u32) {}

void SoundFreeProc(Res *r) { AudioFree(((Sound *)r)->Surface); }

i32 SoundWavQuery(XFile *file, u32 *dataSize, u16 *frequency, u8 *stereo, u8 *bytesPerSample) {
  WavFault fault;
  return QueryWav(file, dataSize, frequency, stereo, bytesPerSample, &fault);
}

void SoundWavRead(XFile *file, const char *, Sound *sound) {
  WavFormat format;
  ReadHeaders(file, &format);
  Chunk chunk;
  do {
    if (!ReadChunk(file, &chunk)) NoDataChunk(file);
    if (strcmp(chunk.id, "data")) SkipChunk(file, chunk);
  } while (strcmp(chunk.id, "data"));
  AudioSurface *surface = sound->Surface;
  // Guards the read below, which writes chunk.size bytes into the surface's memory.
  if (chunk.size != surface->asDataSize)
    SysFatal("SoundWavRead: %s sanity check failed - data size != memory allocation size!", file->path);
  // The samples are converted in place while the lock is held: 128 becomes 0, 0 becomes the byte
  // for -128, and 255 becomes 127.
  u8 *data = (u8 *)AudioSurfaceLock(surface);
  if (XFileRead(file, data, (i32)chunk.size, NULL) != (i32)chunk.size) ShortDataChunk(file);
  // The file's 8-bit samples are unsigned around 128; the mixer adds signed ones.
  if (surface->asBytesPerSample == 1)
    for (u32 i = 0; i < chunk.size; i++) data[i] = (u8)(data[i] + 128);
  AudioSurfaceUnlock(surface);
}

int SoundGetFrequency(Res *r, const char *, void *out) {
  return SurfaceValue(r, out, [](const AudioSurface *s) { return (i32)s->asFrequency; });
}

int SoundGetDataSize(Res *r, const char *, void *out) {
  return SurfaceValue(r, out, [](const AudioSurface *s) { return (i32)s->asDataSize; });
}

// Counted in bytes, so 8-bit sound gives 1 and 16-bit sound gives 2.
int SoundGetSampleSize(Res *r, const char *, void *out) {
  return SurfaceValue(r, out, [](const AudioSurface *s) { return (i32)s->asBytesPerSample; });
}

int SoundGetStereo(Res *r, const char *, void *out) {
  return SurfaceValue(r, out, [](const AudioSurface *s) { return (i32)s->asStereo; });
}

int SoundGetPlaying(Res *r, const char *, void *out) {
  // Changed by the audio thread as streams retire.
  AudioMixerLock();
  // The result is kept in a local so that the unlock also runs when there is no surface.
  const int ok = SurfaceValue(r, out, [](const AudioSurface *s) { return (i32)s->asPlaying; });
  AudioMixerUnlock();
  return ok;
}
