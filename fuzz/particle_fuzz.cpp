// Particle systems and their views: the input is a layer file whose views
// (GuiParticleSystem) hold particle systems, embedded or named, with every property
// at whatever value the input gives; the layer is animated and drawn for a run of
// frames on the display of an engine started for the demo game, whose spark image
// and others are there to be named, and so is an animation of two frames
// ("fzanim/spark.anm"). The layer is then written out, the systems' counters with
// it, and read back, which offers the counters a value they must refuse.
#include <cstdint>
#include <string>
#include <unistd.h>

#include "fuzz_engine.h"
#include "res/propfile.h"
#include "res/res.h"

namespace {

std::string GameFile(const char *name) {
  for (const auto &f : fuzzengine::Game())
    if (f.first == name) return f.second;
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started =
      (fuzzengine::ReadTree(std::string(BRUME_SOURCE_DIR) + "/demo", "", fuzzengine::Game()),
       fuzzengine::Start("particle_fuzz", "",
                         {{"fzanim/spark1.pcx", GameFile("world/spark.pcx")},
                          {"fzanim/spark2.pcx", GameFile("world/gem1.pcx")}}),
       true);
  (void)started;
  const fuzzengine::Files files = fuzzengine::Unpack(data, size, {"fz.gl.p", "fz/fire.ps.p", "fz/spark.pcx"});
  if (files.empty()) return 0;
  fuzzengine::Run(files, [] {
    Res *layer = ResByName("fz.gl", RES_LOAD_MAY_FAIL);
    if (!layer) return;
    for (int i = 0; i < 12; i++) fuzzengine::Frame();
    if (ResSaveAs(layer, "fz_out.p", 0) == 1) ResLoadAs("GuiLayer", "fz_back", "fz_out.p");
  }, 2);
  return 0;
}
