// Shared by the world tests: the image fixture's resource manager and 16 x 8
// display, with the display's pixels read back.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "image_res_fixture.h"

class WorldTest : public ImageResTest {
 protected:
  enum { kDisplayW = 16, kDisplayH = 8 };

  void ClearDisplay() { displayPixels.assign(displayPixels.size(), 0); }
  u16 Px16(int x, int y) const {
    u16 v;
    memcpy(&v, &displayPixels[((size_t)y * kDisplayW + x) * 2], 2);
    return v;
  }
  // The display's pixels that are no longer 0, as (x, y) pairs in row order.
  std::vector<std::pair<int, int>> Drawn() const {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < kDisplayH; y++)
      for (int x = 0; x < kDisplayW; x++)
        if (Px16(x, y)) out.push_back({x, y});
    return out;
  }
};
