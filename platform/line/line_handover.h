#pragma once
// A COM port's line handed to another program for as long as it runs, as a
// DOS protocol driver took the UART while the terminal let go of it: the
// program's standard input and output are the line, its standard error is
// the host terminal's screen (for its progress), and the line comes back
// to the UART when it ends.
//   device:          the device's own descriptor, in blocking mode as a
//                    program expects; its termios and flags are put back
//                    afterwards and the line settings told again
//   everything else  one end of a socket pair, whose other end the terminal
//                    bridges to the line's backend: a telnet line keeps its
//                    IAC escaping and BINARY mode, the modem its call, an
//                    exec: program its pty; bytes the remote end sent
//                    before the hand-over and not yet taken go to the
//                    program first. A socket, not a pty: nothing the
//                    program does to a tty (a flush after an ACK, a flush
//                    before it ends) can throw away bytes in transit, and
//                    settings it makes for a tty are refused harmlessly
//   no line          /dev/null
#include <string_view>

#include "platform/dos/program_exec.h"

namespace platform {

// runProgram (program_exec.h) with the port's line as the program's
// standard input and output. The host terminal keeps the page on the
// screen while the program writes under it.
ExecResult runProgramOnLine(int com, std::string_view program, std::string_view parameters);

}  // namespace platform
