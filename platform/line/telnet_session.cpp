#include "platform/line/telnet_session.h"

#include <libtelnet.h>

#include <string>

#include "platform/line/line_backend.h"

namespace platform {

namespace {
// What each side will do. libtelnet refuses everything not listed.
const telnet_telopt_t kClientOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0}};
const telnet_telopt_t kServerOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0}};

constexpr char kTerminalType[] = "ANSI";
constexpr unsigned char kCr = 13, kNul = 0;
// TTYPE SEND and the like are a few bytes; nothing we accept needs more.
constexpr std::size_t kMaxSubnegotiation = 1024;

void sendWindowSize(TelnetSession& s) {
  const int rows = lineTerminalRows();
  const unsigned char size[4] = {0, 80, static_cast<unsigned char>(rows >> 8), static_cast<unsigned char>(rows & 0xFF)};
  telnet_begin_sb(s.telnet, TELNET_TELOPT_NAWS);
  telnet_send(s.telnet, reinterpret_cast<const char*>(size), sizeof size);  // doubles an IAC
  telnet_finish_sb(s.telnet);
}

void deliverData(TelnetSession& s, const char* buffer, std::size_t size) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer);
  if (s.remoteBinary) {
    s.afterCr = false;
    s.sink(s.sinkContext, bytes, size);
    return;
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] == kNul && s.afterCr) {  // CR NUL is a bare CR
      s.sink(s.sinkContext, bytes + start, i - start);
      start = i + 1;
    }
    s.afterCr = bytes[i] == kCr;
  }
  s.sink(s.sinkContext, bytes + start, size - start);
}

void onEvent(telnet_t*, telnet_event_t* ev, void* user) {
  auto& s = *static_cast<TelnetSession*>(user);
  switch (ev->type) {
    case TELNET_EV_DATA:
      deliverData(s, ev->data.buffer, ev->data.size);
      break;
    case TELNET_EV_SEND:
      s.out->append(ev->data.buffer, ev->data.size);
      break;
    case TELNET_EV_DO:
      if (ev->neg.telopt == TELNET_TELOPT_BINARY) s.localBinary = true;
      if (ev->neg.telopt == TELNET_TELOPT_NAWS) {
        s.nawsAgreed = true;
        sendWindowSize(s);
      }
      break;
    case TELNET_EV_DONT:
      if (ev->neg.telopt == TELNET_TELOPT_BINARY) s.localBinary = false;
      if (ev->neg.telopt == TELNET_TELOPT_NAWS) s.nawsAgreed = false;
      break;
    case TELNET_EV_WILL:
      if (ev->neg.telopt == TELNET_TELOPT_BINARY) s.remoteBinary = true;
      break;
    case TELNET_EV_WONT:
      if (ev->neg.telopt == TELNET_TELOPT_BINARY) s.remoteBinary = false;
      break;
    case TELNET_EV_TTYPE:
      if (ev->ttype.cmd == TELNET_TTYPE_SEND && !s.server) telnet_ttype_is(s.telnet, kTerminalType);
      break;
    case TELNET_EV_ERROR:
      // An overlong subnegotiation or a stream libtelnet cannot follow; the
      // parser starts again with plain data, and the call goes on.
      break;
    default:
      break;
  }
}
}  // namespace

void telnetBegin(TelnetSession& s, void (*sink)(void*, const std::uint8_t*, std::size_t), void* sinkContext,
                 std::string* out, bool server) {
  telnetEnd(s);
  s.sink = sink;
  s.sinkContext = sinkContext;
  s.out = out;
  s.server = server;
  s.localBinary = s.remoteBinary = s.afterCr = s.nawsAgreed = false;
  s.filter = TelnetSession::Filter::data;
  s.telnet = telnet_init(server ? kServerOptions : kClientOptions, onEvent, 0, &s);
  telnet_negotiate(s.telnet, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(s.telnet, TELNET_DO, TELNET_TELOPT_BINARY);
  telnet_negotiate(s.telnet, TELNET_DO, TELNET_TELOPT_SGA);
  if (server) {
    telnet_negotiate(s.telnet, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(s.telnet, TELNET_WILL, TELNET_TELOPT_ECHO);
  }
}

void telnetEnd(TelnetSession& s) {
  if (s.telnet) telnet_free(s.telnet);
  s.telnet = nullptr;
}

namespace {
// Too long for any option we take: libtelnet is given the end of the
// subnegotiation now, and the rest is dropped up to the real IAC SE.
void cutSubnegotiation(TelnetSession& s, std::string& passed) {
  constexpr unsigned char kIac = 255, kSe = 240;
  passed.push_back(static_cast<char>(kIac));
  passed.push_back(static_cast<char>(kSe));
  s.filter = TelnetSession::Filter::dropping;
}
}  // namespace

void telnetReceive(TelnetSession& s, const std::uint8_t* bytes, std::size_t count) {
  if (!s.telnet) return;
  using F = TelnetSession::Filter;
  constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;
  constexpr unsigned char kCompress = 85, kCompress2 = 86;
  // WILL, WONT, DO and DONT take the next byte as their option.
  const auto afterCommand = [](unsigned char command) { return command >= kWill && command <= kDont ? F::option : F::data; };
  std::string passed;
  passed.reserve(count + 2);
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char b = bytes[i];
    switch (s.filter) {
      case F::data:
        if (b == kIac) s.filter = F::iac;
        else passed.push_back(static_cast<char>(b));
        break;
      case F::iac:
        if (b == kSb) {
          s.filter = F::sb;  // held back until the option is known
        } else {
          passed.push_back(static_cast<char>(kIac));
          passed.push_back(static_cast<char>(b));
          s.filter = afterCommand(b);
        }
        break;
      case F::option:
        // An option of value IAC must not start a command here: the filter
        // would then see an escaped IAC where libtelnet sees IAC SB, and a
        // COMPRESS2 subnegotiation would slip past.
        passed.push_back(static_cast<char>(b));
        s.filter = F::data;
        break;
      case F::sb:
        if (b == kCompress || b == kCompress2) {
          s.filter = F::dropping;
        } else {
          passed.push_back(static_cast<char>(kIac));
          passed.push_back(static_cast<char>(kSb));
          passed.push_back(static_cast<char>(b));
          s.filter = F::inSb;
          s.sbLength = 0;
        }
        break;
      case F::inSb:
        if (b == kIac) {
          s.filter = F::inSbIac;
        } else if (++s.sbLength > kMaxSubnegotiation) {
          cutSubnegotiation(s, passed);
        } else {
          passed.push_back(static_cast<char>(b));
        }
        break;
      case F::inSbIac:
        if (b == kSe) {
          passed.push_back(static_cast<char>(kIac));
          passed.push_back(static_cast<char>(kSe));
          s.filter = F::data;
        } else if (b != kIac) {
          // Any other command ends the subnegotiation (a peer's protocol
          // error, RFC 855) and is taken as an ordinary command. libtelnet
          // is given the proper end first: after some options (ENVIRON) its
          // own recovery skips the command and takes the byte after it for
          // one, framing the rest unlike the filter (an IAC SB COMPRESS2
          // could hide there).
          passed.push_back(static_cast<char>(kIac));
          passed.push_back(static_cast<char>(kSe));
          if (b == kSb) {
            s.filter = F::sb;
          } else {
            passed.push_back(static_cast<char>(kIac));
            passed.push_back(static_cast<char>(b));
            s.filter = afterCommand(b);
          }
        } else if (++s.sbLength > kMaxSubnegotiation) {
          // An escaped IAC counts like any other byte: a flood of them must
          // not run past the limit into libtelnet's own, whose overflow
          // would turn the rest of the subnegotiation into data.
          cutSubnegotiation(s, passed);
        } else {
          passed.push_back(static_cast<char>(kIac));
          passed.push_back(static_cast<char>(kIac));
          s.filter = F::inSb;
        }
        break;
      case F::dropping:
        if (b == kIac) s.filter = F::droppingIac;
        break;
      case F::droppingIac:
        s.filter = b == kSe ? F::data : F::dropping;
        break;
    }
  }
  if (!passed.empty()) telnet_recv(s.telnet, passed.data(), passed.size());
}

void telnetSendByte(TelnetSession& s, std::uint8_t byte) {
  if (!s.telnet) return;
  const char c = static_cast<char>(byte);
  telnet_send(s.telnet, &c, 1);
  if (byte == kCr && !s.localBinary) {
    const char nul = 0;
    telnet_send(s.telnet, &nul, 1);
  }
}

void telnetSendBreak(TelnetSession& s) {
  if (s.telnet) telnet_iac(s.telnet, TELNET_BREAK);
}

void telnetWindowSizeChanged(TelnetSession& s) {
  if (s.telnet && s.nawsAgreed) sendWindowSize(s);
}

}  // namespace platform
