// The player's hero: the arrow keys walk it from cell to cell (hero.q7).
{
  AnimationID = "world/hero.anm";
  State = STOPPED;
  Loop = true;
  ZOrder = 2;
  MX = 32000;
  MY = 64000;
  ScriptID = "world/hero.q7";
}
