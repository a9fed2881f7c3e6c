// WAV files made to order, well-formed or broken in one field.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/common.h"

// The fields of a WAV file, from a plain 16-byte PCM format chunk to broken ones.
struct WavSpec {
  u16 tag = 1, channels = 1;
  u32 rate = 22050;
  u16 bits = 8;
  u32 formatSize = 16;                     // 16 or 18 for a well-formed file
  std::vector<std::string> before;         // whole chunks between format and data
  std::string data;                        // sample bytes as the file holds them
  int64_t dataSize = -1;                       // the data chunk's size field; -1: data's size
  bool withData = true;                    // false: the file ends after the chunks before
};

inline void WavPut32(std::string &s, u32 v) {
  for (int i = 0; i < 4; i++) s.push_back((char)(v >> (8 * i)));
}
inline void WavPut16(std::string &s, u16 v) {
  s.push_back((char)v);
  s.push_back((char)(v >> 8));
}

// A chunk: id, size (its content's unless given) and content.
inline std::string WavChunk(const std::string &id, const std::string &content, int64_t size = -1) {
  std::string s = id;
  WavPut32(s, (u32)(size < 0 ? content.size() : (uint64_t)size));
  return s + content;
}

inline std::string MakeWav(const WavSpec &w) {
  std::string format;
  WavPut16(format, w.tag);
  WavPut16(format, w.channels);
  WavPut32(format, w.rate);
  WavPut32(format, w.rate * w.channels * w.bits / 8);
  WavPut16(format, (u16)(w.channels * w.bits / 8));
  WavPut16(format, w.bits);
  if (w.formatSize >= 18) WavPut16(format, 0);
  std::string body = "WAVE" + WavChunk("fmt ", format, w.formatSize);
  for (const std::string &c : w.before) body += c;
  if (w.withData) body += WavChunk("data", w.data, w.dataSize);
  std::string file = "RIFF";
  WavPut32(file, (u32)body.size());
  return file + body;
}

// The 16-bit samples of a raw little-endian stream, from byte `from` on.
inline std::vector<int> WavSamples16(const std::string &bytes, size_t from = 0) {
  std::vector<int> out;
  for (size_t i = from; i + 2 <= bytes.size(); i += 2)
    out.push_back((int16_t)((uint8_t)bytes[i] | (uint8_t)bytes[i + 1] << 8));
  return out;
}
// The 16-bit samples of a PCM WAV file's data chunk.
inline std::vector<int> WavDataSamples16(const std::string &wav) {
  const size_t data = wav.find("data");
  return data == std::string::npos ? std::vector<int>() : WavSamples16(wav, data + 8);
}
// 1 when the mixed output holds the sound's samples unchanged, one after another:
// the mixer passes a lone sound at the device's rate through as it is.
inline bool WavHolds(const std::vector<int> &mixed, const std::vector<int> &sound) {
  return !sound.empty() && std::search(mixed.begin(), mixed.end(), sound.begin(), sound.end()) != mixed.end();
}
