// The console commands of the script engine: "trace" switches event tracing of a
// resource's Script, "disass"/"disasm" list its compiled labels and "dump" shows
// their bytes, and "resparseevent" runs one label of a resource.
#pragma once

// Registers the commands; runs right after the command table is made, before
// "autoexec.cfg" is read.
void CodeCmdsRegister(void);
