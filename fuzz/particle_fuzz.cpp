// Particle systems and their views: the input is a layer file whose views
// (GuiParticleSystem) hold particle systems, embedded or named, with every property
// at whatever value the input gives; the layer is animated and drawn for a run of
// frames on the display of an engine started for the demo game, whose spark image
// and others are there to be named.
#include <cstdint>

#include "fuzz_engine.h"
#include "res/res.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = (fuzzengine::Start("particle_fuzz", "demo"), true);
  (void)started;
  const fuzzengine::Files files = fuzzengine::Unpack(data, size, {"fz.gl.p", "fz/fire.ps.p", "fz/spark.pcx"});
  if (files.empty()) return 0;
  fuzzengine::Run(files, [] { ResByName("fz.gl", RES_LOAD_MAY_FAIL); }, 12);
  return 0;
}
