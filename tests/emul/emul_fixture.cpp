/*
 * Puts the emulation's global state into a known start before each test and drives it with bytes.
 * SetUp and resetTerminal share one path, so a test can also start over midway. Answers pass from
 * the emulation through answerSinkForTests into a static string, and takePicture copies the
 * visible result for comparison.
 */
#include "tests/emul/emul_fixture.h"

#include "emul/answer.h"
#include "emul/emulation.h"
#include "emul/state.h"
#include "ground/session.h"
#include "platform/dos/console.h"
#include "platform/pc/speaker.h"
#include "platform/pc/text_page.h"
#include "ui/screen.h"

// Static because the sink is a plain function with no fixture object.
std::string EmulTest::answers;

namespace {
void collectAnswer(std::string_view text) { EmulTest::answers.append(text); }
}  // namespace

void EmulTest::SetUp() {
  HeadlessTest::SetUp();
  resetTerminal();
}

void EmulTest::resetTerminal() {
  platform::resetTextPage();
  platform::resetConsole();
  resetSessionRecords();
  resetDisplaySettings();
  resetEmulationState();
  platform::openSpeakerNone();
  platform::consoleSetWindow(1, 1, 80, terminalRows);
  initEmulation();
  buildTabStops();
  seedRandom(1);
  answers.clear();
  answerSinkForTests = collectAnswer;
  restoreTerminalColours();
}

void EmulTest::TearDown() {
  answerSinkForTests = nullptr;
  platform::closeSpeaker();
  HeadlessTest::TearDown();
}

void EmulTest::setKind(std::uint8_t kind) { terminalOptions.terminalKind = kind; }

void EmulTest::feed(std::string_view bytes) { feed(terminalOptions.terminalKind, bytes); }

// The kind holds for these bytes only; terminalOptions keeps its own.
void EmulTest::feed(std::uint8_t kind, std::string_view bytes) {
  for (char c : bytes) emulateByte(kind, static_cast<std::uint8_t>(c));
}

int EmulTest::cursorX() const { return platform::consoleWhereX(); }
int EmulTest::cursorY() const { return platform::consoleWhereY(); }

TerminalPicture takePicture(const std::string& answers) {
  // The explicit length keeps a page byte of 0 from ending the copy.
  return {std::string(reinterpret_cast<const char*>(platform::textPage), platform::kPageBytes),
          platform::consoleWhereX(), platform::consoleWhereY(), platform::consoleAttr(), answers};
}
