// Shared by the world tests: the resource manager of the resource tests with a
// small 16-bit display over test-owned memory whose pixels the tests read back.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/cvar.h"
#include "image_fixture.h"
#include "media/video.h"
#include "res_fixture.h"

class WorldTest : public ResTest {
 protected:
  enum { kDisplayW = 32, kDisplayH = 16 };
  imagetest::OwnedSurface display{kDisplayW, kDisplayH, 0, 2};

  void SetUp() override {
    ResTest::SetUp();
    CVarInit();
    VideoCreateLUT(0xF800, 0x07E0, 0x001F);
    ClearDisplay();
    videoPrimary = &display.s;
  }
  void TearDown() override {
    videoPrimary = nullptr;
    ResTest::TearDown();
  }
  void ClearDisplay() { display.mem.assign(display.mem.size(), 0); }
  // The display's pixels that are no longer 0, as (x, y) pairs in row order.
  std::vector<std::pair<int, int>> Drawn() const {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < kDisplayH; y++)
      for (int x = 0; x < kDisplayW; x++)
        if (display.Px16(x, y)) out.push_back({x, y});
    return out;
  }
};
