// A small full-screen program on the platform and the screen toolkit, for
// the end-to-end test in a real terminal: a coloured frame of box
// characters, some text, the cursor placed; then it waits for keys and ends
// on "q". Given a directory, it leaves there its pid ("pid"), the page it
// drew ("page.bin", 4000 bytes) and every key it read ("keys.txt").
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/dos/exit_chain.h"
#include "platform/dos/keyboard.h"
#include "platform/pc/text_page.h"
#include "platform/terminal/host_terminal.h"
#include "ui/screen.h"

namespace {

std::string directory;

void writeFile(const char* name, const void* bytes, std::size_t size, const char* mode = "wb") {
  if (directory.empty()) return;
  if (std::FILE* f = std::fopen((directory + "/" + name).c_str(), mode)) {
    std::fwrite(bytes, 1, size, f);
    std::fclose(f);
  }
}

void drawDemo() {
  for (int row = 1; row <= 25; ++row) writeAt(std::string(80, ' '), row, 1, makeAttr(7, 0));
  const std::uint8_t frame = makeAttr(11, 1), inside = makeAttr(7, 1);
  writeAt("\xC9" + std::string(38, '\xCD') + "\xBB", 3, 10, frame);
  for (int row = 4; row <= 11; ++row) {
    writeAt("\xBA", row, 10, frame);
    writeAt(std::string(38, ' '), row, 11, inside);
    writeAt("\xBA", row, 49, frame);
  }
  writeAt("\xC8" + std::string(38, '\xCD') + "\xBC", 12, 10, frame);
  writeAt(" Telvor toolkit ", 3, 21, makeAttr(14, 1));
  writeAt("Hello, BBS world", 5, 14, makeAttr(15, 4));
  writeAt("\x01\x03\x04\x05\x06 \xB0\xB1\xB2\xDB \x7F", 7, 14, makeAttr(10, 1));
  writeAt("blinking", 9, 14, static_cast<std::uint8_t>(makeAttr(12, 1) | 0x80));
  writeAt("Press q to end", 20, 2, makeAttr(8, 0));
  platform::setCursorPosition(9, 19);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) directory = argv[1];
  const std::string pid = std::to_string(getpid());
  writeFile("pid", pid.data(), pid.size());

  std::string error;
  if (!platform::openHostTerminal(&error)) {
    std::fprintf(stderr, "toolkit_demo: %s\n", error.c_str());
    return 2;
  }
  drawDemo();
  writeFile("page.bin", platform::textPage, platform::kPageBytes);
  for (;;) {
    const std::uint16_t key = platform::readBiosKey();
    char text[8];
    std::snprintf(text, sizeof text, "%04X ", key);
    writeFile("keys.txt", text, 5, "ab");
    if (key == 'q') break;
  }
  platform::programExit(0);
}
