/*
 * Registers the Line resource type and supplies its procedures. The property table ties six
 * streamed values to fields of the record, while the extent and offset are worked out by hooks
 * each time they are read, so they follow any change to the endpoints. Drawing shifts both
 * endpoints by the draw position and hands the segment to the primary surface.
 */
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
  // Negating in unsigned keeps the smallest i32 defined: d = -2147483648 gives 2147483648, where
  // -d would overflow.
  u32 magnitude = d < 0 ? 0u - (u32)d : (u32)d;
  // Both end pixels count: 3 and 7 give 5, equal endpoints give 1. A distance of 2147483647 wraps
  // to a negative span.
  return (i32)(magnitude + 1u);
}

ResProp lineProps[] = {
    ResPropInt("X1", RESPROP_AT(Line, X1), 0, RESPROP_FLAG_STREAM),
    ResPropInt("Y1", RESPROP_AT(Line, Y1), 0, RESPROP_FLAG_STREAM),
    ResPropInt("X2", RESPROP_AT(Line, X2), 0, RESPROP_FLAG_STREAM),
    ResPropInt("Y2", RESPROP_AT(Line, Y2), 0, RESPROP_FLAG_STREAM),
    ResPropInt("LineWidth", RESPROP_AT(Line, LineWidth), 0, RESPROP_FLAG_STREAM),
    ResPropInt("Color", RESPROP_AT(Line, Color), 0, RESPROP_FLAG_STREAM),
    ResPropComputed("Width", LineGetWidth),
    ResPropComputed("Height", LineGetHeight),
    ResPropComputed("OffsetX", LineGetOffset),
    ResPropComputed("OffsetY", LineGetOffset),
    ResPropEnd(),
};

i32 lineTypeID = -1;

}  // namespace

i32 LineTypeID(void) {
  // The registry can be rebuilt (tests start it afresh), so the cached id is checked.
  if (ResTypeFindCached(&lineTypeID, "Line") >= 0) return lineTypeID;
  lineTypeID = ResTypeCreate("Line", RESTYPE_FLAG_VIRTUAL, lineProps, LineAllocProc, NULL,
                             LineInitProc, NULL, LineDrawProc, NULL, -1);
  // Needs the id made just above, so it must follow the creation.
  ResTypeExtRegister("l", lineTypeID);
  return lineTypeID;
}

Res *LineAllocProc(const char *, i32, u32) {
  Line *line = (Line *)ResDataAlloc((i32)sizeof(Line), (i32)alignof(Line));
  memset(line, 0, sizeof *line);
  // The other procedures cast this pointer back to Line, which relies on res staying the first
  // member.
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
