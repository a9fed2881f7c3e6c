// The engine's wiring, above every floor: what the engine program and the fixtures
// that stand for it run before the start-up.
#pragma once

// Registers every module, the lowest floor first (types, hooks, script constants), and
// installs the core's hooks into the modules above it. Every start runs it again: a
// start after a shutdown finds its registries as the first start did.
void SysHooksRegister(void);
// A program's first steps, before SDL starts: the log's first line, the byte order's,
// then SysHooksRegister.
void SysHooksProgramStart(void);
