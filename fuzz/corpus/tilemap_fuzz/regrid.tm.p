{
  TileCountX = 4; TileCountY = 3; TileWidth = 4; TileHeight = 2;
  TileSet = { "a.pcx", "t.t" };
  TileArray = { 0, 1, 0, 1, -1, 1 };
  TileStartX = 1; TileCountX = 9; AllocCountY = 7; TileStartY = 2;
  TileArray = { 1, 0, 1 };
}
