/*
 * Gives script tests a recording line with carrier, a way to load a script and feed it, and a
 * record of the message boxes shown. SetUp registers a wait source that reads boxes off the screen
 * while the program waits, and boxes() hands out the list it fills. That list is shared by all
 * tests of the process, so SetUp empties it, and TearDown removes the source before the base
 * fixture is taken down.
 */
#include "tests/script/script_fixture.h"

#include <poll.h>

#include "core/main_loop.h"
#include "ground/session.h"
#include "platform/dos/console.h"
#include "platform/dos/wait.h"
#include "script/script.h"
#include "script/script_state.h"

namespace {

std::vector<std::string> shownBoxes;

std::string trimmed(std::string text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A box stays for a while on the virtual clock: its lines are read during
// that wait.
void watchForMessageBox(void*, const pollfd*, int) {
  if (rowText(10).find(" Message ") == std::string::npos) return;
  const std::string box = trimmed(rowText(11).substr(23, 33)) + " / " + trimmed(rowText(12).substr(23, 33));
  // A box is seen again at each wait while it stays up, so a repeat of the last entry is not
  // added. The same box shown twice running therefore counts once, unless a test clears the list
  // in between.
  if (shownBoxes.empty() || shownBoxes.back() != box) shownBoxes.push_back(box);
}

}  // namespace

void ScriptTest::SetUp() {
  SpineTest::SetUp();
  shownBoxes.clear();
  terminalOptions.terminalKind = terminalRaw;
  platform::consoleSetWindow(1, 1, 80, 24);
  openRecordingLine();
  lastCarrier = true;
  const auto noDescriptors = [](void*, pollfd*, int, std::uint64_t*) { return 0; };
  watcher_ = platform::addWaitSource({nullptr, noDescriptors, watchForMessageBox});
}

void ScriptTest::TearDown() {
  platform::removeWaitSource(watcher_);
  SpineTest::TearDown();
}

std::uint8_t ScriptTest::load(const std::string& text, const std::string& name) {
  writeFile("SCRIPT/" + name + ".SCR", text);
  scriptCount = loadScript(name);
  return scriptCount;
}

void ScriptTest::receive(const std::string& bytes) {
  for (const char c : bytes) handleReceivedByte(static_cast<std::uint8_t>(c));
}

void ScriptTest::passes(int count) {
  for (int i = 0; i < count && !exitRequested; ++i) mainLoopPass();
}

std::string ScriptTest::listing() {
  std::string out;
  // The statement table counts from 1, so scriptCount is itself the last valid index.
  for (int i = 1; i <= scriptCount; ++i) {
    const ScriptStatement& s = scriptStatements[i];
    if (!out.empty()) out += ' ';
    out += s.kind;
    out += '(';
    out += s.text.view();
    out += ')';
    // In a GOTO the trigger field holds the number of the target statement, 0 when its label is
    // missing: "G(a)>1".
    if (s.kind == scriptGoto) out += '>' + std::to_string(s.trigger);
  }
  return out;
}

std::vector<std::string>& ScriptTest::boxes() { return shownBoxes; }
