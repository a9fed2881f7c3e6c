// A slime that patrols along its column, turning at water and at the map's edge.
{
  AnimationID = "world/slime.anm";
  State = PLAYING;
  Loop = true;
  ZOrder = 1;
  MX = 576000;
  MY = 32000;
  VelMY = 2000;
  ScriptID = "world/slime.q7";
}
