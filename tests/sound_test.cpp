// Sound resources loaded by name from WAV files: made ones for every rule and every
// broken case with its exact message, sox-made and alsa-utils files as other tools
// write them, and the streams of a Sound seen from its properties.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio_fixture.h"
#include "image_fixture.h"
#include "media/sound.h"
#include "res/resprop.h"

namespace {

// Builds WAV files in the test directory, loads them as Sound resources and compares the
// properties, sample bytes and log lines that come out. A WavSpec describes the file, MakeWav
// turns it into bytes, Put stores them, and Load fetches the resource by its file name. Props then
// condenses the result into one string, so a table row can state its expectation as text. Files
// that must fail are loaded in a death test instead, and the message is read back from error.log.
// The last test plays a loaded Sound and releases it while its streams are still running.
class SoundTest : public AudioTest {
 protected:
  static Sound *Load(const char *name) {
    Res *r = ResByName(name, 0);
    EXPECT_EQ(r ? r->rTypeID : -1, SoundTypeID()) << name;
    return (Sound *)r;
  }
  // Gives -99 when the lookup fails, so a missing property shows up in a comparison and is not
  // mistaken for a real 0.
  static i32 Prop(Sound *s, const char *name) {
    i32 v = -99;
    return ResPropGetInt(&s->res, name, &v) ? v : -99;
  }
  // "Frequency SampleSize Stereo DataSize" of a loaded Sound.
  static std::string Props(Sound *s) {
    // Stereo is the channel count less one: 0 for mono, 1 for stereo, and 2 for the three-channel
    // file below.
    return std::to_string(Prop(s, "Frequency")) + " " + std::to_string(Prop(s, "SampleSize")) +
           " " + std::to_string(Prop(s, "Stereo")) + " " + std::to_string(Prop(s, "DataSize"));
  }
};

// Sets only the four fields that most rows vary; the rest of WavSpec keeps its defaults until a
// test changes it.
WavSpec Spec(u32 rate, u16 bits, u16 channels, const std::string &data) {
  WavSpec w;
  w.rate = rate;
  w.bits = bits;
  w.channels = channels;
  w.data = data;
  return w;
}

TEST_F(SoundTest, WavFilesLoadWithTheirFormat) {
  // Eight bytes are two 16-bit stereo frames. The format chunk of 18 bytes checks that one longer
  // than the 16 needed is accepted.
  WavSpec eighteen = Spec(32000, 16, 2, std::string(8, 1));
  eighteen.formatSize = 18;
  WavSpec withFact = Spec(22050, 8, 1, "\x80\x90");
  withFact.before = {WavChunk("fact", "1234"), WavChunk("cue ", "")};
  // The rates sit on the edges of the rounding bands: 11000 and 11999 both load as 11025 while
  // 12000 stays, and 44999 loads as 44100 while 45000 stays.
  const struct {
    const char *name;
    WavSpec wav;
    std::string props;
    std::string warning;
  } cases[] = {
      {"a.wav", Spec(22000, 8, 1, "\x80\x81"), "22050 1 0 2", ""},
      {"b.wav", eighteen, "32000 2 1 8", ""},
      {"c.WAV", Spec(11000, 16, 1, "ab"), "11025 2 0 2", ""},
      {"d.wav", Spec(11999, 8, 1, "a"), "11025 1 0 1", ""},
      {"e.wav", Spec(12000, 8, 1, "a"), "12000 1 0 1", ""},
      {"f.wav", Spec(44999, 8, 1, "a"), "44100 1 0 1", ""},
      {"g.wav", Spec(45000, 8, 1, "a"), "45000 1 0 1", ""},
      {"h.wav", Spec(48000, 16, 1, ""), "48000 2 0 0", ""},
      {"i.wav", withFact, "22050 1 0 2",
       "wrn: SoundWavQuery: Wave file DIR/i.wav - Ignoring block fac!\n"
       "wrn: SoundWavQuery: Wave file DIR/i.wav - Ignoring block cue!\n"},
      {"j.wav", Spec(22050, 8, 3, "abc"), "22050 1 2 3",
       "wrn: SoundWavQuery: Wave file DIR/j.wav - contains 3 channels, format unsupported!\n"},
  };
  for (const auto &c : cases) {
    // The log is compared whole, so the warnings of the row before must be gone.
    Sh("rm -f warning.log");
    Put(c.name, MakeWav(c.wav));
    Sound *s = Load(c.name);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Props(s), c.props) << c.name;
    EXPECT_STREQ(s->Surface->asName, c.name);
    std::string warning = c.warning;
    // The directory is known only at run time, so the table writes DIR for it. The search restarts
    // at the front each time and relies on dir_ not containing DIR itself.
    for (size_t at; (at = warning.find("DIR")) != std::string::npos;) warning.replace(at, 3, dir_);
    EXPECT_EQ(ReadFile("warning.log"), warning) << c.name;
  }
  // 8-bit samples are made signed: 128 is silence; 16-bit ones stay as they are.
  const u8 *a = (const u8 *)Load("a.wav")->Surface->asData;
  // The file holds 0x80 and 0x81, that is 128 and 129; less 128 they become 0 and 1.
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(a[1], 1);
  EXPECT_EQ(std::string((const char *)Load("c.WAV")->Surface->asData, 2), "ab");
  EXPECT_EQ(Prop(Load("a.wav"), "Playing"), 0);
}

// Each case is the only file of the directory and must stop the engine with 314
// after its error line.
TEST_F(SoundTest, BrokenWavFilesAreFatalWithTheirMessage) {
  // Takes the spec by value, so each row damages its own copy and ok stays intact for the next.
  auto with = [](WavSpec w, void (*change)(WavSpec &)) {
    change(w);
    return MakeWav(w);
  };
  const WavSpec ok = Spec(22050, 8, 1, "abcd");
  const std::string unsupported =
      "err: SoundAllocProc: a.wav - unsupported sound format (I suspect our artist is using 24 "
      "bit color again)\n";
  auto fault = [&](const std::string &field) {
    return "err: SoundAllocProc: a.wav - " + field + "\n" + unsupported;
  };
  const std::string noData = "err: SoundWavRead: Reached EOF in DIR/a.wav without finding data block!\n";
  const std::string shortData =
      "err: SoundWavRead: DIR/a.wav sanity check failed - unable to read entire data block!\n";
  // The two literal files pass their length because they contain NUL bytes. The second states a
  // chunk size of 10, but 12 bytes follow it, and the message counts those 12. A dataSize of 5 is
  // one more than the four bytes of "abcd".
  const struct {
    std::string file;
    std::string error;
  } cases[] = {
      {with(ok, [](WavSpec &w) { w.before = {WavChunk("LIST", "INFOxxxx")}; }),
       "err: SoundWavQuery: Wave file DIR/a.wav - Unknown block LIS!\n"},
      // A header fault names its field and value on the line before the catch-all one.
      {with(ok, [](WavSpec &w) { w.tag = 3; }), fault("format tag 3")},
      {with(ok, [](WavSpec &w) { w.channels = 0; }), fault("0 channels")},
      {with(ok, [](WavSpec &w) { w.bits = 0; }), fault("0 bits per sample")},
      {with(ok, [](WavSpec &w) { w.bits = 12; }), fault("12 bits per sample")},
      {with(ok, [](WavSpec &w) { w.bits = 24; }), fault("24 bits per sample")},
      {with(ok, [](WavSpec &w) { w.rate = 0; }), fault("sample rate 0")},
      {with(ok, [](WavSpec &w) { w.rate = 65536; }), fault("sample rate 65536")},
      {with(ok, [](WavSpec &w) { w.rate = 96000; }), fault("sample rate 96000")},
      {std::string("RIFF\x04\0\0\0WAVEfmt ", 16), fault("format chunk of 0 bytes, 16 needed")},
      {std::string("RIFF\x04\0\0\0WAVEfmt \x0a\0\0\0\x01\0\x01\0\x22\x56\0\0\0\0\0\0", 32),
       fault("format chunk of 12 bytes, 16 needed")},
      {with(ok, [](WavSpec &w) { w.withData = false; }), noData},
      {with(ok, [](WavSpec &w) { w.before = {WavChunk("fact", "", 0xFFFFFFF0u)}; }), noData},
      {with(ok, [](WavSpec &w) { w.formatSize = 0xFFFFFFFFu; }), noData},
      {with(ok, [](WavSpec &w) { w.dataSize = 5; }), shortData},
      {with(ok, [](WavSpec &w) { w.dataSize = 0xFFFFFFFFu; }), shortData},
  };
  for (const auto &c : cases) {
    // An error line left by an earlier case could otherwise satisfy the check for this one.
    Sh("rm -f a.wav error.log");
    Put("a.wav", c.file);
    std::string error = c.error;
    for (size_t at; (at = error.find("DIR")) != std::string::npos;) error.replace(at, 3, dir_);
    // The load runs in a child process, so the fatal stop ends only the child; the log it wrote
    // stays in the directory for the parent to read.
    EXPECT_EXIT(ResByName("a.wav", 0), ExitedWith(314), "") << error;
    EXPECT_TRUE(Logged("error.log", error)) << error << ReadFile("error.log");
  }
  const struct {
    const char *name;
    std::string error;
  } names[] = {
      {"", "err: SoundAllocProc: Sounds must have a name!\n"},
      {"none.wav", "err: SoundAllocProc: none.wav - XFile error XFILE_STATUS_FILENOTFOUND: file "
                   "not found\n"},
      {"a.snd", "err: SoundAllocProc: a.snd - unsupported sound format (I suspect our artist is "
                "using 24 bit color again)\n"},
  };
  // The content is a valid WAV file, so only the extension can cause the refusal.
  Put("a.snd", MakeWav(ok));
  for (const auto &n : names) {
    EXPECT_EXIT(SoundAllocProc(n.name, 0, 0), ExitedWith(314), "") << n.name;
    EXPECT_TRUE(Logged("error.log", n.error)) << n.error << ReadFile("error.log");
  }
}

// The files of other tools: sox in every format the engine plays, and the voice
// prompts alsa-utils installs.
TEST_F(SoundTest, ThirdPartyWavFilesLoad) {
  if (!imagetest::HaveTool("sox")) GTEST_SKIP() << "sox is not installed";
  const struct {
    int rate, bits, channels;
  } formats[] = {{11025, 8, 1}, {22050, 16, 2}, {44100, 8, 2}, {11025, 16, 1},
                 {22050, 8, 1}, {44100, 16, 2}};
  for (const auto &f : formats) {
    const std::string name = "sox_" + std::to_string(f.rate) + "_" + std::to_string(f.bits) +
                             "_" + std::to_string(f.channels) + ".wav";
    // The suffix in "1000s" means samples, not seconds, which gives the 1000 frames used below.
    Sh("sox -V1 -r " + std::to_string(f.rate) + " -c " + std::to_string(f.channels) + " -n -b " +
       std::to_string(f.bits) + " " + name + " synth 1000s sine 440 vol 0.5");
    const int frames = 1000;
    Sound *s = Load(name.c_str());
    ASSERT_NE(s, nullptr);
    // For 22050 Hz, 16 bits and 2 channels this expects "22050 2 1 4000", as 1000 * 16 / 8 * 2 is
    // 4000.
    EXPECT_EQ(Props(s), std::to_string(f.rate) + " " + std::to_string(f.bits / 8) + " " +
                            std::to_string(f.channels - 1) + " " +
                            std::to_string(frames * f.bits / 8 * f.channels))
        << name;
  }
  const char *alsa = "/usr/share/sounds/alsa";
  // By now the sox files have been checked, so a skip here leaves out only the prompts.
  if (imagetest::Shell(std::string("test -d ") + alsa) != 0) GTEST_SKIP() << "alsa-utils is not installed";
  for (const char *prompt : {"Front_Center", "Noise", "Rear_Left"}) {
    const std::string name = std::string(prompt) + ".wav";
    Sh(std::string("cp ") + alsa + "/" + name + " .");
    // Holds the whole file. Its header takes 44 bytes: 12 for RIFF and WAVE, 24 for the format
    // chunk and 8 for the data chunk's own header.
    const std::string samples = imagetest::ReadFile(name);
    Sound *s = Load(name.c_str());
    ASSERT_NE(s, nullptr);
    // Their format chunk is plain PCM, followed at once by the data chunk.
    EXPECT_EQ(Props(s), "48000 2 0 " + std::to_string(samples.size() - 44)) << name;
    EXPECT_EQ(memcmp(s->Surface->asData, samples.data() + 44, samples.size() - 44), 0);
  }
}

TEST_F(SoundTest, PlayingCountsStreamsAndReleasingStopsThem) {
  Open(22050, 2, 8);
  Put("a.wav", MakeWav(Spec(22050, 16, 1, std::string(64, 1))));
  // The mark must come before the load, so that releasing "level" takes the Sound with it.
  ResMark("level");
  Sound *s = Load("a.wav");
  AudioPlay(s->Surface, 0);
  // A second play of the same Surface adds a stream and does not replace the first, hence the
  // count of 2.
  AudioPlay(s->Surface, 1);
  EXPECT_EQ(Prop(s, "Playing"), 2);
  ResRelease("level");
  // One warning is expected for each stream still playing, so the same line appears twice.
  EXPECT_EQ(ReadFile("warning.log"), "wrn: AudioFree: Releasing playing sound a.wav\n"
                                     "wrn: AudioFree: Releasing playing sound a.wav\n");
  // No channel may remain once the Sound it played has been released.
  EXPECT_TRUE(Channels().empty());
}

}  // namespace
