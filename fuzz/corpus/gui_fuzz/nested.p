{
  X = 3;
  ChildID = {
    Gui("a") { Width = 50; Height = 40; ChildID = { Gui("inner") { X = 5; Width = 9; Height = 9; } }; },
    Gui("b") { Hidden = true; },
    Gui("c") { Disabled = true; Y = 20; Width = 10; Height = 10; }
  };
}
