#pragma once
// The SSH tests' fixture: LineTest on the real clock, with a home of its
// own for the user (HOME, so ~/.ssh is the test's) and for the program
// (TELVOR_HOME, where known_hosts is kept), no agent unless a test starts
// one, and the questions the line asks answered from a script.
#include <string>
#include <vector>

#include "platform/line/line_backend.h"
#include "tests/serial/serial_fixture.h"

class SshLineTest : public LineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  struct Answer {
    std::string text;
    bool given = true;
  };
  // The answers handed in order to the questions COM1 asks from now on,
  // one each; a question beyond them stays open. Forgets what was asked.
  void answerWith(std::vector<Answer> answers);
  // Every question COM1 asked.
  std::vector<platform::LineQuestion> asked;

  // Dials through COM1's modem (the port opened as "modem") and reads up to
  // CONNECT or NO CARRIER; everything read.
  std::string dial(const std::string& target, int realMs = 20'000);
  // Whether a file under the directory holds the text.
  static bool anyFileHolds(const std::string& dir, const std::string& text);

  std::string userHome, telvorHome;

 private:
  static void answerQuestions(void* self, const struct pollfd*, int);
  int source_ = -1;
  std::vector<std::pair<std::string, std::string>> savedEnv_;  // name, value ("\1" for unset)
  std::vector<Answer> answers_;
  std::uint32_t lastQuestion_ = 0;
  std::size_t nextAnswer_ = 0;
};
