{
  ChildID = {
    GuiAnimation("background") {
      AnimationID = "images/background.pcx";
    },
    GuiAnimation("title") {
      X = 140;
      Y = 80;
      AnimationID = "images/title.pcx";
      TextID = "Brume";
    },
    GuiButton("play") {
      X = 220;
      Y = 220;
      StyleID = "menu.gbs";
      TextID = "Play";
      ScriptID = "play.q7";
    },
    GuiButton("quit") {
      X = 220;
      Y = 280;
      StyleID = "menu.gbs";
      TextID = "Quit";
      ScriptID = "quit.q7";
    }
  };
}
