// The console command of the script library: "flist" lists every built-in
// function with its return type and parameters.
#pragma once

// Registers the command; runs right after the command table is made, before
// "autoexec.cfg" is read.
void FnCmdsRegister(void);
