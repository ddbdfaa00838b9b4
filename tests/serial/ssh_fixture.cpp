/*
 * Runs calls through the modem with home directories of the test's own and scripted answers to the
 * line's questions. A wait source registered in SetUp answers them while the test waits, so
 * answerWith has to come before dial. TearDown closes the line, then removes the source and
 * restores the environment.
 */
#include "tests/serial/ssh_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/dos/clock.h"
#include "platform/dos/wait.h"
#include "platform/line/line_port.h"
#include "serial/driver.h"

void SshLineTest::SetUp() {
  LineTest::SetUp();
  platform::useRealClock();
  userHome = home + "/user";
  telvorHome = home + "/telvor";
  std::filesystem::create_directories(userHome + "/.ssh");
  std::filesystem::create_directories(telvorHome);
  for (const char* name : {"HOME", "TELVOR_HOME", "SSH_AUTH_SOCK"}) {
    const char* value = std::getenv(name);
    // "\1" marks a variable that was not set, as distinct from an empty one.
    savedEnv_.emplace_back(name, value ? value : "\1");
  }
  setenv("HOME", userHome.c_str(), 1);
  setenv("TELVOR_HOME", telvorHome.c_str(), 1);
  unsetenv("SSH_AUTH_SOCK");
  source_ = platform::addWaitSource({this, nullptr, answerQuestions});
}

void SshLineTest::TearDown() {
  closePort();
  platform::resetLines();
  platform::removeWaitSource(source_);
  for (const auto& [name, value] : savedEnv_) {
    if (value == "\1")
      unsetenv(name.c_str());
    else
      setenv(name.c_str(), value.c_str(), 1);
  }
  LineTest::TearDown();
}

void SshLineTest::answerQuestions(void* self, const pollfd*, int) {
  auto& t = *static_cast<SshLineTest*>(self);
  platform::LineQuestion q;
  // A question stays open across several waits; its id keeps it from being recorded or answered
  // twice.
  if (!platform::lineQuestion(1, &q) || q.id == t.lastQuestion_) return;
  t.lastQuestion_ = q.id;
  t.asked.push_back(q);
  // With the script used up, the question is recorded but left open.
  if (t.nextAnswer_ >= t.answers_.size()) return;
  const Answer& a = t.answers_[t.nextAnswer_++];
  platform::lineAnswerQuestion(1, q.id, a.text, a.given);
}

void SshLineTest::answerWith(std::vector<Answer> answers) {
  answers_ = std::move(answers);
  nextAnswer_ = 0;
  asked.clear();
}

std::string SshLineTest::dial(const std::string& target, int realMs) {
  sendString("ATDT" + target + "\r");
  std::string result;
  while (result.find("CONNECT") == std::string::npos && result.find("NO CARRIER\r\n") == std::string::npos) {
    // The limit applies to each line, not the whole dial.
    const std::string part = readUntil("\r\n", realMs);
    if (part.empty()) break;
    result += part;
  }
  return result;
}

bool SshLineTest::anyFileHolds(const std::string& dir, const std::string& text) {
  // With the error code, a missing directory gives an empty walk and so false.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, ignored)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (bytes.find(text) != std::string::npos) return true;
  }
  return false;
}
