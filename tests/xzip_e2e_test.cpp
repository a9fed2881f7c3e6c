// The engine started in a game directory holding real zip archives.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "e2e.h"

namespace {

// Makes archive in the game directory from {member, content} pairs with the zip tool.
void Zip(const E2EGame &game, const std::string &archive,
         const std::vector<std::pair<std::string, std::string>> &files) {
  std::string src = game.Path(".zipsrc_" + archive);
  std::string names;
  for (const auto &f : files) {
    game.Write(".zipsrc_" + archive + "/" + f.first, f.second);
    names += " '" + f.first + "'";
  }
  std::string cmd = "cd '" + src + "' && zip -q -X '" + game.Path(archive) + "'" + names +
                    " && cd / && rm -rf '" + src + "'";
  ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
}

size_t Find(const std::string &text, const std::string &needle) { return text.find(needle); }

}  // namespace

TEST(XZipE2E, ArchivesMountInOrderAndServeStartUpFiles) {
  E2EGame game({{"autoexec.q7", "{\n}\n"}});
  Zip(game, "pak1.zip", {{"real.cfg", "// from pak1\n"}});
  Zip(game, "pak0.zip", {{"autoexec.cfg.a", "real.cfg"}, {"real.cfg", "// from pak0\n"}});
  Zip(game, "extra.PK3", {{"x.txt", "x"}});
  Zip(game, "old.zip.bak", {{"x.txt", "old"}});
  ASSERT_EQ(system(("printf 'Brume test data' | zip -q -z '" + game.Path("pak1.zip") + "'").c_str()), 0);
  E2EResult r = game.Run({"quit"});
  EXPECT_EQ(r.status, 0) << r.out;
  std::string boot = game.Read("boot.log");
  size_t extra = Find(boot, "XZipAddPath: Found /extra.PK3\n");
  size_t pak0 = Find(boot, "XZipAddPath: Found /pak0.zip\n");
  size_t pak1 = Find(boot, "XZipAddPath: Found /pak1.zip\n");
  ASSERT_NE(extra, std::string::npos) << boot;
  ASSERT_NE(pak0, std::string::npos);
  ASSERT_NE(pak1, std::string::npos);
  EXPECT_LT(extra, pak0);  // byte order: capitals first
  EXPECT_LT(pak0, pak1);
  EXPECT_EQ(Find(boot, "old.zip.bak"), std::string::npos);
  EXPECT_NE(Find(boot, "bt!: pak1.zip : Brume test data\n"), std::string::npos);
  EXPECT_NE(Find(boot, "XZipUnInit: Closing /pak1.zip\n"), std::string::npos);
  // "autoexec.cfg" came through the alias member, so it was found.
  EXPECT_EQ(Find(boot, "CommandParseFile: autoexec.cfg"), std::string::npos) << boot;
}

TEST(XZipE2E, GarbageArchiveEndsTheEngine) {
  E2EGame game({{"autoexec.q7", "{\n}\n"}, {"broken.zip", "not a zip archive"}});
  E2EResult r = game.Run({"quit"});
  EXPECT_EQ(r.status, 314 & 0xff);
  EXPECT_NE(Find(game.Read("error.log"), "err: XZipAdd: unable to unzOpen broken.zip - internal unzip error\n"),
            std::string::npos);
}

// A directory named like an archive ended start-up as a damaged archive.
TEST(XZipE2E, ADirectoryNamedLikeAnArchiveIsNoArchive) {
  E2EGame game({{"autoexec.q7", "{\n}\n"}, {"sub.zip/inside.txt", "x"}, {"old.PK3/keep", ""}});
  E2EResult r = game.Run({"quit"});
  EXPECT_EQ(r.status, 0) << game.Read("error.log");
  EXPECT_EQ(Find(game.Read("boot.log"), "XZipAddPath: Found"), std::string::npos);
}

namespace {

// One member of an archive written by WriteZip: its deflated bytes and what they inflate to.
struct ZipMember {
  std::string name, deflated;
  uint32_t size = 0, crc = 0;
};

void Put16(std::string &s, uint32_t v) { s.append({(char)(v & 0xFF), (char)(v >> 8 & 0xFF)}); }
void Put32(std::string &s, uint32_t v) { Put16(s, v & 0xFFFF), Put16(s, v >> 16); }

// Raw deflate of text at level; a full flush ends on a byte boundary, and a finish of no
// text gives the last, empty block.
std::string Deflate(const std::string &text, int flush, int level) {
  z_stream z = {};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, (uLong)text.size()) + 64, 0);
  z.next_in = (Bytef *)text.data();
  z.avail_in = (uInt)text.size();
  z.next_out = (Bytef *)&out[0];
  z.avail_out = (uInt)out.size();
  deflate(&z, flush);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

ZipMember Deflated(const std::string &name, const std::string &text) {
  return {name, Deflate(text, Z_FINISH, 1), (uint32_t)text.size(),
          (uint32_t)crc32(0, (const Bytef *)text.data(), (uInt)text.size())};
}

// size bytes of zeros (a multiple of 1,000,000), deflated in a moment: after a full flush
// the deflater starts afresh, so every million zeros deflate to the same bytes.
ZipMember Zeros(const std::string &name, uint32_t size) {
  const std::string block(1000000, 0), piece = Deflate(block, Z_FULL_FLUSH, 9);
  const uLong blockCrc = crc32(0, (const Bytef *)block.data(), (uInt)block.size());
  ZipMember m{name, "", size, 0};
  for (uint32_t at = 0; at < size; at += (uint32_t)block.size()) {
    m.deflated += piece;
    m.crc = (uint32_t)crc32_combine(m.crc, blockCrc, (z_off_t)block.size());
  }
  m.deflated += Deflate("", Z_FINISH, 9);
  return m;
}

// A zip archive of deflated members, written header by header.
void WriteZip(const E2EGame &game, const std::string &archive, const std::vector<ZipMember> &members) {
  std::string zip, central;
  for (const ZipMember &m : members) {
    const uint32_t offset = (uint32_t)zip.size();
    std::string common;
    Put16(common, 20), Put16(common, 0), Put16(common, 8), Put16(common, 0), Put16(common, 0x21);
    Put32(common, m.crc), Put32(common, (uint32_t)m.deflated.size()), Put32(common, m.size);
    Put16(common, (uint32_t)m.name.size()), Put16(common, 0);
    Put32(zip, 0x04034b50);
    zip += common + m.name + m.deflated;
    Put32(central, 0x02014b50), Put16(central, 20);
    central += common;
    Put16(central, 0), Put16(central, 0), Put16(central, 0), Put32(central, 0), Put32(central, offset);
    central += m.name;
  }
  const uint32_t at = (uint32_t)zip.size();
  zip += central;
  Put32(zip, 0x06054b50), Put16(zip, 0), Put16(zip, 0);
  Put16(zip, (uint32_t)members.size()), Put16(zip, (uint32_t)members.size());
  Put32(zip, (uint32_t)central.size()), Put32(zip, at), Put16(zip, 0);
  game.Write(archive, zip);
}

// One engine run with its peak resident memory (KiB) and its time.
struct Measured {
  long status = -1, peakKiB = -1, ms = -1;
};
Measured RunMeasured(E2EGame &game, const std::vector<std::string> &input) {
  const std::string out = game.dir + ".peak";
  game.command = {BRUME_PEAK, out, BRUME_ENGINE};
  const auto start = std::chrono::steady_clock::now();
  const E2EResult r = game.Run(input);
  Measured m;
  m.ms = (long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
             .count();
  m.status = r.status;
  if (FILE *f = fopen(out.c_str(), "r")) {
    if (fscanf(f, "%ld", &m.peakKiB) != 1) m.peakKiB = -1;
    fclose(f);
  }
  unlink(out.c_str());
  game.command.clear();
  return m;
}

}  // namespace

// A 2 MB archive held one deflated member of 2,000,000,000 zeros: reading it took half a
// minute and two gigabytes before the reader stopped at its first byte. A member that
// claims more than any file of a game has is refused before anything is taken for it; a
// large member of real data still reads.
TEST(XZipE2E, AMemberClaimingMoreThanAGameFileIsRefusedBeforeItIsRead) {
  E2EGame game({{"q7.ini", ""}});
  WriteZip(game, "bomb.zip", {Zeros("bomb.csv", 2000000000u)});
  // A 30 MB sound, a wave with some noise on it.
  std::string wav = "RIFF";
  const uint32_t samples = 15 * 1000 * 1000;
  Put32(wav, 36 + 2 * samples);
  wav += "WAVEfmt ";
  Put32(wav, 16), Put16(wav, 1), Put16(wav, 1), Put32(wav, 22050), Put32(wav, 44100), Put16(wav, 2);
  Put16(wav, 16);
  wav += "data";
  Put32(wav, 2 * samples);
  uint32_t noise = 1;
  for (uint32_t i = 0; i < samples; i++) {
    noise = noise * 1103515245u + 12345u;
    Put16(wav, (uint32_t)((i * 37 % 4096) * 8 + (noise >> 24)));
  }
  WriteZip(game, "big.zip", {Deflated("big.wav", wav)});
  ASSERT_GE(game.Read("bomb.zip").size() * 1032, 2000000000u);  // no larger than deflate can make it

  auto boot = [](const std::string &body) { return "{\n  @BOOT\n  {\n" + body + "  }\n}\n"; };
  game.Write("autoexec.q7", boot(""));
  const Measured empty = RunMeasured(game, {"!wait boot.log startup complete", "quit"});
  ASSERT_EQ(empty.status, 0) << game.Read("error.log");

  game.Write("autoexec.q7", boot("    LogStr(0, \"bomb %i\\n\", ResByNameFallbackID(\"bomb.csv\", RES_INVALID));\n"));
  const Measured bomb = RunMeasured(game, {"!wait boot.log startup complete", "quit"});
  EXPECT_EQ(bomb.status, 314 & 0xff);
  EXPECT_NE(Find(game.Read("error.log"), "err: XZipGetFile: /bomb.zip - member /bomb.csv is 2000000000 bytes, "
                                         "more than the 268435456 a file of a game may have\n"),
            std::string::npos)
      << game.Read("error.log");
  EXPECT_LT(bomb.peakKiB - empty.peakKiB, 100 * 1024) << empty.peakKiB << " KiB for an empty game";
  EXPECT_LT(bomb.ms - empty.ms, 2000) << empty.ms << " ms for an empty game";

  game.Write("autoexec.q7",
             boot("    LogStr(0, \"big %i\\n\", ResByNameFallbackID(\"big.wav\", RES_INVALID) != RES_INVALID);\n"));
  const Measured big = RunMeasured(game, {"!wait boot.log startup complete", "quit"});
  EXPECT_EQ(big.status, 0) << game.Read("error.log");
  EXPECT_NE(Find(game.Read("boot.log"), "big 1\n"), std::string::npos) << game.Read("boot.log");
}
