/*
 * Puts the terminal's global state back to a known start before each test and stands in for its
 * two outside partners. Overlay calls land in generated functions that log their arguments and
 * return preset results, while the UART on COM1 talks to a host kept in a file-level variable.
 * openRecordingLine attaches that host, hostSends and setCarrier act on the line from its side,
 * and takeSent pumps events before it collects what arrived. The log, the presets and the host are
 * shared by all tests, so SetUp clears them.
 */
#include "tests/core/support/spine_fixture.h"

#include <array>

#include "capture/scrollback.h"
#include "core/command_line.h"
#include "emul/state.h"
#include "ground/overlay_loader.h"
#include "ground/scroll_lines.h"
#include "ground/session.h"
#include "ground/session_block.h"
#include "platform/dos/clock.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/exit_chain.h"
#include "platform/dos/wait.h"
#include "platform/line/line_backend.h"
#include "platform/line/line_port.h"
#include "platform/pc/io_bus.h"
#include "platform/pc/pic_8259.h"
#include "platform/pc/speaker.h"
#include "platform/pc/uart_8250.h"
#include "script/script_state.h"
#include "serial/driver.h"
#include "serial/driver_state.h"
#include "ui/field_editor.h"
#include "ui/frames.h"
#include "ui/macros.h"
#include "ui/menus.h"
#include "ui/screen.h"
#include "ui/screen_tools.h"

namespace {

std::vector<OverlayCallRecord> recorded;
// One longer than the number of entries, so that an entry's number, counted from 1, is its index;
// slot 0 stays unused.
std::array<std::int16_t, kOverlayEntryCount + 1> results{};
// Kept apart from the text, so that an empty text can be a preset result too and differs from
// leaving args.result untouched.
std::array<bool, kOverlayEntryCount + 1> resultTextSet{};
std::array<std::string, kOverlayEntryCount + 1> resultTexts;

template <int N>
std::int16_t record(OverlayArgs& args) {
  // The directory is read here, during the call, because the caller may have changed it back by
  // the time a test looks.
  recorded.push_back({N, args.value, args.text.str(), platform::dosCurrentDir()});
  if (resultTextSet[N]) args.result = std::string_view(resultTexts[N]);
  return results[N];
}

template <int... N>
constexpr OverlayTable makeTable(std::integer_sequence<int, N...>) {
  // The sequence runs from 0 but entries count from 1, so the first slot holds record<1>.
  return {kOverlayAbiVersion, kOverlayEntryCount, {record<N + 1>...}};
}
const OverlayTable recordingTable = makeTable(std::make_integer_sequence<int, kOverlayEntryCount>{});

// The remote host: everything the UART transmits is kept; the carrier and
// CTS are what the test says.
struct Host {
  std::string sent;
  std::uint8_t inputs = 0;
  bool reading = true;
  std::uint64_t resumeAtMs = UINT64_MAX;
};
Host host;

bool hostTransmit(void*, std::uint8_t byte) {
  // A refused byte stays in the UART and is not added to sent.
  if (!host.reading) return false;
  host.sent.push_back(static_cast<char>(byte));
  return true;
}
void hostModemControl(void*, bool, bool) {}
void hostBreak(void*, bool) {}
void hostConfigure(void*, std::uint16_t, std::uint8_t) {}
void hostService(void*) {
  // Reading resumes when the clock equals or passes the set time; at the default UINT64_MAX that
  // is as good as never.
  if (!host.reading && platform::monotonicMs() >= host.resumeAtMs) host.reading = true;
}
int hostCollect(void*, pollfd*, int, std::uint64_t* wakeAt) {
  // Only ever lowers the wake time, so an earlier one from elsewhere stands. With resumeAtMs at
  // UINT64_MAX the comparison fails and no wake-up is asked for.
  if (!host.reading && host.resumeAtMs < *wakeAt) *wakeAt = host.resumeAtMs;
  return 0;
}
void hostDestroy(void*) {}
const platform::LineBackendOps hostOps = {hostTransmit, hostModemControl, hostBreak, hostConfigure,
                                          hostService,  hostCollect,      hostDestroy, false};

}  // namespace

void SpineTest::SetUp() {
  HeadlessTest::SetUp();
  resetDisplaySettings();
  resetMacroSettings();
  resetFrameSettings();
  resetMenus();
  resetFieldOptions();
  resetScreenTools();
  resetEmulationState();
  platform::resetLines();
  platform::resetIoBus();
  platform::resetPic();
  resetSerialDriver();
  resetScriptState();
  sessionBlock = SessionBlock{};
  resetScrollbackState();
  commandLineParams.clear();
  recorded.clear();
  results.fill(0);
  resultTextSet.fill(false);
  for (auto& text : resultTexts) text.clear();
  useOverlayTable(&recordingTable);
  allocateScrollLineBuffer();
  host = Host{};
}

void SpineTest::TearDown() {
  // The port is closed while its line still exists; the lines are reset after it.
  closeScrollbackFile();
  closePort();
  platform::resetLines();
  releaseScrollLineBuffer();
  unloadOverlay();
  HeadlessTest::TearDown();
}

void SpineTest::openRecordingLine(bool carrier) {
  host.inputs = static_cast<std::uint8_t>(platform::uart_bits::msrCts | platform::uart_bits::msrDsr | (carrier ? platform::uart_bits::msrDcd : 0));
  platform::attachLineBackend(1, {&hostOps, nullptr});
  // The inputs are set before openPort, so the port already finds the wanted carrier when it
  // opens.
  platform::lineSetModemInputs(*platform::lineForCom(1), host.inputs);
  openPort(1);
  setLineParams(38400, 'N', 8, 1);
}

std::string SpineTest::takeSent() {
  // A fixed number of rounds, not a wait for silence, so the call also ends when the host has
  // stopped reading.
  for (int i = 0; i < 64; ++i) platform::pumpEvents();
  std::string out;
  // The swap empties sent, so that each byte is handed out once.
  out.swap(host.sent);
  return out;
}

void SpineTest::hostSends(const std::string& bytes) {
  platform::lineReceiveText(*platform::lineForCom(1), bytes);
}

void SpineTest::setCarrier(bool on) {
  // Changes the carrier bit alone; CTS and DSR stay as host.inputs remembers them.
  host.inputs = static_cast<std::uint8_t>(on ? host.inputs | platform::uart_bits::msrDcd : host.inputs & ~platform::uart_bits::msrDcd);
  platform::lineSetModemInputs(*platform::lineForCom(1), host.inputs);
  platform::pumpEvents();
}

void SpineTest::hostStopsReading(std::uint64_t resumeAtMs) {
  host.reading = false;
  host.resumeAtMs = resumeAtMs;
}

std::vector<OverlayCallRecord>& SpineTest::calls() { return recorded; }
const OverlayTable& SpineTest::recordingOverlayTable() { return recordingTable; }

std::vector<OverlayCallRecord> SpineTest::callsOf(int entry) const {
  std::vector<OverlayCallRecord> out;
  for (const auto& c : recorded)
    if (c.entry == entry) out.push_back(c);
  return out;
}

void SpineTest::setOverlayResult(int entry, std::int16_t result) { results[static_cast<std::size_t>(entry)] = result; }

void SpineTest::setOverlayResultText(int entry, const std::string& text) {
  resultTextSet[static_cast<std::size_t>(entry)] = true;
  resultTexts[static_cast<std::size_t>(entry)] = text;
}

std::string columns(int row, int from, int to) {
  // Both ends count: columns 3 to 5 are substr(2, 3). A row that ends sooner gives a shorter text.
  return rowText(row).substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
}
