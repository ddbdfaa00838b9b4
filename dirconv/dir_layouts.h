#pragma once
// The two record layouts of the dialing directory PHONE\TELVOR.DIR: version
// 7.5 (691 bytes) and version 8.5 (723 bytes). Files are plain sequences of
// records, entry 1 first, with no header.
#include <cstddef>
#include <cstdint>

#include "core/pstring.h"

// The fields from byte 0 to 680, common to both layouts. The texts' spans
// are what the layout reserves; their capacities are the dialer's.
struct DirCommonFields {
  PString<23> boardName;        // 0    %Ba
  PString<16> phoneNumber;      // 24   %Bb
  std::uint8_t unused41[34];    // 41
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
  std::uint8_t unused582[12];   // 582
  std::uint8_t logonSelector;   // 594: which logon record the auto-logon uses
  std::uint8_t protocolLetter;  // 595: default transfer protocol
  std::uint8_t unused596[3];    // 596
  std::uint8_t openNotepad;     // 599
  std::uint8_t unused600;       // 600
  std::uint8_t openCapture;     // 601
  PString<17> scriptName;       // 602
  PString<8> entry49Text;       // 620: handed to overlay entry 49 on connection
  PString<8> entry50Text;       // 629: handed to overlay entry 50 on connection
  PString<8> captureName;       // 638: used as "CAPTURE\" + name
  PString<33> notepadText;      // 647
};
static_assert(sizeof(DirCommonFields) == 681);
static_assert(offsetof(DirCommonFields, textE) == 137);
static_assert(offsetof(DirCommonFields, userA) == 342);
static_assert(offsetof(DirCommonFields, userD) == 459);
static_assert(offsetof(DirCommonFields, userJ) == 541);
static_assert(offsetof(DirCommonFields, logonSelector) == 594);
static_assert(offsetof(DirCommonFields, scriptName) == 602);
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

struct DirRecord75 {
  DirCommonFields common;        // 0..680
  PString<9> tollText;           // 681: "Unknown", "Non-toll " or "Toll call"
};
static_assert(sizeof(DirRecord75) == 691);

constexpr std::size_t kDirRecord75Size = sizeof(DirRecord75);
constexpr std::size_t kDirRecord85Size = sizeof(DirRecord85);
