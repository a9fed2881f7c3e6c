// The software mixer, buffer by buffer: the sample arithmetic and resampling of
// both output widths, streams and their ids, groups, looping, preemption,
// retirement, freeing a playing surface, the lock's fatal misuses, and the
// "audioinfo" listing.
#include <algorithm>
#include <string>
#include <vector>

#include "audio_fixture.h"
#include "console_fixture.h"
#include "core/command.h"
#include "core/console.h"

namespace {

using Samples = std::vector<int>;

// Each row: the output, how many times the one source plays, the source, and the
// output samples of one buffer.
TEST_F(AudioTest, MixingFollowsTheSampleArithmeticAndWholeResampling) {
  const struct {
    const char *what;
    i32 outRate, outBytes, channels;
    int plays;
    u16 rate;
    u8 bytes, stereo;
    Samples source, mixed;
    bool byteSwap;
  } cases[] = {
      {"8-bit: bias of the idle channels", 22050, 1, 8, 1, 22050, 1, 0, {10, 10, -10}, {138, 138, 118, 128}},
      {"8-bit: four channels", 22050, 1, 4, 1, 22050, 1, 0, {10}, {138, 128}},
      {"8-bit: saturates", 22050, 1, 8, 2, 22050, 1, 0, {100, -128}, {255, 96}},
      {"8-bit: high byte of 16-bit", 22050, 1, 8, 1, 22050, 2, 0, {0x0AFF, -0x0A00, 0}, {138, 118, 128}},
      {"16-bit: 8-bit times 256", 22050, 2, 8, 1, 22050, 1, 0, {10, -30}, {2560, -7680, 0}},
      {"16-bit: saturates", 22050, 2, 8, 2, 22050, 2, 0, {30000, -30000}, {32767, -32768}},
      {"up by 2", 22050, 2, 8, 1, 11025, 1, 0, {1, 2}, {256, 256, 512, 512, 0}},
      {"up by 4", 44100, 2, 8, 1, 11025, 1, 0, {1, 2}, {256, 256, 256, 256, 512, 512, 512, 512, 0}},
      {"16000 Hz plays up by 2", 44100, 2, 8, 1, 16000, 1, 0, {1, 2}, {256, 256, 512, 512, 0}},
      {"down: frames skipped", 22050, 2, 8, 1, 44100, 2, 0, {100, 200, 300, 400, 500, 600}, {100, 300, 500, 0}},
      {"a part frame plays no sample", 22050, 2, 8, 1, 44100, 2, 0, {100, 200, 300}, {100, 0}},
      {"stereo plays left", 22050, 2, 8, 1, 22050, 2, 1, {1000, -5, 2000, -6}, {1000, 2000, 0}},
      {"big-endian device", 22050, 2, 8, 1, 22050, 2, 0, {0x0102}, {0x0201, 0}, true},
  };
  for (const auto &c : cases) {
    AudioSurface *out = Open(c.outRate, c.outBytes, c.channels);
    ASSERT_EQ(out->asFrequency, c.outRate);
    out->asByteSwap = c.byteSwap;
    AudioSurface *s = Surface(c.rate, c.bytes, c.stereo, c.source);
    for (int i = 0; i < c.plays; i++) EXPECT_NE(AudioPlay(s, 0), 0u);
    EXPECT_EQ(Mix((i32)c.mixed.size()), c.mixed) << c.what;
    // Every stream has played out and is retired; bytes short of a frame wait for
    // the next buffer to find nothing left.
    Mix(1);
    EXPECT_EQ(s->asPlaying, 0) << c.what;
    EXPECT_TRUE(Channels().empty()) << c.what;
  }
  // With no stream at all, 8-bit output is silence without any mixing.
  Open(22050, 1, 8);
  EXPECT_EQ(Mix(2), (Samples{128, 128}));
}

// Long buffers, where the mixer works on whole groups of samples at once: two
// loud streams of pseudo-random samples against the sample rules applied one
// sample at a time.
TEST_F(AudioTest, LongBuffersMixByTheSameRules) {
  const struct {
    i32 outRate, outBytes;
    u16 rate;
    u8 bytes;
  } cases[] = {
      {22050, 2, 22050, 2}, {22050, 2, 11025, 2}, {22050, 2, 22050, 1}, {22050, 2, 11025, 1},
      {44100, 2, 11025, 1}, {22050, 1, 22050, 1}, {22050, 1, 22050, 2}, {22050, 1, 11025, 1},
  };
  const i32 n = 203, frames = 61;
  for (const auto &c : cases) {
    AudioStopAll();
    Open(c.outRate, c.outBytes, 8);
    const int up = c.outRate / c.rate;
    u32 seed = 99;
    std::vector<Samples> sources(2);
    for (Samples &src : sources)
      for (int i = 0; i < frames; i++) {
        seed = seed * 1103515245u + 12345u;
        const int v = (int)(seed >> 16) & 0xFFFF;
        src.push_back(c.bytes == 1 ? (int)(int8_t)v : (int)(i16)v);
      }
    for (const Samples &src : sources) AudioPlay(Surface(c.rate, c.bytes, 0, src), 0);
    Samples want(n, 0);
    const int bias = c.outBytes == 1 ? 16 : 0;
    // The 8-bit mixer reads a 16-bit source's high bytes from byte 1 on: one frame fewer.
    const int played = c.outBytes == 1 && c.bytes == 2 ? frames - 1 : frames;
    for (int ch = 0; ch < 8; ch++)
      for (int i = 0; i < n; i++) {
        int v = ch < 2 && i / up < played ? sources[ch][i / up] : 0;
        if (c.outBytes == 1 && c.bytes == 2) v >>= 8;
        if (c.outBytes == 2 && c.bytes == 1) v *= 256;
        const int sum = want[i] + bias + v;
        want[i] = c.outBytes == 1 ? std::min(255, std::max(0, sum))
                                  : std::min(32767, std::max(-32768, sum));
      }
    EXPECT_EQ(Mix(n), want) << c.outBytes << " " << c.rate << " " << (int)c.bytes;
  }
}

TEST_F(AudioTest, StreamsCarryOverBuffersAndRetireAfterTheirLastSample) {
  Open(22050, 2, 8);
  AudioSurface *s = Surface(11025, 1, 0, {1, 2, 3});
  const u32 id = AudioPlay(s, 0);
  EXPECT_EQ(AudioIsPlaying(id), 1);
  // A frame cut by the buffer's end is written again at the start of the next one.
  EXPECT_EQ(Mix(3), (Samples{256, 256, 512}));
  EXPECT_EQ(Channels(), (std::vector<std::string>{std::to_string(id) + "@1"}));
  EXPECT_EQ(Mix(3), (Samples{512, 512, 768}));
  EXPECT_EQ(Mix(3), (Samples{768, 768, 0}));
  EXPECT_EQ(AudioIsPlaying(id), 0);
  EXPECT_EQ(s->asPlaying, 0);
}

TEST_F(AudioTest, IdsGroupsAndLooping) {
  EXPECT_EQ(AudioPlay(Surface(22050, 2, 0, {1}), 0), 0u);  // no device yet
  Open(22050, 2, 8);
  AudioSurface *a = Surface(22050, 2, 0, {1, 2});
  AudioSurface *b = Surface(22050, 2, 0, {10, 20});
  EXPECT_EQ(AudioPlay(a, 0), 1u);
  EXPECT_EQ(AudioPlay(a, 0), 2u);
  AudioStop(1);
  AudioStop(2);
  // A group shares one id and one channel: its plays follow each other, also within
  // one buffer, and the id plays until the last of them ends.
  EXPECT_EQ(AudioGroupBegin(), 3u);
  EXPECT_EQ(AudioPlay(a, 0), 3u);
  EXPECT_EQ(AudioPlay(b, 0), 3u);
  EXPECT_EQ(AudioPlay(a, 0), 3u);
  EXPECT_EQ(AudioGroupEnd(), 0u);
  EXPECT_EQ(Channels().size(), 1u);
  EXPECT_EQ(a->asPlaying, 2);
  EXPECT_EQ(Mix(3), (Samples{1, 2, 10}));
  EXPECT_EQ(AudioIsPlaying(3), 1);
  EXPECT_EQ(Mix(2), (Samples{20, 1}));
  EXPECT_EQ(AudioIsPlaying(3), 1);
  EXPECT_EQ(Mix(2), (Samples{2, 0}));
  EXPECT_EQ(AudioIsPlaying(3), 0);
  EXPECT_EQ(AudioPlay(a, 0), 4u);
  AudioStop(4);

  // A looping stream never retires; a play queued behind it ends its looping.
  const u32 loop = AudioPlay(a, 1);
  EXPECT_EQ(loop, 5u);
  EXPECT_EQ(Mix(5), (Samples{1, 2, 1, 2, 1}));
  EXPECT_EQ(Mix(1), (Samples{2}));
  EXPECT_EQ(AudioIsPlaying(loop), 1);
  AudioStop(loop);
  EXPECT_EQ(AudioIsPlaying(loop), 0);
  EXPECT_EQ(AudioGroupBegin(), 6u);
  AudioPlay(a, 1);
  AudioPlay(b, 0);
  AudioGroupEnd();
  EXPECT_EQ(Mix(5), (Samples{1, 2, 10, 20, 0}));
  EXPECT_TRUE(Channels().empty());
  EXPECT_EQ(a->asPlaying + b->asPlaying, 0);
}

TEST_F(AudioTest, AFullMixerPreemptsAChannelForANewStream) {
  Open(22050, 2, 2);
  AudioSurface *s = Surface(22050, 2, 0, {1, 2, 3, 4});
  // Every head loops: channel 0's chain goes and the new stream takes the last channel.
  AudioPlay(s, 1);
  AudioPlay(s, 1);
  EXPECT_EQ(AudioPlay(s, 0), 3u);
  EXPECT_EQ(Channels(), (std::vector<std::string>{"2@0", "3@0"}));
  // Else the first head that neither loops nor has a follower goes.
  EXPECT_EQ(AudioPlay(s, 1), 4u);
  EXPECT_EQ(Channels(), (std::vector<std::string>{"2@0", "4@0"}));
  EXPECT_EQ(s->asPlaying, 2);
  // No channels, no play.
  Open(22050, 2, 0);
  EXPECT_EQ(AudioPlay(s, 0), 0u);
}

TEST_F(AudioTest, FreeingAPlayingSurfaceStopsItsStreamsWithAWarningEach) {
  Open(22050, 2, 8);
  AudioSurface *a = Surface(22050, 2, 0, {1, 2}, "a.wav");
  AudioSurface *b = Surface(22050, 2, 0, {1, 2}, "b.wav");
  AudioPlay(a, 1);
  AudioPlay(b, 0);
  // b's stream heads a chain that a's follows: it is stopped with it.
  AudioGroupBegin();
  AudioPlay(b, 0);
  AudioPlay(a, 0);
  AudioGroupEnd();
  EXPECT_EQ(AudioFree(a), 0);
  const std::string warnings = ReadFile("warning.log");
  EXPECT_EQ(warnings, "wrn: AudioFree: Releasing playing sound a.wav\n"
                      "wrn: AudioFree: Releasing playing sound a.wav\n"
                      "wrn: AudioFree: Releasing playing sound a.wav\n");
  EXPECT_EQ(a->asPlaying, 0);
  EXPECT_EQ(b->asPlaying, 1);
  EXPECT_EQ(Channels(), (std::vector<std::string>{"2@0"}));
}

// A stream must never read past its data nor spin in the callback: a position past
// the end reads nothing, and a looping sound without one whole frame plays silence
// and retires.
TEST_F(AudioTest, StreamsWithoutAWholeFramePlaySilenceAndRetire) {
  const struct {
    i32 outBytes;
    u8 bytes, stereo;
    Samples source;
    Samples mixed;
  } cases[] = {
      {1, 2, 0, {}, {128, 128}},        // no data, and the 8-bit mixer reads from byte 1
      {2, 2, 1, {7}, {0, 0}},           // half a stereo frame
      {1, 2, 1, {7, 8}, {128, 128}},    // 8-bit mixer: high byte from byte 1, a frame is 4
  };
  for (const auto &c : cases)
    for (i32 loop : {0, 1}) {
      Open(22050, c.outBytes, 8);
      AudioSurface *s = Surface(22050, c.bytes, c.stereo, c.source);
      const u32 id = AudioPlay(s, loop);
      EXPECT_EQ(Mix(2), c.mixed) << "loop " << loop;
      EXPECT_EQ(AudioIsPlaying(id), 0);
      EXPECT_EQ(s->asPlaying, 0);
    }
  Open(22050, 2, 8);
  AudioSurface *s = Surface(22050, 2, 0, {5, 6});
  AudioPlay(s, 0);
  AudioMixerLock();
  AudioGetChannel(0)->stPosition = 0xFFFFFFF0u;
  AudioMixerUnlock();
  EXPECT_EQ(Mix(2), (Samples{0, 0}));
  EXPECT_TRUE(Channels().empty());
}

TEST_F(AudioTest, UnplayableRatesAndLockMisuseAreFatal) {
  Open(44100, 2, 8);
  AudioSurface *s = Surface(8000, 1, 0, {1});
  EXPECT_EXIT(AudioPlay(s, 0), ExitedWith(314), "");
  EXPECT_TRUE(Logged("error.log",
                     "err: AudioMixerSoftware8Mono: Upsampling by 5 is illegal - Sanity failed\n"));
  const struct {
    void (*call)(void);
    const char *error;
  } misuses[] = {
      {AudioMixerUnlock, "err: AudioMixerLock: audioMixerLock < 0\n"},
      {[] { AudioStreamStop(0); }, "err: AudioStreamStop: Mixer isnt locked unable to execute\n"},
      {[] { AudioStreamPreempt(); }, "err: AudioStreamPreempt: Mixer isnt locked unable to execute\n"},
  };
  for (const auto &m : misuses) {
    EXPECT_EXIT(m.call(), ExitedWith(314), "") << m.error;
    EXPECT_TRUE(Logged("error.log", m.error)) << m.error;
  }
}

TEST_F(AudioTest, VolumeIsKeptButNotApplied) {
  AudioSetVolume(100);  // no output: nothing to keep it for
  EXPECT_EQ(CVarFind("AudioVolume"), nullptr);
  Open(22050, 2, 8);
  CVar *volume = CVarFind("AudioVolume");
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(CVarGetInt(volume), 65535);
  AudioSetVolume(1000);
  EXPECT_EQ(CVarGetInt(volume), 1000);
  AudioPlay(Surface(22050, 2, 0, {1234}), 0);
  EXPECT_EQ(Mix(1), (Samples{1234}));
}

class AudioInfoTest : public ConsoleTest {};

TEST_F(AudioInfoTest, ListsTheOutputAndEveryChannelsChain) {
  ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0);
  ResTypeInit();
  ResInit(1 << 20);
  AudioInit();
  AudioCmdsRegister();
  ASSERT_NE(AudioSetPrimary(22050, 2, 8, 0), nullptr);
  AudioSDLUnInit();
  AudioSurface *a = AudioSurfaceCreate(4, 11025, 1, 0);
  AudioSurface *b = AudioSurfaceCreate(8, 44100, 2, 1);
  a->asName = "a.wav";
  b->asName = "b.wav";
  AudioPlay(a, 1);
  AudioGroupBegin();
  AudioPlay(b, 0);
  AudioPlay(a, 0);
  AudioGroupEnd();
  CommandExec("audioinfo");
  char addrA[16], addrB[16];
  snprintf(addrA, sizeof addrA, "0x%08x", (u32)(uintptr_t)a);
  snprintf(addrB, sizeof addrB, "0x%08x", (u32)(uintptr_t)b);
  const std::string want = std::string("Audio Info:\n"
                                       "Primary Surface: 22 kHz, 16bit, stereo=0, 8 channels\n"
                                       "00. 11Khz  2b ") +
                           addrA + " a.wav (looped) (0/4 bytes)\n01. 44Khz  4b " + addrB +
                           " b.wav (0/8 bytes)\n    11Khz  2b " + addrA + " a.wav (0/4 bytes)\n";
  EXPECT_NE(ConsoleText().find(want), std::string::npos) << ConsoleText();
  AudioUnInit();
  AudioSDLSetMixer(NULL);
  SDL_Quit();
}

}  // namespace
