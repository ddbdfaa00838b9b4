// What the renderer sends to the host terminal and how fast: bytes for a
// one-cell change and for a change of every cell, and frames a second while
// a stream of text scrolls the page. The frames are written to /dev/null,
// so the cost of the write(2) is in, a terminal's drawing is not.
//
// The peer, in the same run: libvterm's screen layer (the model of the
// screen a terminal keeps) taking in the same frames, the bytes our
// renderer made for the same three kinds of change (made before the timing
// starts), and asked for its damage, whose cells are read back with
// vterm_screen_get_cell as a front end reads them to draw. It is the other
// half of the same frame, not the same code: we diff a page into bytes,
// libvterm parses bytes into a grid and tells what changed. A renderer
// much slower than the peer is slower than the terminal that shows its
// output. Its counters: the frame bytes it took in, the cells it reported
// damaged, the moves (scrolls) it reported, a front end's copies.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <string>
#include <vector>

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

// --- The three kinds of change, shared by both peers ----------------------------

// One cell in the middle of the page: a different glyph and colours.
struct OneCell {
  std::uint8_t attr = 0x1E;
  void start() { fillPage(1); }
  void step() {
    textPage[12 * 160 + 40 * 2] ^= 0x01;
    textPage[12 * 160 + 40 * 2 + 1] = attr ^= 0x11;
  }
};

// Every cell different: a new ANSI screen.
struct FullScreen {
  unsigned seed = 1;
  void start() { fillPage(seed); }
  void step() { fillPage(++seed); }
};

// A host streaming text: between two frames the console writer takes as
// much as a 115200 bps line brings in a 60th of a second (about 190
// bytes), in changing colours, so the page scrolls now and then.
struct StreamText {
  const std::string text = "The quick brown fox jumps over the lazy dog, \xB0\xB1\xB2\xDB and back again.\r\n";
  std::size_t at = 0;
  std::uint8_t attr = 0x07;
  void start() {
    resetTextPage();
    resetConsole();
  }
  void step() {
    for (int i = 0; i < 190; ++i) {
      if (i % 40 == 0) consoleSetAttr(attr = static_cast<std::uint8_t>(attr * 5 + 3));
      consoleWrite(static_cast<std::uint8_t>(text[at]));
      at = (at + 1) % text.size();
    }
  }
};

// --- Ours -------------------------------------------------------------------------

void BM_OneCellChange(benchmark::State& state) {
  Renderer r;
  rendererReset(r, depthOf(state));
  Sink sink;
  std::string out;
  OneCell change;
  change.start();
  renderFrame(r, currentFrame(), 80, 25, out);
  std::size_t bytes = 0;
  for (auto _ : state) {
    change.step();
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
  FullScreen change;
  change.start();
  renderFrame(r, currentFrame(), 80, 25, out);
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    change.step();
    state.ResumeTiming();
    out.clear();
    renderFrame(r, currentFrame(), 80, 25, out);
    sink.put(out);
    bytes += out.size();
  }
  state.counters["bytes_per_frame"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

void BM_StreamFrames(benchmark::State& state) {
  Renderer r;
  rendererReset(r, depthOf(state));
  Sink sink;
  std::string out;
  StreamText change;
  change.start();
  renderFrame(r, currentFrame(), 80, 25, out);
  std::size_t bytes = 0;
  for (auto _ : state) {
    change.step();
    out.clear();
    renderFrame(r, currentFrame(), 80, 25, out);
    sink.put(out);
    bytes += out.size();
  }
  state.SetItemsProcessed(state.iterations());  // items: frames
  state.counters["bytes_per_frame"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

// --- The peer: libvterm -----------------------------------------------------------

// The first frame (everything) and then `count` frames of the change, as
// our renderer makes them. The peer takes them in a loop: the one-cell
// change repeats every second frame; for the others a wrap to the first
// frame draws on a screen a little different from the one it was made
// for, which costs the same work.
template <typename Change>
std::vector<std::string> framesOf(ColourDepth depth, int count) {
  Renderer r;
  rendererReset(r, depth);
  Change change;
  change.start();
  std::vector<std::string> frames(static_cast<std::size_t>(count) + 1);
  renderFrame(r, currentFrame(), 80, 25, frames[0]);
  for (int i = 1; i <= count; ++i) {
    change.step();
    renderFrame(r, currentFrame(), 80, 25, frames[static_cast<std::size_t>(i)]);
  }
  return frames;
}

struct VtermPeer {
  VTerm* vt = vterm_new(25, 80);
  VTermScreen* screen = vterm_obtain_screen(vt);
  std::vector<VTermRect> damage;
  int moves = 0;
  bool dirty[25][80] = {};
  VTermScreenCallbacks callbacks{};

  VtermPeer() {
    vterm_set_utf8(vt, 1);  // our frames are UTF-8
    callbacks.damage = [](VTermRect rect, void* user) {
      static_cast<VtermPeer*>(user)->damage.push_back(rect);
      return 1;
    };
    // A scroll reaches a front end as a move of the rows it keeps, which it
    // copies on its own surface; only the rows scrolled in are damage.
    callbacks.moverect = [](VTermRect, VTermRect, void* user) {
      ++static_cast<VtermPeer*>(user)->moves;
      return 1;
    };
    vterm_screen_set_callbacks(screen, &callbacks, this);
    // Damage gathered until asked for, as a front end asks once a frame.
    vterm_screen_set_damage_merge(screen, VTERM_DAMAGE_SCROLL);
    vterm_screen_reset(screen, 1);
  }
  ~VtermPeer() { vterm_free(vt); }
  VtermPeer(const VtermPeer&) = delete;
  VtermPeer& operator=(const VtermPeer&) = delete;

  // The frame in, the damage out and each damaged cell read once, however
  // many rectangles name it; the cells read.
  std::size_t take(const std::string& frame) {
    vterm_input_write(vt, frame.data(), frame.size());
    vterm_screen_flush_damage(screen);
    std::size_t cells = 0;
    VTermScreenCell cell;
    for (const VTermRect& rect : damage)
      for (int row = std::max(rect.start_row, 0); row < std::min(rect.end_row, 25); ++row)
        for (int col = std::max(rect.start_col, 0); col < std::min(rect.end_col, 80); ++col) {
          if (dirty[row][col]) continue;
          dirty[row][col] = true;
          vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
          benchmark::DoNotOptimize(cell);
          ++cells;
        }
    for (const VTermRect& rect : damage)
      for (int row = std::max(rect.start_row, 0); row < std::min(rect.end_row, 25); ++row)
        for (int col = std::max(rect.start_col, 0); col < std::min(rect.end_col, 80); ++col) dirty[row][col] = false;
    damage.clear();
    return cells;
  }
};

template <typename Change>
void runVterm(benchmark::State& state, int count) {
  const std::vector<std::string> frames = framesOf<Change>(depthOf(state), count);
  VtermPeer peer;
  peer.take(frames[0]);
  std::size_t next = 1, bytes = 0, cells = 0;
  for (auto _ : state) {
    const std::string& frame = frames[next];
    next = next == frames.size() - 1 ? 1 : next + 1;
    cells += peer.take(frame);
    bytes += frame.size();
  }
  state.counters["bytes_per_frame"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
  state.counters["damaged_cells"] = benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kAvgIterations);
  state.counters["moves"] = benchmark::Counter(static_cast<double>(peer.moves), benchmark::Counter::kAvgIterations);
}

void BM_OneCellChangeLibvterm(benchmark::State& state) { runVterm<OneCell>(state, 2); }
void BM_FullScreenChangeLibvterm(benchmark::State& state) { runVterm<FullScreen>(state, 64); }
void BM_StreamFramesLibvterm(benchmark::State& state) {
  runVterm<StreamText>(state, 4096);
  state.SetItemsProcessed(state.iterations());  // items: frames
}

// Depth 0: 16 colours, 1: 256 colours, 2: 24-bit.
BENCHMARK(BM_OneCellChange)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_OneCellChangeLibvterm)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_FullScreenChange)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_FullScreenChangeLibvterm)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_StreamFrames)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_StreamFramesLibvterm)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
