// A whole frame of a busy game, the engine's against the same scene written as a
// plain C program on SDL 1.2. The scene, made by this program from fixed seeds:
// a 640 x 480 16-bit display; a 20 x 15 tile map of 32 x 32 8-bit PCX tiles of
// generated colour runs, filling the view; 300 actors playing 4-frame 24 x 24
// colour-keyed animations, each with an "@animate" label doing 4 ResPropGetInt
// and up to 2 ResPropSetInt (they bounce off the view's edges); 3 particle
// systems of about 120 live particles each; a layer of 40 GuiButtons with
// captions; the cursor. About 1,350 blits a draw.
//
// The engine runs in-process in a scratch game directory (SDL's dummy drivers):
// SystemInit, then frames of one animate pass and one draw pass, as the frame loop
// runs them. The plain program reads the same image files, takes them through
// SDL_DisplayFormat (sprites keyed with SDL_RLEACCEL), moves the actors and the
// particles by the same rules and blits the same rectangles with SDL_BlitSurface.
//
// BM_EngineFrame and BM_PlainFrame time a frame each; BM_EnginePerPlain times both
// in interleaved rounds in CPU time (counter engine_per_plain). "--count frame N"
// and "--count plain_frame N" run N frames after a warm-up, for bench/callgrind.sh.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_actor.h"
#include "bench_lua.h"
#include "bench_start.h"
#include "core/common.h"
#include "media/video.h"
#include "tests/e2e.h"

namespace {

enum {
  kViewW = 640, kViewH = 480, kTile = 32, kCols = 20, kRows = 15, kTileKinds = 16,
  kActors = 300, kAnimations = 8, kFrames = 4, kSprite = 24, kSystems = 3, kButtons = 40,
  kButtonW = 72, kButtonH = 20, kGlyphH = 12, kParticle = 4,
  // Frames before counting: the particle systems fill up over their particles' life.
  kWarmup = 60,
};

// Where the actors may stand, in milli-pixels: they turn round at the view's edges.
const i32 kMaxMX = (kViewW - kSprite) * 1000, kMaxMY = (kViewH - kSprite) * 1000;
const char kGlyphs[] = "Button 0123456789";

// Particle systems: the widget's rectangle and the emitter, a line along its bottom.
struct System {
  i32 x, y, w, h;
};
const System kSystemAt[kSystems] = {{90, 280, 60, 150}, {290, 200, 60, 150}, {490, 280, 60, 150}};
// The emission shared by the three: births 4 +- 2 a tick, life 30 +- 10 ticks.
const i32 kBirth = 4, kBirthVar = 2, kVelMX = 0, kVelMXVar = 400, kVelMY = -1500,
          kVelMYVar = 500, kLife = 30, kLifeVar = 10, kEmitterInset = 10;

struct Pcx {
  int w, h;
  std::vector<u8> px;
  std::vector<u32> palette;  // 256 colours 0xRRGGBB
};

struct Glyph {
  char c;
  int x, y, w;
};

// Everything both programs draw, made from fixed seeds.
struct Scene {
  Pcx tiles[kTileKinds], sprites[kAnimations][kFrames], spark, face, sheet, cursor;
  std::vector<Glyph> glyphs;
  int cells[kRows][kCols];
  std::vector<benchactor::Spec> actors;
  std::string captions[kButtons];
};

using benchactor::SpritePalette;
std::vector<u32> TilePalette() {
  std::vector<u32> p(256);
  for (u32 i = 0; i < 256; i++) p[i] = (i * 3 & 255) << 16 | (i * 7 & 255) << 8 | (128 + i / 2);
  return p;
}

Pcx Blank(int w, int h, std::vector<u32> palette) { return {w, h, std::vector<u8>((size_t)w * h), std::move(palette)}; }

Scene MakeScene() {
  Scene s;
  std::mt19937 random(47);
  auto below = [&random](u32 n) { return (i32)(random() % n); };
  // Tiles: rows of colour runs 1 to 8 long, now and then a row of one colour.
  for (Pcx &t : s.tiles) {
    t = Blank(kTile, kTile, TilePalette());
    for (int y = 0; y < kTile; y++) {
      bool flat = below(4) == 0;
      u8 c = (u8)below(256);
      for (int x = 0; x < kTile;) {
        int n = flat ? kTile : 1 + below(8);
        for (int k = 0; k < n && x < kTile; k++, x++) t.px[(size_t)y * kTile + x] = c;
        c = (u8)below(256);
      }
    }
  }
  for (int a = 0; a < kAnimations; a++)
    for (int f = 0; f < kFrames; f++)
      s.sprites[a][f] = {kSprite, kSprite, benchactor::Disc(a, f, kSprite), SpritePalette()};
  s.spark = Blank(kParticle, kParticle, SpritePalette());
  for (int i = 0; i < kParticle * kParticle; i++) {
    int x = i % kParticle, y = i / kParticle;
    bool corner = (x == 0 || x == kParticle - 1) && (y == 0 || y == kParticle - 1);
    s.spark.px[(size_t)i] = corner ? 0 : (u8)(200 + i);
  }
  // The button face: a rounded frame around a flat fill.
  s.face = Blank(kButtonW, kButtonH, SpritePalette());
  for (int y = 0; y < kButtonH; y++)
    for (int x = 0; x < kButtonW; x++) {
      int dx = x < 3 ? 3 - x : x > kButtonW - 4 ? x - (kButtonW - 4) : 0;
      int dy = y < 3 ? 3 - y : y > kButtonH - 4 ? y - (kButtonH - 4) : 0;
      u8 v = dx * dx + dy * dy > 9 ? 0 : (x < 2 || y < 2 || x >= kButtonW - 2 || y >= kButtonH - 2) ? 90 : 60;
      s.face.px[(size_t)y * kButtonW + x] = v;
    }
  // The caption font's sheet: one row of glyphs between green rows, blue columns
  // between the glyphs; the glyphs are strokes on the transparent colour.
  std::vector<u32> sheetPalette = SpritePalette();
  sheetPalette[1] = 0x00FF00, sheetPalette[2] = 0x0000FF;
  int sheetW = 1;
  for (size_t i = 0; kGlyphs[i]; i++) sheetW += (kGlyphs[i] == ' ' ? 4 : 6 + (int)i % 3) + 1;
  s.sheet = Blank(sheetW, kGlyphH + 2, sheetPalette);
  for (int x = 0; x < sheetW; x++) s.sheet.px[(size_t)x] = s.sheet.px[(size_t)(kGlyphH + 1) * sheetW + x] = 1;
  for (int y = 1; y <= kGlyphH; y++) s.sheet.px[(size_t)y * sheetW] = 2;
  for (int i = 0, x = 1; kGlyphs[i]; i++) {
    int w = kGlyphs[i] == ' ' ? 4 : 6 + i % 3;
    s.glyphs.push_back({kGlyphs[i], x, 1, w});
    for (int y = 1; y <= kGlyphH; y++) {
      for (int gx = 0; gx < w; gx++) {
        bool ink = kGlyphs[i] != ' ' && gx < w - 1 && (gx == 0 || y == 2 || y == kGlyphH - 1 || (gx + y + i) % 5 == 0);
        s.sheet.px[(size_t)y * sheetW + x + gx] = ink ? (u8)(160 + i) : 0;
      }
      s.sheet.px[(size_t)y * sheetW + x + w] = 2;
    }
    x += w + 1;
  }
  s.cursor = Blank(8, 8, SpritePalette());
  for (int y = 0; y < 8; y++)
    for (int x = 0; x <= y; x++) s.cursor.px[(size_t)y * 8 + x] = (u8)(x == 0 || x == y ? 250 : 251);
  for (auto &row : s.cells)
    for (int &c : row) c = below(kTileKinds);
  for (int i = 0; i < kActors; i++) {
    i32 vx = 500 + below(2500), vy = 500 + below(2500);
    s.actors.push_back({below((u32)kMaxMX), below((u32)kMaxMY), below(2) ? vx : -vx,
                        below(2) ? vy : -vy, below(kAnimations)});
  }
  for (int i = 0; i < kButtons; i++) s.captions[i] = "Button " + std::to_string(i + 1);
  return s;
}

const Scene &TheScene() {
  static const Scene scene = MakeScene();
  return scene;
}

// The 40 buttons in five rows of eight across the view.
i32 ButtonX(int i) { return 8 + (i % 8) * (kButtonW + 8); }
i32 ButtonY(int i) { return 20 + (i / 8) * 90; }

std::string PcxBytes(const Pcx &p) { return E2EPcx8(p.w, p.h, p.px, p.palette); }

std::string SpriteName(int a, int f) { return "sprites/s" + std::to_string(a) + "f" + std::to_string(f) + ".pcx"; }
std::string TileName(int t) { return "tiles/t" + std::to_string(t) + ".pcx"; }

// The game's files, in the working directory.
void WriteGame(const Scene &s) {
  if (system("mkdir -p tiles sprites gui font") != 0) abort();
  for (int t = 0; t < kTileKinds; t++) benchlua::WriteFile(TileName(t), PcxBytes(s.tiles[t]));
  for (int a = 0; a < kAnimations; a++)
    for (int f = 0; f < kFrames; f++) benchlua::WriteFile(SpriteName(a, f), PcxBytes(s.sprites[a][f]));
  benchlua::WriteFile("gui/spark.pcx", PcxBytes(s.spark));
  benchlua::WriteFile("gui/face.pcx", PcxBytes(s.face));
  benchlua::WriteFile("font/default_aliased.pcx", PcxBytes(s.sheet));
  benchlua::WriteFile("font/default_aliased.tf.p", std::string("{ GlyphStr = \"") + kGlyphs + "\"; }\n");
  benchlua::WriteFile("default_cursor.pcx", PcxBytes(s.cursor));
  benchlua::WriteFile("q7.ini", "");
  benchlua::WriteFile("gui/button.gbs.p", "{ UpID = \"gui/face.pcx\"; }\n");
  benchlua::WriteFile("actor.q7", benchactor::Script(kMaxMX, kMaxMY));
  benchlua::WriteFile("autoexec.q7", "{\n  @BOOT\n  {\n    ResByName(\"scene.gl\");\n  }\n}\n");
  std::string map = "{\n  TileCountX = " + std::to_string(kCols) + ";\n  TileCountY = " +
                    std::to_string(kRows) + ";\n  TileSet = {";
  for (int t = 0; t < kTileKinds; t++) map += std::string(t ? ", " : " ") + "\"" + TileName(t) + "\"";
  map += " };\n  TileArray = {";
  for (int r = 0; r < kRows; r++)
    for (int c = 0; c < kCols; c++) map += (r || c ? "," : "") + std::to_string(s.cells[r][c]);
  map += "};\n  ActorList = {\n";
  for (size_t i = 0; i < s.actors.size(); i++)
    map += "    " + benchactor::Entry(s.actors[i], "actor.q7") + (i + 1 < s.actors.size() ? ",\n" : "\n");
  benchlua::WriteFile("map.tm.p", map + "  };\n}\n");
  std::string layer = "{\n  ChildID = {\n    GuiTileMap(\"map\") { X = 0; Y = 0; Width = 640; Height = 480; TileMapID = \"map.tm\"; },\n";
  for (int k = 0; k < kSystems; k++) {
    const System &y = kSystemAt[k];
    auto n = [](i32 v) { return std::to_string(v); };
    layer += "    GuiParticleSystem(\"fire" + n(k) + "\") { X = " + n(y.x) + "; Y = " + n(y.y) + "; Width = " +
             n(y.w) + "; Height = " + n(y.h) + "; ParticleSystemID = ParticleSystem(\"ps" + n(k) +
             "\") { EmitterType = LINE_HORIZONTAL; EmitterX = " + n(kEmitterInset) + "; EmitterY = " +
             n(y.h - kEmitterInset) + "; EmitterWidth = " + n(y.w - 2 * kEmitterInset) +
             "; AnimationID = \"gui/spark.pcx\"; BirthRate = " + n(kBirth) + "; BirthRateVariation = " +
             n(kBirthVar) + "; VelMX = " + n(kVelMX) + "; VelMXVariation = " + n(kVelMXVar) + "; VelMY = " +
             n(kVelMY) + "; VelMYVariation = " + n(kVelMYVar) + "; Life = " + n(kLife) +
             "; LifeVariation = " + n(kLifeVar) + "; }; },\n";
  }
  layer += "    GuiLayer(\"buttons\") { ChildID = {\n";
  for (int i = 0; i < kButtons; i++)
    layer += "      GuiButton(\"b" + std::to_string(i) + "\") { X = " + std::to_string(ButtonX(i)) + "; Y = " +
             std::to_string(ButtonY(i)) + "; StyleID = \"gui/button.gbs\"; TextID = \"" + s.captions[i] + "\"; }" +
             (i + 1 < kButtons ? ",\n" : "\n");
  benchlua::WriteFile("scene.gl.p", layer + "    }; }\n  };\n}\n");
}

// ---- the engine ----

void EngineStart() {
  // The particle births draw from rand, which the start-up seeds with the time.
  if (benchactor::EngineStart("frame_bench", [] { WriteGame(TheScene()); })) srand(1);
}

void EngineFrame() { benchactor::EngineStep(true); }

// ---- the plain program ----

namespace plain {

// An 8-bit PCX file into an 8-bit surface with its palette.
SDL_Surface *LoadPcx(const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) abort();
  std::vector<u8> d;
  for (int c; (c = fgetc(f)) != EOF;) d.push_back((u8)c);
  fclose(f);
  if (d.size() < 128 + 769) abort();
  int w = (d[8] | d[9] << 8) - (d[4] | d[5] << 8) + 1, h = (d[10] | d[11] << 8) - (d[6] | d[7] << 8) + 1;
  int bpl = d[66] | d[67] << 8;
  SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 8, 0, 0, 0, 0);
  SDL_LockSurface(s);
  size_t at = 128;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < bpl;) {
      u8 v = d[at++];
      int n = 1;
      if ((v & 0xC0) == 0xC0) n = v & 0x3F, v = d[at++];
      for (; n > 0; n--, x++)
        if (x < w) ((u8 *)s->pixels)[y * s->pitch + x] = v;
    }
  SDL_UnlockSurface(s);
  const u8 *pal = d.data() + d.size() - 768;
  SDL_Color colors[256];
  for (int i = 0; i < 256; i++) colors[i] = {pal[3 * i], pal[3 * i + 1], pal[3 * i + 2], 0};
  SDL_SetColors(s, colors, 0, 256);
  return s;
}

enum Key { OPAQUE, KEYED, SPRITE };

// In the display's format; sprites are run-length encoded by SDL on their first blit.
// The font sheet is keyed without: SDL's run-length blit of a rectangle inside a
// surface walks the runs from the row's start, which would make every glyph cost as
// much as the sheet's width.
SDL_Surface *Load(const std::string &path, Key key) {
  SDL_Surface *s8 = LoadPcx(path);
  SDL_Surface *s = SDL_DisplayFormat(s8);
  SDL_FreeSurface(s8);
  if (key != OPAQUE)
    SDL_SetColorKey(s, SDL_SRCCOLORKEY | (key == SPRITE ? SDL_RLEACCEL : 0), SDL_MapRGB(s->format, 255, 0, 255));
  return s;
}

struct Actor {
  i32 mx, my, vx, vy, animation, frame;
};
struct Particle {
  i32 vx, vy, mx, my, death;
};
struct Emitter {
  std::vector<Particle> live;
  i32 tick;
};

struct Program {
  SDL_Surface *screen, *tiles[kTileKinds], *sprites[kAnimations][kFrames], *spark, *face, *sheet, *cursor;
  std::vector<Actor> actors;
  Emitter emitters[kSystems];
  const Glyph *glyphOf[256];
  std::mt19937 random{1};
};

Program &Start() {
  static Program *p = [] {
    Program *q = new Program();
    if (!SDL_GetVideoSurface()) {
      benchactor::UseDummyDrivers();
      static std::string dir = benchstart::ScratchDir("frame_bench_plain");
      WriteGame(TheScene());
      atexit([] { benchstart::RemoveDir(dir); });
      if (SDL_Init(SDL_INIT_VIDEO) < 0 || !SDL_SetVideoMode(kViewW, kViewH, 16, SDL_HWSURFACE | SDL_DOUBLEBUF))
        abort();
    }
    q->screen = SDL_GetVideoSurface();
    for (int t = 0; t < kTileKinds; t++) q->tiles[t] = Load(TileName(t), OPAQUE);
    for (int a = 0; a < kAnimations; a++)
      for (int f = 0; f < kFrames; f++) q->sprites[a][f] = Load(SpriteName(a, f), SPRITE);
    q->spark = Load("gui/spark.pcx", SPRITE);
    q->face = Load("gui/face.pcx", SPRITE);
    q->sheet = Load("font/default_aliased.pcx", KEYED);
    q->cursor = Load("default_cursor.pcx", SPRITE);
    for (const benchactor::Spec &a : TheScene().actors) q->actors.push_back({a.mx, a.my, a.vx, a.vy, a.animation, 0});
    for (const Glyph &g : TheScene().glyphs) q->glyphOf[(u8)g.c] = &g;
    return q;
  }();
  return *p;
}

i32 Spread(std::mt19937 &random, i32 base, i32 v) { return base - v + (i32)(random() % (u32)(2 * v + 1)); }

void Tick(Program &p) {
  for (size_t i = p.actors.size(); i-- > 0;) {
    Actor &a = p.actors[i];
    a.frame = (a.frame + 1) % kFrames;
    if (a.mx + a.vx < 0 || a.mx + a.vx > kMaxMX) a.vx = -a.vx;
    if (a.my + a.vy < 0 || a.my + a.vy > kMaxMY) a.vy = -a.vy;
    a.mx += a.vx;
    a.my += a.vy;
  }
  for (int k = 0; k < kSystems; k++) {
    Emitter &e = p.emitters[k];
    const System &y = kSystemAt[k];
    for (i32 n = Spread(p.random, kBirth, kBirthVar); n > 0; n--) {
      i32 x = kEmitterInset + (i32)(p.random() % (u32)(y.w - 2 * kEmitterInset + 1));
      e.live.push_back({Spread(p.random, kVelMX, kVelMXVar), Spread(p.random, kVelMY, kVelMYVar), x * 1000,
                        (y.h - kEmitterInset) * 1000, e.tick + Spread(p.random, kLife, kLifeVar)});
    }
    for (size_t i = 0; i < e.live.size();) {
      Particle &q = e.live[i];
      q.mx += q.vx;
      q.my += q.vy;
      if (q.death < e.tick) {
        q = e.live.back();
        e.live.pop_back();
      } else {
        i++;
      }
    }
    e.tick++;
  }
}

void Blit(SDL_Surface *src, SDL_Rect *from, SDL_Surface *dst, i32 x, i32 y) {
  SDL_Rect at = {(Sint16)x, (Sint16)y, 0, 0};
  SDL_BlitSurface(src, from, dst, &at);
}

// The draw in its parts (kept apart, so that a profile shows each).
__attribute__((noinline)) void DrawTiles(Program &p) {
  const Scene &s = TheScene();
  for (int r = 0; r < kRows; r++)
    for (int c = 0; c < kCols; c++) Blit(p.tiles[s.cells[r][c]], nullptr, p.screen, c * kTile, r * kTile);
}

__attribute__((noinline)) void DrawActors(Program &p) {
  for (const Actor &a : p.actors) Blit(p.sprites[a.animation][a.frame], nullptr, p.screen, a.mx / 1000, a.my / 1000);
}

__attribute__((noinline)) void DrawParticles(Program &p) {
  for (int k = 0; k < kSystems; k++) {
    const System &y = kSystemAt[k];
    SDL_Rect clip = {(Sint16)y.x, (Sint16)y.y, (Uint16)y.w, (Uint16)y.h};
    SDL_SetClipRect(p.screen, &clip);
    for (const Particle &q : p.emitters[k].live) Blit(p.spark, nullptr, p.screen, y.x + q.mx / 1000, y.y + q.my / 1000);
  }
  SDL_SetClipRect(p.screen, nullptr);
}

__attribute__((noinline)) void DrawButtons(Program &p) {
  const Scene &s = TheScene();
  for (int i = 0; i < kButtons; i++) {
    Blit(p.face, nullptr, p.screen, ButtonX(i), ButtonY(i));
    int width = 0;
    for (char c : s.captions[i]) width += p.glyphOf[(u8)c]->w;
    i32 x = ButtonX(i) + (kButtonW - width) / 2, y = ButtonY(i) + (kButtonH - kGlyphH) / 2;
    for (char c : s.captions[i]) {
      const Glyph *g = p.glyphOf[(u8)c];
      SDL_Rect from = {(Sint16)g->x, (Sint16)g->y, (Uint16)g->w, (Uint16)kGlyphH};
      Blit(p.sheet, &from, p.screen, x, y);
      x += g->w;
    }
  }
}

void Draw(Program &p) {
  DrawTiles(p);
  DrawActors(p);
  DrawParticles(p);
  DrawButtons(p);
  Blit(p.cursor, nullptr, p.screen, 0, 0);
  SDL_Flip(p.screen);
}

void Frame() {
  Program &p = Start();
  Tick(p);
  Draw(p);
}

}  // namespace plain

// ---- timing ----

void Frames(void (*frame)(), long n) {
  for (long i = 0; i < n; i++) frame();
}

void BM_EngineFrame(benchmark::State &state) {
  EngineStart();
  Frames(EngineFrame, kWarmup);
  const u32 blits = videoBlitCount;
  for (auto _ : state) EngineFrame();
  state.counters["blits"] = benchmark::Counter((double)(videoBlitCount - blits) / (double)state.iterations());
}

void BM_PlainFrame(benchmark::State &state) {
  plain::Start();
  Frames(plain::Frame, kWarmup);
  for (auto _ : state) plain::Frame();
}

// Each iteration runs 50 engine frames, then 50 plain ones, each side on the CPU clock.
void BM_EnginePerPlain(benchmark::State &state) {
  EngineStart();
  plain::Start();
  Frames(EngineFrame, kWarmup);
  Frames(plain::Frame, kWarmup);
  double engine = 0, plainTime = 0;
  for (auto _ : state) {
    double t0 = benchlua::CpuNow();
    Frames(EngineFrame, 50);
    double t1 = benchlua::CpuNow();
    Frames(plain::Frame, 50);
    double t2 = benchlua::CpuNow();
    engine += t1 - t0;
    plainTime += t2 - t1;
  }
  state.counters["engine_per_plain"] = plainTime > 0 ? engine / plainTime : 0;
}

}  // namespace

BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnginePerPlain)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char **argv) {
  benchstart::RegisterOnce();
  if (benchlua::CountMode(argc, argv,
                          {{"frame",
                            [](long n) {
                              EngineStart();
                              Frames(EngineFrame, kWarmup + n);
                            }},
                           {"plain_frame", [](long n) { Frames(plain::Frame, kWarmup + n); }}},
                          {}))
    return 0;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
