#pragma once
// The calculator's arithmetic: + - * / with the usual precedence,
// parentheses, unary signs and percent as desk calculators take it:
// "200 + 10%" is 220, "200 - 10%" is 180, "200 * 10%" is 20, and "10%"
// alone is 0.1. "x" and the code page 437 character F6h also multiply and
// divide.
#include <string>
#include <string_view>

// The value of text; false with a short reason in error.
bool evaluateExpression(std::string_view text, double& value, std::string& error);
// A value as the calculator shows it: at most 12 significant digits, no
// trailing zeros, an exponent only where the digits would not fit.
std::string calculatorText(double value);
// The memory (M+, M-, MR, MC) empty, as at the start of the run.
void resetCalculatorMemory();
