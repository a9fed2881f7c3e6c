{
  Size = 64;
  Indexed = true;
  Duplicate = false;
  List = {
    "plain",
    "say ""hi""",
    "a//b/*c*/",
    "APPLE", "apple"
  };
}
