/*
 * Saves the text page to numbered files, shows stored screen images on it, and waits for a key or
 * about a minute. With wait set, showScreenFile keeps the current page in screenSaveBuffer, waits
 * in waitKeyOrMinute and then puts the page back, so the buffer must not be reused in between.
 */
#include "ui/screen_tools.h"

#include <cstdio>
#include <string>

#include "ground/session.h"
#include "platform/dos/clock.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/exit_chain.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "platform/pc/speaker.h"
#include "platform/pc/text_page.h"
#include "ui/frames.h"
#include "ui/screen.h"

void screenDump(std::uint8_t key) {
  if (!keyBoundTo(key, "@SCREENDUMP")) return;
  if (platform::diskFree() <= static_cast<std::int32_t>(kScreenImageBytes)) {  // -1: unreadable
    messageBox("Cannot save screen to file", "Not enough disk space");
    return;
  }
  // The first free number; with every one taken the last is overwritten.
  std::string name;
  // Numbers run from T_00001.BIN to T_64999.BIN, because n is already one ahead when the limit is
  // tested.
  unsigned n = 1;
  do {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "T_%05u.BIN", n);
    name = buffer;
    ++n;
  } while (fileExists("BINARY\\" + name) && n < 65000);

  platform::DosFile file;
  std::uint16_t error = file.create("BINARY\\" + name);
  if (error == platform::dosError::none) error = file.write(platform::textPage, kScreenImageBytes);
  // The file is closed even after a failed write, and the first error is the one kept.
  if (file.isOpen()) {
    const std::uint16_t closeError = file.close();
    if (error == platform::dosError::none) error = closeError;
  }
  if (error != platform::dosError::none)
    messageBox("Problem creating file", "Aborting " + name);
  else
    messageBox("Screen saved to binary file", name);
}

void showScreenFile(std::string_view name, bool wait) {
  name = name.substr(0, 80);
  if (!fileExists(name)) {
    messageBox("You are missing ", upperText(name));
    return;
  }
  platform::speakerOff();  // a tune from the host must not play over the screen
  if (wait) {
    saveOrRestoreScreen(screenSaveBuffer, true);
    showCursor(false);
  }
  // The file was there a moment ago; losing it now is an I/O failure of the
  // kind the program does not survive.
  platform::DosFile file;
  std::uint8_t image[kScreenImageBytes];
  std::size_t got = 0;
  std::uint16_t error = file.open(name, platform::DosOpenMode::read);
  if (error == platform::dosError::none) error = file.read(image, sizeof image, &got);
  if (error != platform::dosError::none) platform::runtimeError(error, "showScreenFile");
  // A short file replaces just the cells it covers. An odd length ends in half a cell, stored on
  // its own: 101 bytes are 50 cells plus the byte at offset 100.
  writeScreenCells(image, 0, static_cast<std::uint16_t>(got / 2));
  if (got % 2) platform::pokePage(got - 1, image[got - 1]);
  if (wait) {
    waitKeyOrMinute();
    saveOrRestoreScreen(screenSaveBuffer, false);
    showCursor(true);
  }
}

void waitKeyOrMinute() {
  int changes = 0;
  int lastSecond = -1;
  for (;;) {
    const platform::DosTime now = platform::dosTime();
    // The first pass counts as a change because lastSecond starts at -1, so 61 changes mean 60
    // ticks of the clock.
    if (now.second != lastSecond) {
      lastSecond = now.second;
      if (++changes >= 61) return;
    }
    if (platform::keyPressed()) break;
    // Waits no longer than the rest of the current second: at 37 hundredths, 63 * 10 = 630
    // milliseconds.
    platform::waitForEvents((100 - now.hundredths) * 10);
  }
  if (platform::readKey() != 0) return;
  const std::uint8_t scan = platform::readKey();
  grabText(scan);
  screenDump(scan);
}

void resetScreenTools() { resetGrabRing(); }
