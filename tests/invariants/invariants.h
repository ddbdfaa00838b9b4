#pragma once
// What must hold whatever bytes come from outside, for every parser they
// reach: shared by the robustness tests (seeded random input and tables of
// known hostile input) and the fuzz targets (fuzz/).
//
// Each check returns what is broken, or an empty text when everything holds.
// The check...Input functions run one whole input from the clean state of
// their test fixture and check every invariant on the way; a fuzz target
// aborts on a non-empty answer, a test fails with it. Nothing here depends
// on GoogleTest.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "overlay/config/config.h"
#include "platform/pc/text_page.h"
#include "platform/terminal/key_decoder.h"

// --- Emulations and music (EmulTest) -------------------------------------------------

// The page below the terminal window (row 25, the status line, at the
// least) holds a pattern no emulation writes, so any change there shows.
struct BelowWindow {
  std::size_t offset = 0;  // page offset of the first row below the window
  std::uint8_t bytes[platform::kPageBytes] = {};
};
// Writes the pattern below the window of terminalRows rows and keeps it.
BelowWindow markBelowWindow();

// The invariants that hold after every byte, whatever came before: the
// cursor inside the window, the window and everything below it untouched,
// collectors within their capacities, the note queue within its budget,
// the parser's and the player's state in range.
std::string brokenEmulationInvariant(const BelowWindow& mark);
// The part of it that is the music player's.
std::string brokenMusicInvariant();

// What a host can make the terminal answer: device attributes, status and
// a cursor position inside a window of that many rows, nothing else. The
// first stray piece, or nothing.
std::string strayAnswer(std::string_view answers, int rows);

// Plays the note queue out on the virtual clock: every note ends, only the
// note table's frequencies sound, and the speaker is silent at the end.
std::string musicNotPlayedOut();

// The first thing in host terminal output that is not text or a complete
// ECMA-48 control sequence (ESC [ parameters intermediates final), or
// nothing: valid UTF-8 without C1 controls, and of C0 only CR, LF and BEL.
std::string malformedHostOutput(std::string_view out);
// The page as the renderer sends it to a host terminal of 80 x 25.
std::string malformedFrameOfPage();

// Settings that change how the emulations show things, never where: the
// visible bell, a monochrome display, no blink, the erasing backspace and
// music off, or else a backspace that only moves; and a terminal window
// shorter than the 24 rows.
struct EmulationSettings {
  bool quietMonochrome = false;
  bool movingBackspace = false;
  int rows = 24;  // 2..24
};
// From EmulTest's fresh terminal: the settings, then the stream byte by
// byte through the emulation of `kind` with the invariants after every
// byte and the player running now and then; at the end the answers
// (those the fixture collected), the tunes played out and the page drawn.
std::string checkEmulationInput(std::uint8_t kind, const EmulationSettings& settings, std::string_view stream,
                                const std::string& answers);
// From EmulTest's fresh terminal: every line of the text (split at LF) a
// music text as CSI M ... SO hands it over, the player running between
// them; the queue within its budget, only notes of the table, every note
// played out.
std::string checkMusicInput(std::string_view text);

// --- Host key decoder -----------------------------------------------------------------

struct DecodedKey {
  std::uint16_t bios;
  std::uint8_t modifiers;
};
// A KeySink that appends to the std::vector<DecodedKey> given as context.
void collectDecodedKey(void* keys, std::uint16_t biosKey, std::uint8_t modifiers);

// The extended scan codes of the enhanced keyboard's BIOS (INT 16h,
// function 10h): 01h to A6h, less the codes of keys that never arrive
// alone (Shift, Ctrl, Alt, the locks) and of the unused 02h, 04h-0Dh.
bool knownExtendedScan(std::uint8_t scan);
// A key the PC keyboard cannot give: unknown modifier bits, an unknown
// extended scan code, a scan code past A6h.
std::string impossibleKey(const DecodedKey& key);
// Settles the decoder as its owner would once the Esc time-out has passed
// (now moves to its deadline): the deadline was within the time-out, every
// key collected is possible, nothing is pending afterwards, and a plain
// letter is then read as itself. Clears the keys.
std::string unsettledDecoder(platform::KeyDecoder& decoder, std::vector<DecodedKey>& keys, std::uint64_t& now);
// A fresh decoder fed the bytes, a pause longer than the time-out before
// byte i when bit i % 8 of pauses is set, a millisecond between the others
// (pending input whose deadline passed is settled first, as the owner
// does): only possible keys, no more keys than bytes, its collectors
// within their capacities, and it settles.
std::string checkKeyInput(std::uint8_t pauses, std::string_view bytes);

// --- Telnet -------------------------------------------------------------------------------

// The first thing a telnet session sent that is not one of its own
// answers: whole negotiation commands that agree only to the options it
// takes (as a client: WILL BINARY, SGA, TTYPE, NAWS and DO BINARY, SGA,
// ECHO; as a server: WILL BINARY, SGA, ECHO and DO BINARY, SGA), TTYPE IS
// "ANSI" (a client's) and NAWS of 80 columns and the terminal's rows.
std::string strayTelnetAnswer(std::string_view out, bool server);
// A session fed the stream in one piece and again in pieces of `chunk`
// bytes: the same data and answers both times, its answers its own, no
// more data than bytes received, the data itself when no IAC came (less
// NUL after CR), then bytes sent escaped as the protocol wants.
std::string checkTelnetInput(bool server, std::size_t chunk, std::string_view stream);

// --- ZMODEM frames (no fixture: the reader touches nothing) ----------------------------

// A fresh frame reader (told that the far end escapes every control
// character, when controlsEscaped) fed the stream whole and again in pieces
// of `piece` bytes (0: one at a time): the same events both times; every
// call takes a byte or says something, and never twice in a row nothing
// taken; its subpacket within its room; headers of a known type and form;
// and each header and subpacket it read, encoded again, reads back the same.
std::string checkZmodemFrameInput(std::size_t piece, bool controlsEscaped, std::string_view stream);

// --- Virtual modem (LineTest with COM1 open on "modem") --------------------------------

// What the modem may answer to one typed byte when no call can come up:
// its echo, then whole result texts (verbose or numeric, in any S3 and S4)
// of OK, ERROR and NO CARRIER, identification texts and S-register values.
std::string strayModemOutput(std::string_view out, std::uint8_t typed);
// Types the bytes one by one, every name unknown so no call is made and a
// phone book with a few numbers in place, and checks each byte's answer.
std::string checkModemInput(std::string_view typed);

// --- TELVOR.CFG (SpineTest) -------------------------------------------------------------

// A problem not on a line of its own with its number in the message, or
// two problems for one line, or a line number past the text's last line.
std::string misnumberedProblem(const std::vector<ConfigProblem>& problems, std::string_view text);
// The settings' text, read again over the defaults, gives no problem and
// the same text. Leaves those settings in force.
std::string unstableConfigText(const std::string& saved);
// From the defaults: the text read as TELVOR.CFG, its problems numbered,
// and what it leaves in force saved and loaded again without a problem and
// without a change.
// Then the text as the user's TELVOR.CFG (unkeptConfigFile).
std::string checkConfigInput(std::string_view text);
// The text as the user's own TELVOR.CFG, read as at start-up: a save with
// nothing changed keeps every byte; a save after a change of each key form
// keeps every line in place (a rewritten one as it was up to its "="),
// reads back as the settings were and reports no more problems than before.
std::string unkeptConfigFile(std::string_view text);

// --- TELVOR.LST (SpineTest) -------------------------------------------------------------

// After readSessionBlock took these bytes of a file of the right size: the
// slot number and the texts are held to the ring, slot 0 empty.
std::string sessionBlockNotHeld(std::string_view fileBytes);
// Written and read back, the block gives the same slot and ring.
std::string sessionBlockNotKept();
// The bytes as TELVOR.LST over a known block: a file of the wrong size is
// not read and changes nothing, one of the right size is held to its
// records and survives a write and a read.
std::string checkSessionBlockInput(std::string_view fileBytes);

// --- Script files (SpineTest) -------------------------------------------------------------

// The tables loadScript left from a file of these bytes: within their
// capacities, running exactly when a statement was kept and then at the
// first, only statement kinds (no LABEL), every text one the file holds
// (a constant's in upper case), WAIT, IFFIND and GLOBAL triggers the last
// character of their texts, GOTO targets at most one past the last.
std::string badScriptTables(std::string_view fileBytes);
// The bytes as SCRIPT\INPUT.SCR, loaded and checked as above, then run with
// the bytes themselves coming from the host (COM1 on a line that takes
// everything, EXEC through a command interpreter that does nothing): every
// step returns and a running script stands on one of its statements.
std::string checkScriptInput(std::string_view fileBytes);

// --- Directory records (DirconvTest) -----------------------------------------------------

// The record at the start of bytes (cut short or not) in both layouts:
// taken byte for byte with zeros after a short tail, the toll text within
// the record, the 8.5 form derived with bytes 0..680 kept, the toll code
// of the text and nothing after it.
std::string brokenDirectoryRecord(std::string_view bytes);
// A converted directory against its original: every entry in the new
// layout with its bytes as they were, the toll code of its text.
std::string badConversion(std::string_view original, std::string_view converted);
// Every record of the bytes, then the bytes as PHONE\TELVOR.DIR through
// the converter (plenty of disk space, yes when it asks whether a size that
// looks converted is converted), with the result checked and the copy of
// the old file holding the bytes (it is removed afterwards).
std::string checkDirectoryInput(std::string_view bytes);

// --- The dialer's directory and imported lists (DirconvTest) ----------------------------

// The bytes as PHONE\TELVOR.DIR of the 8.5 layout: the old layout is left
// alone; any other size is read into entries holding every byte (a short
// tail completed with zeros), with notices exactly when something is wrong,
// each text within its field; saved, a damaged file is first copied as it
// was, and the saved file reads back as the same entries.
std::string checkDialDirectoryInput(std::string_view bytes);
// The text as a list of boards imported into an empty directory: entries
// within their fields, each with a name and an address, no two with the
// same address; imported again, nothing more is added.
std::string checkDialingListInput(std::string_view text);
// --- Host mode's caller (SpineTest) --------------------------------------------------------

// Host mode answering a caller on COM1 (a modem in front of a scripted
// caller, transfers through the door recorded by stand-ins) who types the
// bytes at the name prompt, or after logging in at the main menu; the
// operator leaves once the call is down. The call ends by itself within
// two hours of the clock; every transfer names the folder or one of its
// own files; the file outside the folder and the terminal's screen are as
// they were; every session notice is one line of printable text.
std::string checkHostCallerInput(bool loggedIn, std::string_view bytes);
