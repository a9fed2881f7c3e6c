{ ChildID = { Gui("a") { }, Gui("b") { ChildID = { Gui("x") { }, Gui("x") { } }; }, Gui("a") { }, "in.gl/b/x"; }; }
