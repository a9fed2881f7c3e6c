// Settings files of key and value lines (stand-in declarations until the module lands).
#pragma once

#include "core/common.h"

// The value of the first line with key, as strtol reads it; def when absent or unreadable.
i32 INIGetInt(const char *path, const char *key, i32 def);
