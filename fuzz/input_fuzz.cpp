// Input: a sequence of key, mouse and text events from the input, fed through the
// handler stack as the engine's poll feeds it, into the demo's menu layer (a text
// input, a list box and two buttons) with frames animated between them, their
// positions worked out but nothing drawn: the routing, the widgets' handling and
// their animation are what this reaches, and a draw of the whole screen would cost
// most of the run (the draws are gui_fuzz's and guifile_fuzz's). Each event is five
// bytes: kind, code, flags, x, y.
#include <cstdint>

#include "fuzz_engine.h"
#include "media/input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = (fuzzengine::Start("input_fuzz", "demo"), true);
  (void)started;
  fuzzengine::Run({}, [&] {
    fuzzengine::Frame(false);
    for (size_t at = 0; at + 5 <= size && at < 5 * 200; at += 5) {
      const uint8_t *d = data + at;
      InputEvent e = {};
      e.ieType = d[0] & 3;
      // Keyboard codes up to the mouse buttons, then the buttons and the motion.
      e.ieCode = e.ieType == INPUT_TYPE_MOUSE ? INPUT_MOUSE1 + d[1] % 11 : d[1] | (d[0] >> 7) << 8;
      e.ieFlags = d[2] & 63;
      e.ieX = (i32)d[3] * 3 - 64;
      e.ieY = (i32)d[4] * 2 - 16;
      InputDispatch(&e);
      if (d[0] & 0x40) fuzzengine::Frame(false);
    }
  }, 0);
  return 0;
}
