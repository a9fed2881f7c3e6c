// Image resources over the real file layer and resource manager, drawn into a
// small fake display: the fixture of the image and animation tests.
#pragma once

#include <sys/stat.h>
#include <utime.h>

#include <string>
#include <vector>

#include "display_fixture.h"
#include "e2e.h"
#include "image_fixture.h"
#include "media/image.h"

class ImageResTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    UseDisplay(2);
  }
  // A 16 x 8 display of the given depth; 8 bits get the palette of the fixtures in
  // entries 0 to 3, grey elsewhere.
  void UseDisplay(i32 bpp) {
    std::vector<unsigned> palette(256);
    for (int i = 0; i < 256; i++) palette[i] = i < 4 ? imagetest::kPal[i] : (u32)i * 0x010101;
    DisplayTest::UseDisplay(bpp, 16, 8, palette);
  }
  static Image *Load(const char *name, u32 flags = 0) {
    Res *r = ResByName(name, flags);
    EXPECT_NE(r, nullptr) << name;
    EXPECT_EQ(r ? r->rTypeID : -1, ImageTypeID());
    return (Image *)r;
  }
  static bool Exists(const char *name) {
    struct stat st;
    return stat(name, &st) == 0;
  }
  static void SetMtime(const char *name, time_t t) {
    struct utimbuf times = {t, t};
    ASSERT_EQ(utime(name, &times), 0);
  }
};
