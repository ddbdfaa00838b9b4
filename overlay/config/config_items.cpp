/*
 * Ties the plain keys of TELVOR.CFG to the variables that hold their values. A row of the table
 * gives a key, the kind and limits of its value, a pointer to the live variable, and the comment,
 * label and menu it is shown with. Writing through that pointer changes the program's own variable
 * at once; parts that keep a copy, such as the driver's ring sizes, get the new value when
 * applyConfiguration runs. A row without a group belongs to the menu of the nearest row above that
 * names one, which configGroupOf finds, so the order of the rows carries meaning.
 */
#include "overlay/config/config_items.h"

#include "capture/scrollback.h"
#include "ground/session.h"
#include "overlay/config/config_values.h"
#include "overlay/upload/ascii_upload.h"
#include "ui/macros.h"
#include "ui/screen.h"
#include "xfer/transfer.h"

// ITEM(key, kind, target, min, max, choices, comment[, label[, group]])
#define ITEM(key, kind, target, lo, hi, choices, comment, ...) \
  {key, ConfigKind::kind, static_cast<void*>(target), lo, hi, choices, comment __VA_OPT__(, ) __VA_ARGS__}

namespace {
// The setup's menus. Those of the port, the line and the driver re-open the
// line when a setting of theirs changes.
constexpr ConfigGroup connections{"Ports and connections", true};
// The three-wire, pacing, exec: pty and UART settings reach the platform in applyConfiguration,
// once for each of the four ports, and not in applySettingsBesideTheLine. That is why the flag is
// true: the lighter call would leave a change here without effect. The rows stand in two runs with
// the listen rows between them, so the second run has to name this group again.
constexpr ConfigGroup portHardware{"Cables, pacing and UARTs", true};
// Speed, parity, data bits and stop bits. They live in terminalOptions beside the emulation's
// settings but need a group of their own, because a change here re-opens the line and one of the
// emulation does not. Only the baud row names the group; parity, databits and stopbits must stay
// directly below it to inherit it.
constexpr ConfigGroup line{"Line settings", true};
// No new connection is needed: applySettingsBesideTheLine hands the terminal type on for the next
// exec: program. With avatar chosen, terminalTypeFor gives "ansi"; with raw it falls to the
// default and gives "dumb". The rows lie in three places, starting at terminal, audible_bell and
// tab_interval, and each of these names the group because another menu's rows come before it.
constexpr ConfigGroup terminal{"Terminal", false};
// The two capture switches are fields of terminalOptions, while the scroll-back length is a
// variable of its own and stands further down, after the clock's rows. It names this group again
// there; without that it would land in the screen menu.
constexpr ConfigGroup capture{"Capture and scroll-back", false};
// Two of these settings need more than the write into their variable. applySettingsBesideTheLine
// copies configMessageDelay to messageDelay, and passes terminalRows through setTerminalRows so
// that the line announces the same number of rows as the emulation uses. Neither touches the
// connection, hence false. The clock switch is a byte limited to 0 and 1, not a flag like
// statusline.
constexpr ConfigGroup screen{"Screen and clock", false};
// The rows macro_a to macro_f point at macroStrings[0] to macroStrings[5], so the letter in the
// key and the index must keep step: %Mc is macroStrings[2]. The separators have the limits 0 and
// 1: a single character, or empty.
constexpr ConfigGroup texts{"Macro texts, date and time", false};
// The settings come from different places: the switches and the log limit are variables of their
// own, while the line watch command and the AntiOff values are fields of setupRecord. The rows
// hide that difference. The upper limit of log_limit, 2147483647, is the largest signed 32-bit
// number, and the lower one keeps the limit from being set to next to nothing.
constexpr ConfigGroup session{"Watches, AntiOff, own number", false};
// The port counts from 0, so the range 0 to 2 means LPT1 to LPT3. After a change
// applySettingsBesideTheLine gives the chosen port the printer's connection and sets the other
// ports to "none", so the printer moves from one port to another without touching the serial line.
constexpr ConfigGroup printer{"Printer", false};
// A status line colour is one value in its own field, while the path prompt, protocol and capture
// menus keep theirs in byte arrays. Those rows pass the array itself, which becomes a pointer to
// its first byte, so they need no ampersand. Their upper limit matches the number of names in the
// choices, 4 or 6, and has to change together with the names and the array.
constexpr ConfigGroup colours{"Colours", false};
// Holds the transfer options and the ASCII upload's pacing as well as the folders. The lower
// limits differ on purpose of use: upload_dir and download_dir may be empty, but host_files needs
// at least one character, since it names the one folder callers work in. Likewise ascii_line_delay
// may be 0, while ascii_wait starts at 100 ms.
constexpr ConfigGroup folders{"Folders and transfers", false};
// applyConfiguration copies the base and IRQ of the port in use, the ring sizes and the flow
// control to the driver's variables, so a change here does nothing until it runs. It forms the
// interrupt vector as 08h plus the IRQ: IRQ 4 gives 0Ch. The limit of 7 keeps the vector within
// 08h-0Fh, and the ring sizes start at 1 so that no ring is empty.
constexpr ConfigGroup driver{"Serial driver", true};
}  // namespace

// ITEM casts the target to void*, which drops its type, so the kind must fit the variable: a word
// row over a one-byte variable would not match its size. Flags, choices and letters have no range
// and carry 0, 0. A null comment means that an earlier one speaks for the row too, as dial_wait's
// does for redial_pause and redial_tries. A row put in with a group of its own also takes over the
// rows without one below it, up to the next that names a group.
const ConfigItem configItems[] = {
    ITEM("port", int16, &comPortNumber, 1, 4, nullptr, "The COM port in use (1-4)", "COM port in use", &connections),
    ITEM("com1", text, &comConnection[0], 0, 200, nullptr,
         "What each port is connected to: modem, telnet:HOST:PORT, tcp:HOST:PORT,\n"
         "ssh:USER@HOST[:PORT], device:PATH or exec:COMMAND",
         "COM1 connected to", &connections),
    ITEM("com2", text, &comConnection[1], 0, 200, nullptr, nullptr, "COM2 connected to", &connections),
    ITEM("com3", text, &comConnection[2], 0, 200, nullptr, nullptr, "COM3 connected to", &connections),
    ITEM("com4", text, &comConnection[3], 0, 200, nullptr, nullptr, "COM4 connected to", &connections),
    ITEM("com1_three_wire", flag, &comThreeWire[0], 0, 0, nullptr,
         "A device on a cable without handshake lines: its CTS and DCD are ignored", "COM1 three-wire cable",
         &portHardware),
    ITEM("com2_three_wire", flag, &comThreeWire[1], 0, 0, nullptr, nullptr, "COM2 three-wire cable", &portHardware),
    ITEM("com3_three_wire", flag, &comThreeWire[2], 0, 0, nullptr, nullptr, "COM3 three-wire cable", &portHardware),
    ITEM("com4_three_wire", flag, &comThreeWire[3], 0, 0, nullptr, nullptr, "COM4 three-wire cable", &portHardware),
    ITEM("com1_pacing", flag, &comPacing[0], 0, 0, nullptr,
         "Pace the line to its baud rate, for hosts whose animations were made for slow modems",
         "COM1 paced to its speed", &portHardware),
    ITEM("com2_pacing", flag, &comPacing[1], 0, 0, nullptr, nullptr, "COM2 paced to its speed", &portHardware),
    ITEM("com3_pacing", flag, &comPacing[2], 0, 0, nullptr, nullptr, "COM3 paced to its speed", &portHardware),
    ITEM("com4_pacing", flag, &comPacing[3], 0, 0, nullptr, nullptr, "COM4 paced to its speed", &portHardware),
    ITEM("com1_listen_port", word, &comListenPort[0], 0, 65535, nullptr,
         "TCP port on 127.0.0.1 where the virtual modem takes calls (ATS0=n answers), 0 for none",
         "COM1 modem answers on TCP", &connections),
    ITEM("com2_listen_port", word, &comListenPort[1], 0, 65535, nullptr, nullptr, "COM2 modem answers on TCP",
         &connections),
    ITEM("com3_listen_port", word, &comListenPort[2], 0, 65535, nullptr, nullptr, "COM3 modem answers on TCP",
         &connections),
    ITEM("com4_listen_port", word, &comListenPort[3], 0, 65535, nullptr, nullptr, "COM4 modem answers on TCP",
         &connections),
    ITEM("com1_listen_address", address, &comListenAddress[0], 0, 45, nullptr,
         "The numeric address it takes calls on instead of 127.0.0.1 (0.0.0.0 or :: for every\n"
         "network: other machines can then call in, and a telnet call is not encrypted)",
         "COM1 modem answers on address"),
    ITEM("com2_listen_address", address, &comListenAddress[1], 0, 45, nullptr, nullptr,
         "COM2 modem answers on address"),
    ITEM("com3_listen_address", address, &comListenAddress[2], 0, 45, nullptr, nullptr,
         "COM3 modem answers on address"),
    ITEM("com4_listen_address", address, &comListenAddress[3], 0, 45, nullptr, nullptr,
         "COM4 modem answers on address"),
    ITEM("com1_exec_tty", choice, &comExecTty[0], 0, 0, "sane raw",
         "The pty of an exec: program: sane (echo and line editing, as any terminal gives)\n"
         "or raw (a bare line, for doors that expect one)",
         "COM1 exec: program's pty", &portHardware),
    ITEM("com2_exec_tty", choice, &comExecTty[1], 0, 0, "sane raw", nullptr, "COM2 exec: program's pty",
         &portHardware),
    ITEM("com3_exec_tty", choice, &comExecTty[2], 0, 0, "sane raw", nullptr, "COM3 exec: program's pty",
         &portHardware),
    ITEM("com4_exec_tty", choice, &comExecTty[3], 0, 0, "sane raw", nullptr, "COM4 exec: program's pty",
         &portHardware),
    ITEM("com1_uart", choice, &comUart[0], 0, 0, "16550a 16450",
         "The port's UART: 16550a (16-byte FIFOs, an interrupt for a burst of bytes)\n"
         "or 16450 (an interrupt for every byte, as on the oldest machines)",
         "COM1 UART", &portHardware),
    ITEM("com2_uart", choice, &comUart[1], 0, 0, "16550a 16450", nullptr, "COM2 UART", &portHardware),
    ITEM("com3_uart", choice, &comUart[2], 0, 0, "16550a 16450", nullptr, "COM3 UART", &portHardware),
    ITEM("com4_uart", choice, &comUart[3], 0, 0, "16550a 16450", nullptr, "COM4 UART", &portHardware),
    ITEM("modem_phonebook", text, &modemPhoneBookFile, 0, 80, nullptr,
         "The virtual modem's phone book: lines \"number = host:port\"", "Modem phone book file", &connections),
    ITEM("modem_init", text, &modemInitString, 0, 80, nullptr,
         "The dialer and a real modem on a device: line: the init string, the dial\n"
         "command the number follows, the hang-up string (^M is CR, ~ half a second)",
         "Modem init string"),
    ITEM("modem_dial", text, &modemDialPrefix, 0, 40, nullptr, nullptr, "Modem dial command"),
    ITEM("modem_hangup", text, &modemHangUpString, 0, 80, nullptr, nullptr, "Modem hang-up string"),
    ITEM("dial_wait", word, &dialWaitSeconds, 5, 255, nullptr,
         "Seconds the dialer waits for a call, the pause between two tries, the tries of each entry",
         "Dial wait (seconds)"),
    ITEM("redial_pause", word, &redialPauseSeconds, 0, 3600, nullptr, nullptr, "Pause between tries (s)"),
    ITEM("redial_tries", byte, &redialTries, 1, 99, nullptr, nullptr, "Tries of each entry"),
    ITEM("baud", word, &terminalOptions.lineBaud, 2, 65535, "300 1200 2400 4800 9600 19200 38400 57600",
         "Line settings", "Speed (baud)", &line),
    ITEM("parity", letter, &terminalOptions.lineParity, 0, 0, "NOESM", nullptr, "Parity"),
    ITEM("databits", byte, &terminalOptions.lineDataBits, 5, 8, nullptr, nullptr, "Data bits"),
    ITEM("stopbits", byte, &terminalOptions.lineStopBits, 1, 2, nullptr, nullptr, "Stop bits"),
    ITEM("terminal", choice, &terminalOptions.terminalKind, 0, 0, "ansi vt100 avatar raw",
         "Terminal: ansi, vt100, avatar or raw", "Terminal emulation", &terminal),
    ITEM("add_linefeed", flag, &terminalOptions.addLineFeed, 0, 0, nullptr, nullptr, "Add a line feed to CR"),
    ITEM("strip_high_bit", flag, &terminalOptions.stripHighBit, 0, 0, nullptr, nullptr, "Strip the high bit"),
    ITEM("local_echo", flag, &terminalOptions.localEcho, 0, 0, nullptr, nullptr, "Local echo"),
    ITEM("destructive_backspace", flag, &terminalOptions.destructiveBackspace, 0, 0, nullptr, nullptr,
         "Destructive backspace"),
    ITEM("capture_raw", flag, &terminalOptions.captureRaw, 0, 0, nullptr, nullptr, "Capture keeps escape codes",
         &capture),
    ITEM("capture_overwrite", flag, &terminalOptions.captureOverwrite, 0, 0, nullptr, nullptr,
         "Capture replaces the file"),
    ITEM("statusline", flag, &statusLineShown, 0, 0, nullptr, "Screen", "Status line", &screen),
    ITEM("terminal_rows", byte, &terminalRows, 2, 25, nullptr, nullptr, "Terminal rows"),
    ITEM("audible_bell", flag, &audibleBell, 0, 0, nullptr, nullptr, "Audible bell", &terminal),
    ITEM("no_blink", flag, &noBlink, 0, 0, nullptr, nullptr, "No blink: bright backgrounds"),
    ITEM("music", flag, &musicEnabled, 0, 0, nullptr, nullptr, "ANSI music"),
    ITEM("colour_display", flag, &colourDisplay, 0, 0, nullptr, nullptr, "Colour display", &screen),
    ITEM("key_clock", byte, &clockShown, 0, 1, nullptr, "The clock menus show while they wait for a key (1 on, 0 off)",
         "Clock in menus (1 on)"),
    ITEM("key_clock_row", byte, &clockRow, 1, 25, nullptr, nullptr, "Clock row"),
    ITEM("key_clock_column", byte, &clockColumn, 1, 70, nullptr, nullptr, "Clock column"),
    ITEM("key_clock_attr", byte, &clockAttr, 0, 255, nullptr, nullptr, "Clock attribute"),
    ITEM("scrollback_lines", word, &scrollbackLines, 0, 32000, nullptr, nullptr, "Scroll-back lines", &capture),
    ITEM("message_delay", word, &configMessageDelay, 0, 60000, nullptr, "Milliseconds a message box stays",
         "Message box time (ms)", &screen),
    ITEM("date_separator", text, &dateSeparator, 0, 1, nullptr, nullptr, "Date separator", &texts),
    ITEM("time_separator", text, &timeSeparator, 0, 1, nullptr, nullptr, "Time separator"),
    ITEM("macro_a", text, &macroStrings[0], 0, 250, nullptr, "The texts of %Ma to %Mf", "Text of %Ma"),
    ITEM("macro_b", text, &macroStrings[1], 0, 250, nullptr, nullptr, "Text of %Mb"),
    ITEM("macro_c", text, &macroStrings[2], 0, 250, nullptr, nullptr, "Text of %Mc"),
    ITEM("macro_d", text, &macroStrings[3], 0, 250, nullptr, nullptr, "Text of %Md"),
    ITEM("macro_e", text, &macroStrings[4], 0, 250, nullptr, nullptr, "Text of %Me"),
    ITEM("macro_f", text, &macroStrings[5], 0, 250, nullptr, nullptr, "Text of %Mf"),
    ITEM("event_notices", flag, &eventNotices, 0, 0, nullptr, "Session", "Event notices", &session),
    ITEM("marker_watch", flag, &markerWatchEnabled, 0, 0, nullptr, nullptr, "Marker watch"),
    ITEM("remote_requests", choice, &remoteRequests, 0, 0, "ask allow",
         "What a #SYSTEM request from the host may do: ask (a box names it, Y runs it)\n"
         "or allow (what a host may run runs unasked); commands and exit codes never run",
         "Host requests (#SYSTEM)"),
    ITEM("log_limit", dword, &sessionLogLimit, 4096, 2147483647, nullptr,
         "Bytes TELVOR.LOG may grow to; then its older half goes to TELVOR.LO1", "Log size limit (bytes)"),
    ITEM("line_watch", flag, &lineWatchEnabled, 0, 0, nullptr, nullptr, "Line watch"),
    ITEM("line_watch_text", text, &lineWatchText, 0, 80, nullptr, nullptr, "Line watch text"),
    ITEM("line_watch_command", text, &setupRecord.commandLine, 0, 30, nullptr, nullptr, "Line watch command"),
    ITEM("keepalive_byte", byte, &setupRecord.keepAliveByte, 0, 255, nullptr,
         "AntiOff: the byte sent, and the clock refreshes between two sends", "AntiOff byte"),
    ITEM("keepalive_interval", byte, &setupRecord.keepAliveInterval, 0, 255, nullptr, nullptr, "AntiOff interval"),
    ITEM("tab_interval", byte, &setupRecord.tabInterval, 0, 80, nullptr, nullptr, "Tab interval", &terminal),
    ITEM("printer_port", byte, &setupRecord.printerPort, 0, 2, nullptr, "Printer port, 0 for LPT1", "Printer port",
         &printer),
    ITEM("own_number", phoneNumber, &ownPhoneNumber, 0, 40, nullptr,
         "Your own telephone number with its country code (+1 617 555 0100), against which\n"
         "the toll report tells local numbers from toll calls; empty: it names only the place",
         "Own telephone number", &session),
    ITEM("printer", text, &printerConnectionText, 0, 200, "none file: lp: device:",
         "The printer on that port: none, file:PATH (appended to; relative to the home\n"
         "directory), lp:QUEUE (a job for lp -d QUEUE) or device:PATH (/dev/usb/lp0)",
         "Printer"),
    ITEM("keylock_password", passwordHash, &keyLockPasswordHash, 0, 127, nullptr,
         "The keyboard lock's password (Alt-K asks for it the first time), only as its salted\n"
         "hash; empty: none set yet",
         "Keyboard lock password"),
    ITEM("world_city_1", timeZone, &worldTimeZones[0], 0, 40, nullptr,
         "The cities of the world time (F5): zones of the time-zone database, e.g. Asia/Tokyo",
         "World time city 1"),
    ITEM("world_city_2", timeZone, &worldTimeZones[1], 0, 40, nullptr, nullptr, "World time city 2"),
    ITEM("world_city_3", timeZone, &worldTimeZones[2], 0, 40, nullptr, nullptr, "World time city 3"),
    ITEM("world_city_4", timeZone, &worldTimeZones[3], 0, 40, nullptr, nullptr, "World time city 4"),
    ITEM("world_city_5", timeZone, &worldTimeZones[4], 0, 40, nullptr, nullptr, "World time city 5"),
    ITEM("world_city_6", timeZone, &worldTimeZones[5], 0, 40, nullptr, nullptr, "World time city 6"),
    ITEM("world_city_7", timeZone, &worldTimeZones[6], 0, 40, nullptr, nullptr, "World time city 7"),
    ITEM("world_city_8", timeZone, &worldTimeZones[7], 0, 40, nullptr, nullptr, "World time city 8"),
    ITEM("status_frame", colour, &setupRecord.statusFrameFore, 0, 15, nullptr, "Status line colours (0-15)",
         "Status line frame", &colours),
    ITEM("status_back", colour, &setupRecord.statusBack, 0, 15, nullptr, nullptr, "Status line background"),
    ITEM("status_text", colour, &setupRecord.statusTextFore, 0, 15, nullptr, nullptr, "Status line texts"),
    ITEM("status_settings", colour, &setupRecord.statusSettingsFore, 0, 15, nullptr, nullptr,
         "Status line settings"),
    ITEM("status_mode", colour, &setupRecord.statusModeFore, 0, 15, nullptr, nullptr, "Status line mode word"),
    ITEM("status_mode_back", colour, &setupRecord.statusModeBack, 0, 15, nullptr, nullptr, "Status mode background"),
    ITEM("path_prompt_colours", byteList, setupRecord.pathPromptColours, 0, 4, "frame back field label",
         "Menu colours: path prompt (frame, back, field, label); protocol and capture\n"
         "menus (frame, back, items, column, bar fore, bar back)",
         "Path prompt"),
    ITEM("protocol_menu_colours", byteList, setupRecord.protocolMenuColours, 0, 6,
         "frame back items column bar_fore bar_back", nullptr, "Protocol menu"),
    ITEM("capture_menu_colours", byteList, setupRecord.captureMenuColours, 0, 6,
         "frame back value labels bar_fore bar_back", nullptr, "Capture menu"),
    ITEM("upload_dir", text, &uploadDirectory, 0, 80, nullptr, "Transfers", "Upload folder", &folders),
    ITEM("download_dir", text, &downloadDirectory, 0, 80, nullptr, nullptr, "Download folder"),
    ITEM("receive_overwrite", flag, &builtinReceiveOverwrite, 0, 0, nullptr, nullptr, "Received files overwrite"),
    ITEM("zmodem_receive_option", letter, &zmodemReceiveOption, 0, 0, "NR",
         "What //LZMODEM tells the built-in ZMODEM receiver: R resumes a file received\n"
         "in part where it ended, N receives it anew",
         "ZMODEM resume (//LZMODEM)"),
    ITEM("ascii_pace", choice, &asciiPace, 0, 0, "none delay echo prompt",
         "ASCII upload: each line waits for none, a delay (ascii_line_delay ms), the host's\n"
         "echo of the line end, or its prompt (ascii_prompt_char), at most ascii_wait ms;\n"
         "ascii_strip_lf on ends the lines in CR alone, off in CR LF",
         "ASCII upload pace"),
    ITEM("ascii_line_delay", word, &asciiLineDelayMs, 0, 60000, nullptr, nullptr, "ASCII line delay (ms)"),
    ITEM("ascii_prompt_char", character, &asciiPromptChar, 0, 0, nullptr, nullptr, "ASCII prompt character"),
    ITEM("ascii_wait", word, &asciiWaitMs, 100, 60000, nullptr, nullptr, "ASCII wait limit (ms)"),
    ITEM("ascii_strip_lf", flag, &asciiStripLf, 0, 0, nullptr, nullptr, "ASCII strips LF"),
    ITEM("host_files", text, &hostFilesFolder, 1, 80, nullptr,
         "Host mode: the one folder callers download from and upload into",
         "Host mode files folder"),
    ITEM("com1_base", hexWord, &comHardware[0].base, 0, 0xFFFF, nullptr,
         "Serial driver: UART addresses (hex) and IRQ lines, ring sizes, flow control", "COM1 UART address",
         &driver),
    ITEM("com1_irq", byte, &comHardware[0].irq, 0, 7, nullptr, nullptr, "COM1 IRQ line"),
    ITEM("com2_base", hexWord, &comHardware[1].base, 0, 0xFFFF, nullptr, nullptr, "COM2 UART address"),
    ITEM("com2_irq", byte, &comHardware[1].irq, 0, 7, nullptr, nullptr, "COM2 IRQ line"),
    ITEM("com3_base", hexWord, &comHardware[2].base, 0, 0xFFFF, nullptr, nullptr, "COM3 UART address"),
    ITEM("com3_irq", byte, &comHardware[2].irq, 0, 7, nullptr, nullptr, "COM3 IRQ line"),
    ITEM("com4_base", hexWord, &comHardware[3].base, 0, 0xFFFF, nullptr, nullptr, "COM4 UART address"),
    ITEM("com4_irq", byte, &comHardware[3].irq, 0, 7, nullptr, nullptr, "COM4 IRQ line"),
    ITEM("rx_ring", word, &rxRingBytes, 1, 6144, nullptr, nullptr, "Receive ring (bytes)"),
    ITEM("tx_ring", word, &txRingBytes, 1, 1024, nullptr, nullptr, "Transmit ring (bytes)"),
    ITEM("xonxoff", flag, &xonXoffFlow, 0, 0, nullptr, nullptr, "XON/XOFF flow control"),
    ITEM("rtscts", flag, &rtsCtsFlow, 0, 0, nullptr, nullptr, "RTS/CTS flow control"),
};
// Counted here because the division needs the complete array type, which the initializer above
// supplies; a declaration without a bound would not do. A new row is counted by itself, and valid
// indexes run from 0 to one less than this.
const std::size_t configItemCount = sizeof configItems / sizeof configItems[0];

// Walks back from the row to the nearest one that names a group. For databits, index 38, it passes
// parity at 37 and stops at baud, 36, which gives the line settings. The index is not checked, so
// it must be below configItemCount. The result refers to a constant that lasts as long as the
// program, and rows of one menu get the same object even when they stand apart in the table.
const ConfigGroup& configGroupOf(std::size_t index) {
  while (index > 0 && !configItems[index].group) --index;
  // The loop also ends at index 0 without looking at that row's group, so the pointer is sure to
  // be set only because the first row, port, names one. Whatever row is put first must do the
  // same, or this would dereference null.
  return *configItems[index].group;
}
