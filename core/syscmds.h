// The built-in console commands of the engine core: variables ("set", "cvarlist"),
// key bindings ("bind", "bindclear", "bindlist"), the command list ("cmdlist", "?"),
// the debug console ("toggleconsole"), one animation step ("nextframe", "nf"),
// command files ("exec") and "quit".
#pragma once

// Registers the built-in commands in the order of their table; CommandInit calls it.
void SysCmdsRegister(void);
