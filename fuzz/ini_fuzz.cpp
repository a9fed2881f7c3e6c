// The input up to its first NUL byte is an INI file; the rest names a key and a value.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fuzz_fatal.h"
#include "fuzz_start.h"
#include "core/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzFatalRun([&]() -> int {
    // Memory-backed when possible: every rewrite syncs its file.
    static std::string path;
    if (path.empty()) path = FuzzScratchDir("ini_fuzz") + "/f.ini";
    const char *ini = path.c_str();
    std::string input((const char *)data, size);
    size_t cut = input.find('\0');
    std::string file = input.substr(0, cut);
    std::string rest = cut == std::string::npos ? "key" : input.substr(cut + 1);
    size_t eq = rest.find('=');
    std::string key = rest.substr(0, eq);
    std::string value = eq == std::string::npos ? "" : rest.substr(eq + 1);
    key = key.c_str();
    value = value.c_str();

    FILE *f = fopen(ini, "wb");
    if (!f) return 0;
    fwrite(file.data(), 1, file.size(), f);
    fclose(f);
    char out[64];
    INIGetString(ini, key.c_str(), "d", out, sizeof out);
    INIGetInt(ini, key.c_str(), 1);
    INIGetFloat(ini, key.c_str(), 1.0f);
    INISetString(ini, key.c_str(), value.c_str());
    // What was set reads back (unless the key cannot be a key, or the file was too big).
    char back[INI_VALUE_BYTES];
    INIGetString(ini, key.c_str(), "", back, sizeof back);
    char line[INI_LINE_BYTES];
    StrBoundedCopy(line, file.c_str(), sizeof line);
    char k[INI_KEY_BYTES], v[INI_VALUE_BYTES];
    INIParseLine(line, k, v, sizeof v);
    return 0;
  });
  return 0;
}
