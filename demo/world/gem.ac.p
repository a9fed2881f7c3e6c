// The gem the hero collects; it glints and moves on when taken (gem.q7).
{
  AnimationID = "world/gem.anm";
  State = PLAYING;
  Loop = true;
  ZOrder = 0;
  MX = 256000;
  MY = 160000;
  ScriptID = "world/gem.q7";
}
