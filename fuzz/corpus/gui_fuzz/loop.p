{ ChildID = { GuiLayer("sub") { ChildID = { Gui("deep") { ActiveWhileHidden = true; }, "in.gl"; }; } }; }
