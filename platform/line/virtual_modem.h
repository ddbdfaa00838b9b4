#pragma once
// "modem": a virtual Hayes-compatible modem whose calls are TCP connections.
//
// Commands (after "AT", any case; "A/" repeats the last line): E, V, Q, Z,
// &F, H, A, O, D/DT/DP, In, Sn=v, Sn?, &C, &D, and L, M, X, B, &K, &S, &W,
// which are taken and do nothing. Anything else answers ERROR.
// Results, verbose or numeric: OK 0, CONNECT 1 (CONNECT <speed> with the
// extended codes), RING 2, NO CARRIER 3, ERROR 4, BUSY 7, NO ANSWER 8.
// A dial that fails before a connection (a refused port, an unknown name or
// number) says why on a line of its own just before NO CARRIER, with
// verbose results; numeric results carry the code alone.
//
// ATD (a T or P after it picks tone or pulse, both the same here, so host
// names are dialled as ATDT name) takes "host[:port]" (port 23) and calls it
// with telnet, "tcp:host:port" for a raw TCP call, "telnet:host:port",
// "ssh:user@host[:port]" for a shell over SSH (port 22; ssh_session.h:
// CONNECT once the shell's channel is open, and the host has S7 seconds
// for each of its answers), or a number listed in the phone book, a text
// file (modemPhoneBook(), "MODEM.PHN" by default, read at each dial) of lines
//     number = host:port        (or tcp:host:port, telnet:host:port, ssh:user@host:port)
// where blank lines and lines starting with "#" or ";" are ignored and the
// number is matched without spaces, "-", "(" and ")". A number of digits
// alone that the book does not list is not dialled (the resolver would
// take it for an IPv4 address). Host names are resolved with getaddrinfo,
// which blocks while the resolver works. "ssh:user@host[:port]" answers NO
// CARRIER for now, saying so: SSH calls are not built yet.
//
// The escape is S2 (default "+") three times, with S12 fiftieths of a second
// (default 1 s) of silence before, between and after. With a listen port set
// (setModemListenPort) the modem takes calls on 127.0.0.1, or on the
// address setModemListenAddress names, rings every
// kRingIntervalMs and answers after S0 rings (0: only on ATA); an answered
// call speaks telnet as a server. A caller while the line is busy is hung
// up on at once.
// DTR: &D0 ignored, &D1 back to command mode, &D2 hang up, &D3 hang up and
// reset. DCD: &C0 always on, &C1 with the carrier. DSR is always on; CTS
// drops while the call's unsent output backs up.
#include <cstdint>

#include "platform/line/line_backend.h"

namespace platform {

constexpr std::uint32_t kRingIntervalMs = 6000;
// A call that rings this often unanswered is dropped.
constexpr int kMaxRings = 10;

bool createModemBackend(Line& line, LineBackend* backend);

}  // namespace platform
