#include "overlay/config/default_protocols.h"

#include "ground/session.h"

// The external ones name their program in the templates and run it through
// "env", as one driver program with its subcommands would be set up: lrzsz
// has a program for each direction. rb and gkermit -r receive into the
// download folder, under the names the sender gives.
const DefaultProtocol defaultProtocols[] = {
    {'A', "ZMODEM", "//ZMODEM", "", "", kZmodemStartHeader, false, true, true},
    {'B', "ZMODEM with resume", "//LZMODEM", "", "", "", false, true, false},
    {'C', "XMODEM", "//XMODEM", "", "", "", true, false, false},
    {'D', "XMODEM-1K", "//LXMODEM", "", "", "", true, false, false},
    {'E', "YMODEM batch", "env", "sb -k %F", "rb", "", false, true, false},
    // lrzsz's sb switches to YMODEM-G when the receiver asks for it with a
    // G; its rb never asks, so a download is plain YMODEM, which every
    // YMODEM-G sender falls back to.
    {'F', "YMODEM-G", "env", "sb -k %F", "rb", "", false, true, false},
    {'G', "Kermit", "gkermit", "-X -i -s %F", "-X -i -r", "", false, true, false},
};
const std::size_t defaultProtocolCount = sizeof defaultProtocols / sizeof defaultProtocols[0];

void applyDefaultProtocols() {
  for (ProtocolEntry& entry : setupRecord.protocols) entry = ProtocolEntry{};
  for (const DefaultProtocol& d : defaultProtocols) {
    ProtocolEntry& entry = setupRecord.protocol(d.letter);
    entry.name = d.name;
    entry.command = d.command;
    entry.uploadParams = d.uploadParams;
    entry.downloadParams = d.downloadParams;
    entry.autoStartText = d.autoStartText;
    entry.askNameOnDownload = d.askNameOnDownload ? 1 : 0;
    entry.useDownloadDir = d.useDownloadDir ? 1 : 0;
    entry.autoStartEnabled = d.autoStartEnabled ? 1 : 0;
  }
}
