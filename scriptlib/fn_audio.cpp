// The audio built-ins: playing a Sound resource once or looped, stopping and
// querying streams by id, audio groups and the volume setting.
#include "media/audio.h"
#include "media/sound.h"
#include "res/res.h"
#include "res/restype.h"
#include "scriptlib/function.h"

namespace {

// Takes the low 32 bits as signed, so 0xFFFFFFFF reads as -1.
i32 ArgInt(const InterpVar &arg) { return (i32)(u32)arg.ivValue; }

void Play(InterpCell *result, InterpVar *args, i32 loop) {
  Res *r = ResByID(ArgInt(args[0]));
  // An id can name a resource of any type, so the type is checked before the cast to Sound. A
  // missing or different resource gives the script -1 and plays nothing.
  if (!r || !ResTypeIsA(r->rTypeID, SoundTypeID())) {
    result->icValue = (u32)-1;
    return;
  }
  result->icValue = AudioPlay(((Sound *)r)->Surface, loop);
}

}  // namespace

void FnAudioPlay(InterpCell *result, InterpVar *args) { Play(result, args, 0); }

void FnAudioPlayLooped(InterpCell *result, InterpVar *args) { Play(result, args, 1); }

void FnAudioStop(InterpCell *, InterpVar *args) { AudioStop((u32)ArgInt(args[0])); }

void FnAudioIsPlaying(InterpCell *result, InterpVar *args) {
  result->icValue = (u32)AudioIsPlaying((u32)ArgInt(args[0]));
}

void FnAudioGroupBegin(InterpCell *result, InterpVar *) { result->icValue = AudioGroupBegin(); }

void FnAudioGroupEnd(InterpCell *, InterpVar *) { AudioGroupEnd(); }

void FnAudioSetVolume(InterpCell *, InterpVar *args) {
  // Clamped while still a signed 32-bit value; the u16 cast alone would turn -1 into 65535 and
  // 65536 into 0.
  const i32 v = ArgInt(args[0]);
  AudioSetVolume((u16)(v < 0 ? 0 : v > AUDIO_VOLUME_MAX ? AUDIO_VOLUME_MAX : v));
}
