// Small stand-in for the INI reader until its module lands: every key is absent.
#include "core/ini.h"

i32 INIGetInt(const char *, const char *, i32 def) { return def; }
