#include "core/ini.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>
#include <unistd.h>

#include "core/log.h"
#include "core/str.h"
#include "core/xfile.h"

namespace {

// The messages go through a fixed buffer, so a very long path is cut.
void LogOpenFailure(const char *path, const char *tail) {
  char message[256];
  snprintf(message, sizeof message, "Unable to open INI file %s.%s\n", path, tail);
  Log(LOG_ERROR, "%s", message);
}

int IsBlank(char c) { return c == ' ' || c == '\t'; }

// The length of a UTF-8 byte-order mark at the start of text (0 or 3): editors put one
// there, and it would otherwise become part of the first key.
size_t BomLength(const char *text) { return strncmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0; }

// Finds the first non-comment line with key; -1 when the file cannot be opened,
// 0 when no line has the key, 1 with its value.
int FindValue(const char *path, const char *key, char *value) {
  value[0] = 0;
  FILE *f = XFileOpenRegular(path, "rb");
  if (!f) {
    LogOpenFailure(path, "");
    return -1;
  }
  char line[INI_LINE_BYTES];
  char lineKey[INI_KEY_BYTES];
  int found = 0;
  // A line that ends the file without a line end is never examined.
  for (bool first = true; fgets(line, sizeof line, f) && !feof(f); first = false) {
    INIParseLine(line + (first ? BomLength(line) : 0), lineKey, value, INI_VALUE_BYTES);
    if (lineKey[0] == '#' || lineKey[0] == ';') continue;
    if (strcasecmp(lineKey, key) == 0) {
      found = 1;
      break;
    }
  }
  if (!found) value[0] = 0;
  fclose(f);
  return found;
}

void AppendWithoutBreaks(std::string &out, const char *text) {
  for (const char *p = text; *p; p++)
    if (*p != '\r' && *p != '\n') out += *p;
}

}  // namespace

void INIParseLine(char *line, char *key, char *value, size_t valueSize) {
  StrStripNewline(line);
  const char *p = line;
  while (IsBlank(*p)) p++;
  size_t n = 0;
  while (*p && !IsBlank(*p) && *p != '=') {
    if (n < INI_KEY_BYTES - 1) key[n++] = *p;
    p++;
  }
  key[n] = 0;
  while (IsBlank(*p) || *p == '=') p++;
  if (valueSize > 0) StrBoundedCopy(value, p, valueSize);
}

void INIGetString(const char *path, const char *key, const char *def, char *out, size_t outSize) {
  if (!out || outSize == 0) return;
  out[0] = 0;
  if (!path || !key) return;
  char value[INI_VALUE_BYTES];
  int found = FindValue(path, key, value);
  if (found < 0) return;
  StrBoundedCopy(out, found && value[0] ? value : (def ? def : ""), outSize);
}

i32 INIGetInt(const char *path, const char *key, i32 def) {
  if (!path || !key) return def;
  char value[INI_VALUE_BYTES];
  if (FindValue(path, key, value) <= 0) return def;
  // strtol of the 32-bit engine: out-of-range values saturate.
  char *end = nullptr;
  long long v = strtoll(value, &end, 10);
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  // A word reads as 0 (codeMaxInstr=abc stops every script after one instruction):
  // the value stays what the reader makes of it, but the cause is shown.
  const char *rest = end;
  while (IsBlank(*rest)) rest++;
  if (end == value || *rest)
    Log(LOG_WARNING, "INIGetInt: %s - %s=%s is not a number; it reads as %d\n", path, key, value,
        (int)v);
  return (i32)v;
}

float INIGetFloat(const char *path, const char *key, float def) {
  if (!path || !key) return def;
  char value[INI_VALUE_BYTES];
  if (FindValue(path, key, value) <= 0) return def;
  return (float)strtod(value, nullptr);
}

void INISetString(const char *path, const char *key, const char *value) {
  if (!path || !key) return;
  if (!value) value = "";
  // A longer key could never be read back: the reader keeps 511 characters of a key.
  if (strlen(key) >= INI_KEY_BYTES) {
    Log(LOG_ERROR, "INISetString: key longer than %d characters not set in %s\n",
        INI_KEY_BYTES - 1, path);
    return;
  }
  FILE *f = XFileOpenRegular(path, "rb");
  if (!f) {
    LogOpenFailure(path, "");
    return;
  }
  long size = -1;
  if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
  if (size < 0 || fseek(f, 0, SEEK_SET) != 0) {
    fclose(f);
    LogOpenFailure(path, "");
    return;
  }
  if (size >= INI_MAX_FILE_BYTES) {
    fclose(f);
    LogOpenFailure(path, " (file to large!)");
    return;
  }
  std::string text((size_t)size, '\0');
  text.resize(fread(&text[0], 1, (size_t)size, f));
  fclose(f);

  size_t matchStart = text.size(), matchEnd = text.size();
  bool crlf = false;
  char line[INI_LINE_BYTES];
  char lineKey[INI_KEY_BYTES];
  char lineValue[2];
  const size_t bom = BomLength(text.c_str());
  for (size_t pos = bom; pos < text.size();) {
    size_t lf = text.find('\n', pos);
    size_t end = lf == std::string::npos ? text.size() : lf + 1;
    if (lf != std::string::npos && lf > pos && text[lf - 1] == '\r') crlf = true;
    // The key sits at the start of a line, so the first 1023 characters decide it.
    StrBoundedCopy(line, text.substr(pos, end - pos).c_str(), sizeof line);
    INIParseLine(line, lineKey, lineValue, sizeof lineValue);
    if (strcasecmp(lineKey, key) == 0) {
      matchStart = pos;
      matchEnd = end;
      break;
    }
    pos = end;
  }

  const char *lineEnd = crlf ? "\r\n" : "\n";
  std::string out = text.substr(0, matchStart);
  if (out.size() > bom && out.back() != '\n') out += lineEnd;
  out += '\t';
  out += key;
  out += " = ";
  // A line break in the value would start a line of its own.
  AppendWithoutBreaks(out, value);
  out += lineEnd;
  out += text.substr(matchEnd);
  INIReplaceFile(path, out.data(), out.size());
}

void INISetInt(const char *path, const char *key, i32 value) {
  char text[32];
  snprintf(text, sizeof text, "%d", value);
  INISetString(path, key, text);
}

void INISetFloat(const char *path, const char *key, float value) {
  char text[64];
  snprintf(text, sizeof text, "%f", (double)value);
  INISetString(path, key, text);
}

int INIReplaceFile(const char *path, const char *data, size_t size) {
  char twin[XFILE_PATH_SIZE];
  static const char suffix[] = ".tmp";
  FILE *f = XFileReplaceBegin(path, suffix, twin, sizeof twin, nullptr, 0);
  int ok = f != nullptr;
  if (ok && size > 0) ok = fwrite(data, 1, size, f) == size;
  int error = errno;
  if (f && !XFileReplaceEnd(f, twin, sizeof suffix - 1, ok != 0, 0) && ok) {
    ok = 0;
    error = errno;
  }
  if (!ok) Log(LOG_ERROR, "Unable to write %s: %s - the old file is kept\n", path, strerror(error));
  return ok;
}
