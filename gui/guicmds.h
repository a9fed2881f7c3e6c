// The console commands of the gui: "guidir" and "gui_dir" list the gui tree, a
// gui's children or a whole subtree; "guifocusselect" and "guifocusnext" call the
// focus commands, which do nothing.
#pragma once

// Registers the commands; runs right after the command table is made, before
// "autoexec.cfg" is read.
void GuiCmdsRegister(void);
