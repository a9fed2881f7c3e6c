{ TileCountX = 1; TileCountY = 1; TileWidth = 8; TileHeight = 2; TileSet = { "w.pcx", "a.pcx" }; }
