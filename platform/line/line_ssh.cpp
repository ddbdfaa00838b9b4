#include "platform/line/line_ssh.h"

#include <string>

#include "platform/line/ssh_session.h"
#include "platform/pc/uart_8250.h"

namespace platform {

namespace {
using namespace uart_bits;

struct SshLine {
  Line* line = nullptr;
  SshTarget target;
  bool dtr = false;
  bool dialled = false;  // DTR made the call once; after that only reconnectLine does
  SshSession* session = nullptr;
};

bool open(const SshLine& l) { return l.session && sshPhase(*l.session) == SshPhase::open; }

// As on a tcp: line: nothing to send to while the call is made, so CTS
// holds what is typed until it is up; no call at all is a wire with
// nobody on it.
void updateInputs(SshLine& l) {
  std::uint8_t in = 0;
  if (!l.session) in = msrCts;
  else if (open(l)) in = (sshClearToSend(*l.session) ? msrCts : 0) | msrDsr | msrDcd;
  lineSetModemInputs(*l.line, in);
}

void hangUp(SshLine& l) {
  sshEnd(l.session);
  l.session = nullptr;
  updateInputs(l);
}

void dial(SshLine& l) {
  std::string error;
  l.session = sshStart(*l.line, l.target, kSshAnswerMs, &error);
  if (!l.session) lineNotice(*l.line, error);
  updateInputs(l);
}

bool transmit(void* c, std::uint8_t byte) {
  auto& l = *static_cast<SshLine*>(c);
  if (!l.session) return true;  // nobody on the line: the byte goes nowhere
  if (!open(l)) return false;   // held in THR until the call is up
  if (!sshSend(*l.session, byte)) return false;
  if (sshBacklogged(*l.session)) updateInputs(l);
  return true;
}

void modemControl(void* c, bool dtr, bool) {
  auto& l = *static_cast<SshLine*>(c);
  if (dtr && !l.dtr && !l.dialled) {
    l.dialled = true;
    dial(l);
  }
  if (!dtr && l.dtr) hangUp(l);
  l.dtr = dtr;
}

void setBreak(void* c, bool on) {
  auto& l = *static_cast<SshLine*>(c);
  if (on && open(l)) sshSendBreak(*l.session);
}

void service(void* c) {
  auto& l = *static_cast<SshLine*>(c);
  if (!l.session) return;
  sshService(*l.session, true);
  if (sshPhase(*l.session) == SshPhase::ended) {
    if (!sshFailure(*l.session).empty()) lineNotice(*l.line, sshFailure(*l.session));
    hangUp(l);
    return;
  }
  updateInputs(l);
}

int collect(void* c, pollfd* fds, int capacity, std::uint64_t* wakeAt) {
  auto& l = *static_cast<SshLine*>(c);
  return l.session ? sshCollect(*l.session, fds, capacity, wakeAt, true) : 0;
}

void destroy(void* c) {
  auto* l = static_cast<SshLine*>(c);
  sshEnd(l->session);
  delete l;
}

void windowSizeChanged(void* c) {
  auto& l = *static_cast<SshLine*>(c);
  if (open(l)) sshWindowSizeChanged(*l.session);
}

void answer(void* c, std::uint32_t id, std::string_view text, bool given) {
  auto& l = *static_cast<SshLine*>(c);
  if (l.session) sshAnswer(*l.session, id, text, given);
}

const LineBackendOps kSshOps = {transmit, modemControl, setBreak, nullptr, service, collect, destroy, false,
                                windowSizeChanged, answer};
}  // namespace

bool createSshBackend(Line& line, std::string_view text, LineBackend* backend) {
  SshTarget target;
  std::string error;
  if (!parseSshTarget(text, &target, &error)) {
    lineNotice(line, error);
    return false;
  }
  auto* l = new SshLine;
  l->line = &line;
  l->target = target;
  updateInputs(*l);
  *backend = {&kSshOps, l};
  return true;
}

}  // namespace platform
