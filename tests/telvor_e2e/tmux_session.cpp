/*
 * Drives a private tmux server through short shell commands: keys go in with send-keys and the
 * screen comes back as the text of capture-pane. start has to come first, because the other calls
 * address the session it creates. Nothing signals a change in the pane, so the waits look again
 * every 40 ms until a steady-clock deadline.
 */
#include "tests/telvor_e2e/tmux_session.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buffer{};
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  ::pclose(pipe);
  return out;
}

// The pause between two looks at the screen: the program under test runs
// in another process, so there is nothing to wait on but time.
void pauseBriefly() { ::poll(nullptr, 0, 40); }

}  // namespace

void pauseFor(std::chrono::milliseconds time) { ::poll(nullptr, 0, static_cast<int>(time.count())); }

std::string shellQuote(const std::string& word) {
  std::string out = "'";
  // A quote cannot stand inside single quotes, so it closes them, adds an escaped quote and opens
  // them again: it's becomes 'it'\''s'.
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

TmuxSession::TmuxSession() : socket_("telvor-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this))) {}

TmuxSession::~TmuxSession() {
  if (started_) tmux("kill-server");
}

// The socket name keeps this server apart from others, and /dev/null as configuration keeps the
// user's key bindings out. Error text is dropped, so a failed command looks like empty output.
std::string TmuxSession::tmux(const std::string& args) const {
  return run("tmux -L " + socket_ + " -f /dev/null " + args + " 2>/dev/null");
}

bool TmuxSession::start(const std::string& command) {
  tmux("new-session -d -x 80 -y 25 " + shellQuote("env TERM=xterm-256color " + command));
  started_ = true;
  return std::system(("tmux -L " + socket_ + " has-session 2>/dev/null").c_str()) == 0;
}

std::string TmuxSession::screen() const { return tmux("capture-pane -p"); }
std::string TmuxSession::screenWithColours() const { return tmux("capture-pane -p -e"); }

bool TmuxSession::waitFor(const std::string& text, std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (screen().find(text) != std::string::npos) return true;
    pauseBriefly();
  }
  return false;
}

void TmuxSession::sendKeys(const std::string& keys) const { tmux("send-keys " + keys); }
void TmuxSession::sendLiteral(const std::string& text) const { tmux("send-keys -l " + shellQuote(text)); }

std::string waitForFile(const std::string& path, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    // A shell redirection creates its file before anything is written to it, so an empty file
    // counts as not there yet.
    if (!all.str().empty()) return all.str();
    pauseBriefly();
  }
  return {};
}
