#include "core/line_notices.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/line_questions.h"
#include "ground/overlay_loader.h"
#include "platform/line/line_port.h"
#include "ui/frames.h"

namespace {
// A line that keeps failing must not build a queue of boxes to sit through.
constexpr std::size_t kMaxWaiting = 8;
std::vector<std::string> waiting;

// The message box's lines fit its frame at 31 characters: the notice is
// broken at a space into two such lines, the rest cut.
constexpr std::size_t kBoxWidth = 31;
std::pair<std::string_view, std::string_view> twoLines(std::string_view text) {
  if (text.size() <= kBoxWidth) return {text, {}};
  std::size_t cut = text.rfind(' ', kBoxWidth);
  if (cut == std::string_view::npos || cut == 0) cut = kBoxWidth;
  std::string_view rest = text.substr(cut);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return {text.substr(0, cut), rest.substr(0, kBoxWidth)};
}

void keepNotice(int com, std::string_view text) {
  if (waiting.size() < kMaxWaiting) waiting.push_back("COM" + std::to_string(com) + ": " + std::string(text));
}

void showWaiting() {
  if (waiting.empty()) return;
  std::vector<std::string> shown;
  shown.swap(waiting);
  for (const std::string& text : shown) {
    callOverlayText(ovl::sessionNotice, text);
    const auto [first, second] = twoLines(text);
    messageBox(first, second);
  }
}
}  // namespace

void watchLineNotices() {
  platform::setLineNoticeHandler(keepNotice);
  watchLineQuestions();
}

// The notices first, so that a question that follows one comes after the
// reason for it; then what the lines ask the user.
void showLineNotices() {
  showWaiting();
  serveLineQuestions();
}

std::vector<std::string> takeLineNotices() {
  std::vector<std::string> taken;
  taken.swap(waiting);
  return taken;
}

void resetLineNotices() {
  waiting.clear();
  resetLineQuestions();
}
