// Property files: the reader and writer of a resource's properties.
#pragma once

#include "core/common.h"
#include "res/res.h"

struct XFile;

// Reads one block into r and runs ResTypeLoaded at its end; returns 1.
int ResPropRead(Res *r, XFile *file, u32 loadFlags);
// Reads r's property file when there is one (result of ResPropRead), else runs ResTypeLoaded and returns 0.
int ResPropLoad(Res *r, u32 loadFlags);
// Writes r's property file back when r has one; 1 on success.
int ResPropSave(Res *r);
