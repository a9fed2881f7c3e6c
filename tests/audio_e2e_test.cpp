// Sounds played by the real engine: the mixed samples as SDL's disk driver writes
// them to a file, and the audio built-ins from a start-up script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"
#include "fn_fixture.h"
#include "wav_fixture.h"

namespace {

// An 8-bit 11025 Hz WAV: unsigned file samples, the signed values 10, 20, -30, 100, -100.
std::string ShortSound() {
  WavSpec w;
  w.rate = 11025;
  w.data = std::string("\x8a\x94\x62\xe4\x1c", 5);
  return MakeWav(w);
}

// Output samples after the leading silence: the sound at twice the rate, 8-bit
// samples times 256 on a 16-bit device; then silence again, the stream retired. On
// a signed 8-bit device the mixer's unsigned bytes arrive signed; each channel's
// sum saturates at 0 before the idle channels add their bias, so samples below -16
// (128 / 8 channels) come out as -16. The volume scales each mixed sample by
// volume / 65536 about the silence, rounding down: the full volume leaves every
// sample as mixed, 16383 gives about a quarter, 0 silence throughout.
TEST(AudioE2E, PlayedSoundReachesTheDeviceWithTheMixedSamples) {
  const struct {
    const char *sampleSize;
    int bytes;
    const char *volume;
    std::vector<int> sound;  // empty: silence throughout
  } cases[] = {
      {"2", 2, "65535", {2560, 2560, 5120, 5120, -7680, -7680, 25600, 25600, -25600, -25600}},
      {"1", 1, "65535", {10, 10, 20, 20, -16, -16, 100, 100, -16, -16}},
      {"2", 2, "16383", {639, 639, 1279, 1279, -1920, -1920, 6399, 6399, -6400, -6400}},
      {"1", 1, "16383", {2, 2, 4, 4, -4, -4, 24, 24, -4, -4}},
      {"2", 2, "0", {}},
      {"1", 1, "0", {}},
  };
  for (const auto &c : cases) {
    const std::string label = std::string("bytes ") + c.sampleSize + ", volume " + c.volume;
    E2EGame game({{"a.wav", ShortSound()},
                  {"autoexec.cfg", std::string("set audio_samplesize ") + c.sampleSize + "\n"},
                  {"autoexec.q7",
                   std::string("{\n  @BOOT\n  {\n    AudioSetVolume(") + c.volume + ");\n"
                   "    AudioPlay(ResByName(\"a.wav\"));\n  }\n}\n"}});
    E2EResult r = game.Run({"!wait boot.log startup complete", "!sleep 100", "quit"}, 30000,
                           {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + game.Path("out.raw"),
                            "SDL_DISKAUDIODELAY=0"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string raw = game.Read("out.raw");
    std::vector<int> out;
    for (size_t i = 0; i + c.bytes <= raw.size(); i += c.bytes)
      out.push_back(c.bytes == 1 ? (int)(int8_t)raw[i]
                                 : (int)(i16)((u8)raw[i] | (u8)raw[i + 1] << 8));
    size_t first = 0;
    while (first < out.size() && out[first] == 0) first++;
    if (c.sound.empty()) {
      EXPECT_GT(out.size(), 2048u) << label;
      EXPECT_EQ(first, out.size()) << label << ": sample " << first << " is " << out[first];
      continue;
    }
    ASSERT_GT(out.size(), first + 2048) << label << ": " << raw.size();
    EXPECT_EQ(std::vector<int>(out.begin() + first, out.begin() + first + c.sound.size()), c.sound)
        << label;
    size_t sounding = 0;
    for (size_t i = first + c.sound.size(); i < out.size(); i++) sounding += out[i] != 0;
    EXPECT_EQ(sounding, 0u) << label;
  }
}

// A sound of two seconds still plays while the start-up script runs.
TEST(AudioE2E, BuiltinsNumberStreamsAndGroupsAndClampTheVolume) {
  WavSpec w;
  w.data = std::string(44100, '\x90');
  FnRun run = FnRunCases(
      {
          {'i', "first", "1"},
          {'i', "looped", "2"},
          {'i', "on", "1"},
          {'i', "off", "0"},
          {'i', "group", "3"},
          {'i', "g1 * 10 + g2", "33"},
          {'i', "AudioIsPlaying(group)", "1"},
          {'i', "next", "4"},
          {'i', "playing", "4"},
          {'i', "AudioPlay(ResByName(\"autoexec.q7\"))", "-1"},
          {'i', "AudioPlay(RES_INVALID)", "-1"},
          {'i', "loud", "65535"},
          {'i', "quiet", "0"},
      },
      "    resid s;\n"
      "    int first, looped, on, off, group, g1, g2, next, playing, loud, quiet;\n"
      "    s = ResByName(\"a.wav\");\n"
      "    first = AudioPlay(s);\n"
      "    looped = AudioPlayLooped(s);\n"
      "    on = AudioIsPlaying(looped);\n"
      "    AudioStop(looped);\n"
      "    off = AudioIsPlaying(looped);\n"
      "    group = AudioGroupBegin();\n"
      "    g1 = AudioPlay(s);\n"
      "    g2 = AudioPlay(s);\n"
      "    AudioGroupEnd();\n"
      "    next = AudioPlay(s);\n"
      "    playing = ResPropGetInt(s, \"Playing\");\n"
      "    AudioSetVolume(70000);\n"
      "    loud = CVarGetInt(\"AudioVolume\");\n"
      "    AudioSetVolume(-5);\n"
      "    quiet = CVarGetInt(\"AudioVolume\");\n",
      {{"a.wav", MakeWav(w)}});
  FnExpectCases(run);
}

}  // namespace
