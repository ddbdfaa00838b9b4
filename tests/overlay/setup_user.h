#pragma once
// A user at the setup's keyboard: each time the program waits, the next
// step looks at the screen and presses a key. "select" presses Down until
// the hint under the list names the setting (its TELVOR.CFG key) or the
// screen a row opens; when the steps are done, Esc leaves every screen.
// Message boxes are read while they stand.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "tests/support/headless.h"

class SetupUser {
 public:
  static constexpr int kHintRow = 22;

  SetupUser& select(std::string target) { return add({Step::select, std::move(target)}); }
  SetupUser& press(std::uint8_t scan) { return add({Step::extended, {}, scan}); }
  SetupUser& type(std::string text) { return add({Step::typed, std::move(text)}); }
  SetupUser& enter() { return type("\r"); }
  SetupUser& esc() { return type("\x1b"); }
  SetupUser& look(std::function<void()> check) { return add({Step::look, {}, 0, std::move(check)}); }

  // Runs fn (an entry) with the steps; the hook is gone when it returns.
  template <typename Fn>
  auto run(Fn&& fn) {
    active() = this;
    platform::setBeforeWaitHook(&SetupUser::onWait);
    auto result = fn();
    platform::setBeforeWaitHook(nullptr);
    active() = nullptr;
    return result;
  }

  // The hint under the list: "baud: 2 to 65535", "Enter: Line settings".
  static std::string hint() {
    std::string text = rowText(kHintRow).substr(3, 74);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  static bool selected(const std::string& target) {
    const std::string h = hint();
    return h.rfind(target + ":", 0) == 0 || h == std::string("Enter: ").append(target);
  }

  std::vector<std::pair<std::string, std::string>> boxes;  // the two lines of each box seen
  std::vector<std::string> failures;
  bool allDone() const { return at_ == steps_.size(); }

 private:
  struct Step {
    enum Kind { select, extended, typed, look } kind = select;
    std::string text{};
    std::uint8_t scan = 0;
    std::function<void()> check{};
    int tries = 0;
  };
  SetupUser& add(Step step) {
    steps_.push_back(std::move(step));
    return *this;
  }
  static SetupUser*& active() {
    static SetupUser* user = nullptr;
    return user;
  }
  static std::string trimmed(std::string text) {
    const std::size_t from = text.find_first_not_of(' ');
    if (from == std::string::npos) return {};
    return text.substr(from, text.find_last_not_of(' ') - from + 1);
  }
  static void onWait() {
    SetupUser& u = *active();
    if (rowText(10).substr(35, 9) == " Message ") {
      const std::pair<std::string, std::string> box{trimmed(rowText(11).substr(23, 33)),
                                                    trimmed(rowText(12).substr(23, 33))};
      if (!u.inBox_) u.boxes.push_back(box);
      u.inBox_ = true;
      return;  // the box's own wait, not a key's
    }
    u.inBox_ = false;
    while (u.at_ < u.steps_.size()) {
      Step& s = u.steps_[u.at_];
      if (s.kind == Step::select) {
        if (selected(s.text)) {
          ++u.at_;
          continue;
        }
        if (++s.tries > 2000) {
          u.failures.push_back(std::string("never selected: ").append(s.text));
          u.at_ = u.steps_.size();
          break;
        }
        platform::keyboardPushExtended(platform::scan::down);
        return;
      }
      if (s.kind == Step::look) {
        s.check();
        ++u.at_;
        continue;
      }
      if (s.kind == Step::extended) platform::keyboardPushExtended(s.scan);
      else platform::keyboardPushText(s.text);
      ++u.at_;
      return;
    }
    if (++u.escapes_ > 100) {
      u.failures.push_back("the screens do not end with Esc");
      std::abort();
    }
    platform::keyboardPushText("\x1b");
  }

  std::vector<Step> steps_;
  std::size_t at_ = 0;
  int escapes_ = 0;
  bool inBox_ = false;
};
