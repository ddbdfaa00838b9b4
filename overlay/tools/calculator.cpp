// Entry 9: the calculator. An expression is typed and Enter (or "=")
// gives its value, which the next expression may go on from; the memory
// is added to (F2, M+), taken from (F3, M-), recalled into the expression
// (F4, MR) and cleared (F5, MC), and lasts for the run.
#include "overlay/tools/calculator.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "overlay/entries.h"
#include "overlay/tools/tool_screen.h"
#include "platform/dos/keyboard.h"
#include "platform/pc/text_page.h"

namespace {

// The parse functions share one Parser by reference: each consumes its part of text by moving at
// forward, and there is no going back. A false return means that error is set and the whole parse
// is given up.
struct Parser {
  std::string_view text;
  std::size_t at = 0;
  std::string error;

  // Skips spaces but leaves the character itself unread, so a caller that accepts it must advance
  // at. '\0' stands for the end of the text.
  char peek() {
    while (at < text.size() && text[at] == ' ') ++at;
    return at < text.size() ? text[at] : '\0';
  }
  // Keeps the first message, and returns false so that a caller can fail and leave in one
  // statement.
  bool fail(std::string why) {
    if (error.empty()) error = std::move(why);
    return false;
  }
};

// A value and whether it was written as a percentage (not yet divided by
// 100): what that means depends on the operator it meets.
struct Operand {
  double value = 0;
  bool percent = false;
};

std::string unexpected(char c) {
  std::string why = "Unexpected ";
  why.push_back(c);
  return why;
}

bool isTimes(char c) { return c == '*' || c == 'x' || c == 'X'; }
bool isDivide(char c) { return c == '/' || c == '\xF6'; }

// Declared ahead because parseFactor calls it for the inside of parentheses.
bool parseSum(Parser& p, double& out);

// Expects at on the number's first character, spaces already skipped by peek. A second point ends
// the number: "1.2.3" gives 1.2, and evaluateExpression then reports the point left over.
bool parseNumber(Parser& p, double& out) {
  const std::size_t start = p.at;
  bool digits = false, point = false;
  while (p.at < p.text.size()) {
    const char c = p.text[p.at];
    if (c >= '0' && c <= '9') digits = true;
    else if (c == '.' && !point) point = true;
    else break;
    ++p.at;
  }
  if (!digits) return p.fail(start < p.text.size() ? unexpected(p.text[start]) : std::string("Number missing"));
  // Only the characters scanned above go to strtod, which needs a terminated string and would take
  // "0x10" as hexadecimal; here that is 0 times 10.
  out = std::strtod(std::string(p.text.substr(start, p.at - start)).c_str(), nullptr);
  return true;
}

// A sign recurses, so "--5" is 5 and "-10%" comes back as -10 with its percent mark still set.
bool parseFactor(Parser& p, Operand& out) {
  const char c = p.peek();
  if (c == '-' || c == '+') {
    ++p.at;
    if (!parseFactor(p, out)) return false;
    if (c == '-') out.value = -out.value;
    return true;
  }
  if (c == '(') {
    ++p.at;
    double inside = 0;
    if (!parseSum(p, inside)) return false;
    if (p.peek() != ')') return p.fail("Missing )");
    ++p.at;
    // The inside is already a plain number, so its percentage does not reach the operator outside:
    // "200 + (10%)" is 200.1, not 220.
    out = {inside, false};
  } else {
    if (c == '\0') return p.fail("Number missing");
    double number = 0;
    if (!parseNumber(p, number)) return false;
    out = {number, false};
  }
  if (p.peek() == '%') {
    ++p.at;
    out.percent = true;
    if (p.peek() == '%') return p.fail("Unexpected %");
  }
  return true;
}

double plain(const Operand& o) { return o.percent ? o.value / 100 : o.value; }

// A lone factor keeps its percent mark for parseSum to judge. Once an operator is met the mark is
// spent: in "200 + 10% * 2" the right side becomes 0.2, and the sum 200.2.
bool parseProduct(Parser& p, Operand& out) {
  if (!parseFactor(p, out)) return false;
  for (;;) {
    const char op = p.peek();
    if (!isTimes(op) && !isDivide(op)) return true;
    ++p.at;
    Operand right;
    if (!parseFactor(p, right)) return false;
    const double r = plain(right);
    // Tested after the percentage is resolved, so that "5 / 0%" is caught as well.
    if (isDivide(op) && r == 0) return p.fail("Cannot divide by zero");
    out = {isTimes(op) ? plain(out) * r : plain(out) / r, false};
  }
}

// Works from left to right, a percentage being taken of the total so far: "200 + 10% + 10%" goes
// 200, 220, 242. A leading percentage has no total to refer to and is simply divided by 100.
bool parseSum(Parser& p, double& out) {
  Operand first;
  if (!parseProduct(p, first)) return false;
  out = plain(first);
  for (;;) {
    const char op = p.peek();
    if (op != '+' && op != '-') return true;
    ++p.at;
    Operand right;
    if (!parseProduct(p, right)) return false;
    // "a + b%" adds b percent of a.
    const double r = right.percent ? out * right.value / 100 : right.value;
    out = op == '+' ? out + r : out - r;
  }
}

}  // namespace

// Sets value only on success and error only on failure. Text left after a complete sum is refused,
// as the 3 in "2 3" or an unmatched closing parenthesis.
bool evaluateExpression(std::string_view text, double& value, std::string& error) {
  Parser p{text, 0, {}};
  double result = 0;
  if (!parseSum(p, result)) {
    error = p.error;
    return false;
  }
  if (p.peek() != '\0') {
    error = unexpected(p.peek());
    return false;
  }
  // An overflow shows up here as an infinity, or as a NaN when infinities were combined.
  if (!std::isfinite(result)) {
    error = "Too large";
    return false;
  }
  value = result;
  return true;
}

std::string calculatorText(double value) {
  if (value == 0) return "0";  // and -0
  char text[40];
  std::snprintf(text, sizeof text, "%.12g", value);
  std::string out = text;
  // %g keeps no trailing zeros of a fraction, but a plain 1e+15 reads
  // better as 1E15.
  const std::size_t e = out.find('e');
  // Shortens the exponent: "1e+15" loses its plus and becomes "1E15"; "1e-07" loses the zero after
  // its minus and becomes "1E-7".
  if (e != std::string::npos) {
    std::string exponent = out.substr(e + 1);
    if (exponent[0] == '+') exponent.erase(0, 1);
    while (exponent.size() > 1 && (exponent[0] == '0' || (exponent[0] == '-' && exponent[1] == '0')))
      exponent.erase(exponent[0] == '-' ? 1 : 0, 1);
    out.erase(e);
    out.append(1, 'E').append(exponent);
  }
  return out;
}

namespace {

constexpr int kLeft = 21, kRight = 60, kTop = 6, kBottom = 17;
constexpr int kInside = kRight - kLeft - 3;
constexpr std::size_t kLongestExpression = 60;

// Kept outside Calculator, which is made afresh at each entry, so the memory outlasts the window.
// memoryUsed tells a memory that came to 0 from an empty one, which is not shown or recalled.
double memory = 0;
bool memoryUsed = false;

struct Calculator {
  std::string expression;
  std::string answer;  // the last value or what was wrong
  bool answerIsError = false;
};

void draw(const Calculator& c) {
  const std::uint8_t text = toolColours::text();
  // The end of a long expression shows, where the typing goes on.
  const std::string& e = c.expression;
  // One cell less than the field, so that the cursor still has a place after the last character
  // shown.
  constexpr std::size_t room = kInside - 1;
  const std::string shown = e.size() > room ? e.substr(e.size() - room) : e;
  writeAt(fitted(shown, kInside), kTop + 2, kLeft + 2, toolColours::field());
  std::string answer;
  if (!c.answer.empty()) answer.append(c.answerIsError ? "" : "= ").append(c.answer);
  std::string right(static_cast<std::size_t>(std::max(0, kInside - static_cast<int>(answer.size()))), ' ');
  right.append(answer);
  writeAt(fitted(right, kInside), kTop + 4, kLeft + 2, c.answerIsError ? toolColours::warning() : toolColours::title());
  std::string mem = "Memory: ";
  mem.append(calculatorText(memory));
  writeAt(fitted(memoryUsed ? mem : "", kInside), kTop + 6, kLeft + 2, text);
  // The cursor position counts from 0 where writeAt counts from 1, hence the offsets one smaller
  // than those of the expression's row and column.
  platform::setCursorPosition(kTop + 1, kLeft + 1 + static_cast<int>(shown.size()));
}

// An empty expression leaves the last answer standing. A failed one puts its message in the answer
// and stays as typed, to be corrected.
bool evaluate(Calculator& c, double& value) {
  std::string error;
  if (c.expression.empty()) return false;
  if (!evaluateExpression(c.expression, value, error)) {
    c.answer = error;
    c.answerIsError = true;
    return false;
  }
  c.answer = calculatorText(value);
  c.answerIsError = false;
  return true;
}

// Enter: the value, which the next expression starts from.
void equals(Calculator& c) {
  double value = 0;
  if (evaluate(c, value)) c.expression = calculatorText(value);
}

// The memory changes only when the expression has a value, and takes it unrounded, while the
// expression becomes the displayed text. M+ on "2*3" leaves 6 in both; pressed again, it makes the
// memory 12.
void toMemory(Calculator& c, int sign) {
  double value = 0;
  if (c.expression.empty()) return;
  if (!evaluate(c, value)) return;
  c.expression = calculatorText(value);
  memory += sign * value;
  memoryUsed = true;
}

// MR: the memory's value where a number may stand, else in place of the
// expression.
void recall(Calculator& c) {
  if (!memoryUsed) return;
  // An empty expression counts as an open parenthesis, after which a number may stand.
  const char last = c.expression.empty() ? '(' : c.expression.back();
  const bool numberMayFollow = last == '(' || last == '+' || last == '-' || isTimes(last) || isDivide(last);
  std::string value = calculatorText(memory);
  // A memory of -5 recalled after "10-" reads "10-(-5)".
  if (memory < 0 && !c.expression.empty()) value = '(' + value + ')';
  if (numberMayFollow) c.expression += value;
  else c.expression = calculatorText(memory);
}

// The casts keep only the low part of key, so the caller must rule out extended keys first, or one
// of them could pass for a multiplication or division sign.
bool typable(int key) {
  return (key >= '0' && key <= '9') || key == '.' || key == '+' || key == '-' || key == '(' || key == ')' ||
         key == '%' || key == ' ' || isTimes(static_cast<char>(key)) || isDivide(static_cast<char>(key));
}

}  // namespace

void resetCalculatorMemory() {
  memory = 0;
  memoryUsed = false;
}

std::int16_t entryCalculator(OverlayArgs&) {
  namespace scan = platform::scan;
  ToolScreen saved;
  takeToolScreen(saved);
  drawToolWindow(kLeft, kTop, kRight, kBottom, "Calculator", "Esc leaves");
  writeAt("+ - * / ( ) %   Enter or = : value", kTop + 8, kLeft + 2, toolColours::frame());
  writeAt("F2 M+  F3 M-  F4 MR  F5 MC  Del clears", kTop + 9, kLeft + 2, toolColours::frame());
  Calculator c;
  showCursor(true);
  for (;;) {
    draw(c);
    const int key = readToolKey();
    if (key == kEscKey) break;
    if (key == kEnterKey || key == '=') equals(c);
    else if (key == kBackspaceKey) {
      if (!c.expression.empty()) c.expression.pop_back();
    } else if (key == extendedKey(scan::del) || key == 'c' || key == 'C') {
      // The memory stays; only F5 empties it from here.
      c.expression.clear();
      c.answer.clear();
    } else if (key == extendedKey(scan::f1 + 1)) toMemory(c, 1);
    else if (key == extendedKey(scan::f1 + 2)) toMemory(c, -1);
    else if (key == extendedKey(scan::f1 + 3)) recall(c);
    else if (key == extendedKey(scan::f1 + 4)) resetCalculatorMemory();
    else if (key < kExtendedKey && typable(key) && c.expression.size() < kLongestExpression) {
      c.expression += static_cast<char>(key);
    } else {
      offerToScreenTools(key);
    }
  }
  giveToolScreenBack(saved);
  return 0;
}
