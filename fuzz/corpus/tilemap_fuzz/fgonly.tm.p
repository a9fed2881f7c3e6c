{ TileCountX = 2; TileCountY = 1; TileSet = { "t.t", "f.t" }; }
