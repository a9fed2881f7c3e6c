// The playfield: the map with its actors, the sparks of the fire and a status line.
{
  ScriptID = "world/world.q7";
  ChildID = {
    GuiTileMap("map") { X = 0; Y = 0; Width = 640; Height = 448; TileMapID = "world/field.tm"; },
    // Over the fire pit, the map cell at column 6, row 7.
    GuiParticleSystem("sparks") {
      X = 184;
      Y = 120;
      Width = 48;
      Height = 120;
      ParticleSystemID = ParticleSystem("fire") {
        EmitterType = LINE_HORIZONTAL;
        EmitterX = 14;
        EmitterY = 110;
        EmitterWidth = 20;
        AnimationID = "world/spark.pcx";
        BirthRate = 1;
        BirthRateVariation = 1;
        VelMX = 0;
        VelMXVariation = 300;
        VelMY = -2000;
        VelMYVariation = 700;
        Life = 30;
        LifeVariation = 10;
        LeadTime = 30;
      };
    },
    Gui("status") { X = 0; Y = 448; Width = 640; Height = 32; ScriptID = "world/status.q7"; }
  };
}
