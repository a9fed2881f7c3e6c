// Settings files of key and value lines ("q7.ini"), read and rewritten through
// the C library by the path given; every call opens, reads or rewrites, and closes.
#pragma once

#include <cstddef>

#include "core/common.h"

enum {
  INI_LINE_BYTES = 1024,   // the getters read lines of at most 1023 characters
  INI_KEY_BYTES = 512,     // keys hold at most 511 characters
  INI_VALUE_BYTES = 512,   // values are cut to 511 characters
  INI_MAX_FILE_BYTES = 20000,  // INISetString leaves files of this size or more alone
};

// Strips trailing CR and LF from line in place and splits it into key (INI_KEY_BYTES)
// and value (cut to valueSize - 1 characters).
void INIParseLine(char *line, char *key, char *value, size_t valueSize);
// The value of the first line with key, or the default when it is absent or empty;
// out stays empty when the file cannot be opened.
void INIGetString(const char *path, const char *key, const char *def, char *out, size_t outSize);
// The value of key as a decimal number (0 for a non-numeric value), or the default
// when the key is absent or the file cannot be opened.
i32 INIGetInt(const char *path, const char *key, i32 def);
// As INIGetInt, for a float.
float INIGetFloat(const char *path, const char *key, float def);
// Rewrites an existing file below 20000 bytes so that key has value: its line is
// replaced in place, or a new line goes at the end.
void INISetString(const char *path, const char *key, const char *value);
// INISetString with the value formatted "%d".
void INISetInt(const char *path, const char *key, i32 value);
// INISetString with the value formatted "%f".
void INISetFloat(const char *path, const char *key, float value);
// Replaces the file at path with size bytes of data through a temporary file beside
// it, so that a failed write leaves the old file whole; logs a failure and returns 0.
int INIReplaceFile(const char *path, const char *data, size_t size);
