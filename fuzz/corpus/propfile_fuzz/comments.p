/* c /* nested */ */ { // x
 Text = Mangle( "q" ); Link = -1; On = ; Count = 1; }