// Display clears and colour conversion, the per-frame and per-image costs of the
// video module, each beside the plain memory operation it should stay close to.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_start.h"
#include "media/video.h"
#include "res/respool.h"

// Measures clearing a surface, converting single colours and converting a paletted image, with a
// plain memset as the yardstick for the clear. The display is opened once, before any benchmark
// runs, because surfaces need the resource pool and the video module started.
static VideoSurface *Display16(void) {
  static VideoSurface *d;
  if (!d) {
    // The zero keeps a driver already set in the environment; both variables must be set before
    // the video module starts.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // Surfaces come from the resource pool.
    benchstart::Start<benchstart::RES | benchstart::VIDEO>();
    d = VideoSetPrimary(640, 480, 2, 0);
  }
  return d;
}

static void BM_VideoClear16(benchmark::State &state) {
  VideoSurface *s = VideoCreate("bench", NULL, 640, 480, 0, 0);
  for (auto _ : state) {
    // The two bytes of this value differ, so the clear cannot be a plain byte fill as the memset
    // is.
    VideoClear(s, 0x1234);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)s->vsPitch * s->vsHeight);
}

static void BM_Memset640x480x16(benchmark::State &state) {
  std::vector<u8> buf(640 * 2 * 480);
  for (auto _ : state) {
    memset(buf.data(), 0x12, buf.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)buf.size());
}

static void BM_ColorToPixel(benchmark::State &state) {
  u32 sum = 0;
  for (auto _ : state) {
    // The step adds one to each channel, giving the 256 greys from 0x000000 to 0xFFFFFF.
    for (u32 rgb = 0; rgb < 0x1000000; rgb += 0x10101) sum += VideoColorToPixel(rgb);
    benchmark::DoNotOptimize(sum);
  }
}

static void BM_PalettedTo16Bit256(benchmark::State &state) {
  // Sets the mark that the first iteration's release needs.
  ResMark("bench");
  for (auto _ : state) {
    state.PauseTiming();
    ResRelease("bench");  // pool memory goes back only to a mark
    ResMark("bench");
    // The conversion works on the surface itself, so each iteration needs a new paletted one.
    VideoSurface *s =
        VideoCreate("img", NULL, 256, 256, VIDEO_FLAG_TEMPBUFFER | VIDEO_FLAG_PALETTIZED, 0);
    state.ResumeTiming();
    VideoPalettedTo16Bit(s);
  }
  state.SetItemsProcessed(state.iterations() * 256 * 256);
}

int main(int argc, char **argv) {
  benchstart::RegisterOnce();
  Display16();
  benchmark::RegisterBenchmark("VideoClear16_640x480", BM_VideoClear16);
  benchmark::RegisterBenchmark("memset_640x480x16", BM_Memset640x480x16);
  benchmark::RegisterBenchmark("VideoColorToPixel", BM_ColorToPixel);
  // The fixed count also bounds the untimed surface creation, which the library would not weigh
  // when choosing a count by measured time.
  benchmark::RegisterBenchmark("VideoPalettedTo16Bit_256x256", BM_PalettedTo16Bit256)->Iterations(200);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
