#include <cstdlib>
#include <fstream>
#include <string>

#include "core/main_loop.h"
#include "ground/session.h"
#include "platform/dos/dos_files.h"
#include "platform/line/line_backend.h"
#include "platform/line/line_port.h"
#include "platform/pc/uart_8250.h"
#include "script/script.h"
#include "script/script_state.h"
#include "serial/driver.h"
#include "tests/invariants/invariants.h"

namespace {

constexpr std::string_view kKinds = "WSQEHCGIP";
// How much of an input is also sent by the host while the script runs.
constexpr std::size_t kHostBytes = 1024;

bool within(std::string_view text, std::string_view file) { return file.find(text) != std::string_view::npos; }

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// A host that takes every byte, with its carrier, CTS and DSR up.
bool take(void*, std::uint8_t) { return true; }
void ignoreControl(void*, bool, bool) {}
void ignoreBreak(void*, bool) {}
void ignoreConfigure(void*, std::uint16_t, std::uint8_t) {}
void ignoreService(void*) {}
int noDescriptors(void*, pollfd*, int, std::uint64_t*) { return 0; }
void ignoreDestroy(void*) {}
const platform::LineBackendOps kSink = {take,          ignoreControl, ignoreBreak, ignoreConfigure,
                                        ignoreService, noDescriptors, ignoreDestroy, false};

void openSinkLine() {
  platform::attachLineBackend(1, {&kSink, nullptr});
  namespace bits = platform::uart_bits;
  platform::lineSetModemInputs(*platform::lineForCom(1), bits::msrCts | bits::msrDsr | bits::msrDcd);
  openPort(1);
  setLineParams(38400, 'N', 8, 1);
  lastCarrier = carrierDetect();
}

// The environment variable as it was, put back on the way out.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name) : name_(name) {
    const char* value = std::getenv(name);
    set_ = value != nullptr;
    if (set_) value_ = value;
  }
  ~SavedVariable() {
    if (set_) setenv(name_, value_.c_str(), 1);
    else unsetenv(name_);
  }
  SavedVariable(const SavedVariable&) = delete;
  SavedVariable& operator=(const SavedVariable&) = delete;

 private:
  const char* name_;
  bool set_ = false;
  std::string value_;
};

}  // namespace

std::string badScriptTables(std::string_view fileBytes) {
  const std::string_view text = fileBytes.substr(0, fileBytes.find('\x1a'));
  const std::string upperText = upper(text);
  if (scriptCount > kScriptStatementCapacity) return std::to_string(scriptCount) + " statements";
  if (scriptRunning != (scriptCount > 0)) return scriptRunning ? "running without statements" : "statements but not running";
  if (scriptRunning && scriptPc != 1) return "starts at statement " + std::to_string(scriptPc);
  for (int i = 1; i <= scriptCount; ++i) {
    const ScriptStatement& s = scriptStatements[i];
    const std::string at = "statement " + std::to_string(i) + ": ";
    if (s.kind == 0 || kKinds.find(s.kind) == std::string_view::npos) return at + "kind " + std::to_string(s.kind);
    if (!within(s.text, text)) return at + "a text the file does not hold";
    if ((s.kind == scriptWait || s.kind == scriptIfFind) &&
        s.trigger != (s.text.empty() ? 0 : s.text.byte(s.text.size() - 1)))
      return at + "trigger not the text's last character";
    if (s.kind == scriptGoto && s.trigger > scriptCount + 1) return at + "GOTO to " + std::to_string(s.trigger);
  }
  if (scriptGlobalCount > kScriptGlobalCapacity) return std::to_string(scriptGlobalCount) + " globals";
  for (int i = 1; i <= scriptGlobalCount; ++i) {
    const ScriptGlobal& g = scriptGlobals[i];
    const std::string at = "global " + std::to_string(i) + ": ";
    if (!within(g.match, text) || !within(g.reply, text)) return at + "a text the file does not hold";
    if (g.trigger != (g.match.empty() ? 0 : g.match.byte(g.match.size() - 1))) return at + "trigger not the match's last character";
  }
  if (scriptConstCount > kScriptConstCapacity) return std::to_string(scriptConstCount) + " constants";
  for (int i = 1; i <= scriptConstCount; ++i) {
    const ScriptConst& c = scriptConsts[i];
    const std::string at = "constant " + std::to_string(i) + ": ";
    if (upper(c.name) != c.name.view() || upper(c.value) != c.value.view()) return at + "not in upper case";
    if (!within(c.name, upperText) || !within(c.value, upperText)) return at + "a text the file does not hold";
  }
  return {};
}

std::string checkScriptInput(std::string_view fileBytes) {
  // An EXEC must run nothing of the input's: the interpreter is a program
  // that does nothing.
  const SavedVariable comspec("COMSPEC");
  setenv("COMSPEC", "/bin/true", 1);
  openSinkLine();
  platform::dosMakeDir("SCRIPT");
  std::ofstream(platform::resolveDosName("SCRIPT\\INPUT.SCR"), std::ios::binary | std::ios::trunc)
      .write(fileBytes.data(), static_cast<std::streamsize>(fileBytes.size()));
  scriptCount = loadScript("INPUT");
  if (const std::string bad = badScriptTables(fileBytes); !bad.empty()) return bad;

  // The script runs with the input itself as what the host sends, a step
  // after every byte and an idle step between: every step returns (a loop
  // that never ends is a hang the fuzzer reports), and a running script
  // stands on one of its statements.
  const std::string_view host = fileBytes.substr(0, kHostBytes);
  for (std::size_t i = 0; i < host.size() && scriptRunning && !exitRequested; ++i) {
    handleReceivedByte(static_cast<std::uint8_t>(host[i]));
    if (scriptRunning) scriptStep();
    if (scriptRunning && (scriptPc < 1 || scriptPc > scriptCount))
      return "running at statement " + std::to_string(scriptPc) + " of " + std::to_string(scriptCount);
  }
  exitRequested = false;
  return {};
}
