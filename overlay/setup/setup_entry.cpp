// Entry 21, setup: the line, the port and what it is connected to, the
// terminal kind, the status line and its colours. Leaving it saves
// TELVOR.CFG and re-opens the line when its settings changed.
#include <cstring>
#include <string>

#include "ground/session.h"
#include "overlay/config/config.h"
#include "overlay/config/config_values.h"
#include "overlay/entries.h"
#include "platform/dos/keyboard.h"
#include "platform/pc/text_page.h"
#include "ui/field_editor.h"
#include "ui/frames.h"
#include "ui/screen.h"
#include "ui/status_line.h"

namespace {

constexpr std::uint16_t kSpeeds[] = {300, 1200, 2400, 4800, 9600, 19200, 38400, 57600};
constexpr const char* kParities = "NOESM";
constexpr const char* kTerminalNames[] = {"ANSI", "VT100", "AVATAR", "Raw text"};
constexpr const char* kColourNames[] = {"Black", "Blue", "Green", "Cyan", "Red", "Magenta", "Brown", "Light grey",
                                        "Dark grey", "Light blue", "Light green", "Light cyan", "Light red",
                                        "Light magenta", "Yellow", "White"};

enum Field {
  fPort, fConnection, fSpeed, fParity, fDataBits, fStopBits, fTerminal, fAddLineFeed, fLocalEcho,
  fStripHighBit, fStatusLine, fColourFrame, fColourBack, fColourText, fColourSettings, fColourMode,
  fColourModeBack, fieldCount
};
constexpr const char* kLabels[fieldCount] = {
    "COM port", "Connected to", "Speed", "Parity", "Data bits", "Stop bits", "Terminal", "Add line feed",
    "Local echo", "Strip high bit", "Status line", "Status frame colour", "Status background",
    "Status text colour", "Status settings colour", "Status mode colour", "Status mode background"};

std::uint8_t* colourField(int f) {
  std::uint8_t* fields[] = {&setupRecord.statusFrameFore, &setupRecord.statusBack, &setupRecord.statusTextFore,
                            &setupRecord.statusSettingsFore, &setupRecord.statusModeFore, &setupRecord.statusModeBack};
  return fields[f - fColourFrame];
}

std::string valueText(int f) {
  const TerminalOptions& o = terminalOptions;
  switch (f) {
    case fPort: return "COM" + std::to_string(comPortNumber);
    case fConnection: return comConnection[comPortNumber - 1].str();
    case fSpeed: return std::to_string(o.lineBaud);
    case fParity: return std::string(1, static_cast<char>(o.lineParity));
    case fDataBits: return std::to_string(o.lineDataBits);
    case fStopBits: return std::to_string(o.lineStopBits);
    case fTerminal: return kTerminalNames[o.terminalKind < 3 ? o.terminalKind : 3];
    case fAddLineFeed: return o.addLineFeed ? "On" : "Off";
    case fLocalEcho: return o.localEcho ? "On" : "Off";
    case fStripHighBit: return o.stripHighBit ? "On" : "Off";
    case fStatusLine: return statusLineShown ? "On" : "Off";
    default: return kColourNames[*colourField(f) & 15];
  }
}

int step(int value, int delta, int lo, int hi) {
  value += delta;
  if (value < lo) return hi;
  if (value > hi) return lo;
  return value;
}

// Left/Right (and Space) move a value through its choices.
void cycle(int f, int delta) {
  TerminalOptions& o = terminalOptions;
  switch (f) {
    case fPort: comPortNumber = static_cast<std::int16_t>(step(comPortNumber, delta, 1, 4)); break;
    case fSpeed: {
      int at = 0;
      for (int i = 0; i < 8; ++i)
        if (kSpeeds[i] <= o.lineBaud) at = i;
      o.lineBaud = kSpeeds[step(at, delta, 0, 7)];
      break;
    }
    case fParity: {
      const char* at = std::strchr(kParities, o.lineParity);
      const int i = at ? static_cast<int>(at - kParities) : 0;
      o.lineParity = static_cast<std::uint8_t>(kParities[step(i, delta, 0, 4)]);
      break;
    }
    case fDataBits: o.lineDataBits = static_cast<std::uint8_t>(step(o.lineDataBits, delta, 5, 8)); break;
    case fStopBits: o.lineStopBits = static_cast<std::uint8_t>(step(o.lineStopBits, delta, 1, 2)); break;
    case fTerminal: o.terminalKind = static_cast<std::uint8_t>(step(o.terminalKind < 3 ? o.terminalKind : 3, delta, 0, 3)); break;
    case fAddLineFeed: o.addLineFeed = !o.addLineFeed; break;
    case fLocalEcho: o.localEcho = !o.localEcho; break;
    case fStripHighBit: o.stripHighBit = !o.stripHighBit; break;
    case fStatusLine:
      statusLineShown = !statusLineShown;
      setTerminalRows(statusLineShown ? 24 : 25);
      break;
    case fConnection: break;
    default: *colourField(f) = static_cast<std::uint8_t>(step(*colourField(f), delta, 0, 15)); break;
  }
}

constexpr int kLeft = 8, kTop = 2, kRight = 73, kValueColumn = 36;

void draw(int current) {
  const std::uint8_t frame = makeAttr(11, 1), label = makeAttr(14, 1), value = makeAttr(15, 1),
                     bar = makeBarAttr(0, 3);
  drawFrame(frame, kLeft, kTop, kRight, kTop + fieldCount + 3, frameDouble);
  writeAt(" Setup ", kTop, kLeft + 3, frame);
  for (int f = 0; f < fieldCount; ++f) {
    std::string text = valueText(f);
    text.resize(static_cast<std::size_t>(kRight - kValueColumn - 1), ' ');
    writeAt(kLabels[f], kTop + 1 + f, kLeft + 3, label);
    writeAt(text, kTop + 1 + f, kValueColumn, f == current ? bar : value);
  }
  writeAt(" \x18\x19 choose  \x1B\x1A change  Enter edit  Esc save and leave ", kTop + fieldCount + 3, kLeft + 3, frame);
}

bool sameLine(const TerminalOptions& a, const TerminalOptions& b) {
  return a.lineBaud == b.lineBaud && a.lineParity == b.lineParity && a.lineDataBits == b.lineDataBits &&
         a.lineStopBits == b.lineStopBits;
}

}  // namespace

std::int16_t entrySetup(OverlayArgs&) {
  const TerminalOptions before = terminalOptions;
  const std::int16_t portBefore = comPortNumber;
  PString<200> connectionsBefore[kComPorts];
  for (int i = 0; i < kComPorts; ++i) connectionsBefore[i] = comConnection[i];

  static ScreenImage saved;
  saveOrRestoreScreen(saved, true);
  const bool cursorWasHidden = platform::cursorHidden();
  showCursor(false);
  int current = 0;
  for (;;) {
    draw(current);
    const std::uint8_t key = readKeyWithClock();
    if (key == 27) break;
    if (key == ' ') cycle(current, 1);
    if (key == 13 && current == fConnection) {
      PString<255> text = comConnection[comPortNumber - 1];
      int cursor = 0;
      showCursor(true);
      const std::uint8_t how = editField(makeAttr(0, 3), kValueColumn, kTop + 1 + fConnection, text, 200,
                                         kRight - kValueColumn - 1, cursor);
      showCursor(false);
      if (how != fieldEscape) comConnection[comPortNumber - 1] = text.view();
    } else if (key == 13) {
      cycle(current, 1);
    }
    if (key != 0) continue;
    const std::uint8_t code = readKeyWithClock();
    if (code == platform::scan::up) current = current > 0 ? current - 1 : fieldCount - 1;
    else if (code == platform::scan::down) current = current + 1 < fieldCount ? current + 1 : 0;
    else if (code == platform::scan::left) cycle(current, -1);
    else if (code == platform::scan::right) cycle(current, 1);
  }
  saveOrRestoreScreen(saved, false);
  showCursor(!cursorWasHidden);

  bool lineChanged = comPortNumber != portBefore;
  for (int i = 0; i < kComPorts; ++i) lineChanged = lineChanged || !(comConnection[i] == connectionsBefore[i].view());
  if (lineChanged || !sameLine(before, terminalOptions)) reopenLine();
  if (!saveConfiguration()) messageBox("Problem writing file", kConfigFile);
  refreshStatusLine();
  return 1;
}
