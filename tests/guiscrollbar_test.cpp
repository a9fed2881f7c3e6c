// Scroll bars made by type id with their three buttons: the binding and its fatal
// stops, the thumb layout with its notices, the track press, the drag and the held
// step buttons, driven through the input router and the tick.
#include <climits>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "guilist_fixture.h"

namespace {

using GuiScrollBarTest = GuiListTest;

TEST_F(GuiScrollBarTest, ThumbLengthAndPlaceFollowTheValueAndThePageWithoutDividingByZero) {
  Gui *layer = Layer("L");
  GuiScrollBar *bar = Bar(layer, GUI_SCROLLBAR_VERTICAL, 0, 0, 16, 240);
  Take();
  // Track 220 (240 less the increment button), the decrement button 20.
  struct Case {
    i32 min, max, value, page;
    i32 length, y, value2;
    bool notified;
  };
  const Case cases[] = {
      {1, 100, 1, 1, 2, 20, 1, true},
      {1, 100, 100, 1, 2, 219, 100, true},
      {1, 100, 200, 99, 100, 121, 100, true},  // a page as long as the range: half the track
      {1, 100, 50, 0, 0, 20 + 49 * 201 / 99, 50, true},
      {1, 100, 50, -99, 200, 20, 50, true},    // page and range cancel out
      {5, 5, 9, 1, 200, 20, 9, false},         // no range: the thumb fills the track
      {10, 1, 9, 1, 200, 20, 9, false},
      {INT_MIN, INT_MAX, 0, 1, 0, 120, 0, true},
  };
  for (const Case &c : cases) {
    bar->gMinValue = c.min;
    bar->gMaxValue = c.max;
    bar->gValue = c.value;
    bar->gPageSize = c.page;
    GuiScrollBarLayout(bar);
    Gui *thumb = GuiByID(bar->gThumbID);
    EXPECT_EQ(std::vector<i32>({thumb->gHeight, thumb->gY, bar->gValue}),
              std::vector<i32>({c.length, c.y, c.value2}))
        << c.min << ".." << c.max << " page " << c.page;
    EXPECT_EQ(Take(), c.notified ? "L scroll" : "") << c.min << ".." << c.max;
  }
  // The position pass places the buttons along the bar and takes the bar's width.
  G(bar)->gWidth = 10;
  GuiSendTopLevel(GUI_EVENT_POSITION, NULL);
  Gui *dec = GuiByID(bar->gDecrementID), *inc = GuiByID(bar->gIncrementID);
  EXPECT_EQ(std::vector<i32>({G(bar)->gWidth, dec->gY, dec->gWidth, inc->gY, inc->gWidth}),
            std::vector<i32>({20, 0, 20, 220, 20}));
}

TEST_F(GuiScrollBarTest, APlainPressOnTheBareTrackJumpsByTheTrackRule) {
  Gui *layer = Layer("L");
  GuiScrollBar *bar = Bar(layer, GUI_SCROLLBAR_VERTICAL, 0, 0, 16, 240);
  GuiSendTopLevel(GUI_EVENT_POSITION, NULL);
  struct Case {
    i32 y;
    u32 flags;
    bool overTrack;
    i32 want;
  };
  const Case cases[] = {
      {120, INPUT_FLAG_DOWN, true, 50},  // 1 + 100 x 99 / 200
      {10, INPUT_FLAG_DOWN, true, 1},    {230, INPUT_FLAG_DOWN, true, 100},
      {20, INPUT_FLAG_DOWN, true, 1},    {220, INPUT_FLAG_DOWN, true, 100},
      {120, INPUT_FLAG_DOWN | INPUT_FLAG_SHIFT, true, 7},  // a modifier: no jump
      {120, INPUT_FLAG_UP, true, 7},
      {120, INPUT_FLAG_DOWN, false, 7},  // the pointer on a button, not the track
  };
  for (const Case &c : cases) {
    bar->gValue = 7;
    guiHover = c.overTrack ? G(bar)->res.rID : bar->gThumbID;
    InputEvent e = Mouse(INPUT_MOUSE1, c.flags, 5, c.y);
    EXPECT_EQ(GuiCall(G(bar), GUI_EVENT_INPUT, &e), 0);
    EXPECT_EQ(bar->gValue, c.want) << c.y << " flags " << c.flags;
  }
  // Horizontal bars read x along their width.
  GuiScrollBar *wide = Bar(layer, GUI_SCROLLBAR_HORIZONTAL, 0, 300, 240, 16);
  GuiSendTopLevel(GUI_EVENT_POSITION, NULL);
  guiHover = G(wide)->res.rID;
  InputEvent e = Mouse(INPUT_MOUSE1, INPUT_FLAG_DOWN, 120, 305);
  GuiCall(G(wide), GUI_EVENT_INPUT, &e);
  EXPECT_EQ(wide->gValue, 50);
}

TEST_F(GuiScrollBarTest, DraggingTheThumbMovesTheValueUntilAnyRelease) {
  Gui *layer = Layer("L");
  GuiScrollBar *bar = Bar(layer, GUI_SCROLLBAR_VERTICAL, 0, 0, 16, 240);
  bar->gPageSize = 20;
  GuiSendTopLevel(GUI_EVENT_POSITION, NULL);
  Gui *thumb = GuiByID(bar->gThumbID);
  const i32 onThumb = thumb->gScreenY + 1;
  Motion(5, onThumb);
  ASSERT_EQ(guiHover, thumb->res.rID);
  Press(5, onThumb);
  EXPECT_EQ(bar->gDragging, 1);
  Motion(5, 120);
  EXPECT_EQ(bar->gValue, 50);
  Motion(5, 400);  // the capture keeps the drag going off the bar
  EXPECT_EQ(bar->gValue, 100);
  // A release with a modifier held still ends the drag.
  Send(Mouse(INPUT_MOUSE1, INPUT_FLAG_UP | INPUT_FLAG_CONTROL, 5, 400));
  EXPECT_EQ(bar->gDragging, 0);
  Motion(5, 120);
  EXPECT_EQ(bar->gValue, 100);
  // A press with a modifier starts no drag.
  GuiSendTopLevel(GUI_EVENT_POSITION, NULL);
  Motion(5, thumb->gScreenY + 1);
  Send(Mouse(INPUT_MOUSE1, INPUT_FLAG_DOWN | INPUT_FLAG_SHIFT, 5, thumb->gScreenY + 1));
  EXPECT_EQ(bar->gDragging, 0);
}

TEST_F(GuiScrollBarTest, AHeldStepButtonStepsOncePerTickWhileThePointerIsOnIt) {
  for (bool up : {true, false}) {
    SCOPED_TRACE(up ? "increment" : "decrement");
    Gui *layer = Layer(up ? "up" : "down");
    GuiScrollBar *bar = Bar(layer, GUI_SCROLLBAR_VERTICAL, 0, 0, 16, 240);
    bar->gValue = up ? 92 : 9;
    GuiSendTopLevel(GUI_EVENT_POSITION, NULL);
    Gui *button = GuiByID(up ? bar->gIncrementID : bar->gDecrementID);
    const i32 y = button->gScreenY + 5;
    Motion(5, y);
    Press(5, y);
    EXPECT_EQ(bar->gValue, up ? 92 : 9);  // the first step comes with the tick
    std::vector<i32> seen;
    for (int k = 0; k < 3; k++) {
      Tick();
      seen.push_back(bar->gValue);
    }
    EXPECT_EQ(seen, up ? std::vector<i32>({97, 100, 100}) : std::vector<i32>({4, 1, 1}));
    Release(5, y);
    bar->gValue = 50;
    Motion(5, 120);
    Motion(5, y);
    Tick();
    EXPECT_EQ(bar->gValue, 50);  // released: moving back over it does not step
  }
}

TEST_F(GuiScrollBarTest, ABarWithoutItsThreeButtonsStopsTheEngine) {
  Gui *layer = Layer("L");
  struct Case {
    int buttons;
    bool plainThird;
    const char *message;
  };
  const Case cases[] = {
      {0, false, "err: GuiScrollBarLoadedProc: Missing thumb button (first child)\n"},
      {1, false, "err: GuiScrollBarLoadedProc: Missing decrement button (second child)\n"},
      {2, false, "err: GuiScrollBarLoadedProc: Missing increment button (third child)\n"},
      {2, true, "err: GuiScrollBarLoadedProc: Increment button (third child) is not a "
                "GuiButton!\n"},
  };
  for (const Case &c : cases) {
    GuiScrollBar *bar = Bar(layer, GUI_SCROLLBAR_VERTICAL, 0, 0, 16, 240, c.buttons, false);
    if (c.plainThird) Child((std::string(G(bar)->res.rName) + "/plain").c_str(), G(bar));
    EXPECT_EXIT(ResTypeLoaded(&G(bar)->res, 0), ExitedWith(666), "") << c.message;
    EXPECT_TRUE(Logged("error.log", c.message)) << c.message << ReadFile("error.log");
    GuiUnlink(G(bar));
  }
}

}  // namespace
