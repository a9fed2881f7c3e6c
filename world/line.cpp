#include "world/line.h"

#include <strings.h>

#include <cstddef>
#include <cstring>

#include "media/blit.h"
#include "media/video.h"
#include "res/propfile.h"
#include "res/respool.h"
#include "res/resprop.h"
#include "res/restype.h"

namespace {

// |a - b| + 1 in 32-bit wrapping arithmetic, so extreme endpoints never overflow.
i32 Span(i32 a, i32 b) {
  i32 d = WrapSub(a, b);
  u32 magnitude = d < 0 ? 0u - (u32)d : (u32)d;
  return (i32)(magnitude + 1u);
}

#define LINE_INT(name, field)                                                              \
  {name, (i32)offsetof(Line, field), 4, NULL, NULL, NULL, NULL, RESPROP_TYPE_INT, NULL, 0, \
   RESPROP_FLAG_STREAM, 0}
#define LINE_COMPUTED(name, get) \
  {name, 0, 0, get, NULL, NULL, NULL, RESPROP_TYPE_INT, NULL, 0, RESPROP_FLAG_ENGINE, 0}

ResProp lineProps[] = {
    LINE_INT("X1", X1),
    LINE_INT("Y1", Y1),
    LINE_INT("X2", X2),
    LINE_INT("Y2", Y2),
    LINE_INT("LineWidth", LineWidth),
    LINE_INT("Color", Color),
    LINE_COMPUTED("Width", LineGetWidth),
    LINE_COMPUTED("Height", LineGetHeight),
    LINE_COMPUTED("OffsetX", LineGetOffset),
    LINE_COMPUTED("OffsetY", LineGetOffset),
    {"", 0, 0, NULL, NULL, NULL, NULL, RESPROP_TYPE_NULL, NULL, 0, 0, 0},
};

i32 lineTypeID = -1;

}  // namespace

i32 LineTypeID(void) {
  // The registry can be rebuilt (tests start it afresh), so the cached id is checked.
  if (ResTypeFindCached(&lineTypeID, "Line") >= 0) return lineTypeID;
  lineTypeID = ResTypeCreate("Line", RESTYPE_FLAG_VIRTUAL, lineProps, LineAllocProc, NULL,
                             LineInitProc, NULL, LineDrawProc, NULL, -1);
  ResTypeExtRegister("l", lineTypeID);
  return lineTypeID;
}

Res *LineAllocProc(const char *, i32, u32) {
  Line *line = (Line *)ResDataAlloc((i32)sizeof(Line), (i32)alignof(Line));
  memset(line, 0, sizeof *line);
  return &line->res;
}

void LineInitProc(Res *r, u32 loadFlags) {
  ResInitProc(r, loadFlags);
  ResPropLoad(r, loadFlags);
}

void LineDrawProc(Res *r, i32 x, i32 y, i32, i32) {
  const Line *line = (const Line *)r;
  VideoDrawLine(VideoGetPrimary(), WrapAdd(line->X1, x), WrapAdd(line->Y1, y), WrapAdd(line->X2, x),
                WrapAdd(line->Y2, y), (u32)line->Color);
}

i32 LineGetSpanX(const Line *line) { return Span(line->X1, line->X2); }
i32 LineGetSpanY(const Line *line) { return Span(line->Y1, line->Y2); }

int LineGetWidth(Res *r, const char *, void *out) {
  *(i32 *)out = LineGetSpanX((Line *)r);
  return 1;
}

int LineGetHeight(Res *r, const char *, void *out) {
  *(i32 *)out = LineGetSpanY((Line *)r);
  return 1;
}

// A line has no anchor of its own: it is drawn from its endpoints.
int LineGetOffset(Res *, const char *, void *out) {
  *(i32 *)out = 0;
  return 1;
}
