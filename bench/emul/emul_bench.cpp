// emulateAnsi against libvterm on the same 20 MB streams, in one run: real
// ANSI art (the art that ships with Debian's ansilove, repeated) and plain
// text with CR LF line ends. Both draw into an 80 x 25 screen: ours the
// text page through the console writer, libvterm its screen layer with
// 8-bit input (the art is code page 437, not UTF-8).
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "emul/answer.h"
#include "emul/emulation.h"
#include "emul/state.h"
#include "ground/session.h"
#include "platform/dos/clock.h"
#include "platform/dos/console.h"
#include "platform/pc/speaker.h"
#include "platform/pc/text_page.h"
#include "ui/screen.h"

namespace {

constexpr std::size_t kStreamBytes = 20u << 20;
constexpr std::size_t kChunk = 4096;

// The art before its end-of-file mark (SUB); the SAUCE record after it
// describes the file and is not sent by a host.
std::string artStream() {
  std::vector<std::string> pieces;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(TELVOR_ART_DIR)) {
    if (entry.path().extension() != ".ans") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string bytes = s.str();
    pieces.push_back(bytes.substr(0, bytes.find('\x1a')));
  }
  std::sort(pieces.begin(), pieces.end());
  std::string stream;
  if (pieces.empty()) return stream;
  while (stream.size() < kStreamBytes)
    for (const auto& p : pieces) stream += p;
  stream.resize(kStreamBytes);
  return stream;
}

std::string textStream() {
  std::string stream;
  const std::string line = "The quick brown fox jumps over the lazy dog; 0123456789 ABCDEFGHIJKLMNOPQRSTUV.";
  for (int n = 0; stream.size() < kStreamBytes; ++n) stream += line.substr(0, 20 + n % 60) + "\r\n";
  stream.resize(kStreamBytes);
  return stream;
}

const std::string& art() {
  static const std::string s = artStream();
  return s;
}
const std::string& text() {
  static const std::string s = textStream();
  return s;
}

void ignoreAnswer(std::string_view) {}

void freshTerminal() {
  platform::useVirtualClock(1994, 7, 3, 9, 7, 3);
  platform::resetTextPage();
  platform::resetConsole();
  platform::consoleSetBellHandler(nullptr);
  resetSessionRecords();
  resetDisplaySettings();
  resetEmulationState();
  terminalRows = 25;
  platform::consoleSetWindow(1, 1, 80, 25);
  platform::openSpeakerNone();
  initEmulation();
  buildTabStops();
  answerSinkForTests = ignoreAnswer;  // no serial port in the benchmark
  restoreTerminalColours();
}

void runEmulateAnsi(benchmark::State& state, const std::string& stream) {
  if (stream.empty()) {
    state.SkipWithError("no ANSI art found");
    return;
  }
  freshTerminal();
  for (auto _ : state) {
    for (char c : stream) emulateAnsi(static_cast<std::uint8_t>(c));
    benchmark::DoNotOptimize(platform::textPage);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}

void runVterm(benchmark::State& state, const std::string& stream) {
  if (stream.empty()) {
    state.SkipWithError("no ANSI art found");
    return;
  }
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 0);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  for (auto _ : state) {
    // In reads of 4 KiB, as a terminal takes them from its line.
    for (std::size_t at = 0; at < stream.size(); at += kChunk)
      vterm_input_write(vt, stream.data() + at, std::min(kChunk, stream.size() - at));
    VTermScreenCell cell;
    vterm_screen_get_cell(screen, VTermPos{0, 0}, &cell);
    benchmark::DoNotOptimize(cell);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
  vterm_free(vt);
}

void BM_ArtEmulateAnsi(benchmark::State& state) { runEmulateAnsi(state, art()); }
void BM_ArtLibvterm(benchmark::State& state) { runVterm(state, art()); }
void BM_TextEmulateAnsi(benchmark::State& state) { runEmulateAnsi(state, text()); }
void BM_TextLibvterm(benchmark::State& state) { runVterm(state, text()); }

BENCHMARK(BM_ArtEmulateAnsi)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ArtLibvterm)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_TextEmulateAnsi)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_TextLibvterm)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
