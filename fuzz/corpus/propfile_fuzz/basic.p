{
  Count = 4 | 8;
  Flags = A|B;
  On = true;
  Text = 16:"a""b";
  Label = Mangle("x // y");
  Link = Fz("kid") { Count = #1F; Text = "k"; };
}
