{
  TileCountX = 6;
  TileCountY = 2;
  TileSet = { ":a.pcx"ac";-}
