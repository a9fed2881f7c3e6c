/*
 * Lets a widget show a picture and a caption by forwarding the picture side to a separate player
 * resource. The widget stores only the player's id and looks it up again at each use, so a
 * released player reads as NULL instead of a dangling pointer. Property hooks carry reads and
 * writes across to the player, while events enter through GuiAnimationEventProc and go on to the
 * base procedure. The init procedure has to run before the player hooks can do anything, because
 * they return 0 until the player exists. Changing the animation also repositions the widget, since
 * its size follows the frame.
 */
#include "gui/guianimation.h"

#include <cstddef>
#include <cstring>

#include "core/log.h"
#include "core/strtable.h"
#include "core/system.h"
#include "gui/guilayer.h"
#include "media/animation.h"
#include "media/image.h"
#include "media/textfont.h"
#include "media/video.h"
#include "res/respool.h"
#include "res/restype.h"
#include "script/sysvar.h"

const char guiAnimationDefaultFont[] = "font/default_aliased.tf";

namespace {

// Stays -1 until the type is first found or created, then serves as the cache for
// GuiAnimationTypeID.
i32 animTypeID = -1;
const ResPropConst stateConsts[] = {
    {"STOPPED", ANIMATION_STOPPED}, {"PLAYING", ANIMATION_PLAYING}, {NULL, 0}};
const ResPropConst directionConsts[] = {
    {"FORWARD", ANIMATION_FORWARD}, {"REVERSE", ANIMATION_REVERSE}, {NULL, 0}};

// Rows marked RESPROP_NOWHERE have no field in the widget's record, so their values pass through
// the hooks. "OffsetX" and "OffsetY" have a get hook alone.
ResProp animProps[] = {
    ResPropBool("IgnoreTransparency", RESPROP_AT(GuiAnimation, gIgnoreTransparency), 0,
                RESPROP_FLAG_STREAM),
    ResPropInt("TextX", RESPROP_AT(GuiAnimation, gTextX), 0, RESPROP_FLAG_STREAM),
    ResPropInt("TextY", RESPROP_AT(GuiAnimation, gTextY), 0, RESPROP_FLAG_STREAM),
    ResPropInt("HorizontalPadding", RESPROP_AT(GuiAnimation, gHorizontalPadding), 0, RESPROP_FLAG_STREAM),
    ResPropInt("VerticalPadding", RESPROP_AT(GuiAnimation, gVerticalPadding), 0, RESPROP_FLAG_STREAM),
    ResPropStrID("TextID", RESPROP_AT(GuiAnimation, gTextID), RESPROP_FLAG_STREAM),
    ResPropResID("FontID", RESPROP_AT(GuiAnimation, gFontID), RESPROP_FLAG_STREAM),
    ResPropResID("AnimationPlayerID", RESPROP_AT(GuiAnimation, gAnimationPlayerID), RESPROP_FLAG_ENGINE),
    ResPropInt("HorizontalAlign", RESPROP_AT(GuiAnimation, gHorizontalAlign), GUI_ALIGN_CENTER,
               RESPROP_FLAG_STREAM)
        .Consts(guiHAlignConsts),
    ResPropInt("VerticalAlign", RESPROP_AT(GuiAnimation, gVerticalAlign), GUI_ALIGN_MIDDLE,
               RESPROP_FLAG_STREAM)
        .Consts(guiVAlignConsts),
    ResPropResID("AnimationID", RESPROP_NOWHERE, RESPROP_FLAG_STREAM)
        .Hooks(GuiAnimationGetAnimationID, GuiAnimationSetAnimationID),
    // The player's properties, kept by the player.
    ResPropBool("Loop", RESPROP_NOWHERE, 1, RESPROP_FLAG_STREAM)
        .Hooks(GuiAnimationGetPlayerProp, GuiAnimationSetPlayerProp),
    ResPropInt("FrameCount", RESPROP_NOWHERE, 0, 0)
        .Hooks(GuiAnimationGetPlayerProp, GuiAnimationSetPlayerProp),
    ResPropInt("CurrentFrame", RESPROP_NOWHERE, 0, 0)
        .Hooks(GuiAnimationGetPlayerProp, GuiAnimationSetPlayerProp),
    ResPropInt("State", RESPROP_NOWHERE, ANIMATION_PLAYING, RESPROP_FLAG_STREAM)
        .Hooks(GuiAnimationGetPlayerProp, GuiAnimationSetPlayerProp)
        .Consts(stateConsts),
    ResPropInt("Direction", RESPROP_NOWHERE, ANIMATION_FORWARD, RESPROP_FLAG_STREAM)
        .Hooks(GuiAnimationGetPlayerProp, GuiAnimationSetPlayerProp)
        .Consts(directionConsts),
    ResPropInt("OffsetX", RESPROP_NOWHERE, 0, RESPROP_FLAG_ENGINE).Hooks(GuiAnimationGetPlayerProp),
    ResPropInt("OffsetY", RESPROP_NOWHERE, 0, RESPROP_FLAG_ENGINE).Hooks(GuiAnimationGetPlayerProp),
    ResPropEnd(),
};

// The cast holds because gui is the first member of GuiAnimation, so both pointers name the same
// address.
GuiAnimation *AsAnim(Gui *g) { return (GuiAnimation *)g; }

// The frame shown now, when it is an Image.
Image *FrameImage(AnimationPlayer *player) {
  // A frame may be missing or of another type. Both give NULL, and positioning then leaves the
  // widget's size as it was.
  Res *frame = ResByID(AnimationPlayerGetFrame(player));
  return frame && ResTypeIsA(frame->rTypeID, ImageTypeID()) ? (Image *)frame : NULL;
}

// The font an id names; NULL for none, a stale id or another type's resource.
Textfont *FontByID(i32 id) {
  Res *r = ResByID(id);
  return r && ResTypeIsA(r->rTypeID, TextfontTypeID()) ? (Textfont *)r : NULL;
}

// The caption offset a derived type adds ("TextOffsetX"/"TextOffsetY"); 0 without.
i32 TextOffset(Gui *g, const char *name) {
  // Asking by name lets the caption code serve derived types without knowing their records. A type
  // without such a property fails the lookup and adds nothing.
  i32 v = 0;
  return ResPropGetInt(&g->res, name, &v) ? v : 0;
}

// The answer travels in hit->hitID; the return value is 0 on every path. The box includes its left
// and top edges but not its right and bottom ones: with gScreenX 100 and gWidth 50, x from 100 to
// 149 is inside and 150 is outside.
i32 HitTest(Gui *g, GuiHitTest *hit) {
  if (!hit) return 0;
  // The id already in the record is kept so that a see-through pixel can hand the hit back to it.
  const i32 before = hit->hitID;
  // 64-bit sums: a box at the end of the int range must not wrap round to the point.
  if (g->gDisabled || g->gHidden || hit->x < g->gScreenX ||
      (int64_t)hit->x >= (int64_t)g->gScreenX + g->gWidth || hit->y < g->gScreenY ||
      (int64_t)hit->y >= (int64_t)g->gScreenY + g->gHeight)
    return 0;
  // The widget claims the hit first and gives it up below if the pixel is transparent. Without a
  // player or an animation, or with gIgnoreTransparency set, the claim stands for the whole box.
  hit->hitID = g->res.rID;
  AnimationPlayer *player = GuiAnimationPlayer(g);
  if (!player || player->AnimationID == -1 || AsAnim(g)->gIgnoreTransparency) return 0;
  Res *frame = ResByID(AnimationPlayerGetFrame(player));
  // An animation whose frame does not resolve counts as fully transparent. A frame that resolves
  // but is no Image keeps the claim, as it has no pixels to test here.
  if (!frame) {
    hit->hitID = before;
  } else if (ResTypeIsA(frame->rTypeID, ImageTypeID()) &&
             ImageIsTransparentAt((Image *)frame, WrapSub(hit->x, g->gScreenX),
                                  WrapSub(hit->y, g->gScreenY), g->gWidth, g->gHeight)) {
    hit->hitID = before;
  }
  return 0;
}

}  // namespace

i32 GuiAnimationTypeID(void) {
  // Creation happens only when the lookup finds no such type. GuiTypeID is evaluated as an
  // argument, so the parent type is asked for before this one is created.
  if (ResTypeFindCached(&animTypeID, "GuiAnimation") < 0)
    animTypeID = ResTypeCreate("GuiAnimation", RESTYPE_FLAG_VIRTUAL, animProps,
                               GuiAnimationAllocProc, GuiFreeProc, GuiAnimationInitProc,
                               GuiAnimationLoadedProc, NULL, GuiCopyProc, GuiTypeID());
  return animTypeID;
}

void GuiAnimationRegister(void) {
  GuiAnimationTypeID();
  // Once a table: a registry rebuilt later (tests start it afresh) must not grow the
  // table after the compiler copied it.
  CodeSysVarAddOnce("REVERSE", CODE_TYPE_INT, ANIMATION_REVERSE);
  CodeSysVarAddOnce("FORWARD", CODE_TYPE_INT, ANIMATION_FORWARD);
  CodeSysVarAddOnce("STOPPED", CODE_TYPE_INT, ANIMATION_STOPPED);
  CodeSysVarAddOnce("PLAYING", CODE_TYPE_INT, ANIMATION_PLAYING);
}

i32 GuiAnimationIs(const Res *r) {
  // Comparing the pooled record with r rejects a record that its own id no longer leads to. The id
  // is read from r, so r must still point to readable memory.
  return r && ResByID(r->rID) == r && ResTypeIsA(r->rTypeID, GuiAnimationTypeID());
}

Res *GuiAnimationAllocProc(const char *, i32, u32) {
  GuiAnimation *a = (GuiAnimation *)ResDataAlloc((i32)sizeof(GuiAnimation),
                                                 (i32)alignof(GuiAnimation));
  memset(a, 0, sizeof *a);
  a->gAnimationPlayerID = -1;
  return &a->gui.res;
}

void GuiAnimationInitProc(Res *r, u32 loadFlags) {
  GuiAnimation *a = (GuiAnimation *)r;
  if (!a) return;
  // A derived type sets its own procedure before calling here, as GuiButtonInitProc does, and this
  // test keeps it from being overwritten.
  if (!a->gui.gEventProc) a->gui.gEventProc = GuiAnimationEventProc;
  GuiInitProc(r, loadFlags);
  Res *player = ResCreateWithPropFileByTypeID(AnimationPlayerTypeID(), loadFlags, NULL, NULL);
  ((AnimationPlayer *)player)->OwnerID = r->rID;
  a->gAnimationPlayerID = player->rID;
}

void GuiAnimationLoadedProc(Res *r, u32) {
  if (r) GuiAnimationUpdatePosition((Gui *)r);
}

// The type check matters as much as the lookup: an id that has come to name another kind of
// resource must not be cast to a player.
AnimationPlayer *GuiAnimationPlayer(const Gui *g) {
  Res *r = g ? ResByID(((const GuiAnimation *)g)->gAnimationPlayerID) : NULL;
  return r && ResTypeIsA(r->rTypeID, AnimationPlayerTypeID()) ? (AnimationPlayer *)r : NULL;
}

// The frame's size is stored first so that the base procedure positions the box with its new
// dimensions. GuiEventProc is called directly because this function is itself the handler of
// GUI_EVENT_POSITION; going through the widget's own procedure would recurse.
i32 GuiAnimationUpdatePosition(Gui *g) {
  AnimationPlayer *player = GuiAnimationPlayer(g);
  if (player) {
    if (Image *frame = FrameImage(player)) {
      ImageSnapWidth(frame, g->gWidth, &g->gWidth);
      ImageSnapHeight(frame, g->gHeight, &g->gHeight);
    }
  }
  GuiEventProc(g, GUI_EVENT_POSITION, NULL);
  i32 offset = 0;
  // The offset is added after the base procedure has set the position: a gScreenX of 40 with an
  // "OffsetX" of 3 becomes 43. Moved before that call, it would be lost.
  if (player && ResPropGetInt(&player->res, "OffsetX", &offset))
    g->gScreenX = WrapAdd(g->gScreenX, offset);
  if (player && ResPropGetInt(&player->res, "OffsetY", &offset))
    g->gScreenY = WrapAdd(g->gScreenY, offset);
  return 0;
}

Textfont *GuiAnimationGetFont(Gui *g) {
  if (!g) return NULL;
  const i32 own = ((GuiAnimation *)g)->gFontID;
  // Zero is a valid id here, and only negative values mean inherit. An own id that names no font
  // gives NULL and does not fall through to the ancestors.
  if (own >= 0) return FontByID(own);
  GuiClimb climb;
  // The nearest ancestor with an id of 0 or more decides, even if that id no longer names a font.
  // Ancestors that are neither animation widgets nor layers leave id at -1 and are passed over.
  for (Gui *up = climb.Up(g); up; up = climb.Up(up)) {
    i32 id = -1;
    if (GuiAnimationIs(&up->res)) id = ((GuiAnimation *)up)->gFontID;
    else if (ResTypeIsA(up->res.rTypeID, GuiLayerTypeID())) id = ((GuiLayer *)up)->gFontID;
    if (id >= 0) return FontByID(id);
  }
  // Every caption without a font of its own asks for the default one at every draw:
  // its id is kept, and looked up by name again once the id names another resource.
  static i32 defaultFontID = -1;
  // The name is compared as well as the type, because a reused id could name a different Textfont.
  Textfont *kept = FontByID(defaultFontID);
  if (kept && kept->res.rName && strcmp(kept->res.rName, guiAnimationDefaultFont) == 0)
    return kept;
  Res *font = ResByName(guiAnimationDefaultFont, 0);
  if (!font || !ResTypeIsA(font->rTypeID, TextfontTypeID())) {
    Log(LOG_ERROR, "GuiAnimationDrawText: can't locate default font '%s'\n",
        guiAnimationDefaultFont);
    SysExit(SYSEXIT_FATAL);
    return NULL;
  }
  defaultFontID = font->rID;
  return (Textfont *)font;
}

void GuiAnimationDrawText(Gui *g, i32 x, i32 y, i32 width, i32 height) {
  if (!g) return;
  GuiAnimation *a = AsAnim(g);
  const Textfont *font = GuiAnimationGetFont(g);
  const char *text = StrTableGet(a->gTextID);
  // A text id without a string is treated as an empty caption, so measuring and drawing get a real
  // string.
  if (!text) text = "";
  i32 tw = 0, th = 0;
  TextfontMeasure(font, text, &th, &tw, 0, NULL, NULL);
  // Each axis chooses for itself. A nonzero gTextX is a plain distance from the left edge, so x
  // 100 with gTextX 8 gives 108, and alignment, padding and text width play no part. Zero selects
  // alignment, so it cannot ask for the exact edge.
  i32 tx = a->gTextX ? WrapAdd(x, a->gTextX)
                     : GuiAlignX(a->gHorizontalAlign, x, width, tw, a->gHorizontalPadding);
  i32 ty = a->gTextY ? WrapAdd(y, a->gTextY)
                     : GuiAlignY(a->gVerticalAlign, y, height, th, a->gVerticalPadding);
  // The extra offset applies to aligned and fixed captions alike: a caption at 108 on a button
  // whose down offset is 1 is drawn at 109 while held.
  tx = WrapAdd(tx, TextOffset(g, "TextOffsetX"));
  ty = WrapAdd(ty, TextOffset(g, "TextOffsetY"));
  if (font) TextfontDraw(VideoGetPrimary(), font, text, tx, ty, 0);
}

int GuiAnimationGetPlayerProp(Res *r, const char *name, void *out) {
  AnimationPlayer *player = GuiAnimationPlayer((Gui *)r);
  // The name is passed on unchanged, so a row using this hook must be named exactly like the
  // player's property.
  return player && out ? ResPropGetInt(&player->res, name, (i32 *)out) : 0;
}

int GuiAnimationSetPlayerProp(Res *r, const char *name, const void *in, i32 type) {
  AnimationPlayer *player = GuiAnimationPlayer((Gui *)r);
  // Text values are refused because the input is read as an i32 below.
  if (!player || !in || type == RESPROP_TYPE_STR || type == RESPROP_TYPE_RESSTRPTR) return 0;
  return ResPropSetInt(&player->res, name, *(const i32 *)in);
}

int GuiAnimationGetAnimationID(Res *r, const char *, void *out) {
  AnimationPlayer *player = GuiAnimationPlayer((Gui *)r);
  if (!player || !out) return 0;
  *(i32 *)out = player->AnimationID;
  return 1;
}

int GuiAnimationSetAnimationID(Res *r, const char *, const void *in, i32 type) {
  AnimationPlayer *player = GuiAnimationPlayer((Gui *)r);
  if (!player || !in || type == RESPROP_TYPE_STR || type == RESPROP_TYPE_RESSTRPTR) return 0;
  AnimationPlayerSetAnimation(player, *(const i32 *)in, -1);
  // The new animation's frame may differ in size, so the position is recomputed only after the
  // player has switched.
  GuiAnimationUpdatePosition((Gui *)r);
  return 1;
}

// Positioning and hit testing are answered here in full. Positioning must not fall through to the
// last line, because GuiAnimationUpdatePosition has already called the base procedure. Animating
// and drawing do their own part first and then continue to it.
i32 GuiAnimationEventProc(Gui *g, i32 code, void *data) {
  if (!g) return 0;
  switch (code) {
    case GUI_EVENT_POSITION:
      return GuiAnimationUpdatePosition(g);
    case GUI_EVENT_HIT_TEST:
      // Unlike the base, a hidden or disabled widget still lets its children be tested.
      return HitTest(g, (GuiHitTest *)data);
    case GUI_EVENT_ANIMATE:
      AnimationPlayerAnimate(GuiAnimationPlayer(g));
      // The end of a run may have run a label that released the widget.
      if (ResByID(g->res.rID) != &g->res) return 0;
      break;
    // The frame is drawn before the caption so that the text lies on top. A missing player skips
    // only the frame.
    case GUI_EVENT_DRAW:
      if (AnimationPlayer *player = GuiAnimationPlayer(g))
        ResDraw(&player->res, g->gScreenX, g->gScreenY, g->gWidth, g->gHeight);
      GuiAnimationDrawText(g, g->gScreenX, g->gScreenY, g->gWidth, g->gHeight);
      break;
    default:
      break;
  }
  return GuiEventProc(g, code, data);
}
