// The capture file and its menu. Received bytes collect in a buffer that
// goes to the disk when it is full and when the file is closed, so a fast
// host costs one disk write per 16 KB.
#include "capture/capture.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/exit_chain.h"
#include "platform/pc/text_page.h"
#include "ui/field_editor.h"
#include "ui/frames.h"
#include "ui/menus.h"
#include "ui/screen.h"
#include "ui/status_line.h"

std::uint8_t captureBuffer[kCaptureBufferBytes];
std::size_t captureBuffered = 0;
bool captureWriting = false;
std::uint16_t capturePendingError = platform::dosError::none;

namespace {

namespace dosError = platform::dosError;

platform::DosFile captureFile;
std::uint8_t (&buffer)[kCaptureBufferBytes] = captureBuffer;
std::size_t& buffered = captureBuffered;
// The first error since the main loop last asked; later ones add nothing.
std::uint16_t& pendingError = capturePendingError;

void noteError(std::uint16_t error) {
  if (error != dosError::none && pendingError == dosError::none) pendingError = error;
}

// Writes what the buffer holds. When the disk fills up in the middle, the
// part it took is in the file and leaves the buffer; the rest stays, so
// that a later write neither loses nor repeats a byte.
std::uint16_t flushBuffer() {
  if (buffered == 0) return dosError::none;
  std::uint32_t before = 0;
  const bool placeKnown = captureFile.position(&before) == dosError::none;
  const std::uint16_t error = captureFile.write(buffer, buffered);
  if (error == dosError::none) {
    buffered = 0;
    return error;
  }
  std::uint32_t after = 0;
  if (placeKnown && captureFile.position(&after) == dosError::none && after > before) {
    const std::size_t taken = std::min<std::size_t>(after - before, buffered);
    std::memmove(buffer, buffer + taken, buffered - taken);
    buffered -= taken;
  }
  return error;
}

void writeBytes(std::string_view bytes) {
  for (const char c : bytes) captureWriteByte(static_cast<std::uint8_t>(c));
}

// Appending opens the file as it is; only a file that is not there is
// created. A file that exists but cannot be opened is refused rather than
// created anew, which would empty it.
std::uint16_t openFile(std::string_view name) {
  if (name.empty()) return dosError::fileNotFound;
  if (!terminalOptions.captureOverwrite) {
    std::uint16_t error = captureFile.open(name, platform::DosOpenMode::write);
    if (error == dosError::none) {
      std::uint32_t size = 0;
      error = captureFile.size(&size);
      // A size the DOS calls cannot tell (4 GB and over) has no end to
      // append at that would not write over what is there.
      if (error == dosError::none && size == UINT32_MAX) error = dosError::accessDenied;
      if (error == dosError::none) error = captureFile.seek(size);
      if (error != dosError::none) captureFile.close();
      return error;
    }
    if (error != dosError::fileNotFound) return error;
  }
  return captureFile.create(name);
}

std::uint16_t closeFile() {
  const std::uint16_t error = flushBuffer();
  const std::uint16_t closed = captureFile.close();
  captureWriting = false;
  buffered = 0;
  pendingError = dosError::none;
  return error != dosError::none ? error : closed;
}

// A program that ends some other way (SIGTERM, SIGHUP, a run-time error
// elsewhere) still puts what the buffer holds into the file.
void closeAtExit() {
  if (!captureFile.isOpen()) return;
  captureOpen = false;
  closeFile();
}

// --- The capture menu ----------------------------------------------------------

constexpr int kRight = 47, kBottom = 6, kDivider = 14, kLabelColumn = 2, kValueColumn = 16;
constexpr int kNameShown = 30, kNameLength = 80;
constexpr std::uint8_t kRows = 4;
constexpr const char* kLabels[kRows] = {" COMMAND    ", " If exist   ", " Emul codes ", " Filename   "};
// Esc, Enter, then the hot keys of rows 1 to 4.
constexpr const char* kHotKeys = "\x1B\rCIEF";
constexpr std::string_view kRowKeys = "CIEF";

struct MenuColours {
  std::uint8_t frame, label, value, bar;
};

// SetupRecord bytes 89 to 94: frame, background, values, labels, bar
// foreground, bar background.
MenuColours menuColours() {
  const std::uint8_t* c = setupRecord.captureMenuColours;
  return {makeAttr(c[0], c[1]), makeAttr(c[3], c[1]), makeAttr(c[2], c[1]), makeBarAttr(c[4], c[5])};
}

PString<kNameLength> defaultCaptureName() {
  char digits[4];
  std::snprintf(digits, sizeof digits, "%03u", online ? static_cast<unsigned>(connectedEntryNumber) : 0u);
  PString<kNameLength> name = "CAPTURE\\T_TEXT.";
  name.append(digits);
  return name;
}

void showName(const PString<kNameLength>& name, const MenuColours& colours) {
  std::string shown(name.view().substr(0, kNameShown));
  shown.resize(kNameShown, ' ');
  writeAt(shown, 5, kValueColumn, colours.value);
}

void drawMenu(const MenuColours& colours) {
  drawFrame(colours.frame, 1, 1, kRight, kBottom, frameSingle);
  verticalLine(colours.frame, kDivider, 2, kBottom - 1, '\xB3');
  writeAt("\xC2", 1, kDivider, colours.frame);
  writeAt("\xC1", kBottom, kDivider, colours.frame);
  for (int i = 0; i < kRows; ++i) writeAt(kLabels[i], 2 + i, kLabelColumn, colours.label);
  writeAt("ENTER=start, ESC=abort", 2, kValueColumn, colours.value);
}

void editName(PString<kNameLength>& name, const MenuColours& colours) {
  setFieldOptions(1, 0, 0, 1, 0, 1, 1);
  int cursor = 0;
  PString<255> text = name;
  editField(colours.value, kValueColumn, 5, text, kNameLength, kNameShown, cursor);
  name = text.view();
  showName(name, colours);
}

// Another menu's layout and hint, which menuSelect shares, are left as
// they were.
void captureMenu() {
  const MenuColours colours = menuColours();
  const MenuLayout layoutBefore = menuLayout;
  const std::uint8_t hintBefore = menuHintShown;
  PString<kNameLength> name = defaultCaptureName();
  drawMenu(colours);
  showName(name, colours);
  menuHintShown = 0;

  std::uint8_t selection = 1;
  for (;;) {
    writeAt(terminalOptions.captureOverwrite ? "Overwrite" : "Append   ", 3, kValueColumn, colours.value);
    writeAt(terminalOptions.captureRaw ? "Accept    " : "Filter out", 4, kValueColumn, colours.value);
    menuLayout = MenuLayout{kLabelColumn, 2, kRows, 12, colours.bar, colours.label};
    const char key = menuSelect(kHotKeys, selection);
    if (key == '\x1B') break;
    const std::size_t hot = kRowKeys.find(key);
    const std::uint8_t row = hot != std::string_view::npos ? static_cast<std::uint8_t>(hot + 1) : selection;
    selection = row;
    if (row == 1) {
      openCapture(name.view());
      break;
    }
    if (row == 2) terminalOptions.captureOverwrite = !terminalOptions.captureOverwrite;
    if (row == 3) terminalOptions.captureRaw = !terminalOptions.captureRaw;
    if (row == 4) editName(name, colours);
  }

  menuLayout = layoutBefore;
  menuHintShown = hintBefore;
  showCursor(true);
}

}  // namespace

void openCapture(std::string_view fileName) {
  if (captureOpen) return;
  const std::string_view name = fileName.substr(0, 255);
  if (openFile(name) != dosError::none) {
    messageBox("Could not open file", "Aborting capture");
    return;
  }
  buffered = 0;
  pendingError = dosError::none;
  captureWriting = true;
  captureOpen = true;
  static const bool closedAtExit = (platform::registerExitHandler(closeAtExit), true);
  (void)closedAtExit;

  std::string notice = "  Opening ";
  notice.append(upperText(name).view());
  notice.append(" file for capture");
  callOverlayText(ovl::sessionNotice, notice);
  messageBox("Opening file for capture", name);

  writeBytes("\n\r[Capture system]:= ");
  writeBytes(online ? currentDirEntry.common.boardName.view() : std::string_view("Unspecified Board"));
  writeBytes("\r\n\n");
}

void toggleCapture() {
  static ScreenImage saved;
  saveOrRestoreScreen(saved, true);
  const int cursorRow = platform::cursorRow(), cursorColumn = platform::cursorColumn();

  if (captureOpen) {
    captureOpen = false;
    if (const std::uint16_t error = closeFile(); error != dosError::none)
      platform::runtimeError(error, "toggleCapture");
    callOverlayText(ovl::sessionNotice, "  Closing capture file");
    messageBox("Capture toggle", "Closing last opened file");
  } else {
    captureMenu();
  }

  saveOrRestoreScreen(saved, false);
  platform::setCursorPosition(cursorRow, cursorColumn);
  refreshStatusLine();
}

void captureWriteLast(std::uint8_t byte) {
  if (!captureFile.isOpen()) return;
  if (buffered == kCaptureBufferBytes) {
    // Still full after a failed write: the disk took nothing, and neither
    // can the buffer.
    noteError(flushBuffer());
    if (buffered == kCaptureBufferBytes) return;
  }
  buffer[buffered++] = byte;
  if (buffered == kCaptureBufferBytes) noteError(flushBuffer());
}

void closeCaptureAfterError() {
  captureOpen = false;
  closeFile();
}
