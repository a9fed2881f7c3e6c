// A slime that patrols along its row, turning at water and at the map's edge.
{
  AnimationID = "world/slime.anm";
  State = PLAYING;
  Loop = true;
  ZOrder = 1;
  MX = 32000;
  MY = 320000;
  VelMX = 2000;
  ScriptID = "world/slime.q7";
}
