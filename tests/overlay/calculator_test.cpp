// The calculator (entry 9): its arithmetic as a table of expressions, and
// the window driven with keys: a value, going on from it, the memory.
#include <string>

#include "ground/overlay_loader.h"
#include "overlay/tools/calculator.h"
#include "tests/overlay/tool_fixture.h"

namespace {

namespace scan = platform::scan;

// A percentage after + or - is taken of the value before it, so 200+10% is 200+20. After * or /
// and on its own it is plain hundredths: 50/10% is 50/0.1, and (10%)+1 is 1.1. The sign in -5% has
// no value before it, so that gives -0.05.
TEST(CalculatorArithmetic, ValuesOfExpressions) {
  // The F6 byte divides 9 by 3. Its literal stands in two pieces because a hex escape takes in
  // every hex digit that follows, and the 3 would become part of it.
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"1+2*3", 7},           {"(1+2)*3", 9},        {"2*3+4*5", 26},      {"10-4-3", 3},
      {"100/4/5", 5},         {"-3*-2", 6},          {"+5", 5},            {"2*(3+(4-1))", 12},
      {"1.5*4", 6},           {".5+.25", 0.75},      {"7 x 6", 42},        {"9\xF6" "3", 3},
      {"200+10%", 220},       {"200-10%", 180},      {"200*10%", 20},      {"50/10%", 500},
      {"10%", 0.1},           {"(10%)+1", 1.1},      {"-5%", -0.05},       {" 1 + 1 ", 2},
  };
  for (const auto& c : cases) {
    // The value starts at -1, a result no case expects, so an evaluator that returns true without
    // storing anything fails.
    double value = -1;
    std::string error;
    EXPECT_TRUE(evaluateExpression(c.text, value, error)) << c.text << ": " << error;
    EXPECT_DOUBLE_EQ(value, c.value) << c.text;
  }
}

TEST(CalculatorArithmetic, WhatIsWrongIsSaid) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"1/0", "Cannot divide by zero"}, {"5/(2-2)", "Cannot divide by zero"}, {"(1+2", "Missing )"},
      {"1+2)", "Unexpected )"},         {"1+", "Number missing"},             {"", "Number missing"},
      {"2**3", "Unexpected *"},         {"1..2", "Unexpected ."},             {"10%%", "Unexpected %"},
      {"1e999999", "Unexpected e"},
  };
  for (const auto& c : cases) {
    double value = 0;
    std::string error;
    EXPECT_FALSE(evaluateExpression(c.text, value, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  // Past what a double holds.
  double value = 0;
  std::string error;
  // 401 nines come to about 1E401, and a double ends near 1.8E308, so the number is out of range
  // even before the multiplication.
  EXPECT_FALSE(evaluateExpression("9" + std::string(400, '9') + "*10", value, error));
  EXPECT_EQ(error, "Too large");
}

// Rounding to twelve significant digits hides the binary error of 0.1+0.2. A whole number of
// twelve digits still shows in full, while 1E15 takes an exponent, without plus sign or padding
// zeros.
TEST(CalculatorArithmetic, ValuesAreShownAsACalculatorShowsThem) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{0.1 + 0.2, "0.3"},       {1.0 / 3, "0.333333333333"}, {2.0 / 3, "0.666666666667"},
               {-0.0, "0"},              {84, "84"},                   {-2.5, "-2.5"},
               {1e15, "1E15"},           {123456789012.0, "123456789012"}, {1.5e-7, "1.5E-7"},
               {1e100, "1E100"}};
  for (const auto& c : cases) EXPECT_EQ(calculatorText(c.value), c.text) << c.text;
}

class CalculatorTest : public ToolTest {
 protected:
  // The memory is cleared so that no test starts with a number another one stored.
  void SetUp() override {
    ToolTest::SetUp();
    resetCalculatorMemory();
  }
  // The value row as it showed last with the text.
  std::string answerShown(const std::string& text) {
    const std::string picture = pictureWith(text);
    return picture.empty() ? std::string() : pictureText(picture, 10, 23, 58);
  }
};

TEST_F(CalculatorTest, EnterGivesTheValueAndTheNextExpressionGoesOnFromIt) {
  EXPECT_EQ(runTool(ovl::calculator, keysFor("12*(3+4)\r") + keysFor("/2=") + Keys{kEsc}), 0);
  EXPECT_TRUE(screenAsRemembered());
  EXPECT_NE(answerShown("= 84").find("= 84"), std::string::npos);
  EXPECT_TRUE(shown("= 42")) << "84/2";
  EXPECT_TRUE(shown("84/2")) << "the expression goes on from the value";
}

TEST_F(CalculatorTest, AMistakeIsToldAndTheExpressionStaysToBeMended) {
  // The text 7/0 survives the message: Backspace takes off the 0, and the 2 makes it 7/2.
  runTool(ovl::calculator, keysFor("7/0\r") + Keys{kBackspace} + keysFor("2\r") + Keys{kEsc});
  EXPECT_TRUE(shown("Cannot divide by zero"));
  EXPECT_TRUE(shown("= 3.5"));
  EXPECT_TRUE(screenAsRemembered());
}

// F2 adds to the memory, F3 subtracts, F4 recalls and F5 clears; Del empties the expression in
// between. The memory goes from 10 to 10-4 = 6.
TEST_F(CalculatorTest, TheMemoryAddsTakesRecallsAndClears) {
  // 10 M+, 4 M-, then MR + 1 = 7; MC, and MR has nothing to give.
  runTool(ovl::calculator, keysFor("10") + Keys{extKey(scan::f1 + 1), extKey(scan::del)} + keysFor("4") +
                               Keys{extKey(scan::f1 + 2), extKey(scan::del), extKey(scan::f1 + 3)} + keysFor("+1\r") +
                               Keys{extKey(scan::f1 + 4), extKey(scan::del), extKey(scan::f1 + 3)} + keysFor("5\r") +
                               Keys{kEsc});
  EXPECT_TRUE(shown("Memory: 10"));
  EXPECT_TRUE(shown("Memory: 6"));
  EXPECT_TRUE(shown("6+1"));
  EXPECT_TRUE(shown("= 7"));
  EXPECT_TRUE(shown("= 5")) << "after MC, MR puts nothing in";
  EXPECT_TRUE(screenAsRemembered());
}

}  // namespace
