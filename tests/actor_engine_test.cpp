// Actors driven by scripts in the running engine: the boot script makes and lists
// them, "nextframe" walks them, a frame draws them.
#include <string>
#include <vector>

#include "actor_engine.h"

namespace {

// Q7 lines of @BOOT that make an actor, set its properties and add it to the list.
// Each property is "Name=value"; a value in quotes is a resource name.
std::string MakeActor(const std::string &name, const std::string &script,
                      const std::vector<std::string> &props = {}, bool add = true) {
  std::string q7 = "    a = ResCreate(\"Actor\", \"" + name + "\");\n";
  q7 += "    ResPropSetResID(a, \"ScriptID\", ResByName(\"" + script + "\"));\n";
  for (const std::string &p : props) {
    // "VelMX=1500" splits into the key VelMX and the value 1500.
    std::string key = p.substr(0, p.find('=')), value = p.substr(p.find('=') + 1);
    // The value keeps its quotes, so it drops into the script as a ready string literal.
    if (value[0] == '"')
      q7 += "    ResPropSetResID(a, \"" + key + "\", ResByName(" + value + "));\n";
    else
      q7 += "    ResPropSetInt(a, \"" + key + "\", " + value + ");\n";
  }
  // Passing add as false lets a test list the actor later, at a position of its choosing.
  if (add) q7 += "    ActorAddToTileMap(a, RES_INVALID);\n";
  return q7;
}

// Declares the one variable that all MakeActor snippets assign. A body that needs an actor after
// making another must first copy its id, as the tests below do with keep1 and leaver.
std::string Boot(const std::string &body) {
  return "{\n  @BOOT\n  {\n    resid a;\n" + body + "  }\n}\n";
}

// Logs the label and the actor it runs for.
std::string Logging(const char *label, const std::string &more = "") {
  // Skipping the first character drops the "@", so "@ANIMATE" logs "ANIMATE a1". The extra lines
  // run after the log call, so an event that releases actors has already been recorded.
  return std::string("{\n  ") + label + "\n  {\n    LogStr(0, \"" + (label + 1) +
         " %s\\n\", ResName(SELF));\n" + more + "  }\n}\n";
}

// Gives the actors that show it a 4 by 4 box, which the hit test and the view query need.
const std::string kDot = E2EMakePcx8(4, 4);

// The actor "still" has a velocity and is listed last, so it would log first and move if
// DontAnimate did not hold back both its event and its step.
TEST_F(ActorEngineTest, EachTickMovesActorsLastFirstByVelocityAfterTheirAnimateEvent) {
  Start({{"walker.q7", Logging("@ANIMATE", "    ResPropSetInt(SELF, \"VelMY\", ResPropGetInt(SELF, "
                                           "\"VelMY\") + 100);\n")},
         {"dot.pcx", kDot},
         {"autoexec.q7",
          Boot(MakeActor("a1", "walker.q7", {"VelMX=1500", "AnimationID=\"dot.pcx\""}) +
               MakeActor("a2", "walker.q7", {"VelMX=-700", "MX=300"}) +
               MakeActor("still", "walker.q7", {"VelMX=1000", "VelMY=1000", "DontAnimate=1"}))}});
  CommandExec("nextframe");
  CommandExec("nextframe");
  // Two ticks give two rounds, each from the end of the list: a2 was added after a1.
  EXPECT_EQ(Logged("ANIMATE "), (std::vector<std::string>{"ANIMATE a2", "ANIMATE a1", "ANIMATE a2",
                                                          "ANIMATE a1"}))
      << Read("error.log");
  struct Want {
    const char *name;
    i32 mx, my;
  } wants[] = {
      {"a1", 3000, 300},   // the event's new VelMY counts in its own tick: 100, then 200
      {"a2", -1100, 300},  // -1100 milli-pixels is pixel -1
      {"still", 0, 0},
  };
  for (const Want &w : wants) {
    Actor *a = Named(w.name);
    ASSERT_NE(a, nullptr) << w.name;
    EXPECT_EQ(a->MX, w.mx) << w.name;
    EXPECT_EQ(a->MY, w.my) << w.name;
  }
  // The filed actor is found where it went.
  EXPECT_EQ(ActorListHitTest(&list, 0, 0, 3, 0), Named("a1"));
}

// The first broadcast covers the plain case with three actors. For the second, six are listed: g1,
// g2, g3, p1, p2 and leaver. The leaver is made before the mark, so its own release spares it, but
// it is listed last, so it hears the label while the pair still sits below it.
TEST_F(ActorEngineTest, BroadcastRunsItsLabelOnEveryActorLastFirst) {
  // Both scripts are loaded ahead of the mark so that releasing the pair does not take them along.
  Start({{"greeter.q7", Logging("@hello")},
         {"leaver.q7", "{\n  @hello\n  {\n    LogStr(0, \"hello %s\\n\", ResName(SELF));\n"
                       "    Release(\"pair\");\n  }\n}\n"},
         {"autoexec.q7",
          Boot("    ResByName(\"greeter.q7\"); ResByName(\"leaver.q7\");\n" + MakeActor("g1", "greeter.q7") +
               MakeActor("g2", "greeter.q7") + MakeActor("g3", "greeter.q7") +
               "    ActorBroadcastEvent(RES_INVALID, \"@hello\");\n" +
               MakeActor("leaver", "leaver.q7", {}, false) + "    resid leaver; leaver = a;\n    Mark(\"pair\");\n" +
               MakeActor("p1", "greeter.q7") + MakeActor("p2", "greeter.q7") +
               "    ActorAddToTileMap(leaver, RES_INVALID);\n"
               "    ActorBroadcastEvent(RES_INVALID, \"@hello\");\n")}});
  // The leaver releases the pair; the walk keeps its starting range, so the leaver,
  // moved down into a freed slot, hears the label again, and the pair never does.
  EXPECT_EQ(Logged("hello "), (std::vector<std::string>{"hello g3", "hello g2", "hello g1", "hello leaver",
                                                        "hello leaver", "hello g3", "hello g2", "hello g1"}))
      << Read("error.log");
}

// Layer 0 is drawn first and so ends up underneath, whatever the names "front" and "back" suggest.
// The actors are made in the order back, front, middle, so neither list order nor its reverse
// could give the expected result.
TEST_F(ActorEngineTest, DrawSendsDrawToTheActorsInTheViewLayerByLayer) {
  Start({{"painter.q7", Logging("@DRAW")},
         {"dot.pcx", kDot},
         {"autoexec.q7",
          Boot(MakeActor("back", "painter.q7", {"ZOrder=2", "MX=10000", "MY=10000", "AnimationID=\"dot.pcx\""}) +
               MakeActor("front", "painter.q7", {"ZOrder=0", "MX=12000", "MY=10000", "AnimationID=\"dot.pcx\""}) +
               MakeActor("middle", "painter.q7", {"ZOrder=1", "MX=600000", "MY=400000", "AnimationID=\"dot.pcx\""}) +
               MakeActor("far", "painter.q7", {"MX=1500000", "MY=1500000", "AnimationID=\"dot.pcx\""}) +
               MakeActor("hidden", "painter.q7", {"Hidden=1", "MX=20000", "AnimationID=\"dot.pcx\""}))}});
  // Shifts the whole list 5 pixels right on the display.
  screenX = 5;
  Frame();
  EXPECT_EQ(Logged("DRAW "), (std::vector<std::string>{"DRAW front", "DRAW middle", "DRAW back"}))
      << Read("error.log");
  // Map position 10000 is pixel 10, plus the shift of 5.
  EXPECT_EQ(Named("back")->ScreenX, 15);
  EXPECT_EQ(Named("middle")->ScreenY, 400);
  // Pixel 1500 lies outside the 640 by 480 view, so the draw never gives this actor a screen
  // position; otherwise it would be 1505.
  EXPECT_EQ(Named("far")->ScreenX, 0);
}

// The list is keep1, d1, keep2, d2, d3, so the wave is interleaved with the survivors and its
// release closes gaps on both sides of keep2. The walk starts at d3, whose event removes all three
// wave actors, and must still reach keep2 and keep1 exactly once in that tick.
TEST_F(ActorEngineTest, ActorsReleasedDuringTheWalkLeaveTheOthersMoving) {
  Start({{"keep.q7", Logging("@ANIMATE")},
         // Releases the wave, itself included, and spawns the next one into the same memory.
         {"doomed.q7",
          "{\n  @ANIMATE\n  {\n    resid n;\n    LogStr(0, \"ANIMATE %s\\n\", ResName(SELF));\n"
          "    Release(\"wave\");\n"
          "    n = ResCreate(\"Actor\", \"n1\"); ResPropSetInt(n, \"VelMX\", 5);\n"
          "    n = ResCreate(\"Actor\", \"n2\"); ResPropSetInt(n, \"VelMX\", 5);\n"
          "    n = ResCreate(\"Actor\", \"n3\"); ResPropSetInt(n, \"VelMX\", 5);\n  }\n}\n"},
         {"dot.pcx", kDot},
         {"autoexec.q7",
          Boot("    ResByName(\"keep.q7\"); ResByName(\"doomed.q7\"); ResByName(\"dot.pcx\");\n" +
               MakeActor("keep1", "keep.q7", {"VelMX=1000", "AnimationID=\"dot.pcx\""}, false) +
               "    resid keep1; keep1 = a;\n" +
               MakeActor("keep2", "keep.q7", {"VelMX=1000", "MY=50000", "AnimationID=\"dot.pcx\""}, false) +
               "    resid keep2; keep2 = a;\n    Mark(\"wave\");\n"
               "    ActorAddToTileMap(keep1, RES_INVALID);\n" +
               MakeActor("d1", "keep.q7", {"AnimationID=\"dot.pcx\""}) +
               "    ActorAddToTileMap(keep2, RES_INVALID);\n" +
               MakeActor("d2", "keep.q7", {"MX=900000", "AnimationID=\"dot.pcx\""}) +
               MakeActor("d3", "doomed.q7", {"MY=900000", "AnimationID=\"dot.pcx\""}))}});
  // Confirms that boot listed all five, so the count of 2 further down really comes from the
  // release.
  ASSERT_EQ(list.alIndex.count, 5) << Read("error.log");
  CommandExec("nextframe");
  CommandExec("nextframe");
  // The first tick logs d3 and both survivors, the second just the survivors.
  EXPECT_EQ(Logged("ANIMATE "), (std::vector<std::string>{"ANIMATE d3", "ANIMATE keep2", "ANIMATE keep1",
                                                          "ANIMATE keep2", "ANIMATE keep1"}))
      << Read("error.log");
  EXPECT_EQ(list.alIndex.count, 2);
  for (const char *name : {"d1", "d2", "d3"}) EXPECT_EQ(Named(name), nullptr) << name;
  // The spawned actors are in no list: nothing moved them.
  for (const char *name : {"n1", "n2", "n3"}) {
    ASSERT_NE(Named(name), nullptr) << name;
    // Their velocity of 5 would show here as a non-zero MX if the walk still stepped the released
    // actors' memory.
    EXPECT_EQ(Named(name)->MX, 0) << name;
  }
  // Two ticks at 1000 each: a survivor skipped or stepped twice in the first tick would miss 2000.
  EXPECT_EQ(Named("keep1")->MX, 2000);
  EXPECT_EQ(Named("keep2")->MX, 2000);
  // The point is keep2's top-left corner after the move, at pixel (2, 50); keep1 is far above it
  // at row 0.
  EXPECT_EQ(ActorListHitTest(&list, 0, 0, 2, 50), Named("keep2"));
}

// The killer sits on the lowest layer, so its event runs before layers 1 and 2 are reached. Both
// other actors were made after the mark and are gone by then, though they were in view when the
// draw began.
TEST_F(ActorEngineTest, ActorsReleasedByADrawEventAreNotDrawn) {
  Start({{"painter.q7", Logging("@DRAW")},
         {"killer.q7", Logging("@DRAW", "    Release(\"later\");\n")},
         {"dot.pcx", kDot},
         {"autoexec.q7",
          Boot("    ResByName(\"painter.q7\"); ResByName(\"killer.q7\"); ResByName(\"dot.pcx\");\n" +
               MakeActor("killer", "killer.q7", {"AnimationID=\"dot.pcx\""}) + "    Mark(\"later\");\n" +
               MakeActor("victim", "painter.q7", {"ZOrder=2", "AnimationID=\"dot.pcx\""}) +
               MakeActor("other", "painter.q7", {"ZOrder=1", "MX=9000", "AnimationID=\"dot.pcx\""}))}});
  Frame();
  // A second frame shows that the draw still works on the shortened list.
  Frame();
  EXPECT_EQ(Logged("DRAW "), (std::vector<std::string>{"DRAW killer", "DRAW killer"})) << Read("error.log");
  EXPECT_EQ(list.alIndex.count, 1);
}

}  // namespace
