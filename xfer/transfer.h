#pragma once
// File transfers: the transfer menu, the protocol menu, the path prompt, the
// launch of built-in and external protocols, and the auto-start of the
// protocol table.
//
// The built-in protocols are overlay entries 1-4, called with OverlayArgs:
//   1 ZMODEM receive  value: the option byte ('N', or zmodemReceiveOption
//                     for //LZMODEM), text: the file name (empty: the
//                     sender names the files)
//   2 ZMODEM send     text: the file name
//   3 XMODEM receive  text: the file name, value: 1 for 1K blocks (//LXMODEM)
//   4 XMODEM send     text: the file name, value: 1 for 1K blocks (//LXMODEM)
// They run in the current directory the transfer has made current (the
// upload file's or the download directory), with the line's speed in
// transferSpeed.
#include <cstdint>
#include <string>
#include <string_view>

#include "ground/protocol_entry.h"
#include "ground/pstring.h"

// What a prompt or the file picker leaves in a name when the user cancelled.
constexpr std::string_view kCancelledName = "|ESC|";

// The directory of the file the upload picker (overlay entry 32) chose,
// with its final "\" ("UPLOAD\"); emptied when the name is typed instead.
extern PString<255> uploadFileDir;
// lineBaud, copied at the start of every transfer for the built-in protocols.
extern std::uint16_t transferSpeed;
// The option //LZMODEM hands the built-in ZMODEM receiver (TELVOR.CFG's
// zmodem_receive_option): kZmodemResume continues a file received in part
// where it ended, kZmodemPlain does not. //ZMODEM always hands kZmodemPlain.
constexpr std::uint8_t kZmodemPlain = 'N';
constexpr std::uint8_t kZmodemResume = 'R';
extern std::uint8_t zmodemReceiveOption;

// The two built-in functions @UPLOAD_FILE (true) and @DOWNLOAD_FILE.
void transferMenu(bool upload);
// The protocol letter picked: 'A' to 'J', 'K' (the ASCII upload, uploads
// only) or 27 for Esc.
char protocolMenu(bool upload);
// Starts the transfer of the letter; name is the file (or, for a
// download, the path the user gave, or nothing).
void runTransfer(bool upload, char letter, std::string_view name);
// The one-line path prompt: edits path in place; "|ESC|" when cancelled.
void askPath(PString<255>& path);
// The screen cleared for the program, then runProtocolProgram.
void runExternalProtocol(const ProtocolEntry& entry, std::string_view parameterTemplate, std::string_view fileName);
// The port let go with DTR kept up (the call stays), the entry's program
// run with the line as its input and output, the port opened again with
// DTR up. A program that cannot be run is reported once the screen is
// back.
void runProtocolProgram(const ProtocolEntry& entry, std::string_view parameterTemplate, std::string_view fileName);
// The per-line auto-start check of the protocol table: the download of the
// letter, without a key press.
void autoStartTransfer(char letter);

// While a transfer runs nothing starts another one (a host's auto-start
// text in an ASCII upload's echo, a key macro run from a trigger).
bool transferRunning();

// The command line an external protocol runs: its command, a blank and the
// template with its %-codes expanded, where %F becomes the file's host path
// quoted as one argument of the POSIX shell (nothing for no file).
std::string externalCommandLine(std::string_view command, std::string_view parameterTemplate,
                                std::string_view fileName);
// One argument for the POSIX shell, whatever characters it holds: in single
// quotes, each quote in it written as '\''; "./" before a leading "-", so
// that no name is taken for an option.
std::string shellArgument(std::string_view text);
