// The terminal's entry point. The start-up, main loop and shut-down are not
// built yet; until then the program says so and ends.
#include <cstdio>

int main() {
  std::fputs("telvor: the terminal is not built yet\n", stderr);
  return 1;
}
