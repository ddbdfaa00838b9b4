#pragma once
// The BIOS keyboard: a buffer of key words (scan code in the high byte,
// character in the low byte; 0 as character for an extended key), the key
// test and key read of INT 16h, and the shift-state byte at 0040h:0017h.
// The host terminal's decoder and the tests put keys into the buffer.
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

constexpr std::uint16_t biosKey(std::uint8_t scan, std::uint8_t character) {
  return static_cast<std::uint16_t>(scan << 8 | character);
}

// Scan codes of the keys the system binds (the extended key codes).
namespace scan {
constexpr std::uint8_t f1 = 0x3B, f10 = 0x44, f11 = 0x85, f12 = 0x86;
constexpr std::uint8_t shiftF1 = 0x54, ctrlF1 = 0x5E, altF1 = 0x68;
constexpr std::uint8_t shiftF11 = 0x87, ctrlF11 = 0x89, altF11 = 0x8B;
constexpr std::uint8_t home = 0x47, up = 0x48, pgUp = 0x49, left = 0x4B, right = 0x4D;
constexpr std::uint8_t end = 0x4F, down = 0x50, pgDn = 0x51, ins = 0x52, del = 0x53;
constexpr std::uint8_t ctrlLeft = 0x73, ctrlRight = 0x74, ctrlEnd = 0x75, ctrlPgDn = 0x76;
constexpr std::uint8_t ctrlHome = 0x77, ctrlPgUp = 0x84;
constexpr std::uint8_t ctrlUp = 0x8D, ctrlDown = 0x91, ctrlIns = 0x92, ctrlDel = 0x93;
constexpr std::uint8_t alt1 = 0x78;  // Alt-1 .. Alt-9 are 78h..80h, Alt-0 81h
constexpr std::uint8_t alt0 = 0x81;
}  // namespace scan

// Scan code of Alt with a letter (a..z, either case), 0 for anything else.
std::uint8_t altLetterScan(char letter);

// INT 16h function 1: services pending input without waiting, then tells
// whether a key is buffered.
bool keyPressed();
// INT 16h function 0: waits for a key and takes it.
std::uint16_t readBiosKey();
// The character-at-a-time read: the key's character, or 0 for an extended
// key, whose scan code the next call returns without waiting.
std::uint8_t readKey();

// Buffering keys: from the host decoder, or fed by tests.
void keyboardPush(std::uint16_t key);
void keyboardPushText(std::string_view cp437);  // plain characters, scan 0
void keyboardPushExtended(std::uint8_t scanCode);
// A key that arrives only once the monotonic clock reaches atMs (tests on
// the virtual clock use it to press a key "later").
void keyboardPushAt(std::uint64_t atMs, std::uint16_t key);
int keyboardPending();
// Takes the oldest key whose character is `character` among those pushed
// after keyboardPending() gave pendingBefore (no key read since): a wait that
// Esc ends finds the Esc typed during it behind the keys typed before.
bool keyboardTakeNewKey(int pendingBefore, std::uint8_t character);
// Empties the buffer (with an extended key's scan code still to be read);
// the keys, oldest first.
std::vector<std::uint16_t> keyboardTakeAll();

// The shift-state byte: bit 0 right Shift, 1 left Shift, 2 Ctrl, 3 Alt.
std::uint8_t shiftState();
void setShiftState(std::uint8_t state);

void resetKeyboard();

}  // namespace platform
