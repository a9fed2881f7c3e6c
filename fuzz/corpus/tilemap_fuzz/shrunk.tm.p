/* shrunk */ {
  TileWidth = 4; TileHeight = 2; ExpectActor = 0;
  TileCountX = 4; TileCountY = 3;
  TileSet = { "a.pcx", // first
 "b.pcx" };
  TileArray = { 0, 1, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0 };
  TileCountX = 2; TileOriginX = 1;
  TileArray = { 1, 1, -1 };
}
