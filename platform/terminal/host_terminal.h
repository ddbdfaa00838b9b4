#pragma once
// The real host terminal: the program's stdin and stdout when they are a
// terminal. Opening it puts it in raw mode and on the alternate screen,
// shows the text page there (renderer.h) and decodes what it sends into
// BIOS keys (key_decoder.h). Without it the platform is headless: keys come
// only from the keyboard queue and the page lives in memory, which is what
// tests use. Whatever way the program ends (the exit chain, a run-time
// error, SIGTERM/SIGHUP/SIGINT, a crash signal), the terminal is given back
// in the mode it had.
#include <string>

namespace platform {

// False, with the reason in *error, when stdin or stdout is not a terminal
// or its mode cannot be read or set. Opening twice is harmless.
bool openHostTerminal(std::string* error = nullptr);
// Puts the terminal back as it was found; also run by the exit chain.
void closeHostTerminal();
bool hostTerminalOpen();

// Hands the terminal to a child program (a shell, a protocol driver):
// the normal screen and the saved mode. Taking it back re-enters raw mode
// and the alternate screen and redraws everything. Calls nest.
// keepPicture leaves the page as it stands on the screen instead, with the
// cursor where the page has it, so that a program's output (a protocol
// driver's progress) appears under what the page shows (its header).
void handOverHostTerminal(bool keepPicture = false);
void takeBackHostTerminal();
// The terminal's output descriptor, -1 when the platform is headless.
int hostTerminalOutput();

// Sends what changed on the page, at most about 60 frames a second. The
// program calls it from its idle path; every wait calls it first too, so
// the screen is current whenever the program waits. Does nothing headless.
void renderIfDue();
// Sends what changed now, regardless of the frame rate.
void renderNow();

// The host terminal's size in cells (80 x 25 when headless).
int hostColumns();
int hostRows();

// Opens the host terminal for a scope and closes it at its end.
class HostTerminalSession {
 public:
  HostTerminalSession() { ok_ = openHostTerminal(&error_); }
  ~HostTerminalSession() { closeHostTerminal(); }
  HostTerminalSession(const HostTerminalSession&) = delete;
  HostTerminalSession& operator=(const HostTerminalSession&) = delete;
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

 private:
  bool ok_ = false;
  std::string error_;
};

}  // namespace platform
