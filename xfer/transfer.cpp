// The transfer menu, the path prompt, the start of a transfer and the
// auto-start: the protocol letter picked, the file picked or typed, the
// directory the protocol works in made current, the protocol run (built
// into the overlay, or a program of the user's), and the session told.
#include "xfer/transfer.h"

#include <string>

#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "platform/dos/console.h"
#include "platform/dos/dos_files.h"
#include "platform/pc/text_page.h"
#include "serial/driver.h"
#include "ui/field_editor.h"
#include "ui/frames.h"
#include "ui/macros.h"
#include "ui/screen.h"
#include "ui/status_line.h"

PString<255> uploadFileDir;
std::uint16_t transferSpeed;
std::uint8_t zmodemReceiveOption = kZmodemResume;

namespace {

bool running = false;

// Marks a transfer as running for the scope; nested scopes keep the mark.
struct RunningTransfer {
  bool outer = !running;
  RunningTransfer() { running = true; }
  ~RunningTransfer() {
    if (outer) running = false;
  }
  RunningTransfer(const RunningTransfer&) = delete;
  RunningTransfer& operator=(const RunningTransfer&) = delete;
};

// The message box shows 33 characters of a line: of a long folder name the
// end tells more than the start.
std::string tailOf(std::string_view text) {
  return std::string(text.size() > static_cast<std::size_t>(kMessageLineWidth)
                         ? text.substr(text.size() - static_cast<std::size_t>(kMessageLineWidth))
                         : text);
}

// A directory as a protocol is run in: without a final "\" unless that is
// all that follows a drive ("C:\").
std::string directoryToEnter(std::string_view dir) {
  std::string out(dir);
  if (out.size() > 3 && out.back() == '\\') out.pop_back();
  return out;
}

// False, and the user told, when the directory cannot be made current.
bool enterDirectory(std::string_view dir) {
  if (platform::dosChangeDir(dir) == platform::dosError::none) return true;
  messageBox("Cannot change to the folder", tailOf(dir));
  return false;
}

// The directory of the program's own files is made current again. The
// full host path is kept, not the first 80 characters of it: a cut path
// would name another place.
void returnTo(const std::string& remembered) {
  if (remembered.empty() || platform::dosChangeDir(remembered) == platform::dosError::none) return;
  messageBox("Cannot return to the folder", tailOf(remembered));
}

void startBuiltIn(bool upload, std::string_view command, std::string_view name) {
  const bool oneK = command == "//LXMODEM";
  if (upload) {
    if (command == "//XMODEM" || oneK) callOverlayText(ovl::xmodemSend, name, oneK ? 1 : 0);
    else callOverlayText(ovl::zmodemSend, name);
    return;
  }
  if (command == "//XMODEM" || oneK) callOverlayText(ovl::xmodemReceive, name, oneK ? 1 : 0);
  else if (command == "//ZMODEM") callOverlayText(ovl::zmodemReceive, name, kZmodemPlain);
  else callOverlayText(ovl::zmodemReceive, name, zmodemReceiveOption);
}

bool isBuiltIn(std::string_view command) {
  return command == "//XMODEM" || command == "//LXMODEM" || command == "//ZMODEM" || command == "//LZMODEM";
}

void restoreLineParams() {
  setLineParams(terminalOptions.lineBaud, static_cast<char>(terminalOptions.lineParity), terminalOptions.lineDataBits,
                terminalOptions.lineStopBits);
}

// A directory given to the path prompt ends in a "\", so that the user
// types only the name after it.
PString<255> promptStart(std::string_view dir) {
  std::string path(dir);
  if (!path.empty() && path.back() != '\\' && path.back() != '/' && path.back() != ':') path.push_back('\\');
  return std::string_view(path);
}

}  // namespace

bool transferRunning() { return running; }

void askPath(PString<255>& path) {
  setFieldOptions(1, 1, 0, 1, 1, 1, 1);
  const std::uint8_t frameAttr = makeAttr(setupRecord.byteAt(71), setupRecord.byteAt(72));
  drawFrame(frameAttr, 1, 1, 80, 3, frameSingle);
  writeCharsAt("[ Disk Space Free = " + std::string(diskFreeText(false).view()) + " ]", 1, 3);
  fillAttr(76, 4, 3, 8);
  writeAt("Drive:\\Path\\Name : ", 2, 3, makeAttr(setupRecord.byteAt(74), setupRecord.byteAt(72)));
  int cursorColumn = 0;
  const std::uint8_t exit =
      editField(makeAttr(setupRecord.byteAt(73), setupRecord.byteAt(72)), 22, 2, path, 50, 50, cursorColumn);
  if (exit != fieldEnter) path = kCancelledName;
}

void transferMenu(bool upload) {
  if (running) return;
  RunningTransfer mark;
  static ScreenImage saved;
  showCursor(false);
  const int column = platform::consoleWhereX(), row = platform::consoleWhereY();
  saveOrRestoreScreen(saved, true);

  const char letter = protocolMenu(upload);
  saveOrRestoreScreen(saved, false);
  if (letter != 27) {
    PString<255> name;
    if (upload) {
      OverlayArgs args;
      args.text = uploadDirectory.view();
      args.value = 1;
      callOverlay(ovl::uploadPicker, args);
      name = args.result;
      saveOrRestoreScreen(saved, false);
    }
    if (name == kCancelledName) {
      uploadFileDir.clear();
      name = promptStart(upload ? uploadDirectory.view() : downloadDirectory.view());
      askPath(name);
      saveOrRestoreScreen(saved, false);
    } else if (!upload && setupRecord.protocol(letter).askNameOnDownload) {
      uploadFileDir.clear();
      name = promptStart(downloadDirectory.view());
      askPath(name);
      saveOrRestoreScreen(saved, false);
    }
    if (name != kCancelledName) {
      runTransfer(upload, letter, name.view());
      saveOrRestoreScreen(saved, false);
    }
  }
  showCursor(true);
  platform::consoleGotoXY(column, row);
  refreshStatusLine();
}

void runTransfer(bool upload, char letter, std::string_view name) {
  RunningTransfer mark;
  if (letter == 'K') {
    std::string path(uploadFileDir.view());
    path.append(name);
    callOverlayText(ovl::asciiUpload, path);
    return;
  }
  if (letter < 'A' || letter > 'J') return;
  const std::string remembered = platform::dosCurrentDir();
  transferSpeed = terminalOptions.lineBaud;
  const ProtocolEntry& entry = setupRecord.protocol(letter);
  const std::string_view command = entry.command.view();

  const std::string dir = upload ? directoryToEnter(uploadFileDir.view())
                                 : entry.useDownloadDir ? directoryToEnter(downloadDirectory.view()) : std::string();
  if (!dir.empty() && !enterDirectory(dir)) return;
  if (isBuiltIn(command)) startBuiltIn(upload, command, name);
  else runExternalProtocol(entry, upload ? entry.uploadParams.view() : entry.downloadParams.view(), name);
  returnTo(remembered);

  callOverlayText(ovl::background, "", 1);
  restoreLineParams();
  std::string notice(upload ? "  Uled - " : "  Dled - ");
  notice.append(upperText(name.substr(0, 40)).view());
  callOverlayText(ovl::sessionNotice, notice);
  showCursor(false);
  if (eventNotices) callOverlayText(ovl::eventNotice, "transfer completed");
}

void autoStartTransfer(char letter) {
  if (running || letter < 'A' || letter > 'J') return;
  RunningTransfer mark;
  static ScreenImage saved;
  const ProtocolEntry& entry = setupRecord.protocol(letter);
  const std::string_view command = entry.command.view();

  platform::consoleClearToEndOfLine();
  const int column = platform::consoleWhereX(), row = platform::consoleWhereY();
  saveOrRestoreScreen(saved, true);
  const std::string remembered = platform::dosCurrentDir();
  transferSpeed = terminalOptions.lineBaud;
  std::string start("  Start Auto-");
  start.append(entry.name.view());
  callOverlayText(ovl::sessionNotice, start);

  const std::string dir = entry.useDownloadDir ? directoryToEnter(downloadDirectory.view()) : std::string();
  const bool entered = dir.empty() || enterDirectory(dir);
  if (entered) {
    if (command == "//ZMODEM") {
      callOverlayText(ovl::zmodemReceive, "", kZmodemPlain);
    } else if (command == "//LZMODEM") {
      callOverlayText(ovl::zmodemReceive, "", zmodemReceiveOption);
    } else {
      platform::consoleSetWindow(1, 1, 80, 25);
      setTextColours(7, 0);
      platform::consoleClearWindow();
      writeAt(repeatChar('\xDC', 80), 1, 1, makeAttr(15, 0));
      writeAt(spaces(80), 2, 1, makeAttr(0, 7));
      writeAt(spaces(80), 3, 1, makeAttr(0, 7));
      writeAt(repeatChar('\xDF', 80), 4, 1, makeAttr(8, 0));
      writeCharsAt("Protocol   :", 2, 2);
      writeCharsAt("Free :", 2, 56);
      writeCharsAt("Parameters :", 3, 2);
      writeCharsAt("Time :", 3, 56);
      const std::uint8_t value = makeAttr(1, 7);
      writeAt(entry.name.view(), 2, 15, value);
      writeAt(entry.downloadParams.view(), 3, 15, value);
      writeAt(diskFreeText(false).view(), 2, 63, value);
      writeAt(timeText(1).view(), 3, 63, value);
      platform::consoleGotoXY(1, 5);
      runProtocolProgram(entry, entry.downloadParams.view(), "");
      restoreLineParams();
    }
    returnTo(remembered);
    callOverlayText(ovl::background, "", 1);
  }
  std::string end(entered ? "  End Auto-" : "  Not started Auto-");
  end.append(entry.name.view());
  callOverlayText(ovl::sessionNotice, end);

  platform::consoleGotoXY(column, row);
  saveOrRestoreScreen(saved, false);
  refreshStatusLine();
  if (entered && eventNotices) callOverlayText(ovl::eventNotice, "transfer completed");
}
