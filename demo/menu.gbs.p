{
  UpID = "images/button_up.pcx";
  DownID = "images/button_down.pcx";
  HilightedID = "images/button_hilighted.pcx";
}
