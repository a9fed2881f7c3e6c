// The console commands of the resource system: "stat" shows one resource's
// properties, "ressaveas"/"resloadas" write and read property files, "reslist",
// "restypelist" and "system" list resources, types and engine statistics, and
// "respropset" sets one property.
#pragma once

#include "res/res.h"

// The resource named text without loading anything, else the one whose id text is.
// Only a text that is wholly a decimal number counts as an id; NULL when neither.
Res *ResCmdsFindResource(const char *text);
// ResCmdsFindResource; when it finds none, writes "Can't locate resource: " and the token
// to the console.
Res *ResCmdsLocate(const char *token);
// Registers the commands; runs right after the command table is made, before
// "autoexec.cfg" is read.
void ResCmdsRegister(void);
