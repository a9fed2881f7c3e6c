// Feeds arbitrary bytes to the tokenizer and the path helpers. Every output
// buffer is a heap block of exactly its stated size, so the sanitizer sees any
// write past it. Input: one byte of buffer size, then text; a "\n" in the text
// splits it into a path and a second part (list, extension or appended part).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_fatal.h"
#include "core/str.h"

namespace {

char *Buffer(size_t size) { return (char *)malloc(size ? size : 1); }

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzFatalRun([&]() -> int {
    if (size < 1) return 0;
    size_t outSize = data[0] % 140;
    std::string text((const char *)data + 1, size - 1);
    text = text.substr(0, strlen(text.c_str()));  // the helpers see C strings
    std::string first = text, second;
    size_t nl = text.find('\n');
    if (nl != std::string::npos) {
      first = text.substr(0, nl);
      second = text.substr(nl + 1);
    }

    char *out = Buffer(outSize);
    for (const char *p = text.c_str(); p && *p;) {
      const char *next = StrGetToken(p, outSize ? out : nullptr, outSize);
      Check(next > p && next <= text.c_str() + text.size());
      if (outSize) Check(strlen(out) < outSize);
      p = next;
    }
    if (outSize) {
      PathGetDir(first.c_str(), out, outSize);
      PathGetBaseName(first.c_str(), out, outSize);
      const char *ext = PathGetExtension(first.c_str(), out, outSize);
      Check(ext >= first.c_str() && ext <= first.c_str() + first.size());
      StrCopyEllipsis(out, first.c_str(), outSize);
      StrCopyWord(first.c_str(), out, outSize);

      StrBoundedCopy(out, first.c_str(), outSize);
      PathAppend(out, outSize, second.c_str());
      Check(strlen(out) < outSize);
      PathJoin(out, outSize, first.c_str(), second.c_str());
      Check(strlen(out) < outSize);
      StrBoundedCopy(out, first.c_str(), outSize);
      PathSetExtension(out, second.c_str(), outSize);
      Check(strlen(out) < outSize);
      PathStripLast(out);
      PathToUnix(out);
      PathToNative(out);
    }
    StrInList(first.c_str(), second.c_str());
    PathHasExtension(first.c_str(), second.c_str());
    StrWordListHas(first.c_str(), second.c_str());
    StrWordListHasPrefix(first.c_str(), second.c_str());
    StrFindNoCase(first.c_str(), second.c_str());
    StrEndsWithNoCase(first.c_str(), second.c_str());
    StrIsInt(first.c_str());
    StrIsFloat(first.c_str());
    StrToIntN(first.c_str(), (i32)outSize);

    std::string copy = text;
    char *s = &copy[0];
    StrRemoveEscapes(s);
    s = &(copy = text)[0];
    char *trimmed = StrTrim(s);
    Check(trimmed >= s && trimmed <= s + strlen(s));
    for (char *line = &(copy = text)[0], *end = line + copy.size(); line < end;) line = StrSplitLine(line);
    free(out);
    return 0;
  });
  return 0;
}
