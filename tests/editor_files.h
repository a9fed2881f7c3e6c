// The files the property editor loads: "editor.gel" with its label and lock, and the
// panel's templates with small buffers (a row per property of a type chain must fit
// the editor's pool).
#pragma once

#include <string>
#include <utility>
#include <vector>

inline const char *EditorLayout() {
  return "{\n  ChildID = {\n"
         "    GuiTextinput(\"selected_display_name\") { X = 650; Y = 2; },\n"
         "    GuiButtonGroup(\"SelectionLock\") { X = 650; Y = 300; ChildID = {\n"
         "      GuiButton(\"UnLocked\") { }, GuiButton(\"Locked\") { } }; }\n"
         "  };\n}\n";
}

// Name and content of each file; the string template's buffer holds 15 characters.
inline std::vector<std::pair<std::string, std::string>> EditorFiles() {
  return {{"editor.gel.p", EditorLayout()},
          {"editor/property_display_name.p", "{ InputText = 64:\"\"; }\n"},
          {"editor/property_int.p", "{ InputText = 32:\"\"; }\n"},
          {"editor/property_str.p", "{ InputText = 16:\"\"; }\n"},
          {"res_src.gl.p",
           "{ ChildID = { GuiTextinput(\"text\") { }, Gui(\"expand\") { } }; }\n"}};
}
