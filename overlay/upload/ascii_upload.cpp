// Entry 8: the ASCII upload. The file's lines go to the host through the
// send table, each ended by CR (and LF unless that is stripped), paced by a
// delay, by the host's echo of the line end or by its prompt character.
// What the host sends meanwhile goes through the receive branch, so the
// user sees the text arrive in the host's editor. Esc stops it; so does a
// line that stops taking data. Progress shows on row 25.
#include "overlay/upload/ascii_upload.h"

#include <string>
#include <vector>

#include "core/main_loop.h"
#include "ground/session.h"
#include "overlay/entries.h"
#include "platform/dos/clock.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "serial/driver.h"
#include "ui/frames.h"
#include "ui/screen.h"
#include "ui/status_line.h"

std::uint8_t asciiPace;
std::uint16_t asciiLineDelayMs;
std::uint8_t asciiPromptChar;
std::uint16_t asciiWaitMs;
bool asciiStripLf;

void resetAsciiUploadSettings() {
  asciiPace = asciiPaceDelay;
  asciiLineDelayMs = 100;
  asciiPromptChar = ':';
  asciiWaitMs = 10000;
  asciiStripLf = true;
}

namespace {

constexpr std::uint8_t CR = 13, LF = 10, ESC = 27, CTRL_Z = 26;
// Received bytes are handed on at least this often within a long line, so
// the host's echo does not pile up in the receive ring.
constexpr std::size_t kServeEvery = 64;

struct Upload {
  std::string name;
  std::uint32_t lines = 0, bytes = 0;
  bool stopped = false;
  // The last byte received was a CR: an LF right behind it belongs to the
  // same line end (CR LF), not to the next line's echo.
  bool lastWasCr = false;
};

void showProgress(const Upload& up) {
  std::string text = " ASCII upload: " + up.name.substr(0, 30) + "   line " + std::to_string(up.lines) + "   " +
                     std::to_string(up.bytes) + " bytes   Esc stops";
  text.resize(80, ' ');
  writeAt(text, 25, 1, makeAttr(0, 7));
}

// Esc pressed stops the upload; any other key is dropped, so that nothing
// typed meanwhile lands in the middle of the text.
bool escPressed() {
  bool esc = false;
  while (platform::keyPressed()) {
    const std::uint8_t key = platform::readKey();
    if (key == 0) platform::readKey();
    else if (key == ESC) esc = true;
  }
  return esc;
}

// What the host sent, through the receive branch; true when a byte the pace
// waits for came.
bool serveReceived(Upload& up, AsciiPace waitingFor) {
  bool came = false;
  while (!receiveEmpty()) {
    const std::uint8_t raw = readByte();
    const std::uint8_t b = receiveTable[raw];
    if (waitingFor == asciiPaceEcho && (b == CR || (b == LF && !up.lastWasCr))) came = true;
    if (waitingFor == asciiPacePrompt && b == asciiPromptChar) came = true;
    up.lastWasCr = b == CR;
    handleReceivedByte(raw);
  }
  return came;
}

// The wait after a line; false when Esc stopped the upload.
bool pace(Upload& up) {
  const auto kind = static_cast<AsciiPace>(asciiPace);
  if (kind == asciiPaceNone) {
    serveReceived(up, asciiPaceNone);
    return !escPressed();
  }
  const std::uint64_t deadline = platform::monotonicMs() + (kind == asciiPaceDelay ? asciiLineDelayMs : asciiWaitMs);
  for (;;) {
    if (serveReceived(up, kind)) return !escPressed();
    if (escPressed()) return false;
    const std::uint64_t now = platform::monotonicMs();
    if (now >= deadline) return true;
    platform::waitForEvents(static_cast<int>(deadline - now));
  }
}

bool sendLine(Upload& up, const std::string& line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (!sendByte(sendTable[static_cast<std::uint8_t>(line[i])])) return false;
    ++up.bytes;
    if ((i + 1) % kServeEvery == 0) serveReceived(up, asciiPaceNone);
  }
  if (!sendByte(sendTable[CR])) return false;
  ++up.bytes;
  if (!asciiStripLf) {
    if (!sendByte(sendTable[LF])) return false;
    ++up.bytes;
  }
  ++up.lines;
  return true;
}

// One line sent and paced; false when the upload is to stop.
bool nextLine(Upload& up, const std::string& line) {
  if (!sendLine(up, line) || !pace(up)) {
    up.stopped = true;
    return false;
  }
  showProgress(up);
  return true;
}

// The file's lines in order: CR LF, LF or CR end a line, Ctrl-Z ends the
// text, and a last line without an end is sent with one, so that the host
// takes it too. The DOS error of a read that failed, else 0.
std::uint16_t sendFile(Upload& up, platform::DosFile& file) {
  std::vector<char> buffer(4096);
  std::string line;
  bool afterCr = false;
  for (;;) {
    std::size_t got = 0;
    if (const std::uint16_t error = file.read(buffer.data(), buffer.size(), &got)) return error;
    if (got == 0) break;
    for (std::size_t i = 0; i < got; ++i) {
      const auto c = static_cast<std::uint8_t>(buffer[i]);
      if (c == LF && afterCr) {
        afterCr = false;
        continue;
      }
      afterCr = c == CR;
      if (c == CR || c == LF) {
        if (!nextLine(up, line)) return 0;
        line.clear();
      } else if (c == CTRL_Z) {
        if (!line.empty()) nextLine(up, line);
        return 0;
      } else {
        line.push_back(static_cast<char>(c));
      }
    }
  }
  if (!line.empty()) nextLine(up, line);
  return 0;
}

}  // namespace

std::int16_t entryAsciiUpload(OverlayArgs& args) {
  Upload up;
  up.name = args.text.str();
  platform::DosFile file;
  if (const std::uint16_t error = file.open(up.name, platform::DosOpenMode::read)) {
    messageBox("Cannot open the file to upload", "DOS error " + std::to_string(error));
    return 0;
  }
  std::uint8_t statusRow[160];
  readScreenCells(cellOffset(25, 1), statusRow, 80);
  showProgress(up);
  const std::uint16_t error = sendFile(up, file);
  file.close();
  writeScreenCells(statusRow, cellOffset(25, 1), 80);
  refreshStatusLine();

  std::string notice = "  ASCII upload " + up.name + ": " + std::to_string(up.lines) + " lines";
  if (error) {
    notice += ", read error " + std::to_string(error);
    messageBox("Cannot read the file further", std::to_string(up.lines) + " lines were sent");
  } else if (up.stopped) {
    notice += ", stopped";
    messageBox("ASCII upload stopped", std::to_string(up.lines) + " lines were sent");
  }
  addSessionNotice(notice);
  return static_cast<std::int16_t>(up.lines > 32767 ? 32767 : up.lines);
}
