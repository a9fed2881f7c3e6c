// Lines: the computed extent, property files and the one-pixel draw.
#include <climits>

#include "res/resprop.h"
#include "world/line.h"
#include "world_fixture.h"

namespace {

class LineTest : public WorldTest {
 protected:
  Line *Make(i32 x1, i32 y1, i32 x2, i32 y2, i32 color = 0xFFFFFF) {
    Line *line = (Line *)ResCreateWithPropFileByTypeID(LineTypeID(), 0, NULL, NULL);
    line->X1 = x1, line->Y1 = y1, line->X2 = x2, line->Y2 = y2, line->Color = color;
    return line;
  }
  static i32 Prop(Line *line, const char *name) {
    // An unlikely start value, so that a getter which leaves v alone also fails the caller's
    // comparison.
    i32 v = -12345;
    EXPECT_TRUE(ResPropGetInt(&line->res, name, &v)) << name;
    return v;
  }
};

// The expected extent is the distance between the ends plus one, whichever end comes first: X from
// -3 to 2 is 5 + 1 = 6. In the last case INT_MIN - INT_MAX wraps to 1, which gives 2.
TEST_F(LineTest, ExtentCountsBothEndsInEitherDirection) {
  struct Case {
    i32 x1, y1, x2, y2, width, height;
  } cases[] = {
      {5, 5, 5, 5, 1, 1},
      {10, 0, 0, 4, 11, 5},
      {0, 4, 10, 0, 11, 5},
      {-3, -7, 2, 1, 6, 9},
      // Endpoints a whole range apart wrap as 32-bit instead of overflowing.
      {INT_MAX, INT_MIN, INT_MIN, INT_MAX, 2, 2},
  };
  for (const Case &c : cases) {
    Line *line = Make(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(Prop(line, "Width"), c.width) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    EXPECT_EQ(Prop(line, "Height"), c.height) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    EXPECT_EQ(Prop(line, "OffsetX"), 0);
    EXPECT_EQ(Prop(line, "OffsetY"), 0);
  }
}

TEST_F(LineTest, LoadsFromItsPropertyFileAndDrawsOnePixelWideAtThePosition) {
  Put("wall.l.p", "{\n  X1 = 0;\n  Y1 = 0;\n  X2 = 4;\n  Y2 = 0;\n  LineWidth = 5;\n  Color = 65280;\n}\n");
  Res *r = ResByName("wall.l", 0);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->rTypeID, LineTypeID());
  Line *line = (Line *)r;
  EXPECT_EQ(line->LineWidth, 5);
  // This 5 comes from X running from 0 to 4, not from LineWidth, which happens to have the same
  // value.
  EXPECT_EQ(Prop(line, "Width"), 5);
  // The position is added to both ends, giving x from 3 to 7 on row 2. Neither the LineWidth of 5
  // nor the size of 100 x 100 may thicken or stretch the line.
  ResDraw(r, 3, 2, 100, 100);
  std::vector<std::pair<int, int>> want = {{3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}};
  EXPECT_EQ(Drawn(), want);
  EXPECT_EQ(Px16(3, 2), imagetest::Pixel565(0x00FF00));
}

TEST_F(LineTest, DrawCases) {
  struct Case {
    const char *what;
    // x and y are the draw position: the point 5, 5 drawn at 1, 1 lands on 6, 6.
    i32 x1, y1, x2, y2, color, x, y;
    std::vector<std::pair<int, int>> want;
  } cases[] = {
      {"a point", 5, 5, 5, 5, 0xFFFFFF, 1, 1, {{6, 6}}},
      {"the transparent colour", 0, 0, 4, 0, 0xFF00FF, 0, 0, {}},
      {"clipped at the display edge", -2, 3, 1, 3, 0xFFFFFF, 0, 0, {{0, 3}, {1, 3}}},
      {"outside the display", 0, 0, 3, 0, 0xFFFFFF, 0, kDisplayH + 4, {}},
  };
  for (const Case &c : cases) {
    // Pixels left by the case before would otherwise be counted in Drawn.
    ClearDisplay();
    ResDraw(&Make(c.x1, c.y1, c.x2, c.y2, c.color)->res, c.x, c.y, -1, -1);
    EXPECT_EQ(Drawn(), c.want) << c.what;
  }
}

}  // namespace
