/*
 * Reads and edits a dialing directory record through the byte offsets of its length-prefixed
 * texts, and works out a key for comparing addresses. dirTextFields drives the generic part: a
 * caller finds a field there and passes it to fieldText or setFieldText, and recordProblems walks
 * the same table. The address, the last call and the call count lie outside the table and have
 * their own functions. Nothing here keeps state between calls; the edits go straight into the
 * record passed in.
 */
#include "ground/dir_entry.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::uint8_t kAddressGoesOn = 0x01;
constexpr std::size_t kNumberCapacity = 16;

// Table offsets count from the record's first byte, so the struct layout must agree with them; a
// member moved or padded would shift every text after it.
std::uint8_t* bytesOf(DirRecord85& record) { return reinterpret_cast<std::uint8_t*>(static_cast<void*>(&record)); }
const std::uint8_t* bytesOf(const DirRecord85& record) {
  return reinterpret_cast<const std::uint8_t*>(static_cast<const void*>(&record));
}

template <std::size_t N>
void setCleared(PString<N>& text, std::string_view value) {
  // Zeroing the tail keeps the end of a longer, older text from staying in the record.
  text.assign(value);
  std::memset(text.chars + text.size(), 0, N - text.size());
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only text is folded to lower case, so prefix must be given in lower case.
bool startsWithWord(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lower(text[i]) != prefix[i]) return false;
  return true;
}
}  // namespace

// Each offset is that of the length byte, and the capacity leaves that byte out: "Board name"
// takes bytes 0 to 23, "Logon name" 342 to 367, and "User text f" starts at 368. Bytes 24 to 74
// are not covered; the address is in there.
const DirTextField dirTextFields[] = {
    {"%Ba", "Board name", 0, 23, false},
    {"%Ua", "Logon name", 342, 25, false},
    {"%Ub", "Password", 394, 20, true},
    {"%Uc", "Third logon text", 415, 4, false},
    {"", "Script", 602, 17, false},
    {"", "Capture file name", 638, 8, false},
    {"", "Notepad text", 647, 33, false},
    {"", "Terminal", 629, 8, false},
    {"", "Line settings", 620, 8, false},
    {"", "Connect function", 682, 40, false},
    {"%Bc", "Comment", 75, 40, false},
    {"%Bd", "Board text", 116, 20, false},
    {"%Ud", "User text d", 459, 40, false},
    {"%Ue", "User text e", 420, 8, false},
    {"%Uf", "User text f", 368, 25, false},
    {"%Ug", "User text g", 429, 14, false},
    {"%Uh", "User text h", 444, 14, false},
    {"%Ui", "User text i", 500, 40, false},
    {"%Uj", "User text j", 541, 40, false},
    {"%Ea", "Extra text a", 137, 40, false},
    {"%Eb", "Extra text b", 178, 40, false},
    {"%Ec", "Extra text c", 219, 40, false},
    {"%Ed", "Extra text d", 260, 40, false},
    {"%Ee", "Extra text e", 301, 40, false},
};
const std::size_t dirTextFieldCount = sizeof dirTextFields / sizeof dirTextFields[0];

// Matches the offset of a length byte exactly; an offset inside a text gives null.
const DirTextField* dirTextFieldAt(std::uint16_t offset) {
  for (const DirTextField& field : dirTextFields)
    if (field.offset == offset) return &field;
  return nullptr;
}

std::string_view fieldText(const DirRecord85& record, const DirTextField& field) {
  return pstringIn(bytesOf(record) + field.offset, field.capacity);
}

void setFieldText(DirRecord85& record, const DirTextField& field, std::string_view text) {
  std::uint8_t* area = bytesOf(record) + field.offset;
  // Text beyond the capacity is cut, so the write never runs into the next field; exactly capacity
  // + 1 bytes are set.
  const std::size_t n = std::min<std::size_t>(text.size(), field.capacity);
  area[0] = static_cast<std::uint8_t>(n);
  if (n) std::memcpy(area + 1, text.data(), n);
  std::memset(area + 1 + n, 0, field.capacity - n);
}

std::string entryAddress(const DirRecord85& record) {
  const DirCommonFields& c = record.common;
  std::string address(c.phoneNumber.view());
  // The flag alone is not enough: the rest counts only behind a full 16-character number, so a
  // shorter number stands by itself.
  if ((c.dialerFlags & kAddressGoesOn) && address.size() == kNumberCapacity) address.append(c.addressRest.view());
  return address;
}

// Splits the address after 16 characters: one of 20 puts 16 in phoneNumber, 4 in addressRest and
// sets the flag. False means it was too long and only its beginning was stored.
bool setEntryAddress(DirRecord85& record, std::string_view address) {
  DirCommonFields& c = record.common;
  const bool whole = address.size() <= kDirAddressCapacity;
  address = address.substr(0, kDirAddressCapacity);
  setCleared(c.phoneNumber, address.substr(0, kNumberCapacity));
  if (address.size() > kNumberCapacity) {
    setCleared(c.addressRest, address.substr(kNumberCapacity));
    c.dialerFlags = static_cast<std::uint8_t>(c.dialerFlags | kAddressGoesOn);
  } else if (c.dialerFlags & kAddressGoesOn) {
    // Only a rest that the flag marked as address is wiped; with the flag clear those bytes stay
    // as they were.
    setCleared(c.addressRest, {});
    c.dialerFlags = static_cast<std::uint8_t>(c.dialerFlags & ~kAddressGoesOn);
  }
  return whole;
}

// The year is stored low byte first. date is filled in even when the result is false, so check the
// result before using it. The day is tested against 31 whatever the month.
bool lastCallOf(const DirRecord85& record, DirDate& date) {
  const std::uint8_t* at = record.common.lastCall;
  date.year = static_cast<std::uint16_t>(at[0] | at[1] << 8);
  date.month = at[2];
  date.day = at[3];
  return date.year >= 1980 && date.year <= 2999 && date.month >= 1 && date.month <= 12 && date.day >= 1 &&
         date.day <= 31;
}

std::uint16_t callCountOf(const DirRecord85& record) {
  return static_cast<std::uint16_t>(record.common.callCount[0] | record.common.callCount[1] << 8);
}

void noteCall(DirRecord85& record, const DirDate& date) {
  std::uint8_t* at = record.common.lastCall;
  at[0] = static_cast<std::uint8_t>(date.year & 0xFF);
  at[1] = static_cast<std::uint8_t>(date.year >> 8);
  at[2] = date.month;
  at[3] = date.day;
  const std::uint16_t count = callCountOf(record);
  // The count stays at 65535 instead of wrapping to 0.
  const std::uint16_t next = count == 0xFFFF ? count : static_cast<std::uint16_t>(count + 1);
  record.common.callCount[0] = static_cast<std::uint8_t>(next & 0xFF);
  record.common.callCount[1] = static_cast<std::uint8_t>(next >> 8);
}

DirRecord85 newDirEntry() {
  DirRecord85 record{};
  record.common.logonSelector = 0;
  record.tollClass = tollUnknown;
  return record;
}

std::vector<std::string> recordProblems(const DirRecord85& record) {
  std::vector<std::string> problems;
  const std::uint8_t* bytes = bytesOf(record);
  // Raw length bytes are tested: 24 is the number's, 41 that of its rest, which matters only while
  // the flag is set.
  if (bytes[24] > kNumberCapacity) problems.emplace_back("Number");
  if ((record.common.dialerFlags & kAddressGoesOn) && bytes[41] > record.common.addressRest.capacity())
    problems.emplace_back("Number (its rest)");
  for (const DirTextField& field : dirTextFields)
    if (bytes[field.offset] > field.capacity) problems.emplace_back(field.label);
  if (record.tollClass > tollToll) problems.emplace_back("Toll class");
  return problems;
}

// Spellings of one destination should give one key: "1-800 555" becomes "tel:1800555",
// "telnet:Board" becomes "board:23" and "ssh:me@Board" becomes "board:22".
std::string addressKey(std::string_view address) {
  std::string_view a = address;
  while (!a.empty() && (a.front() == ' ' || a.front() == '\t')) a.remove_prefix(1);
  while (!a.empty() && (a.back() == ' ' || a.back() == '\t')) a.remove_suffix(1);
  // A telephone number: digits and the dialling punctuation only.
  if (!a.empty() && a.find_first_not_of("0123456789 -()+,*#/WwPpTt") == std::string_view::npos &&
      a.find_first_of("0123456789") != std::string_view::npos) {
    std::string digits = "tel:";
    for (char c : a)
      if ((c >= '0' && c <= '9') || c == '*' || c == '#') digits.push_back(c);
    return digits;
  }
  std::uint16_t port = 23;
  for (std::string_view scheme : {"telnet:", "tcp:", "ssh:"}) {
    if (!startsWithWord(a, scheme)) continue;
    if (scheme == "ssh:") port = 22;
    a.remove_prefix(scheme.size());
    break;
  }
  // Drops a user name, up to the last "@".
  if (const std::size_t at = a.rfind('@'); at != std::string_view::npos) a.remove_prefix(at + 1);
  std::string_view host = a;
  // "[v6]:port", "host:port"; a colon that is not the last separator of a
  // bracketed address belongs to the host.
  std::size_t colon = std::string_view::npos;
  if (!a.empty() && a.front() == '[') {
    const std::size_t close = a.find(']');
    if (close != std::string_view::npos && close + 1 < a.size() && a[close + 1] == ':') colon = close + 1;
  } else if (a.find(':') == a.rfind(':')) {
    // With no colon both searches give npos and the default port stays. Several colons without
    // brackets, as in "::1", are all taken as part of the host.
    colon = a.find(':');
  }
  if (colon != std::string_view::npos) {
    host = a.substr(0, colon);
    unsigned value = 0;
    bool digits = colon + 1 < a.size();
    for (char c : a.substr(colon + 1)) {
      // Testing value before the multiplication stops a long run of digits before it can overflow.
      if (c < '0' || c > '9' || value > 65535) {
        digits = false;
        break;
      }
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // Going through a number makes "board:0023" equal "board:23". If the port is empty, not
    // numeric or above 65535, the whole text serves as host with the default port: "board:x" gives
    // "board:x:23".
    if (digits && value <= 65535) port = static_cast<std::uint16_t>(value);
    else host = a;
  }
  std::string key;
  for (char c : host) key.push_back(lower(c));
  return key + ':' + std::to_string(port);
}
