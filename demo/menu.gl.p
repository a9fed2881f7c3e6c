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
    },
    // The player's name, kept in the console variable demoName (menu/name.q7).
    GuiTextinput("name") {
      X = 76;
      Y = 170;
      AnimationID = "menu/name.pcx";
      InsertCursorID = "menu/insert_cursor.pcx";
      OverwriteCursorID = "menu/overwrite_cursor.pcx";
      InputText = 32:"";
      ScriptID = "menu/name.q7";
    },
    // The demo's sounds; the one selected plays (menu/sounds.q7).
    GuiListbox("sounds") {
      X = 220;
      Y = 340;
      AnimationID = "menu/listbox.pcx";
      ListHorizontalPadding = 8;
      ListVerticalPadding = 4;
      ListWidthAdjust = -16;
      ListHilightedColor = 3824268;
      ScriptID = "menu/sounds.q7";
    }
  };
}
