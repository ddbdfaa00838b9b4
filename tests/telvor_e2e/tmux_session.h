#pragma once
// A private tmux server running one program at 80 x 25, for tests that look
// at telvor in a real terminal. Every wait has a deadline.
#include <chrono>
#include <string>

class TmuxSession {
 public:
  TmuxSession();
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Starts the shell command in a new 80 x 25 session.
  bool start(const std::string& command);
  std::string screen() const;  // capture-pane -p
  std::string screenWithColours() const;  // capture-pane -p -e: SGR sequences too
  // Waits until the screen holds the text; false at the deadline.
  bool waitFor(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  void sendKeys(const std::string& keys) const;     // tmux key names, e.g. "F4"
  void sendLiteral(const std::string& text) const;  // send-keys -l

 private:
  std::string tmux(const std::string& args) const;
  std::string socket_;
  bool started_ = false;
};

// Waits until the file exists and holds something; its text, or empty at
// the deadline.
std::string waitForFile(const std::string& path, std::chrono::milliseconds limit = std::chrono::seconds(10));
// A bounded pause between two looks at another process.
void pauseFor(std::chrono::milliseconds time);
// Shell quoting for one word.
std::string shellQuote(const std::string& word);
