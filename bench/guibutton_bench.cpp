// A menu of 500 buttons of one style with captions, drawn each frame onto a
// 640x480 16-bit display: the layer's draw pass (and the whole frame's passes)
// against drawing the same button images and captions directly at the same
// places. Items per second are buttons per second; the counter gui_per_direct is
// the time of the gui draw over the direct one, measured in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "core/mem.h"
#include "core/strtable.h"
#include "core/system.h"
#include "core/xdir.h"
#include "core/xfile.h"
#include "core/xzip.h"
#include "gui/guianimation.h"
#include "gui/guibutton.h"
#include "gui/guilayer.h"
#include "media/animation.h"
#include "media/image.h"
#include "media/textfont.h"
#include "media/video.h"
#include "res/respool.h"
#include "res/restype.h"
#include "bench_start.h"
#include "tests/glyph_sheet.h"

namespace {

enum { SCREEN_W = 640, SCREEN_H = 480, BUTTONS = 500, FACE_W = 64, FACE_H = 20 };

const char *const kCaptions[] = {"Start", "Options", "Score 1234", "Quit",
                                 "Level 7", "High scores", "Back", "Lives 3"};

// Where the direct drawing puts one button's face and caption.
struct Place {
  Res *face;
  const char *text;
  i32 x, y, textX, textY;
};

struct Scene {
  benchstart::Display display;
  Gui *layer = nullptr;
  Textfont *font = nullptr;
  std::vector<Place> places;

  Scene() {
    const std::string dir = benchstart::ScratchDir("guibutton_bench");
    benchstart::ImageFiles();
    StrTableCreateSelect("bench");
    benchstart::Start<benchstart::RESTYPE>();
    benchstart::Start<benchstart::RES>();
    display.Open(SCREEN_W, SCREEN_H);
    videoTransparentColor = 0xFF00FF;

    // The default font (no widget or layer names one), 12 high, 4 to 8 wide.
    const std::string glyphs = textfontDefaultGlyphs;
    std::vector<int> widths;
    for (size_t i = 0; i < glyphs.size(); i++) widths.push_back(4 + (int)(i % 5));
    const GlyphSheet sheet = MakeGlyphSheet({glyphs.substr(0, 52), glyphs.substr(52)}, 12, widths);
    Write("font/default_aliased.pcx", sheet.Pcx());
    // Rounded faces: the corners transparent, as a drawn button would have them.
    std::vector<unsigned char> face((size_t)FACE_W * FACE_H, 1);
    for (int c = 0; c < 4; c++) {
      const int x = c & 1 ? FACE_W - 1 : 0, y = c & 2 ? FACE_H - 1 : 0;
      face[(size_t)y * FACE_W + x] = 0;
    }
    Write("up.pcx", E2EPcx8(FACE_W, FACE_H, face, {0xFF00FF, 0x3A5A8C}));
    Write("down.pcx", E2EPcx8(FACE_W, FACE_H, face, {0xFF00FF, 0x24395C}));
    Write("face.gbs.p", "{ UpID = \"up.pcx\"; DownID = \"down.pcx\"; }\n");

    layer = (Gui *)ResCreateWithPropFileByTypeID(GuiLayerTypeID(), 0, "menu.gl", NULL);
    const i32 style = ResByName("face.gbs", 0)->rID;
    for (int i = 0; i < BUTTONS; i++) {
      Res *r = ResCreateWithPropFileByTypeID(GuiButtonTypeID(), 0, NULL, NULL);
      GuiButton *b = (GuiButton *)r;
      b->anim.gui.gX = (i * 37) % (SCREEN_W - FACE_W);
      b->anim.gui.gY = (i * 13) % (SCREEN_H - FACE_H);
      b->gStyleID = style;
      b->anim.gTextID = StrTableAdd(kCaptions[i % 8]);
      GuiAddChild(&layer->res, r);
      ResTypeLoaded(r, 0);
    }
    GuiSendTopLevel(GUI_EVENT_POSITION, NULL);
    font = GuiAnimationGetFont(GuiByID(layer->gChildID));
    for (Gui *g = GuiByID(layer->gChildID); g; g = GuiByID(g->gNextID)) {
      const GuiAnimation *a = (const GuiAnimation *)g;
      const char *text = StrTableGet(a->gTextID);
      const i32 tw = TextfontTextWidth(font, text), th = TextfontTextHeight(font, text);
      places.push_back({ResByID(GuiButtonGetUpAnimation((GuiButton *)g)), text, g->gScreenX,
                        g->gScreenY, GuiAlignX(GUI_ALIGN_CENTER, g->gScreenX, g->gWidth, tw, 0),
                        GuiAlignY(GUI_ALIGN_MIDDLE, g->gScreenY, g->gHeight, th, 0)});
    }
    benchstart::RemoveDir(dir);
  }
  static void Write(const std::string &name, const std::string &data) {
    if (system(("mkdir -p \"$(dirname '" + name + "')\"").c_str()) != 0) abort();
    FILE *f = fopen(name.c_str(), "wb");
    if (!f) abort();
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
  }

  void DrawDirect() {
    for (const Place &p : places) {
      ResDraw(p.face, p.x, p.y, FACE_W, FACE_H);
      TextfontDraw(&display.s, font, p.text, p.textX, p.textY, 0);
    }
  }
};

Scene &TheScene() {
  static Scene scene;
  return scene;
}

double Seconds(void (*work)(Scene &), Scene &s, int rounds) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; i++) work(s);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void GuiDraw(Scene &) { GuiSendTopLevel(GUI_EVENT_DRAW, NULL); }
void Direct(Scene &s) { s.DrawDirect(); }

void BM_GuiLayerDraw(benchmark::State &state) {
  Scene &s = TheScene();
  for (auto _ : state) {
    GuiSendTopLevel(GUI_EVENT_DRAW, NULL);
    benchmark::DoNotOptimize(s.display.pixels[1000]);
  }
  state.SetItemsProcessed(state.iterations() * BUTTONS);
  // The ratio from interleaved rounds of both, so load on the machine hits both alike.
  double gui = 0, direct = 0;
  for (int i = 0; i < 20; i++) {
    gui += Seconds(GuiDraw, s, 5);
    direct += Seconds(Direct, s, 5);
  }
  state.counters["gui_per_direct"] = gui / direct;
}
BENCHMARK(BM_GuiLayerDraw)->Unit(benchmark::kMicrosecond);

// The frame's three passes: the buttons' players stepped, positions, then drawing.
void BM_GuiLayerFrame(benchmark::State &state) {
  Scene &s = TheScene();
  for (auto _ : state) {
    systemInfo.systemFrameCount++;
    GuiSendTopLevel(GUI_EVENT_ANIMATE, NULL);
    GuiSendTopLevel(GUI_EVENT_POSITION, NULL);
    GuiSendTopLevel(GUI_EVENT_DRAW, NULL);
    benchmark::DoNotOptimize(s.display.pixels[1000]);
  }
  state.SetItemsProcessed(state.iterations() * BUTTONS);
}
BENCHMARK(BM_GuiLayerFrame)->Unit(benchmark::kMicrosecond);

void BM_DirectBlits(benchmark::State &state) {
  Scene &s = TheScene();
  for (auto _ : state) {
    s.DrawDirect();
    benchmark::DoNotOptimize(s.display.pixels[1000]);
  }
  state.SetItemsProcessed(state.iterations() * BUTTONS);
}
BENCHMARK(BM_DirectBlits)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
