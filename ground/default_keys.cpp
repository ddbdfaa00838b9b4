#include "ground/default_keys.h"

#include "ground/session.h"

// Alt and the initial letter where one fits; transfers on PgUp and PgDn;
// F1 stays free so that it shows the help screen. The cursor keys send what
// ANSI boards read as those keys, for their lightbar menus and full-screen
// editors; Del sends the DEL character.
const DefaultKeyMacro defaultKeyMacros[] = {
    {0x1E, "@ASCIICHART"},     // Alt-A
    {0x30, "@SCROLLBACK"},     // Alt-B
    {0x2E, "@CLRSCREEN"},      // Alt-C
    {0x20, "@DIAL_MENU"},      // Alt-D
    {0x12, "@ENCRYPTMSG"},     // Alt-E
    {0x21, "@DIR_LISTER"},     // Alt-F
    {0x22, "@GRABTEXT"},       // Alt-G
    {0x23, "@HANGUP"},         // Alt-H
    {0x17, "@HISTORY"},        // Alt-I
    {0x24, "@DOSSHELL"},       // Alt-J (jump to the shell)
    {0x25, "@KEYLOCK"},        // Alt-K
    {0x26, "@CAPTURETOGGLE"},  // Alt-L (log)
    {0x32, "@MACRO_MENU"},     // Alt-M
    {0x31, "@NOTEPAD"},        // Alt-N
    {0x18, "@HOST_MODE"},      // Alt-O
    {0x19, "@CHANGEPARAMS"},   // Alt-P
    {0x13, "@RINGMONITOR"},    // Alt-R
    {0x1F, "@SETUP_TELVOR"},   // Alt-S
    {0x14, "@STAMPTEXT"},      // Alt-T
    {0x16, "@CANCELAUTO"},     // Alt-U
    {0x2F, "@BINARY_READER"},  // Alt-V
    {0x11, "@SCREENDUMP"},     // Alt-W
    {0x2D, "@EXITWINDOW"},     // Alt-X (asks first; "#0" leaves at once)
    {0x15, "@ANTIOFF"},        // Alt-Y
    {0x2C, "@TEXTSEARCH"},     // Alt-Z
    {0x3C, "@LOADSCRIPT"},     // F2
    {0x3D, "@MODEMCOMMAND"},   // F3
    {0x3E, "@DOORWAY"},        // F4
    {0x3F, "@WORLDTIME"},      // F5
    {0x40, "@BIGCLOCK"},       // F6
    {0x41, "@CALCULATOR"},     // F7
    {0x42, "@BACKWARDSTEXT"},  // F8
    {0x43, "@BACKGROUND"},     // F9
    {0x44, "@MINIDOS"},        // F10
    {0x5E, "@BOARDHELP"},      // Ctrl-F1
    {0x5F, "@TOLLREPORTER"},   // Ctrl-F2
    {0x60, "@PRINTER"},        // Ctrl-F3
    {0x61, "@CHATMODE"},       // Ctrl-F4
    {0x75, "@SENDBREAK"},      // Ctrl-End
    {0x49, "@UPLOAD_FILE"},    // PgUp
    {0x51, "@DOWNLOAD_FILE"},  // PgDn
    {0x48, "$^[[A"},           // Up
    {0x50, "$^[[B"},           // Down
    {0x4D, "$^[[C"},           // Right
    {0x4B, "$^[[D"},           // Left
    {0x47, "$^[[H"},           // Home
    {0x4F, "$^[[K"},           // End
    {0x52, "$^[[@"},           // Ins
    {0x53, "$\x7F"},           // Del: no caret form reaches 7Fh
};
const int defaultKeyMacroCount = sizeof defaultKeyMacros / sizeof defaultKeyMacros[0];

void applyDefaultKeyMacros() {
  for (auto& entry : KeyMacroTable) entry.clear();
  for (const auto& binding : defaultKeyMacros) KeyMacroTable[binding.code] = binding.macro;
}
