// A Tile: the flowers show on the map's background layer.
{
  BackgroundID = "world/flowers.pcx";
}
