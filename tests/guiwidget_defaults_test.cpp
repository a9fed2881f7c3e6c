// A widget made without a property file starts with its properties' defaults, which
// its rows give and the resource manager applies before the InitProc: an id left at
// the zero of a fresh record would name resource 0.
#include <gtest/gtest.h>

#include <string>

#include "gui/guibuttongroup.h"
#include "gui/guilayer.h"
#include "gui/guilistbox.h"
#include "gui/guitextinput.h"
#include "gui/strlist.h"
#include "guiwidget_fixture.h"
#include "world/guiparticle.h"
#include "world/guitilemap.h"

namespace {

using GuiWidgetDefaultsTest = GuiWidgetTest;

TEST_F(GuiWidgetDefaultsTest, AFreshWidgetHoldsItsRowsDefaults) {
  const struct {
    i32 (*type)(void);
    const char *property;
    i32 value;
  } cases[] = {
      {GuiTypeID, "ChildID", -1},
      {GuiTypeID, "NextID", -1},
      {GuiTypeID, "PrevID", -1},
      {GuiTypeID, "AutoSize", GUI_AUTOSIZE_BOTH},
      {GuiTypeID, "PauseOnEdit", 1},
      {GuiAnimationTypeID, "HorizontalAlign", GUI_ALIGN_CENTER},
      {GuiAnimationTypeID, "VerticalAlign", GUI_ALIGN_MIDDLE},
      {GuiAnimationTypeID, "TextID", -1},
      {GuiAnimationTypeID, "FontID", -1},
      {GuiButtonTypeID, "StyleID", -1},
      {GuiButtonTypeID, "UpID", -1},
      {GuiButtonTypeID, "DownID", -1},
      {GuiButtonTypeID, "SelectedID", -1},
      {GuiButtonTypeID, "HilightedID", -1},
      {GuiButtonTypeID, "TextDownOffsetX", 1},
      {GuiButtonTypeID, "TextDownOffsetY", 1},
      {GuiButtonTypeID, "ChildID", -1},  // and the base type's
      {GuiButtonGroupTypeID, "ActiveButtonID", -1},
      {GuiLayerTypeID, "FontID", -1},
      {GuiListboxTypeID, "ListFontID", -1},
      {GuiListboxTypeID, "ListHilightedFontID", -1},
      {GuiListboxTypeID, "StrListID", -1},
      {GuiTextinputTypeID, "InsertCursorID", -1},
      {GuiTextinputTypeID, "OverwriteCursorID", -1},
      {GuiTextinputTypeID, "InputFontID", -1},
      {GuiTextinputTypeID, "ValidationID", -1},
      {GuiParticleSystemTypeID, "ParticleSystemID", -1},
      {GuiTileMapTypeID, "TileMapID", -1},
      // A widget's own player plays forward and loops.
      {AnimationPlayerTypeID, "Direction", ANIMATION_FORWARD},
      {AnimationPlayerTypeID, "OwnerID", -1},
      {AnimationPlayerTypeID, "AnimationID", -1},
      {AnimationPlayerTypeID, "AnimationStrID", -1},
      {AnimationPlayerTypeID, "State", ANIMATION_PLAYING},
      {AnimationPlayerTypeID, "Loop", 1},
  };
  for (const auto &c : cases) {
    Res *r = ResCreateWithPropFileByTypeID(c.type(), 0, NULL, NULL);
    i32 v = -99;
    EXPECT_TRUE(ResPropGetInt(r, c.property, &v)) << c.property;
    EXPECT_EQ(v, c.value) << ResTypeGet(r->rTypeID)->rtName << "." << c.property;
  }
  // A style has its own record, read by extension.
  Res *style = ResByName("plain.gbs", 0);
  for (const char *id : {"UpID", "DownID", "SelectedID", "HilightedID"}) {
    i32 v = -99;
    EXPECT_TRUE(ResPropGetInt(style, id, &v)) << id;
    EXPECT_EQ(v, -1) << id;
  }
}

}  // namespace
