{
  TileCountX = 3;
  TileCountY = 2;
  TileSet = { "a.pcx", "t.t", "b.pcx" };
  TileArray = { 0, 1, 2, -1, 1, - };
}
