#pragma once
// The two record layouts of the dialing directory PHONE\TELVOR.DIR: version
// 7.5 (691 bytes) and version 8.5 (723 bytes). Files are plain sequences of
// records, entry 1 first, with no header. Both layouts share bytes 0..680;
// 8.5 keeps the toll class as a code instead of a text and adds the function
// run after a connection.
//
// Nothing here touches files or the screen: the terminal's session records
// link this library too.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "ground/pstring.h"

// The fields from byte 0 to 680, common to both layouts. The texts' spans
// are what the layout reserves; the capacities of %Bc..%Uj and the meaning
// of the unused bytes are the dialer's, and a conversion copies them as
// bytes, so a text whose length byte exceeds the capacity given here is
// carried over unchanged.
struct DirCommonFields {
  PString<23> boardName;        // 0    %Ba
  PString<16> phoneNumber;      // 24   %Bb
  PString<33> addressRest;      // 41: the dialer's (dir_entry.h): an address's characters past 16
  PString<40> textBc;           // 75   %Bc
  PString<20> textBd;           // 116  %Bd
  PString<40> textE[5];         // 137, 178, 219, 260, 301: %Ea..%Ee
  PString<25> userA;            // 342  %Ua
  PString<25> userF;            // 368  %Uf
  PString<20> userB;            // 394  %Ub
  PString<4> userC;             // 415  %Uc
  PString<8> userE;             // 420  %Ue
  PString<14> userG;            // 429  %Ug
  PString<14> userH;            // 444  %Uh
  PString<40> userD;            // 459  %Ud
  PString<40> userI;            // 500  %Ui
  PString<40> userJ;            // 541  %Uj
  std::uint8_t lastCall[4];     // 582: the dialer's (dir_entry.h): year (LE), month, day
  std::uint8_t callCount[2];    // 586: the dialer's: calls made (LE)
  std::uint8_t dialerFlags;     // 588: the dialer's: bit 0, the address goes on in addressRest
  std::uint8_t unused589[5];    // 589: the rest of the %Uj span
  std::uint8_t logonSelector;   // 594: which logon record the auto-logon uses
  std::uint8_t protocolLetter;  // 595: default transfer protocol
  std::uint8_t unused596[3];    // 596
  std::uint8_t openNotepad;     // 599: boolean
  std::uint8_t unused600;       // 600
  std::uint8_t openCapture;     // 601: boolean
  PString<17> scriptName;       // 602
  PString<8> entry49Text;       // 620: handed to overlay entry 49 on connection
  PString<8> entry50Text;       // 629: handed to overlay entry 50 on connection
  PString<8> captureName;       // 638: used as "CAPTURE\" + name
  PString<33> notepadText;      // 647
};
static_assert(sizeof(DirCommonFields) == 681);
static_assert(alignof(DirCommonFields) == 1, "records are read and written as bytes");
static_assert(offsetof(DirCommonFields, boardName) == 0);
static_assert(offsetof(DirCommonFields, phoneNumber) == 24);
static_assert(offsetof(DirCommonFields, addressRest) == 41);
static_assert(offsetof(DirCommonFields, textBc) == 75);
static_assert(offsetof(DirCommonFields, textBd) == 116);
static_assert(offsetof(DirCommonFields, textE) == 137);
static_assert(offsetof(DirCommonFields, textE) + 4 * sizeof(PString<40>) == 301);
static_assert(offsetof(DirCommonFields, userA) == 342);
static_assert(offsetof(DirCommonFields, userF) == 368);
static_assert(offsetof(DirCommonFields, userB) == 394);
static_assert(offsetof(DirCommonFields, userC) == 415);
static_assert(offsetof(DirCommonFields, userE) == 420);
static_assert(offsetof(DirCommonFields, userG) == 429);
static_assert(offsetof(DirCommonFields, userH) == 444);
static_assert(offsetof(DirCommonFields, userD) == 459);
static_assert(offsetof(DirCommonFields, userI) == 500);
static_assert(offsetof(DirCommonFields, userJ) == 541);
static_assert(offsetof(DirCommonFields, lastCall) == 582);
static_assert(offsetof(DirCommonFields, callCount) == 586);
static_assert(offsetof(DirCommonFields, dialerFlags) == 588);
static_assert(offsetof(DirCommonFields, logonSelector) == 594);
static_assert(offsetof(DirCommonFields, protocolLetter) == 595);
static_assert(offsetof(DirCommonFields, unused596) == 596);
static_assert(offsetof(DirCommonFields, openNotepad) == 599);
static_assert(offsetof(DirCommonFields, unused600) == 600);
static_assert(offsetof(DirCommonFields, openCapture) == 601);
static_assert(offsetof(DirCommonFields, scriptName) == 602);
static_assert(offsetof(DirCommonFields, entry49Text) == 620);
static_assert(offsetof(DirCommonFields, entry50Text) == 629);
static_assert(offsetof(DirCommonFields, captureName) == 638);
static_assert(offsetof(DirCommonFields, notepadText) == 647);

// Toll classes by code, as 8.5 stores them and 7.5 spelled them.
enum TollClass : std::uint8_t { tollUnknown = 0, tollNonToll = 1, tollToll = 2 };
extern const char* const tollClassTexts[3];  // "Unknown", "Non-toll ", "Toll call"

struct DirRecord85 {
  DirCommonFields common;        // 0..680
  std::uint8_t tollClass;        // 681: TollClass code
  PString<40> connectFunction;   // 682: function text run after a connection
};
static_assert(sizeof(DirRecord85) == 723);
static_assert(offsetof(DirRecord85, tollClass) == 681);
static_assert(offsetof(DirRecord85, connectFunction) == 682);

struct DirRecord75 {
  DirCommonFields common;        // 0..680
  PString<9> tollText;           // 681: "Unknown", "Non-toll " or "Toll call"
};
static_assert(sizeof(DirRecord75) == 691);
static_assert(offsetof(DirRecord75, tollText) == 681);

static_assert(std::is_trivially_copyable_v<DirRecord75> && std::is_trivially_copyable_v<DirRecord85>,
              "records are copied to and from disk byte for byte");

constexpr std::size_t kDirRecord75Size = sizeof(DirRecord75);
constexpr std::size_t kDirRecord85Size = sizeof(DirRecord85);

// The toll class a 7.5 toll text names. "Non" is looked for first, so a text
// holding both "Unkn" and "Non" is non-toll; anything else, the empty text
// included, is a toll call. Case counts.
TollClass tollClassFromText(std::string_view tollText);

// The toll text of a 7.5 record as far as its length byte and its nine
// characters reach: a damaged length byte never reads past the record.
std::string_view tollTextOf(const DirRecord75& record);

// The 8.5 record for a 7.5 record: bytes 0..680 as they are, the toll class
// code from the toll text, no function after a connection (the unused bytes
// behind its length byte are zero).
DirRecord85 deriveRecord85(const DirRecord75& record);

// A record from the bytes of a file. Fewer bytes than a record holds (the
// short tail of a damaged file) are completed with zero bytes; extra bytes
// are not looked at. Returns how many bytes were taken.
std::size_t recordFromBytes(const std::uint8_t* bytes, std::size_t count, DirRecord75& record);
std::size_t recordFromBytes(const std::uint8_t* bytes, std::size_t count, DirRecord85& record);

// The bytes of a record as they go to disk (kDirRecord75Size or
// kDirRecord85Size bytes at out).
void recordToBytes(const DirRecord75& record, std::uint8_t* out);
void recordToBytes(const DirRecord85& record, std::uint8_t* out);
