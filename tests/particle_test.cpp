// Particle systems driven directly: births by rate and spread, the emitter shapes,
// motion in milli-pixels and the death box, the first update's lead time, the
// list's read-only counters, and drawing with an Image, an Animation or any other
// drawable resource into the small fake display of the image tests.
#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "e2e.h"
#include "fn_fixture.h"
#include "image_res_fixture.h"
#include "media/animation.h"
#include "media/blit.h"
#include "res/resprop.h"
#include "world/particle.h"

namespace {

class ParticleTest : public ImageResTest {
 protected:
  void SetUp() override {
    ImageResTest::SetUp();
    srand(27);
  }
  // A system emitting from a point at (10, 20) with the given settings.
  static ParticleSystem *NewSystem(const std::vector<std::pair<const char *, i32>> &settings = {},
                                   const char *name = "sparks") {
    ParticleSystem *ps = (ParticleSystem *)ResCreateWithPropFileByTypeID(ParticleSystemTypeID(), 0,
                                                                         name, nullptr);
    Set(ps, {{"EmitterType", PARTICLE_EMITTER_POINT}, {"EmitterX", 10}, {"EmitterY", 20}});
    Set(ps, settings);
    return ps;
  }
  static void Set(ParticleSystem *ps, const std::vector<std::pair<const char *, i32>> &settings) {
    for (const auto &s : settings) ASSERT_TRUE(ResPropSetInt(&ps->res, s.first, s.second)) << s.first;
  }
  static i32 Get(ParticleSystem *ps, const char *name) {
    i32 v = -99;
    EXPECT_TRUE(ResPropGetInt(&ps->res, name, &v)) << name;
    return v;
  }
  static std::vector<Particle *> Live(ParticleSystem *ps) {
    std::vector<Particle *> out;
    for (Particle *p = (Particle *)DeckFirst(&ps->psList); p; p = (Particle *)DeckNext(p))
      out.push_back(p);
    return out;
  }
  static std::vector<i32> DeathBox(ParticleSystem *ps) {
    return {Get(ps, "DeathMinX"), Get(ps, "DeathMinY"), Get(ps, "DeathMaxX"), Get(ps, "DeathMaxY")};
  }
  u16 PixelAt(int x, int y) const { return ((const u16 *)displayPixels.data())[y * 16 + x]; }
  // The display as a map from painted pixel to its colour.
  std::vector<std::pair<std::pair<int, int>, u16>> Painted() const {
    std::vector<std::pair<std::pair<int, int>, u16>> out;
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 16; x++)
        if (PixelAt(x, y)) out.push_back({{x, y}, PixelAt(x, y)});
    return out;
  }
};

TEST_F(ParticleTest, BirthsPerUpdateFollowTheRateAndItsSpread) {
  const struct {
    i32 rate, variation;
    std::set<i32> counts;  // every count seen over many updates
  } cases[] = {
      {3, 0, {3}},
      {0, 2, {0, 1, 2}},  // draws of -2..0 add none
      {5, 2, {3, 4, 5, 6, 7}},
      {-4, 1, {0}},
  };
  for (const auto &c : cases) {
    ParticleSystem *ps = NewSystem({{"BirthRate", c.rate}, {"BirthRateVariation", c.variation},
                                    {"Life", 100000}});
    std::set<i32> seen;
    for (int i = 0; i < 200; i++) {
      const i32 before = Get(ps, "SystemNum");
      ParticleSystemUpdate(ps);
      seen.insert(Get(ps, "SystemNum") - before);
    }
    EXPECT_EQ(seen, c.counts) << c.rate << " spread " << c.variation;
  }
  ParticleSystemUpdate(nullptr);
}

TEST_F(ParticleTest, APointParticleMovesUntilPastItsDeathTickAndBoundsTheDeathBox) {
  ParticleSystem *ps = NewSystem({{"BirthRate", 1}, {"VelMX", 1000}, {"Life", 2}});
  EXPECT_EQ(DeathBox(ps), (std::vector<i32>{0, 0, 0, 0}));
  ParticleSystemUpdate(ps);
  Set(ps, {{"BirthRate", 0}});
  ASSERT_EQ(Live(ps).size(), 1u);
  EXPECT_EQ(Live(ps)[0]->pMX, 11000);
  EXPECT_EQ(Live(ps)[0]->pMY, 20000);
  ParticleSystemUpdate(ps);
  ParticleSystemUpdate(ps);
  ASSERT_EQ(ps->psTick, 3);
  EXPECT_EQ(Live(ps).size(), 1u);
  EXPECT_EQ(DeathBox(ps), (std::vector<i32>{0, 0, 0, 0}));
  // Removed in the update that starts at tick 3, after its fourth move.
  ParticleSystemUpdate(ps);
  EXPECT_TRUE(Live(ps).empty());
  // The default box of 0, 0, 0, 0 takes in the place of death.
  EXPECT_EQ(DeathBox(ps), (std::vector<i32>{0, 0, 14, 20}));
}

TEST_F(ParticleTest, DeathPlacesAreWholePixelsTruncatedTowardZero) {
  const struct {
    i32 velX, velY, life;
    int updatesAlive;  // updates after which it is still there
    i32 x, y;          // where it died
  } cases[] = {
      {1000, 0, 2, 3, 14, 20},
      {-6700, -10250, 0, 1, -3, 0},  // -3.4 and -0.5 pixels
      {500, 0, -1, 0, 10, 20},       // dies in its first step
      {-1, 1, 4, 5, 9, 20},
  };
  for (const auto &c : cases) {
    ParticleSystem *ps = NewSystem({{"BirthRate", 1}, {"VelMX", c.velX}, {"VelMY", c.velY},
                                    {"Life", c.life}, {"DeathMinX", INT_MAX}, {"DeathMinY", INT_MAX},
                                    {"DeathMaxX", -INT_MAX}, {"DeathMaxY", -INT_MAX}});
    int alive = 0;
    for (int i = 0; i < 10; i++) {
      ParticleSystemUpdate(ps);
      Set(ps, {{"BirthRate", 0}});
      if (Live(ps).empty()) break;
      alive++;
    }
    EXPECT_EQ(alive, c.updatesAlive) << c.velX << "," << c.velY;
    EXPECT_EQ(DeathBox(ps), (std::vector<i32>{c.x, c.y, c.x, c.y})) << c.velX << "," << c.velY;
  }
}

TEST_F(ParticleTest, TheFirstUpdateRunsTheLeadTimeStepsAndNegativeLeadTimeNone) {
  const struct {
    i32 lead;
    i32 tickAfterFirst;
    size_t liveAfterFirst;
    i32 deathMaxX;
  } cases[] = {
      {5, 6, 0, 14},  // born and dead within the lead steps, four moves in
      {0, 1, 1, 0},
      {-3, 1, 1, 0},
      {INT_MIN, 1, 1, 0},
  };
  for (const auto &c : cases) {
    ParticleSystem *ps = NewSystem({{"BirthRate", 1}, {"VelMX", 1000}, {"Life", 2}, {"LeadTime", c.lead}});
    ParticleSystemUpdate(ps);
    EXPECT_EQ(ps->psTick, c.tickAfterFirst) << c.lead;
    EXPECT_EQ(Live(ps).size(), c.liveAfterFirst) << c.lead;
    EXPECT_EQ(Get(ps, "DeathMaxX"), c.deathMaxX) << c.lead;
    ParticleSystemUpdate(ps);
    EXPECT_EQ(ps->psTick, c.tickAfterFirst + 1) << c.lead;
  }
}

TEST_F(ParticleTest, EmittersSpreadBirthsOverTheirExtentWithoutDividingByZero) {
  const struct {
    i32 type, width, height;
    i32 minX, maxX, minY, maxY;
  } cases[] = {
      {PARTICLE_EMITTER_POINT, 5, 5, 10, 10, 20, 20},
      {PARTICLE_EMITTER_LINE_HORIZONTAL, 0, 5, 10, 10, 20, 20},
      {PARTICLE_EMITTER_LINE_HORIZONTAL, 4, 5, 10, 14, 20, 20},
      {PARTICLE_EMITTER_LINE_VERTICAL, 5, 3, 10, 10, 20, 23},
      {PARTICLE_EMITTER_PLANE, 2, 3, 10, 12, 20, 23},
      {PARTICLE_EMITTER_LINE_HORIZONTAL, -1, 5, 10, 10, 20, 20},
      {PARTICLE_EMITTER_LINE_VERTICAL, 5, -1, 10, 10, 20, 20},
      {PARTICLE_EMITTER_PLANE, -1, -1, 10, 10, 20, 20},
      {PARTICLE_EMITTER_PLANE, -4, 2, 10, 12, 20, 22},  // the remainder keeps the dividend's sign
      {0, 4, 4, 10, 10, 20, 20},
      {9, 4, 4, 10, 10, 20, 20},
  };
  for (const auto &c : cases) {
    ParticleSystem *ps = NewSystem({{"EmitterType", c.type}, {"EmitterWidth", c.width},
                                    {"EmitterHeight", c.height}, {"BirthRate", 300}, {"Life", 5}});
    ParticleSystemUpdate(ps);
    std::vector<i32> xs, ys;
    for (Particle *p : Live(ps)) {
      EXPECT_EQ(p->pMX % 1000, 0);
      EXPECT_EQ(p->pMY % 1000, 0);
      xs.push_back(p->pMX / 1000);
      ys.push_back(p->pMY / 1000);
    }
    ASSERT_EQ(xs.size(), 300u);
    const std::string row = "type " + std::to_string(c.type) + " " + std::to_string(c.width) + "x" +
                            std::to_string(c.height);
    EXPECT_EQ(*std::min_element(xs.begin(), xs.end()), c.minX) << row;
    EXPECT_EQ(*std::max_element(xs.begin(), xs.end()), c.maxX) << row;
    EXPECT_EQ(*std::min_element(ys.begin(), ys.end()), c.minY) << row;
    EXPECT_EQ(*std::max_element(ys.begin(), ys.end()), c.maxY) << row;
  }
}

TEST_F(ParticleTest, VelocityAndLifeSpreadsWrapAsOn32Bits) {
  const struct {
    i32 base, variation;
    std::set<i32> values;
  } cases[] = {
      {100, 2, {98, 99, 100, 101, 102}},
      {-5, 0, {-5}},
      {-5, -1, {-4}},  // the remainder by -1 is always 0
      {0, INT_MAX, {-INT_MAX}},
      {INT_MAX, 1, {INT_MAX - 1, INT_MAX, INT_MIN}},
  };
  for (const auto &c : cases) {
    ParticleSystem *ps = NewSystem({{"BirthRate", 200}, {"Life", 1000}, {"VelMX", c.base},
                                    {"VelMXVariation", c.variation}, {"VelMY", c.base},
                                    {"VelMYVariation", c.variation}});
    ParticleSystemUpdate(ps);
    std::set<i32> vx, vy;
    for (Particle *p : Live(ps)) vx.insert(p->pVelMX), vy.insert(p->pVelMY);
    EXPECT_EQ(vx, c.values) << c.base << " spread " << c.variation;
    EXPECT_EQ(vy, c.values) << c.base << " spread " << c.variation;
  }
  ParticleSystem *ps = NewSystem({{"BirthRate", 200}, {"Life", 5}, {"LifeVariation", 1}});
  ParticleSystemUpdate(ps);
  std::set<i32> deaths;
  for (Particle *p : Live(ps)) deaths.insert(p->pDeathTick);
  EXPECT_EQ(deaths, (std::set<i32>{4, 5, 6}));
}

TEST_F(ParticleTest, ListCountersShowTheListAndRefuseToBeSet) {
  ParticleSystem *ps = NewSystem({{"BirthRate", 3}, {"Life", 0}});
  EXPECT_EQ(Get(ps, "SystemSize"), PARTICLE_LIST_BYTES);
  ParticleSystemUpdate(ps);
  EXPECT_EQ(Get(ps, "SystemNum"), 3);
  EXPECT_EQ(Get(ps, "SystemFree"), 0);
  Set(ps, {{"BirthRate", 0}});
  ParticleSystemUpdate(ps);
  EXPECT_EQ(Get(ps, "SystemNum"), 0);
  EXPECT_EQ(Get(ps, "SystemFree"), 3);
  for (const char *name : {"SystemSize", "SystemNum", "SystemFree"})
    EXPECT_FALSE(ResPropSetInt(&ps->res, name, 1000)) << name;
  EXPECT_EQ(Get(ps, "SystemSize"), PARTICLE_LIST_BYTES);
  EXPECT_EQ(Get(ps, "SystemNum"), 0);
  EXPECT_EQ(Get(ps, "SystemFree"), 3);
  // Births reuse the freed nodes before the list grows.
  Set(ps, {{"BirthRate", 2}, {"Life", 50}});
  ParticleSystemUpdate(ps);
  EXPECT_EQ(Get(ps, "SystemFree"), 1);
  Set(ps, {{"BirthRate", 400}});
  ParticleSystemUpdate(ps);
  EXPECT_EQ(Get(ps, "SystemNum"), 402);
  EXPECT_EQ(Get(ps, "SystemSize"), ps->psList.capacityBytes);
  EXPECT_GE(Get(ps, "SystemSize"), 402 * (i32)sizeof(Particle));
}

// Settings that once froze the engine for seconds and ran it out of memory: every
// update stays within the cap, the births past it are made and drawn not at all,
// and each system says so once.
TEST_F(ParticleTest, BirthsStopAtTheCapWithOneWarningPerSystemAndNoRandomDrawsPastIt) {
  const struct {
    const char *name;
    std::vector<std::pair<const char *, i32>> settings;
    int updates;
    i32 tickAfterFirst;
  } cases[] = {
      {"huge", {{"BirthRate", 1000000000}, {"Life", 1000}}, 3, 1},
      {"dense", {{"BirthRate", 1000000}, {"Life", 100}}, 205, 1},  // refills after each die-off
      {"led", {{"BirthRate", 1000000000}, {"LeadTime", 2000000000}, {"Life", 2100000000}}, 3,
       2000000001},
  };
  for (const auto &c : cases) {
    ParticleSystem *ps = NewSystem(c.settings, c.name);
    srand(9);
    ParticleSystemUpdate(ps);
    const int next = rand();
    // The birth count, then three numbers for each birth of a point emitter up to the cap.
    srand(9);
    for (int i = 0; i < 1 + 3 * PARTICLE_MAX; i++) rand();
    EXPECT_EQ(next, rand()) << c.name;
    EXPECT_EQ(Get(ps, "SystemNum"), PARTICLE_MAX) << c.name;
    EXPECT_EQ(ps->psTick, c.tickAfterFirst) << c.name;
    i32 most = 0;
    for (int i = 1; i < c.updates; i++) {
      ParticleSystemUpdate(ps);
      most = std::max(most, Get(ps, "SystemNum"));
    }
    EXPECT_EQ(most, PARTICLE_MAX) << c.name;
  }
  // A full system's update draws only its birth count.
  ParticleSystem *full = NewSystem({{"BirthRate", 1000000000}, {"Life", 1000}}, "full");
  ParticleSystemUpdate(full);
  srand(4);
  ParticleSystemUpdate(full);
  const int next = rand();
  srand(4);
  rand();
  EXPECT_EQ(next, rand());
  const std::string log = ReadFile("warning.log");
  for (const char *name : {"huge", "dense", "led", "full"}) {
    const std::string line = std::string("wrn: ParticleSystemUpdate: ") + name +
                             " - BirthRate exceeds the cap of 65536 particles; births beyond it "
                             "are skipped\n";
    const size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << name << "\n" << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << name << " warned twice";
  }
}

// The first update's lead steps, taken at once, leave what stepping every lead tick
// leaves: the tick, the particles in their order, the death box, the list's
// counters and nodes (so later births take the same nodes) and the random numbers.
TEST_F(ParticleTest, TheLeadTimeWarmUpLeavesWhatSteppingEveryLeadTickLeaves) {
  const struct {
    std::vector<std::pair<const char *, i32>> settings;
    bool rewound;  // psTick back at 0 with particles of earlier ticks, as after 2^32 ticks
  } cases[] = {
      {{{"BirthRate", 6}, {"Life", 4}, {"LifeVariation", 4}, {"VelMX", 700}, {"VelMXVariation", 900}},
       false},
      {{{"EmitterType", PARTICLE_EMITTER_PLANE}, {"EmitterWidth", 30}, {"EmitterHeight", 9},
        {"BirthRate", 20}, {"BirthRateVariation", 5}, {"Life", 10}, {"LifeVariation", 12},
        {"VelMX", -300}, {"VelMXVariation", 2000}, {"VelMY", 50}, {"VelMYVariation", 3000}},
       false},
      {{{"BirthRate", 3}, {"Life", -2}, {"VelMY", -1500}}, false},  // all die in the first step
      {{{"BirthRate", 4}, {"Life", 2}, {"LifeVariation", 6}, {"VelMX", INT_MAX}, {"VelMXVariation", 3},
        {"VelMY", INT_MIN}}, false},  // positions wrap
      {{{"BirthRate", 5}, {"Life", 6}, {"LifeVariation", 6}, {"VelMX", 1200}, {"VelMYVariation", 800}},
       true},
  };
  auto run = [&](const std::vector<std::pair<const char *, i32>> &settings, bool rewound, i32 lead,
                 bool stepwise, int *next) {
    srand(31);
    ParticleSystem *ps = NewSystem(settings);
    if (rewound) {
      for (int i = 0; i < 4; i++) ParticleSystemUpdate(ps);
      ps->psTick = 0;
    }
    Set(ps, {{"LeadTime", stepwise ? 0 : lead}});
    ParticleSystemUpdate(ps);
    if (stepwise)
      for (i32 i = 0; i < lead; i++) ParticleSystemStep(ps);
    *next = rand();
    return ps;
  };
  auto expectSame = [&](ParticleSystem *a, ParticleSystem *b, const std::string &row) {
    EXPECT_EQ(a->psTick, b->psTick) << row;
    EXPECT_EQ(DeathBox(a), DeathBox(b)) << row;
    for (const char *counter : {"SystemNum", "SystemFree", "SystemSize"})
      EXPECT_EQ(Get(a, counter), Get(b, counter)) << row << " " << counter;
    const Deck &da = a->psList, &db = b->psList;
    EXPECT_EQ(std::vector<i32>({da.head, da.tail, da.freeHead, da.freeTail}),
              std::vector<i32>({db.head, db.tail, db.freeHead, db.freeTail}))
        << row;
    // Every node handed out, live or free: its links and its particle's bytes (the
    // padding after them was never written).
    ASSERT_EQ(da.count + da.freeCount, db.count + db.freeCount) << row;
    int differ = 0;
    for (i32 i = 0; i < da.count + da.freeCount; i++)
      differ += memcmp(da.nodes + (size_t)i * da.nodeSize, db.nodes + (size_t)i * db.nodeSize,
                       DECK_NODE_HEADER + sizeof(Particle)) != 0;
    EXPECT_EQ(differ, 0) << row;
  };
  int row = 0;
  for (const auto &c : cases) {
    for (i32 lead : {1, 2, 5, 17, 40}) {
      const std::string name = "case " + std::to_string(row) + " lead " + std::to_string(lead);
      int nextA = 0, nextB = 0;
      ParticleSystem *a = run(c.settings, c.rewound, lead, false, &nextA);
      ParticleSystem *b = run(c.settings, c.rewound, lead, true, &nextB);
      EXPECT_EQ(nextA, nextB) << name;
      EXPECT_EQ(a->psTick, lead + 1) << name;
      expectSame(a, b, name);
      // Later births and deaths go on alike.
      for (ParticleSystem *ps : {a, b}) {
        srand(77);
        for (int i = 0; i < 30; i++) ParticleSystemUpdate(ps);
      }
      expectSame(a, b, name + " then 30 updates");
    }
    row++;
  }
}

TEST_F(ParticleTest, ALongLeadTimeEndsWhereSteppingEveryTickWould) {
  const struct {
    i32 lead, life, velX;
    size_t live;
    i32 tick;          // psTick after the first update
    i32 at;            // where the survivor is, or where it died
  } cases[] = {
      {2000000000, 5, 1000, 0, 2000000001, 17},  // dies after 7 moves
      {2000000000, -7, 1000, 0, 2000000001, 11},  // dies in the first step
      {INT_MAX, INT_MAX, 3, 1, INT_MIN, 0},        // never dies; 3 x 2^31 milli-pixels wrap
      {INT_MAX, INT_MAX - 1, 1000, 0, INT_MIN, 10},  // dies in the last lead step: 2^31 pixels wrap to none
  };
  for (const auto &c : cases) {
    ParticleSystem *ps = NewSystem({{"BirthRate", 1}, {"Life", c.life}, {"VelMX", c.velX},
                                    {"LeadTime", c.lead}, {"DeathMinX", INT_MAX},
                                    {"DeathMaxX", INT_MIN}});
    ParticleSystemUpdate(ps);
    EXPECT_EQ(ps->psTick, c.tick) << c.lead << " " << c.life;
    ASSERT_EQ(Live(ps).size(), c.live) << c.lead << " " << c.life;
    if (c.live) {
      EXPECT_EQ(Live(ps)[0]->pMX, (i32)(10000u + 3u * 0x80000000u));
      EXPECT_EQ(Get(ps, "DeathMaxX"), INT_MIN);
    } else {
      EXPECT_EQ(DeathBox(ps)[0], c.at) << c.lead << " " << c.life;
      EXPECT_EQ(DeathBox(ps)[2], c.at) << c.lead << " " << c.life;
    }
  }
}

// Five 1 x 1 frames: magenta (transparent), red, green, blue, white.
const std::vector<u32> kFramePal = {0xFF00FF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
std::string Dot(u8 colour) { return imagetest::MakePcx8(1, 1, {colour}, kFramePal); }
u16 Colour(u8 index) { return imagetest::Pixel565(kFramePal[index]); }

TEST_F(ParticleTest, ImagesAndOtherDrawablesAreDrawnAtEachParticleWithinTheClip) {
  Put("dot.pcx", Dot(1));
  Put("dot.pcx.p", "{\nOffsetX = 1;\nOffsetY = 2;\n}\n");
  Image *dot = Load("dot.pcx");
  AnimationPlayer *player =
      (AnimationPlayer *)ResCreateWithPropFileByTypeID(AnimationPlayerTypeID(), 0, nullptr, nullptr);
  AnimationPlayerSetAnimation(player, dot->res.rID, -1);
  ParticleSystem *ps = NewSystem({{"BirthRate", 3}, {"Life", 100}});
  ParticleSystemUpdate(ps);
  const i32 places[3][2] = {{2000, 1000}, {-1500, 0}, {20000, 0}};
  for (int i = 0; i < 3; i++) Live(ps)[i]->pMX = places[i][0], Live(ps)[i]->pMY = places[i][1];
  // The player draws through its own procedure, which adds the same offsets.
  for (i32 target : {dot->res.rID, player->res.rID}) {
    Set(ps, {{"AnimationID", target}});
    std::fill(displayPixels.begin(), displayPixels.end(), 0);
    VideoResetClip(&display);
    ParticleSystemDraw(ps, 3, 1);
    // (2, 1) and (-1, 0) plus the origin and the offsets; (20, 0) is off the display.
    EXPECT_EQ(Painted(), (std::vector<std::pair<std::pair<int, int>, u16>>{
                             {{3, 3}, Colour(1)}, {{6, 4}, Colour(1)}}))
        << target;
    std::fill(displayPixels.begin(), displayPixels.end(), 0);
    VideoSetClip(&display, 0, 0, 4, 7, nullptr);
    ParticleSystemDraw(ps, 3, 1);
    EXPECT_EQ(Painted(), (std::vector<std::pair<std::pair<int, int>, u16>>{{{3, 3}, Colour(1)}}))
        << target;
  }
  // The statistics count every particle's blit and its pixels, drawn or clipped away.
  Set(ps, {{"AnimationID", dot->res.rID}});
  VideoResetClip(&display);
  const u32 blits = videoBlitCount;
  const double pixels = videoBlitPixels;
  ParticleSystemDraw(ps, 3, 1);
  EXPECT_EQ(videoBlitCount - blits, 2u);
  EXPECT_EQ(videoBlitPixels - pixels, 2.0);
  // Nothing to draw with: no id, or an id that no longer resolves.
  VideoResetClip(&display);
  std::fill(displayPixels.begin(), displayPixels.end(), 0);
  for (i32 target : {-1, dot->res.rID + RES_ID_SLOTS}) {
    Set(ps, {{"AnimationID", target}});
    ParticleSystemDraw(ps, 3, 1);
  }
  ParticleSystemDraw(nullptr, 0, 0);
  EXPECT_TRUE(Painted().empty());
}

TEST_F(ParticleTest, ManyParticlesOfAnImageAreEachDrawnAndCounted) {
  Put("dot.pcx", Dot(2));
  Put("dot.pcx.p", "{\nOffsetX = -1;\nOffsetY = 1;\n}\n");
  Image *dot = Load("dot.pcx");
  ParticleSystem *ps = NewSystem({{"BirthRate", 300}, {"Life", 100}});
  ParticleSystemUpdate(ps);
  ASSERT_EQ(Live(ps).size(), 300u);
  Set(ps, {{"AnimationID", dot->res.rID}});
  // Particles over and around the display, each of the places its own pixel or none.
  std::vector<std::pair<std::pair<int, int>, u16>> want;
  u32 visible = 0;
  int i = 0;
  for (Particle *p : Live(ps)) {
    const int px = i % 30 - 7, py = i / 30 - 2;
    p->pMX = px * 1000, p->pMY = py * 1000;
    const int x = px + 3 - 1, y = py + 1 + 1;
    if (x >= 0 && x < 16 && y >= 0 && y < 8) {
      visible++;
      want.push_back({{x, y}, Colour(2)});
    }
    i++;
  }
  std::sort(want.begin(), want.end(), [](const auto &a, const auto &b) {
    return a.first.second != b.first.second ? a.first.second < b.first.second : a.first.first < b.first.first;
  });
  VideoResetClip(&display);
  std::fill(displayPixels.begin(), displayPixels.end(), 0);
  const u32 blits = videoBlitCount;
  ParticleSystemDraw(ps, 3, 1);
  EXPECT_EQ(Painted(), want);
  EXPECT_EQ(videoBlitCount - blits, visible);
}

TEST_F(ParticleTest, AnimationFramesFollowDeathTickPlusTickAndNeverDivideByZero) {
  for (int i = 1; i <= 4; i++) Put("spark/f" + std::to_string(i) + ".pcx", Dot((u8)i));
  Animation *a = (Animation *)ResByName("spark/f.anm", 0);
  ASSERT_EQ(a->res.rTypeID, AnimationTypeID());
  ParticleSystem *ps = NewSystem({{"BirthRate", 4}, {"Life", 100}, {"AnimationID", a->res.rID}});
  ParticleSystemUpdate(ps);
  ASSERT_EQ(ps->psTick, 1);
  // Born in the same tick, they differ only in lifetime.
  for (int i = 0; i < 4; i++) Live(ps)[i]->pMX = i * 1000, Live(ps)[i]->pMY = -20000, Live(ps)[i]->pDeathTick = 10 + i;
  const struct {
    i32 frameCount;
    std::vector<i32> colours;  // of the pixels (0, 0) .. (3, 0); 0 nothing drawn
  } cases[] = {
      {4, {4, 1, 2, 3}},  // frames 3, 0, 1, 2
      {6, {0, 1, 2, 3}},  // frame 5 was never loaded
      {3, {3, 1, 2, 3}},
      {0, {0, 0, 0, 0}},
      {-2, {0, 0, 0, 0}},
      {PARTICLE_FRAME_CACHE_MAX, {0, 0, 0, 0}},  // frames 11 .. 14 were never loaded
  };
  for (const auto &c : cases) {
    a->FrameCount = c.frameCount;
    std::fill(displayPixels.begin(), displayPixels.end(), 0);
    ParticleSystemDraw(ps, 0, 20);
    std::vector<i32> got;
    for (int x = 0; x < 4; x++) {
      i32 colour = 0;
      for (u8 k = 1; k <= 4; k++)
        if (PixelAt(x, 0) == Colour(k)) colour = k;
      got.push_back(colour);
    }
    EXPECT_EQ(got, c.colours) << c.frameCount;
  }
  // Past 2^31 ticks the sum wraps negative; the frame still counts from the true sum.
  a->FrameCount = 4;
  ps->psTick = INT_MAX;
  std::fill(displayPixels.begin(), displayPixels.end(), 0);
  ParticleSystemDraw(ps, 0, 20);
  EXPECT_EQ(PixelAt(0, 0), Colour(2));
  EXPECT_EQ(PixelAt(3, 0), Colour(1));
  a->FrameCount = PARTICLE_FRAME_CACHE_MAX + 1;
  EXPECT_EXIT(ParticleSystemDraw(ps, 0, 0), ExitedWith(314), "");
  EXPECT_TRUE(Logged("error.log", "err: ParticleSystemDraw: Size of frame res* cache exceeded\n"))
      << ReadFile("error.log");
}

// The settings that froze the engine, each in a view of a running engine: every
// view animates and draws, each capped system warns, and "quit" ends the run.
TEST(ParticleE2E, ExtremeSettingsKeepTheEngineAnsweringQuit) {
  E2EGame game({
      {"autoexec.q7", "{\n  @BOOT\n  {\n    ResByName(\"fx.gl\");\n  }\n}\n"},
      {"dot.pcx", E2ESolidPcx8(2, 2, 0xFFC040)},
      {"log.q7", "{\n  @animate { LogStr(0, \"animate %s\\n\", ResName(SELF)); }\n}\n"},
      {"fx.gl.p",
       "{\n  ChildID = {\n"
       "    GuiParticleSystem(\"huge\") { Width = 640; Height = 480; ScriptID = \"log.q7\";\n"
       "      ParticleSystemID = ParticleSystem(\"huge\") { EmitterType = PLANE; EmitterWidth = 639;\n"
       "        EmitterHeight = 479; BirthRate = 1000000000; Life = 50; AnimationID = \"dot.pcx\"; }; },\n"
       "    GuiParticleSystem(\"lead\") { Width = 640; Height = 480; ScriptID = \"log.q7\";\n"
       "      ParticleSystemID = ParticleSystem(\"lead\") { EmitterType = PLANE; EmitterWidth = 639;\n"
       "        EmitterHeight = 479; BirthRate = 1000; LeadTime = 2000000000; Life = 100;\n"
       "        LifeVariation = 100; AnimationID = \"dot.pcx\"; }; },\n"
       "    GuiParticleSystem(\"dense\") { Width = 640; Height = 480; ScriptID = \"log.q7\";\n"
       "      ParticleSystemID = ParticleSystem(\"dense\") { EmitterType = PLANE; EmitterWidth = 639;\n"
       "        EmitterHeight = 479; BirthRate = 1000000; Life = 100; AnimationID = \"dot.pcx\"; }; }\n"
       "  };\n}\n"},
  });
  const E2EResult r = game.Run({"!wait boot.log startup complete", "!wait boot.log animate fx.gl/dense",
                                "!wait warning.log ParticleSystemUpdate: dense", "quit"},
                               120000);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << game.Read("error.log");
  const std::string log = game.Read("boot.log");
  for (const char *name : {"huge", "lead", "dense"})
    EXPECT_NE(log.find(std::string("animate fx.gl/") + name + "\n"), std::string::npos) << name;
  const std::string warnings = game.Read("warning.log");
  EXPECT_NE(warnings.find("ParticleSystemUpdate: huge - BirthRate exceeds the cap"), std::string::npos)
      << warnings;
  EXPECT_EQ(warnings.find("ParticleSystemUpdate: lead"), std::string::npos) << warnings;
}

// Through the real engine: the type is there from start-up, a property file
// names the emitter by its constant, and the list's counters written to a
// file come back as the list's own.
TEST(ParticleScript, PropertyFilesSetTheEmitterButNotTheListCounters) {
  FnExpectCases(FnRunCases(
      {
          {'i', "ResPropGetInt(ps, \"EmitterType\")", "4"},
          {'i', "ResPropGetInt(ps, \"EmitterWidth\")", "-1"},
          {'i', "ResPropGetResID(ps, \"AnimationID\")", "-1"},
          {'i', "ResPropGetInt(ps, \"SystemSize\")", "8192"},
          {'i', "ResPropGetInt(ps, \"SystemNum\")", "0"},
          {'i', "ResPropSetInt(ps, \"SystemNum\", 5)", "0"},
          {'i', "ResPropGetInt(ps, \"DeathMinX\")", "-3"},
          {'i', "ResPropGetInt(ps, \"DeathMaxY\")", "0"},
          {'i', "ResSaveAs(ps, \"saved.p\")", "1"},
          {'i', "ResPropGetInt(ResCreateWithPropFile(\"ParticleSystem\", \"copy\", \"saved.p\"), "
                "\"EmitterType\")",
           "4"},
          {'i', "ResPropGetInt(ResByName(\"copy\"), \"SystemSize\")", "8192"},
      },
      "    resid ps;\n    ps = ResCreateWithPropFile(\"ParticleSystem\", \"sparks\", \"sparks.p\");\n",
      {{"sparks.p",
        "{\nEmitterType = PLANE;\nEmitterWidth = -1;\nSystemSize = 5;\nSystemNum = 99;\n"
        "SystemFree = 7;\nDeathMinX = -3;\n}\n"}}));
}

}  // namespace
