// Nine-patch images loaded from test-made files: drawing at several sizes against
// references written out by hand, the hit test around every edge, the points
// refused at load and the fatal stops of control points that leave no middle.
#include <string>
#include <vector>

#include "display_fixture.h"
#include "glyph_sheet.h"
#include "media/blit.h"
#include "media/image.h"

namespace {

// A 6 x 5 nine-patch, X1 2, X2 4 (middle columns 2 and 3), Y1 1, Y2 3 (middle rows 1
// and 2): every pixel its own colour, except the transparent middle pixel (3, 2) and
// top-right corner pixel (5, 0).
const std::vector<std::string> kPatch = {"abcde.",
                                         "fghijk",
                                         "lmn.pq",
                                         "rstuvw",
                                         "xyzABC"};

class Tile9Test : public DisplayTest {
 protected:
  const u32 bg = 0x4208;
  // Loads name.pcx, the patch with its control points and then props.
  Image *Load(const std::string &props, const std::string &name = "patch") {
    Put(name + ".pcx", GlyphSheetPcx(kPatch));
    Put(name + ".pcx.p",
        "{\nType = TILE9;\nX1 = 2;\nX2 = 4;\nY1 = 1;\nY2 = 3;\n" + props + "}\n");
    return (Image *)ResByName((name + ".pcx").c_str(), 0);
  }
  static u32 Source(int sx, int sy) {
    const char c = kPatch[sy][sx];
    return c == '.' ? 0 : imagetest::Pixel565(GlyphSheetPalette()[GlyphSheetIndex(c)]);
  }
};

TEST_F(Tile9Test, DrawsCornersOnceAndRepeatsEdgesAndMiddleWhole) {
  Image *im = Load("");
  ASSERT_EQ(im->Type, IMAGE_TILE9);
  // Per requested size, the source column of each drawn column and the source row
  // of each drawn row, as drawn by hand.
  struct Case {
    i32 w, h;
    std::vector<int> columns, rows;
    bool skipMiddle;
  } cases[] = {
      {6, 5, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4}, false},
      {10, 9, {0, 1, 2, 3, 2, 3, 2, 3, 4, 5}, {0, 1, 2, 1, 2, 1, 2, 3, 4}, false},
      {11, 6, {0, 1, 2, 3, 2, 3, 2, 3, 4, 5}, {0, 1, 2, 3, 4}, false},
      {8, 7, {0, 1, 2, 3, 2, 3, 4, 5}, {0, 1, 2, 1, 2, 3, 4}, true},
  };
  for (const Case &c : cases) {
    im->SkipMiddle = c.skipMiddle;
    Fill(bg);
    ImageDrawTile9(im, &display, 3, 2, c.w, c.h);
    std::vector<u32> want((size_t)64 * 32, bg);
    for (size_t j = 0; j < c.rows.size(); j++)
      for (size_t i = 0; i < c.columns.size(); i++) {
        const int sx = c.columns[i], sy = c.rows[j];
        const bool middle = sx >= 2 && sx < 4 && sy >= 1 && sy < 3;
        const u32 v = Source(sx, sy);
        if (v && !(middle && c.skipMiddle)) want[(2 + j) * 64 + 3 + i] = v;
      }
    ExpectFrame(want, std::to_string(c.w) + " x " + std::to_string(c.h));
  }
}

TEST_F(Tile9Test, ClippedAndHugeRequestsDrawOnlyWhatIsVisible) {
  Image *im = Load("");
  // Two thousand million pixels wide and high: only the pieces inside the clip are
  // blitted, so this is quick, and the display shows the start of the tiling.
  VideoSetClip(&display, 1, 1, 20, 10, nullptr);
  Fill(bg);
  const u32 blits = videoBlitCount;
  ImageDrawTile9(im, &display, -1, -1, 2000000000, 2000000000);
  EXPECT_LT(videoBlitCount - blits, 100u);
  std::vector<u32> want((size_t)64 * 32, bg);
  for (int y = 1; y <= 10; y++)
    for (int x = 1; x <= 20; x++) {
      const int dx = x + 1, dy = y + 1;  // from the nine-patch's corner at (-1, -1)
      const int sx = dx < 2 ? dx : 2 + (dx - 2) % 2, sy = dy < 1 ? dy : 1 + (dy - 1) % 2;
      if (u32 v = Source(sx, sy)) want[(size_t)y * 64 + x] = v;
    }
  ExpectFrame(want, "clipped");
}

TEST_F(Tile9Test, HitTestAroundEveryEdgeAndTheSkippedMiddle) {
  Image *im = Load("");
  struct Case {
    i32 x, y;
    bool skipMiddle;
    i32 transparent;
  } cases[] = {
      // Drawn 10 x 9: one pixel inside and outside each edge.
      {0, 4, false, 0},  {-1, 4, false, 1}, {9, 4, false, 0},  {10, 4, false, 1},
      {4, 0, false, 0},  {4, -1, false, 1}, {4, 8, false, 0},  {4, 9, false, 1},
      // Mapped to the source: the middle pixel (3, 2) repeats, the corner (5, 0) moves right.
      {5, 4, false, 1},  {4, 4, false, 0},  {7, 6, false, 1},  {9, 0, false, 1},
      {8, 0, false, 0},
      // With SkipMiddle the inside of the middle is transparent; its first column and
      // row are still tested against the source.
      {4, 4, true, 1},   {2, 4, true, 0},   {3, 4, true, 1},   {4, 1, true, 0},
      {8, 4, true, 0},   {4, 7, true, 0},
  };
  for (const Case &c : cases) {
    im->SkipMiddle = c.skipMiddle;
    EXPECT_EQ(ImageIsTransparentAt(im, c.x, c.y, 10, 9), c.transparent)
        << c.x << ", " << c.y << (c.skipMiddle ? " skipping the middle" : "");
  }
}

TEST_F(Tile9Test, PointsOutsideTheImageAreRefusedAtLoad) {
  struct Case {
    const char *props;
    const char *points;
  } cases[] = {
      {"X1 = -1;\n", "X1 -1, Y1 1, X2 4, Y2 3"},
      {"Y1 = -2;\n", "X1 2, Y1 -2, X2 4, Y2 3"},
      {"X2 = 7;\n", "X1 2, Y1 1, X2 7, Y2 3"},
      {"Y2 = 6;\n", "X1 2, Y1 1, X2 4, Y2 6"},
  };
  for (const Case &c : cases) {
    Sh("rm -f error.log");
    const std::string name = "patch" + std::to_string(&c - cases);
    Image *im = Load(c.props, name);
    EXPECT_EQ(im->Type, IMAGE_NORMAL) << c.props;
    EXPECT_EQ(ReadFile("error.log"), "err: ImageLoadedProc: " + name +
                                         ".pcx has nine-patch points outside its 6x5 pixels (" +
                                         c.points + "); it is drawn as a plain image\n");
    // Drawn whole, as a plain image is.
    i32 w = 0;
    ImageSnapWidth(im, 40, &w);
    EXPECT_EQ(w, 6);
  }
}

TEST_F(Tile9Test, ControlPointsWithoutAMiddleStopTheEngineAtFirstUse) {
  struct Case {
    const char *props;
    void (*use)(Image *);
    const char *error;
  } cases[] = {
      {"X2 = 2;\n", [](Image *im) { ImageDrawTile9(im, videoPrimary, 0, 0, 10, 10); },
       "err: ImageDrawTile9: Invalid control points!\n"},
      {"Y2 = 0;\n", [](Image *im) { ImageIsTransparentAt(im, 0, 0, 10, 10); },
       "err: ImageTile9IsTransparent: Invalid control points!\n"},
      {"Y2 = 1;\n", [](Image *im) { i32 h; ImageSnapHeight(im, 10, &h); },
       "err: ImageSnapHeightTile9: Invalid control points!\n"},
  };
  for (const Case &c : cases) {
    Image *im = Load(c.props, "patch" + std::to_string(&c - cases));
    EXPECT_EQ(im->Type, IMAGE_TILE9) << c.props;  // not refused at load
    EXPECT_EXIT(c.use(im), ExitedWith(314), "") << c.error;
    EXPECT_TRUE(Logged("error.log", c.error)) << ReadFile("error.log");
  }
}

}  // namespace
