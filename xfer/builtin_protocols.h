#pragma once
// The built-in protocols of Telvor.OVR as their callers see them: what
// overlay entries 1 to 4 take in OverlayArgs and what they return. The
// protocols themselves live in overlay/transfer/; the transfer menu and the
// auto-start (xfer/transfer.h) call them through the overlay door.
//
//   entry 1, ZMODEM receive: value = the option letter below, text = a name
//            or folder the user gave (usually empty: the sender names the
//            files).
//   entry 2, ZMODEM send:    text = the file, or a DOS mask ("*.ZIP") that
//            sends every file it matches as one batch.
//   entry 3, XMODEM receive: text = the file to receive into (empty: a name
//            is made up), value = 1 for XMODEM-1K (which only names it in
//            the window: a receiver takes 128- and 1024-byte blocks alike).
//   entry 4, XMODEM send:    text = the file, value = 1 for 1024-byte blocks
//            (XMODEM-1K, used once the receiver asked for CRC-16), 0 for
//            128-byte blocks.
//
// Received files go to the download folder (download_dir): a DOS name
// relative to the current directory, or the current directory itself when
// the caller has already made it current. A name or folder given in text
// names the place instead. Names from the sender are reduced to plain names
// there; an existing file is never overwritten unless receive_overwrite is
// on or the option letter says so.
#include <cstdint>

namespace builtinProtocol {

// The option byte of entry 1 ("//ZMODEM" passes 'N'; "//LZMODEM" passes the
// session's zmodemReceiveOption). Either letter case; anything else is 'N'.
constexpr char kReceiveNew = 'N';        // an existing file is kept; the new one takes a free numbered name
constexpr char kReceiveResume = 'R';     // an existing shorter file is continued from its length (crash
                                         // recovery), one of the full length skipped
constexpr char kReceiveSkip = 'S';       // an existing file is skipped (the sender told with ZSKIP)
constexpr char kReceiveOverwrite = 'O';  // an existing file is replaced

// The return of entries 1 to 4.
enum Result : std::int16_t {
  completed = 0,        // every file transferred (skipped ones included)
  cancelledByUser = 1,  // Esc
  cancelledByPeer = 2,  // the far end cancelled
  failed = 3,           // errors, time-outs, the line, the disk: the message box said which
};

}  // namespace builtinProtocol
