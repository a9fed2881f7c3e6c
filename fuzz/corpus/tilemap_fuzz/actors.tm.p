{
  TileCountX = 2; TileCountY = 2; TileWidth = 4; TileHeight = 2; ExpectActor = 0;
  ActorList = { "h.ac";, Actor(g) { MY = -3000; AnimationID = "b.pcx"; }, Actor() { } };
  TileSet = { "a.pcx" };
  TileArray = { 0, -1, 0, 0 };
}
