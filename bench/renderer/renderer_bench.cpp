// What the renderer sends to the host terminal and how fast: bytes for a
// one-cell change and for a change of every cell, and frames a second while
// a stream of text scrolls the page. The frames are written to /dev/null,
// so the cost of the write(2) is in, a terminal's drawing is not.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/dos/console.h"
#include "platform/pc/text_page.h"
#include "platform/terminal/renderer.h"

using namespace platform;

namespace {

struct Sink {
  int fd = open("/dev/null", O_WRONLY);
  ~Sink() { close(fd); }
  void put(const std::string& bytes) {
    if (write(fd, bytes.data(), bytes.size()) < 0) std::abort();
  }
};

FrameInput currentFrame() { return FrameInput{textPage, cursorRow(), cursorColumn(), cursorShape(), 0}; }

ColourDepth depthOf(const benchmark::State& state) { return static_cast<ColourDepth>(state.range(0)); }

void fillPage(unsigned seed) {
  for (std::size_t i = 0; i < kPageBytes; i += 2) {
    seed = seed * 1103515245u + 12345u;
    textPage[i] = static_cast<std::uint8_t>(0x20 + (seed >> 16) % 0xDF);
    textPage[i + 1] = static_cast<std::uint8_t>(seed >> 24);
  }
}

void BM_OneCellChange(benchmark::State& state) {
  Renderer r;
  rendererReset(r, depthOf(state));
  Sink sink;
  std::string out;
  fillPage(1);
  renderFrame(r, currentFrame(), 80, 25, out);
  std::size_t bytes = 0;
  std::uint8_t attr = 0x1E;
  for (auto _ : state) {
    textPage[12 * 160 + 40 * 2] ^= 0x01;  // a different glyph
    textPage[12 * 160 + 40 * 2 + 1] = attr ^= 0x11;  // and colours
    out.clear();
    renderFrame(r, currentFrame(), 80, 25, out);
    sink.put(out);
    bytes += out.size();
  }
  state.counters["bytes_per_frame"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

void BM_FullScreenChange(benchmark::State& state) {
  Renderer r;
  rendererReset(r, depthOf(state));
  Sink sink;
  std::string out;
  unsigned seed = 1;
  fillPage(seed);
  renderFrame(r, currentFrame(), 80, 25, out);
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fillPage(++seed);  // every cell different: a new ANSI screen
    state.ResumeTiming();
    out.clear();
    renderFrame(r, currentFrame(), 80, 25, out);
    sink.put(out);
    bytes += out.size();
  }
  state.counters["bytes_per_frame"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

// A host streaming text: between two frames the console writer takes as
// much as a 115200 bps line brings in a 60th of a second (about 190
// bytes), in changing colours, so the page scrolls now and then.
void BM_StreamFrames(benchmark::State& state) {
  Renderer r;
  rendererReset(r, depthOf(state));
  Sink sink;
  std::string out;
  resetTextPage();
  resetConsole();
  renderFrame(r, currentFrame(), 80, 25, out);
  const std::string text = "The quick brown fox jumps over the lazy dog, \xB0\xB1\xB2\xDB and back again.\r\n";
  std::size_t at = 0, bytes = 0;
  std::uint8_t attr = 0x07;
  for (auto _ : state) {
    for (int i = 0; i < 190; ++i) {
      if (i % 40 == 0) consoleSetAttr(attr = static_cast<std::uint8_t>(attr * 5 + 3));
      consoleWrite(static_cast<std::uint8_t>(text[at]));
      at = (at + 1) % text.size();
    }
    out.clear();
    renderFrame(r, currentFrame(), 80, 25, out);
    sink.put(out);
    bytes += out.size();
  }
  state.SetItemsProcessed(state.iterations());  // items: frames
  state.counters["bytes_per_frame"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

// Depth 0: 16 colours, 1: 256 colours, 2: 24-bit.
BENCHMARK(BM_OneCellChange)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_FullScreenChange)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_StreamFrames)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
