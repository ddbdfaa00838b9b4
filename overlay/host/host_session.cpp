// The caller's side of host mode: the login, then the main menu with the
// file list, downloads and uploads by the built-in protocols (reached
// through the overlay door, entries 1 to 4), messages for the operator,
// the chat and the goodbye. Every step goes to the session notices.
#include <sodium.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ground/overlay_loader.h"
#include "overlay/config/config_values.h"
#include "overlay/entries.h"
#include "overlay/host/host_mode.h"
#include "platform/dos/clock.h"
#include "platform/dos/dos_files.h"
#include "serial/driver.h"

namespace {
// Leads one caller from login to goodbye. runCallerSession lets mainMenu run only after login has
// succeeded and put the user's name in hostCall.user, which the later notices rely on. Each menu
// choice runs one function that talks to the caller through say, readLine and readChoice and then
// returns to the menu loop. The call's end is not passed up as an error: endCall records it, and
// the loop stops when callGoesOn says so. Downloads and uploads both go through transfer, which
// hands over to the overlay and afterwards repaints the operator's screen.
constexpr int kTries = 3;
constexpr std::uint32_t kLoginTotalMs = 180'000;
constexpr int kPasswordMax = 64;
constexpr int kMessageLines = 20, kMessageWidth = 72;
constexpr int kListPage = 20;
// An upload needs this much free disk before it starts.
constexpr std::int32_t kUploadRoom = 1 << 20;

// What the built-in transfers return, and the ZMODEM receive option that
// keeps every file already there (a file of the same name gets a new one).
enum TransferResult : std::int16_t { completed = 0, cancelledByUser = 1, cancelledByPeer = 2 };
constexpr std::int16_t kReceiveKeepingFiles = 'N';

void notice(std::string_view text) {
  std::string line("Host: ");
  line.append(text);
  callOverlayText(ovl::sessionNotice, line);
}

void setActivity(std::string_view what) {
  // The activity is stored first, because showCallStatus builds the status row from it.
  hostCall.activity = std::string(what);
  showCallStatus();
}

bool login() {
  say("\nTelvor host mode. Welcome!\n");
  // Set once before the loop, so the three tries share one limit of three minutes instead of each
  // getting a new one.
  const std::uint64_t until = platform::monotonicMs() + kLoginTotalMs;
  for (int attempt = 1; attempt <= kTries; ++attempt) {
    std::string name, password;
    // A failed read ends the login at once; it does not count as a wrong try.
    if (!readLine({"\nName: ", static_cast<int>(kHostUserNameMax), Accepts::name, false, kLoginIdleMs, until}, name))
      return false;
    if (!readLine({"Password: ", kPasswordMax, Accepts::password, true, kLoginIdleMs, until}, password)) {
      sodium_memzero(password.data(), password.size());
      return false;
    }
    const bool matches = hostPasswordMatches(name, password);
    // Wiped before the result is looked at, so a right and a wrong password are both cleared from
    // memory.
    sodium_memzero(password.data(), password.size());
    if (matches) {
      // Takes the name as stored, not as typed. findHostUser ignores the case of letters, so
      // "GUEST" logs in as "Guest" if the slot says so.
      hostCall.user = hostUserName(findHostUser(name));
      notice(hostCall.user + " logged in");
      paneNote(hostCall.user + " logged in");
      return true;
    }
    // The number three is written out in this notice and in the texts below, so a change of kTries
    // needs a change there too.
    notice("a wrong name or password for \"" + name + "\" (try " + std::to_string(attempt) + " of 3)");
    if (attempt < kTries) say("Wrong name or password.\n");
  }
  endCall(CallEnd::loginFailed);
  say("Wrong name or password.\nThree wrong tries: goodbye.\n");
  notice("three wrong tries: the call ends");
  return false;
}

// The built-in protocols, as the overlay door has them.
struct Protocol {
  char key;
  const char* name;
  // Named from the board's side: a caller's upload uses receiveEntry and a download uses
  // sendEntry.
  int sendEntry, receiveEntry;
  // Passed along with the path. XMODEM and XMODEM-1K share their entries and differ only in this
  // value, 0 or 1.
  std::int16_t sendValue, receiveValue;
};
constexpr Protocol kProtocols[] = {
    {'Z', "ZMODEM", ovl::zmodemSend, ovl::zmodemReceive, 0, kReceiveKeepingFiles},
    {'X', "XMODEM", ovl::xmodemSend, ovl::xmodemReceive, 0, 0},
    {'K', "XMODEM-1K", ovl::xmodemSend, ovl::xmodemReceive, 1, 1},
};

// The protocol the caller picks among those built; null when there is none
// or the caller chose none.
const Protocol* chooseProtocol(bool upload) {
  // keys collects the letters of the protocols offered, in table order, and its first letter is
  // the choice for Enter. With all three built it is "ZXK" and Enter takes Z; with ZMODEM absent
  // it is "XK" and Enter takes X.
  std::string keys, menu = "Protocol:";
  for (const Protocol& p : kProtocols) {
    if (!overlayServiceBuilt(upload ? p.receiveEntry : p.sendEntry)) continue;
    keys += p.key;
    menu.append(" ").append(1, p.key).append(") ").append(p.name);
  }
  // Must come before keys[0] is used as the default below.
  if (keys.empty()) {
    say("This board has no transfer protocol yet.\n");
    return nullptr;
  }
  menu.append("  Q) none\nYour choice (Enter: ").append(1, keys[0]).append("): ");
  const int key = readChoice(menu, keys + "Q", keys[0]);
  // Q, or any other result that is no protocol's letter, falls through to null.
  for (const Protocol& p : kProtocols)
    if (p.key == key) return &p;
  return nullptr;
}

std::string outcomeText(std::int16_t result) {
  switch (result) {
    case completed: return "done";
    case cancelledByUser: return "cancelled by the operator";
    case cancelledByPeer: return "cancelled by the caller";
    // Covers every value other than the three named ones.
    default: return "failed";
  }
}

// A transfer through the overlay door. False when the call did not
// survive it.
bool transfer(const Protocol& p, bool upload, std::string_view what, const std::string& path) {
  const std::string direction = upload ? "upload" : "download";
  notice(hostCall.user + " starts the " + direction + " of " + std::string(what) + " by " + p.name);
  paneNote(direction + " of " + std::string(what) + " by " + p.name);
  // The operator's own setting is kept aside and put back right after the transfer, whatever its
  // result.
  const bool overwrite = builtinReceiveOverwrite;
  builtinReceiveOverwrite = false;  // a caller's file never replaces one that is there
  const std::int16_t result = upload ? callOverlayText(p.receiveEntry, path, p.receiveValue)
                                     : callOverlayText(p.sendEntry, path, p.sendValue);
  builtinReceiveOverwrite = overwrite;
  // The transfer may have drawn over host mode's rows, so they are repainted before paneNote adds
  // to them.
  redrawHostScreen();
  // The line is checked before the result is used: after a drop there is nobody to tell, and the
  // notice names the lost line instead of an outcome.
  if (!portOpen || !carrierDetect()) {
    endCall(CallEnd::carrierLost);
    notice("the line dropped during the " + direction + " of " + std::string(what));
    return false;
  }
  const std::string outcome = outcomeText(result);
  notice(hostCall.user + "'s " + direction + " of " + std::string(what) + " by " + p.name + ": " + outcome);
  paneNote("The " + direction + " is " + outcome);
  say("\nThe " + direction + " is " + outcome + ".\n");
  // True means that the call goes on, not that the transfer worked: a failed or cancelled one can
  // return true as well.
  return callGoesOn();
}

std::string sizeText(std::uint32_t bytes) { return std::to_string(bytes) + " bytes"; }

void listFiles() {
  setActivity("the file list");
  const std::vector<HostFile> files = hostFileList();
  if (files.empty()) {
    say("There are no files yet.\n");
    return;
  }
  say("\n");
  int shown = 0;
  for (const HostFile& file : files) {
    std::string line = "  " + file.name;
    // Pads name and indent to 46 characters so that the sizes line up; a name longer than 44 is
    // cut in the display.
    line.resize(46, ' ');
    say(line + sizeText(file.size) + "\n");
    // Checked after each line, so a long list stops soon after the call ends.
    if (!callGoesOn()) return;
    // Asks after each full page unless it was the last: 45 files bring the question after 20 and
    // 40, while 40 files bring it after 20 alone.
    if (++shown % kListPage == 0 && shown < static_cast<int>(files.size()) &&
        readChoice("More? (Y/N) ", "YN", 'Y') != 'Y')
      return;
  }
  say(std::to_string(files.size()) + (files.size() == 1 ? " file.\n" : " files.\n"));
}

void download() {
  setActivity("choosing a download");
  const std::vector<HostFile> files = hostFileList();
  if (files.empty()) {
    say("There are no files to download.\n");
    return;
  }
  std::string name;
  if (!readLine({"File to download (Enter: none): ", 40, Accepts::fileName}, name) || name.empty()) return;
  // Only a file the folder lists is sent: a path, "..", a wildcard or any
  // other name finds none.
  const HostFile* file = hostFileNameValid(name) ? findHostFile(files, name) : nullptr;
  if (!file) {
    say("There is no file \"" + name + "\" here. F lists the files.\n");
    notice(hostCall.user + " asked for \"" + name + "\", which is not a file of the folder");
    return;
  }
  const HostFile chosen = *file;
  const Protocol* p = chooseProtocol(false);
  if (!p) return;
  setActivity("downloading " + chosen.name + " by " + p->name);
  say("Sending " + chosen.name + " (" + sizeText(chosen.size) + ") by " + p->name +
      ". Start your download now.\n");
  // The result can be ignored, since nothing follows here and mainMenu checks the call itself.
  transfer(*p, false, chosen.name, hostFilePath(chosen.name));
}

void upload() {
  setActivity("choosing an upload");
  if (platform::diskFree() < kUploadRoom) {
    say("The board has no room for uploads now.\n");
    notice("no room for " + hostCall.user + "'s upload");
    return;
  }
  const Protocol* p = chooseProtocol(true);
  if (!p) return;
  // Taken before the transfer, to find out afterwards what has arrived.
  const std::vector<HostFile> before = hostFileList();
  if (p->key == 'Z') {
    setActivity("uploading by ZMODEM");
    say("Start your ZMODEM upload now. A file of a name the board has already gets a new name.\n");
    // The receiver gets a folder here, not a file, because ZMODEM carries the file names itself.
    // Separators at the end are taken off: "C:\FILES\" becomes "C:\FILES".
    std::string folder(hostFilesFolder.view());
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    if (!transfer(*p, true, "files", folder)) return;
  } else {
    // XMODEM sends no file name, so the caller has to give one first.
    std::string name;
    if (!readLine({"Name for the file (Enter: none): ", 40, Accepts::fileName}, name) || name.empty()) return;
    // The name is checked before hostFilePath makes a path of it.
    if (!hostFileNameValid(name)) {
      say("A name of letters, digits and . _ - without a folder, please.\n");
      return;
    }
    // Asks the disk as well as the list, so a file that the list leaves out also blocks the name.
    if (findHostFile(before, name) || platform::dosFileExists(hostFilePath(name))) {
      say("The board has a file of that name already.\n");
      return;
    }
    setActivity("uploading " + name + " by " + p->name);
    say("Start your " + std::string(p->name) + " upload of " + name + " now.\n");
    if (!transfer(*p, true, name, hostFilePath(name))) return;
  }
  // What came in, for the operator.
  for (const HostFile& file : hostFileList()) {
    const HostFile* old = findHostFile(before, file.name);
    // A new name or a changed size counts as an arrival. This also runs after a failed transfer if
    // the call goes on, so a part left in the folder is announced too.
    if (!old || old->size != file.size)
      notice(hostCall.user + " uploaded " + file.name + " (" + sizeText(file.size) + ")");
  }
}

void leaveMessage() {
  setActivity("writing a message");
  say("\nYour message for the operator: up to " + std::to_string(kMessageLines) +
      " lines; a line of a single dot ends it.\n");
  std::vector<std::string> lines;
  // The twentieth line ends the message by itself, without a dot.
  while (static_cast<int>(lines.size()) < kMessageLines) {
    std::string line;
    // A failed read drops the whole message; nothing has been written yet.
    if (!readLine({"> ", kMessageWidth, Accepts::text}, line)) return;
    if (line == ".") break;
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  // Blank lines at the end are gone by now, so a message of blank lines alone counts as empty.
  if (lines.empty()) {
    say("Nothing to send.\n");
    return;
  }
  // No default is given here, and anything but Y leaves the message unsent.
  if (readChoice("Send it? (Y/N) ", "YN") != 'Y') {
    say("Not sent.\n");
    return;
  }
  if (!appendHostMessage(hostCall.user, lines)) {
    say("The message could not be kept, sorry.\n");
    notice("the message of " + hostCall.user + " could not be written to " + kHostMessageFile);
    return;
  }
  say("Your message is kept for the operator.\n");
  notice(hostCall.user + " left a message");
  paneNote(hostCall.user + " left a message");
  // The count of messages has changed, so the facts row is drawn again.
  showHostFacts();
}

void mainMenu() {
  // The loop has no other way out: Goodbye ends it through endCall, and a call lost inside a
  // choice is noticed on the next round.
  while (callGoesOn()) {
    setActivity("main menu");
    const int choice = readChoice(
        "\nMain menu\n"
        "  F) The file list\n"
        "  D) Download a file\n"
        "  U) Upload a file\n"
        "  M) A message for the operator\n"
        "  C) Chat with the operator\n"
        "  G) Goodbye\n"
        "Your choice: ",
        "FDUMCG");
    switch (choice) {
      case 'F': listFiles(); break;
      case 'D': download(); break;
      case 'U': upload(); break;
      case 'M': leaveMessage(); break;
      case 'C': pageOperator(); break;
      case 'G':
        // Said before endCall, while the call still counts as up.
        say("Goodbye, " + hostCall.user + ".\n");
        endCall(CallEnd::loggedOff);
        notice(hostCall.user + " logged off");
        break;
      default: break;
    }
  }
}
}  // namespace

void runCallerSession() {
  setActivity("logging in");
  detectAnsi();
  // The call is checked again because it may have ended during detectAnsi.
  if (callGoesOn() && login()) mainMenu();
}
