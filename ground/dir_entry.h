#pragma once
// What the dialer and its directory editor keep in an 8.5 directory record
// beyond the fields the resident program reads, and the record's text
// fields as one table: their codes, labels and capacities.
//
// The bytes the resident program leaves to the dialer, and what it keeps
// there (README, "The dialing directory"):
//   41..74   addressRest: an internet address longer than the 16 characters
//            of the number field goes on here (up to 33 more, 49 in all);
//            the number field holds its first 16, which is what %Bb shows
//   582..585 the last call: year (16-bit, little-endian), month, day
//   586..587 the number of calls made (16-bit, little-endian; stops at 65535)
//   588      bit 0: addressRest holds the rest of the address; the other
//            bits are zero in entries the editor writes
//   589..593, 596..598 and 600 are left as they are.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ground/dir_layouts.h"

// The longest number or address an entry holds: the number field's 16
// characters and the 33 of addressRest.
constexpr std::size_t kDirAddressCapacity = 16 + 33;

// The number or address of the entry: the number field, with the rest of a
// long address after it.
std::string entryAddress(const DirRecord85& record);
// Stores the number or address (cut to kDirAddressCapacity); false when it
// had to be cut. A short one clears addressRest and its flag.
bool setEntryAddress(DirRecord85& record, std::string_view address);

struct DirDate {
  std::uint16_t year = 0;
  std::uint8_t month = 0, day = 0;
};
// The date of the last call; false when the entry was never called (or the
// bytes hold no date: a record an older editor wrote).
bool lastCallOf(const DirRecord85& record, DirDate& date);
std::uint16_t callCountOf(const DirRecord85& record);
// One more call, made on that date.
void noteCall(DirRecord85& record, const DirDate& date);

// A new entry: every byte zero but the auto-logon selector, which names the
// first logon record (the auto-logon is armed only when that record is set
// up), and the toll class unknown.
DirRecord85 newDirEntry();

// The record's text fields but the number (see entryAddress), for the
// editor, the search, the import and the check of a damaged file: each a
// PString at its offset, of the capacity the editor gives it (within the
// span dir_layouts.h reserves), in the order the editor shows them.
struct DirTextField {
  const char* code;   // "%Ua", or "" for a field no code shows
  const char* label;  // as the editor shows it
  std::uint16_t offset;
  std::uint8_t capacity;
  bool secret;        // shown masked, never searched
};
extern const DirTextField dirTextFields[];
extern const std::size_t dirTextFieldCount;
// The field of that offset (nullptr when none is).
const DirTextField* dirTextFieldAt(std::uint16_t offset);

// The text of a field, never past its capacity.
std::string_view fieldText(const DirRecord85& record, const DirTextField& field);
// Sets the text (cut to the capacity) and clears the bytes after it up to
// the capacity, so that no piece of an earlier text (an old password) stays
// in the file. The bytes past the capacity are not touched.
void setFieldText(DirRecord85& record, const DirTextField& field, std::string_view text);

// What is wrong with a record read from a file: the labels of the texts
// whose length byte reaches past their field (addressRest only when the
// flag says it holds the address), and a toll code past 2. Empty when all
// is well.
std::vector<std::string> recordProblems(const DirRecord85& record);

// The key two entries with the same address share, for finding doubles:
// host (in lower case) and port for an internet address, whatever its form
// ("host", "host:23", "telnet:host:23", "tcp:host:23" and "ssh:user@host:23"
// differ only in how the call is made), the digits for a telephone number.
std::string addressKey(std::string_view address);
