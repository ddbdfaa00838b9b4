#include "platform/line/ssh_session.h"

#include <fcntl.h>
#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos/clock.h"
#include "platform/dos/home.h"
#include "platform/line/line_call.h"
#include "platform/line/line_socket.h"
#include "platform/terminal/cp437.h"

namespace platform {

namespace {

// A secret the user typed, as UTF-8, kept only while libssh may need it
// again (a non-blocking call is repeated with the same arguments), then
// wiped. Fixed storage, so that no reallocation leaves a copy behind.
struct Secret {
  // 255 typed characters of up to 3 bytes of UTF-8 each, and the NUL.
  char text[800];
  std::size_t size = 0;
  bool held = false;

  Secret() { wipe(); }
  ~Secret() { wipe(); }
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  void wipe() {
    explicit_bzero(text, sizeof text);
    size = 0;
    held = false;
  }
  // What is typed is code page 437; servers read UTF-8.
  void take(std::string_view cp437) {
    wipe();
    for (char c : cp437) {
      const auto byte = static_cast<std::uint8_t>(c);
      const std::string_view utf8 = byte < 0x80 ? std::string_view(&c, 1) : cp437Utf8(byte);
      if (size + utf8.size() >= sizeof text) break;
      std::memcpy(text + size, utf8.data(), utf8.size());
      size += utf8.size();
    }
    text[size] = '\0';
    held = true;
  }
};

enum class Step {
  connecting,       // TCP connect
  handshake,        // banners and key exchange
  hostKeyAsked,     // the user decides on a host key never seen
  authNone,         // the "none" method: who lets anyone in, and the methods
  authAgent,        // the agent's keys
  keyOffer,         // may this key (its public half) log in?
  passphraseAsked,  // the key file wants its passphrase
  keySign,          // logging in with the private key
  kbdint,           // keyboard-interactive, waiting on the host
  kbdintAsked,      // one of its prompts waits for the user
  passwordAsked,
  password,         // the password sent, waiting on the host
  channelOpen,
  pty,
  shell,
  open,
  ended,
};

// The order in which logins are tried, as ssh tries them.
enum Stage { stageAgent, stageKeys, stageKbdint, stagePassword, stageNone };

constexpr int kMaxWrongPasswords = 3;
constexpr int kMaxPassphraseTries = 3;
// A run of partial successes (one method after another) longer than this
// is a server leading us round in circles.
constexpr int kMaxPartialLogins = 4;
constexpr const char* kKeyNames[] = {"id_ed25519", "id_ecdsa", "id_rsa"};
constexpr std::size_t kChunk = 16 * 1024;

}  // namespace

struct SshSession {
  Line* line = nullptr;
  SshTarget target;
  std::string who;  // "user@host:port"
  std::uint32_t answerMs = kSshAnswerMs;
  std::uint64_t deadline = 0;
  LineSocket socket;  // until connected; then libssh reads and writes the descriptor
  int fd = -1;        // the descriptor handed to libssh, which is ours to close
  ino_t fdInode = 0;  // which socket it is, should libssh have closed it and the number come back
  ssh_session ssh = nullptr;
  ssh_channel channel = nullptr;
  Step step = Step::connecting;
  std::string failure;
  // Logging in
  unsigned methods = 0;
  int stage = stageAgent;
  int partialLogins = 0;
  std::string sshDir;
  int keyIndex = -1;
  ssh_key publicKey = nullptr, privateKey = nullptr;
  int passphraseTries = 0;
  bool kbdintAnswered = false;  // this round's prompts came from the user
  int kbdintPrompt = 0, kbdintPrompts = 0;
  int wrongPasswords = 0;
  // The open question and its answer
  std::uint32_t questionId = 0;
  bool answered = false;
  Secret answer;
  // The call's data
  std::string out;
  std::size_t outPos = 0;
  bool congested = false;
  bool moreWaiting = false;  // the channel holds data the line had no room for
  std::string warnings;      // libssh's, one a line
};

namespace {

// libssh's log would go to the host terminal: it comes here instead, and
// its warnings are kept for the session being served, for the reason a call
// failed. libssh reports a fatal error through them as it sets it, and a
// later socket error can overwrite what ssh_get_error says.
// Per thread: another thread's libssh (a test's server) logs here too.
thread_local std::string* warningsOfServed = nullptr;

void keepWarning(int priority, const char*, const char* message, void*) {
  if (!warningsOfServed || priority > SSH_LOG_WARNING || !message) return;
  if (warningsOfServed->size() < 4096) warningsOfServed->append(message).push_back('\n');
}

bool libsshReady() {
  static const bool ready = [] {
    ssh_set_log_callback(keepWarning);
    ssh_set_log_level(SSH_LOG_WARNING);
    return ssh_init() == SSH_OK;
  }();
  return ready;
}

std::size_t pending(const SshSession& s) { return s.out.size() - s.outPos; }

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string lowerFirst(std::string text) {
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

// The user's ~/.ssh: HOME first, as every program takes it, then the
// password database.
std::string userSshDir() {
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.ssh";
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return std::string(pw->pw_dir) + "/.ssh";
  return {};
}

std::string ownKnownHosts() {
  std::string error;
  const std::string home = homeDirectory(&error);
  return home.empty() ? std::string() : home + "/known_hosts";
}

bool fileThere(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Text from the server for the user's screen: control bytes (a hostile
// prompt could carry escape sequences) become spaces, and it is kept short.
std::string printable(std::string_view text) {
  std::string shown;
  for (char c : text.substr(0, 200)) {
    const auto byte = static_cast<unsigned char>(c);
    shown.push_back(byte < 0x20 || byte == 0x7F ? ' ' : c);
  }
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  return shown;
}

void freeKeys(SshSession& s) {
  ssh_key_free(s.publicKey);
  ssh_key_free(s.privateKey);
  s.publicKey = s.privateKey = nullptr;
}

void withdraw(SshSession& s) {
  if (s.questionId) lineWithdrawQuestion(*s.line, s.questionId);
  s.questionId = 0;
  s.answered = false;
  s.answer.wipe();
}

void fail(SshSession& s, const std::string& why) {
  withdraw(s);
  freeKeys(s);
  s.failure = s.who + ": " + why;
  s.step = Step::ended;
}

// What libssh says went wrong, in words for the user.
std::string libsshReason(SshSession& s, std::string_view during) {
  std::string error = ssh_get_error(s.ssh);
  // What libssh warned of first may say more than a socket error after it.
  for (const char* telling : {"no match for method", "banner", "rotocol mismatch"}) {
    if (error.find(telling) != std::string::npos) break;
    const auto at = s.warnings.find(telling);
    if (at == std::string::npos) continue;
    const auto start = s.warnings.rfind('\n', at);
    error = s.warnings.substr(start == std::string::npos ? 0 : start + 1, s.warnings.find('\n', at) - (start == std::string::npos ? 0 : start + 1));
    break;
  }
  const auto has = [&](std::string_view part) { return error.find(part) != std::string::npos; };
  if (has("no match for method")) {
    // "kex error : no match for method kex algos: server [x], client [...]":
    // the client's long list says nothing to the user.
    std::string what = error.substr(error.find("no match for method") + 20);
    if (const auto client = what.find(", client ["); client != std::string::npos) what.erase(client);
    return "no algorithm in common with the host (" + what + ")";
  }
  if (has("banner") || has("Protocol mismatch") || has("protocol mismatch"))
    return "not an SSH server (" + lowerFirst(error) + ")";
  if (has("disconnected") || has("Connection closed") || has("closed") || has("Socket error"))
    return "the host closed the connection " + std::string(during);
  return lowerFirst(error) + " " + std::string(during);
}

// Whether the host has hung up; checked while the call waits on the user,
// when nothing else reads the socket.
bool hostHungUp(const SshSession& s) {
  const int fd = ssh_get_fd(s.ssh);
  if (fd < 0) return true;
  pollfd p{fd, POLLRDHUP, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

bool sessionBroken(const SshSession& s) {
  return (ssh_get_status(s.ssh) & (SSH_CLOSED | SSH_CLOSED_ERROR)) || !ssh_is_connected(s.ssh);
}

void waitOnHost(SshSession& s, Step step) {
  s.step = step;
  s.deadline = monotonicMs() + s.answerMs;
}

void ask(SshSession& s, Step step, LineQuestionKind kind, bool hidden, std::string text, std::string detail = {}) {
  LineQuestion q;
  q.kind = kind;
  q.hidden = hidden;
  q.title = s.who;
  q.text = std::move(text);
  q.detail = std::move(detail);
  s.answered = false;
  s.answer.wipe();
  s.step = step;
  s.questionId = lineAsk(*s.line, std::move(q));
}

// --- The host key --------------------------------------------------------------------------------
enum class KeyVerdict { known, unknown, changed, failed };

KeyVerdict knownIn(SshSession& s, const std::string& file) {
  if (file.empty() || !fileThere(file)) return KeyVerdict::unknown;
  ssh_options_set(s.ssh, SSH_OPTIONS_KNOWNHOSTS, file.c_str());
  ssh_options_set(s.ssh, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, file.c_str());
  switch (ssh_session_is_known_server(s.ssh)) {
    case SSH_KNOWN_HOSTS_OK: return KeyVerdict::known;
    // A key of another type recorded for the host is not a new key to ask
    // about: whoever answers may only be offering the type we do not know.
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER: return KeyVerdict::changed;
    case SSH_KNOWN_HOSTS_ERROR: return KeyVerdict::failed;
    default: return KeyVerdict::unknown;
  }
}

// The key type as ssh names it beside a fingerprint: "ssh-ed25519" is
// ED25519, "ecdsa-sha2-nistp256" ECDSA.
std::string keyTypeName(const char* type) {
  std::string name = type ? type : "key";
  if (name.rfind("ssh-", 0) == 0) name.erase(0, 4);
  if (name.rfind("ecdsa", 0) == 0) name = "ecdsa";
  return upper(name);
}

// "ED25519 SHA256:...", or empty when the key cannot be had.
std::string fingerprint(SshSession& s) {
  ssh_key key = nullptr;
  if (ssh_get_server_publickey(s.ssh, &key) != SSH_OK) return {};
  unsigned char* hash = nullptr;
  std::size_t length = 0;
  std::string text;
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) == 0) {
    if (char* printed = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length)) {
      text = keyTypeName(ssh_key_type_to_char(ssh_key_type(key))) + " " + printed;
      ssh_string_free_char(printed);
    }
    ssh_clean_pubkey_hash(&hash);
  }
  ssh_key_free(key);
  return text;
}

// Appends the host's key to our own known_hosts.
bool storeHostKey(SshSession& s, std::string* error) {
  const std::string file = ownKnownHosts();
  if (file.empty()) {
    *error = "no home directory for known_hosts";
    return false;
  }
  char* entry = nullptr;
  if (ssh_session_export_known_hosts_entry(s.ssh, &entry) != SSH_OK || !entry) {
    *error = "the host key cannot be written down";
    return false;
  }
  std::string text = entry;
  ssh_string_free_char(entry);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  text.push_back('\n');
  const int fd = ::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = "cannot write " + file + ": " + lowerFirst(std::strerror(errno));
    return false;
  }
  // A file whose last line has no end would swallow ours.
  const off_t size = lseek(fd, 0, SEEK_END);
  char last = '\n';
  if (size > 0 && pread(fd, &last, 1, size - 1) == 1 && last != '\n') text.insert(text.begin(), '\n');
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    *error = "cannot write " + file;
    return false;
  }
  return true;
}

void startLogin(SshSession& s);

void checkHostKey(SshSession& s) {
  const std::string print = fingerprint(s);
  if (print.empty()) {
    fail(s, "the host showed no key");
    return;
  }
  const std::string own = ownKnownHosts();
  const std::string files[] = {s.sshDir.empty() ? std::string() : s.sshDir + "/known_hosts",
                               "/etc/ssh/ssh_known_hosts", own};
  bool known = false;
  for (const std::string& file : files) {
    const KeyVerdict verdict = knownIn(s, file);
    if (verdict == KeyVerdict::changed) {
      fail(s, "WARNING: the host key has changed (now " + print + ", not the one in " + file +
                  "). Someone may be listening in. Refused; if the host really has a new key, "
                  "remove the old one from that file.");
      return;
    }
    known = known || verdict == KeyVerdict::known;
  }
  if (known) {
    startLogin(s);
    return;
  }
  ask(s, Step::hostKeyAsked, LineQuestionKind::hostKey, false,
      "The host's key is not known. Trust it and remember it?", print);
}

// --- Logging in --------------------------------------------------------------------------------------
void openChannel(SshSession& s) {
  freeKeys(s);
  s.channel = ssh_channel_new(s.ssh);
  if (!s.channel) {
    fail(s, "no channel: " + lowerFirst(ssh_get_error(s.ssh)));
    return;
  }
  waitOnHost(s, Step::channelOpen);
}

bool allows(const SshSession& s, unsigned method) { return (s.methods & method) != 0; }

void nextKey(SshSession& s);
void nextStage(SshSession& s);

void askPassword(SshSession& s, bool again) {
  ask(s, Step::passwordAsked, LineQuestionKind::password, true,
      again ? std::string("Wrong password. Password:") : std::string("Password:"));
}

void beginStage(SshSession& s) {
  switch (s.stage) {
    case stageAgent: {
      const char* agent = std::getenv("SSH_AUTH_SOCK");
      if (!allows(s, SSH_AUTH_METHOD_PUBLICKEY) || !agent || !*agent) return nextStage(s);
      waitOnHost(s, Step::authAgent);
      return;
    }
    case stageKeys:
      if (!allows(s, SSH_AUTH_METHOD_PUBLICKEY)) return nextStage(s);
      s.keyIndex = -1;
      nextKey(s);
      return;
    case stageKbdint:
      if (!allows(s, SSH_AUTH_METHOD_INTERACTIVE)) return nextStage(s);
      s.kbdintAnswered = false;
      waitOnHost(s, Step::kbdint);
      return;
    case stagePassword:
      if (!allows(s, SSH_AUTH_METHOD_PASSWORD)) return nextStage(s);
      askPassword(s, false);
      return;
    default: {
      std::string offered;
      const auto add = [&](unsigned method, const char* name) {
        if (!allows(s, method)) return;
        if (!offered.empty()) offered += ", ";
        offered += name;
      };
      add(SSH_AUTH_METHOD_PUBLICKEY, "publickey");
      add(SSH_AUTH_METHOD_INTERACTIVE, "keyboard-interactive");
      add(SSH_AUTH_METHOD_PASSWORD, "password");
      add(SSH_AUTH_METHOD_HOSTBASED, "hostbased");
      add(SSH_AUTH_METHOD_GSSAPI_MIC, "gssapi");
      fail(s, "not let in (the host takes: " + (offered.empty() ? std::string("nothing we offer") : offered) + ")");
      return;
    }
  }
}

void nextStage(SshSession& s) {
  ++s.stage;
  beginStage(s);
}

void startLogin(SshSession& s) { waitOnHost(s, Step::authNone); }

// One method let us part of the way in and the host wants another: the
// methods it names now are tried again from the start.
void partlyIn(SshSession& s) {
  freeKeys(s);
  if (++s.partialLogins > kMaxPartialLogins) {
    fail(s, "not let in (one method after another asked for)");
    return;
  }
  s.methods = static_cast<unsigned>(ssh_userauth_list(s.ssh, nullptr));
  s.stage = stageAgent;
  beginStage(s);
}

// A login call that failed outright: the host went, or this method did.
void methodError(SshSession& s, std::string_view during) {
  if (sessionBroken(s)) {
    fail(s, libsshReason(s, during));
    return;
  }
  nextStage(s);
}

// The private key, read without a passphrase or with the one in answer; a
// key that wants a passphrase is never asked for one on the host terminal.
int noPrompt(const char*, char*, std::size_t, int, int, void*) { return -1; }

bool loadPrivateKey(SshSession& s, const std::string& path, const char* passphrase) {
  ssh_key_free(s.privateKey);
  s.privateKey = nullptr;
  return ssh_pki_import_privkey_file(path.c_str(), passphrase, noPrompt, nullptr, &s.privateKey) == SSH_OK;
}

std::string keyPath(const SshSession& s) { return s.sshDir + "/" + kKeyNames[s.keyIndex]; }

void nextKey(SshSession& s) {
  freeKeys(s);
  while (++s.keyIndex < static_cast<int>(std::size(kKeyNames))) {
    const std::string path = keyPath(s);
    if (s.sshDir.empty() || !fileThere(path)) continue;
    // The public half says whether the host would take the key before a
    // passphrase is asked for; without a .pub file, the private key (if it
    // needs no passphrase) gives it.
    if (ssh_pki_import_pubkey_file((path + ".pub").c_str(), &s.publicKey) != SSH_OK) {
      s.publicKey = nullptr;
      if (!loadPrivateKey(s, path, nullptr) || ssh_pki_export_privkey_to_pubkey(s.privateKey, &s.publicKey) != SSH_OK) {
        freeKeys(s);
        continue;
      }
    }
    s.passphraseTries = 0;
    waitOnHost(s, Step::keyOffer);
    return;
  }
  nextStage(s);
}

void keyAccepted(SshSession& s) {
  if (s.privateKey || loadPrivateKey(s, keyPath(s), nullptr)) {
    waitOnHost(s, Step::keySign);
    return;
  }
  ask(s, Step::passphraseAsked, LineQuestionKind::passphrase, true,
      std::string("Passphrase for ") + kKeyNames[s.keyIndex] + ":");
}

// --- Each step --------------------------------------------------------------------------------------
void stepHandshake(SshSession& s) {
  const int rc = ssh_connect(s.ssh);
  if (rc == SSH_AGAIN) return;
  if (rc != SSH_OK) {
    fail(s, libsshReason(s, "during the handshake"));
    return;
  }
  checkHostKey(s);
}

void stepAuthNone(SshSession& s) {
  const int rc = ssh_userauth_none(s.ssh, nullptr);
  if (rc == SSH_AUTH_AGAIN) return;
  if (rc == SSH_AUTH_SUCCESS) return openChannel(s);
  if (rc == SSH_AUTH_ERROR) {
    fail(s, libsshReason(s, "before the login"));
    return;
  }
  if (rc == SSH_AUTH_PARTIAL) ++s.partialLogins;
  s.methods = static_cast<unsigned>(ssh_userauth_list(s.ssh, nullptr));
  s.stage = stageAgent;
  beginStage(s);
}

void stepAgent(SshSession& s) {
  const int rc = ssh_userauth_agent(s.ssh, nullptr);
  if (rc == SSH_AUTH_AGAIN) return;
  if (rc == SSH_AUTH_SUCCESS) return openChannel(s);
  if (rc == SSH_AUTH_PARTIAL) return partlyIn(s);
  if (rc == SSH_AUTH_ERROR) return methodError(s, "during the login");
  nextStage(s);
}

void stepKeyOffer(SshSession& s) {
  const int rc = ssh_userauth_try_publickey(s.ssh, nullptr, s.publicKey);
  if (rc == SSH_AUTH_AGAIN) return;
  if (rc == SSH_AUTH_SUCCESS) return keyAccepted(s);
  if (rc == SSH_AUTH_ERROR && sessionBroken(s)) {
    fail(s, libsshReason(s, "during the login"));
    return;
  }
  nextKey(s);
}

void stepKeySign(SshSession& s) {
  const int rc = ssh_userauth_publickey(s.ssh, nullptr, s.privateKey);
  if (rc == SSH_AUTH_AGAIN) return;
  if (rc == SSH_AUTH_SUCCESS) return openChannel(s);
  if (rc == SSH_AUTH_PARTIAL) return partlyIn(s);
  if (rc == SSH_AUTH_ERROR && sessionBroken(s)) {
    fail(s, libsshReason(s, "during the login"));
    return;
  }
  nextKey(s);
}

void wrongPassword(SshSession& s) {
  if (++s.wrongPasswords >= kMaxWrongPasswords) fail(s, "three wrong passwords");
}

void askKbdintPrompt(SshSession& s) {
  char echo = 0;
  const char* prompt = ssh_userauth_kbdint_getprompt(s.ssh, static_cast<unsigned>(s.kbdintPrompt), &echo);
  std::string text = printable(prompt ? prompt : "");
  if (text.empty()) text = "Answer:";
  const bool hidden = !echo;
  ask(s, Step::kbdintAsked, hidden ? LineQuestionKind::password : LineQuestionKind::prompt, hidden,
      s.wrongPasswords && hidden ? "Wrong password. " + text : text);
}

void stepKbdint(SshSession& s) {
  const int rc = ssh_userauth_kbdint(s.ssh, nullptr, nullptr);
  if (rc == SSH_AUTH_AGAIN) return;
  if (rc == SSH_AUTH_SUCCESS) return openChannel(s);
  if (rc == SSH_AUTH_PARTIAL) return partlyIn(s);
  if (rc == SSH_AUTH_INFO) {
    s.kbdintPrompts = ssh_userauth_kbdint_getnprompts(s.ssh);
    s.kbdintPrompt = 0;
    if (s.kbdintPrompts <= 0) {
      waitOnHost(s, Step::kbdint);  // a round without prompts: answered as it is
      return;
    }
    askKbdintPrompt(s);
    return;
  }
  if (rc == SSH_AUTH_ERROR) return methodError(s, "during the login");
  // Denied: after answers the user typed, a wrong password and another
  // round; without any, the method is not for us.
  if (!s.kbdintAnswered) return nextStage(s);
  wrongPassword(s);
  if (s.step == Step::ended) return;
  s.kbdintAnswered = false;
  waitOnHost(s, Step::kbdint);
}

void stepPassword(SshSession& s) {
  const int rc = ssh_userauth_password(s.ssh, nullptr, s.answer.text);
  if (rc == SSH_AUTH_AGAIN) return;
  s.answer.wipe();
  if (rc == SSH_AUTH_SUCCESS) return openChannel(s);
  if (rc == SSH_AUTH_PARTIAL) return partlyIn(s);
  if (rc == SSH_AUTH_ERROR) return methodError(s, "during the login");
  wrongPassword(s);
  if (s.step != Step::ended) askPassword(s, true);
}

// What the user answered, for the step that asked.
void takeAnswer(SshSession& s) {
  const bool given = s.answer.held;
  s.answered = false;
  s.questionId = 0;
  switch (s.step) {
    case Step::hostKeyAsked: {
      const bool yes = given && s.answer.size == 3 && std::memcmp(s.answer.text, "yes", 3) == 0;
      s.answer.wipe();
      if (!yes) {
        fail(s, "the host key was not accepted");
        return;
      }
      std::string error;
      if (!storeHostKey(s, &error)) lineNotice(*s.line, error);  // trusted for this call all the same
      startLogin(s);
      return;
    }
    case Step::passphraseAsked:
      if (!given) {
        nextKey(s);
        return;
      }
      if (loadPrivateKey(s, keyPath(s), s.answer.text)) {
        s.answer.wipe();
        waitOnHost(s, Step::keySign);
        return;
      }
      s.answer.wipe();
      if (++s.passphraseTries >= kMaxPassphraseTries) {
        nextKey(s);
        return;
      }
      ask(s, Step::passphraseAsked, LineQuestionKind::passphrase, true,
          std::string("Wrong passphrase. Passphrase for ") + kKeyNames[s.keyIndex] + ":");
      return;
    case Step::kbdintAsked:
      if (!given) {
        fail(s, "login cancelled");
        return;
      }
      ssh_userauth_kbdint_setanswer(s.ssh, static_cast<unsigned>(s.kbdintPrompt), s.answer.text);
      s.answer.wipe();
      s.kbdintAnswered = true;
      if (++s.kbdintPrompt < s.kbdintPrompts) {
        askKbdintPrompt(s);
        return;
      }
      waitOnHost(s, Step::kbdint);
      return;
    case Step::passwordAsked:
      if (!given) {
        fail(s, "login cancelled");
        return;
      }
      waitOnHost(s, Step::password);  // the secret stays until the host answers
      return;
    default:
      s.answer.wipe();
      return;
  }
}

// The pty's modes are the server's defaults for a new pty (echo, line
// editing, CR to NL): libssh 0.10 sends none of its own.
int requestPty(SshSession& s) {
  const std::string term(lineTerminalType());
  return ssh_channel_request_pty_size(s.channel, term.c_str(), 80, lineTerminalRows());
}

void stepChannel(SshSession& s) {
  int rc = SSH_ERROR;
  const char* what = "";
  switch (s.step) {
    case Step::channelOpen:
      rc = ssh_channel_open_session(s.channel);
      what = "a session";
      break;
    case Step::pty:
      rc = requestPty(s);
      what = "a pty";
      break;
    case Step::shell:
      rc = ssh_channel_request_shell(s.channel);
      what = "a shell";
      break;
    default: return;
  }
  if (rc == SSH_AGAIN) return;
  if (rc != SSH_OK) {
    if (sessionBroken(s))
      fail(s, libsshReason(s, "as the session opened"));
    else
      fail(s, std::string("the host refused ") + what);
    return;
  }
  if (s.step == Step::channelOpen) waitOnHost(s, Step::pty);
  else if (s.step == Step::pty) waitOnHost(s, Step::shell);
  else s.step = Step::open;
}

// The call's data: our output as far as the channel's window takes it, then
// what the host sent as far as the line has room. The channel's own window
// holds the host back while we do not read.
void transfer(SshSession& s, bool deliver) {
  while (pending(s) && !(ssh_get_poll_flags(s.ssh) & SSH_WRITE_PENDING)) {
    const auto chunk = static_cast<std::uint32_t>(std::min(pending(s), kChunk));
    const int n = ssh_channel_write(s.channel, s.out.data() + s.outPos, chunk);
    if (n == SSH_ERROR) {
      s.step = Step::ended;
      return;
    }
    if (n <= 0) break;
    s.outPos += static_cast<std::size_t>(n);
  }
  if (s.outPos == s.out.size()) {
    s.out.clear();
    s.outPos = 0;
  } else if (s.outPos > 65536) {
    s.out.erase(0, s.outPos);
    s.outPos = 0;
  }
  // What libssh still holds goes out, and what arrived is taken in: window
  // changes, the host's hang-up, and data, into the channel as far as its
  // window goes, so the socket is always read and never wakes us in vain.
  if (ssh_blocking_flush(s.ssh, 0) == SSH_ERROR) {
    s.step = Step::ended;
    return;
  }
  s.moreWaiting = false;
  bool eof = false;
  if (deliver) {
    std::uint8_t buffer[kChunk];
    for (int stream = 0; stream < 2 && !s.moreWaiting; ++stream) {
      for (;;) {
        const std::size_t room = std::min(lineReceiveRoom(*s.line), sizeof buffer);
        if (!room) {
          s.moreWaiting = ssh_channel_poll(s.channel, stream) > 0;
          break;
        }
        const int n = ssh_channel_read_nonblocking(s.channel, buffer, static_cast<std::uint32_t>(room), stream);
        if (n == SSH_EOF) {
          eof = eof || stream == 0;
          break;
        }
        if (n == SSH_ERROR) {
          s.step = Step::ended;
          return;
        }
        if (n <= 0) break;
        lineReceive(*s.line, buffer, static_cast<std::size_t>(n));
      }
    }
  } else {
    // Held back (the modem's command mode): what came waits in the channel,
    // to be delivered at once when it may be.
    s.moreWaiting = ssh_channel_poll(s.channel, 0) > 0 || ssh_channel_poll(s.channel, 1) > 0;
    eof = ssh_channel_is_eof(s.channel);
  }
  if (eof || ssh_channel_is_closed(s.channel) || sessionBroken(s)) s.step = Step::ended;
}

bool waitingOnUser(Step step) {
  return step == Step::hostKeyAsked || step == Step::passphraseAsked || step == Step::kbdintAsked ||
         step == Step::passwordAsked;
}

void beginSsh(SshSession& s) {
  s.ssh = ssh_new();
  if (!s.ssh) {
    fail(s, "out of memory");
    return;
  }
  const int fd = s.socket.fd;
  const bool no = false;
  ssh_options_set(s.ssh, SSH_OPTIONS_HOST, s.target.host.c_str());
  const unsigned int port = s.target.port;
  ssh_options_set(s.ssh, SSH_OPTIONS_PORT, &port);
  ssh_options_set(s.ssh, SSH_OPTIONS_USER, s.target.user.c_str());
  // The user's ssh_config could send the call elsewhere than the text says.
  ssh_options_set(s.ssh, SSH_OPTIONS_PROCESS_CONFIG, &no);
  if (!s.sshDir.empty()) {
    ssh_options_set(s.ssh, SSH_OPTIONS_SSH_DIR, s.sshDir.c_str());
    const std::string known = s.sshDir + "/known_hosts";
    ssh_options_set(s.ssh, SSH_OPTIONS_KNOWNHOSTS, known.c_str());
  }
  // Both files tell libssh which host key types to prefer for this host.
  const std::string own = ownKnownHosts();
  if (!own.empty()) ssh_options_set(s.ssh, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, own.c_str());
  ssh_options_set(s.ssh, SSH_OPTIONS_FD, &fd);
  ssh_set_blocking(s.ssh, 0);
  s.fd = fd;
  struct stat st {};
  if (fstat(fd, &st) == 0) s.fdInode = st.st_ino;
  s.socket.fd = -1;
  s.socket.close();
  waitOnHost(s, Step::handshake);
  stepHandshake(s);
}

void advanceSteps(SshSession& s, bool deliver);

void advance(SshSession& s, bool deliver) {
  warningsOfServed = s.step == Step::open ? nullptr : &s.warnings;
  advanceSteps(s, deliver);
  warningsOfServed = nullptr;
}

void advanceSteps(SshSession& s, bool deliver) {
  // Several steps may be done without waiting (answers the host sent at once).
  for (int guard = 0; guard < 16; ++guard) {
    const Step before = s.step;
    switch (s.step) {
      case Step::connecting: {
        std::string error;
        const int state = socketCheckConnect(s.socket, &error);
        if (state < 0) {
          withdraw(s);
          s.failure = error;
          s.step = Step::ended;
        } else if (state > 0) {
          beginSsh(s);
        }
        break;
      }
      case Step::handshake: stepHandshake(s); break;
      case Step::authNone: stepAuthNone(s); break;
      case Step::authAgent: stepAgent(s); break;
      case Step::keyOffer: stepKeyOffer(s); break;
      case Step::keySign: stepKeySign(s); break;
      case Step::kbdint: stepKbdint(s); break;
      case Step::password: stepPassword(s); break;
      case Step::channelOpen:
      case Step::pty:
      case Step::shell: stepChannel(s); break;
      case Step::hostKeyAsked:
      case Step::passphraseAsked:
      case Step::kbdintAsked:
      case Step::passwordAsked:
        if (s.answered) takeAnswer(s);
        else if (hostHungUp(s)) fail(s, "the host closed the connection while we waited for you");
        break;
      case Step::open: transfer(s, deliver); return;
      case Step::ended: return;
    }
    if (s.step == before) {
      if (!waitingOnUser(s.step) && s.step != Step::ended && monotonicMs() >= s.deadline)
        fail(s, s.step == Step::connecting ? "no answer to the call" : "no answer from the host");
      return;
    }
  }
}

}  // namespace

bool parseSshTarget(std::string_view text, SshTarget* target, std::string* error) {
  const auto at = text.rfind('@');
  SshTarget t;
  if (at == std::string_view::npos || at == 0 || !parseHostPort(text.substr(at + 1), 22, &t.host, &t.port)) {
    *error = "not USER@HOST[:PORT]: " + std::string(text);
    return false;
  }
  t.user = std::string(text.substr(0, at));
  *target = std::move(t);
  return true;
}

std::string sshTargetText(const SshTarget& target) { return target.user + "@" + hostPortText(target.host, target.port); }

SshSession* sshStart(Line& line, const SshTarget& target, std::uint32_t answerMs, std::string* error) {
  if (!libsshReady()) {
    *error = "SSH cannot start: libssh failed to initialise";
    return nullptr;
  }
  auto* s = new SshSession;
  s->line = &line;
  s->target = target;
  s->who = sshTargetText(target);
  s->answerMs = answerMs ? answerMs : kSshAnswerMs;
  s->sshDir = userSshDir();
  if (!socketConnect(s->socket, target.host, target.port, error)) {
    delete s;
    return nullptr;
  }
  s->step = Step::connecting;
  s->deadline = monotonicMs() + s->answerMs;
  return s;
}

void sshEnd(SshSession* s) {
  if (!s) return;
  withdraw(*s);
  freeKeys(*s);
  if (s->channel) ssh_channel_free(s->channel);
  if (s->ssh) {
    // A disconnect message where the connection stands; never a wait.
    if (ssh_is_connected(s->ssh)) ssh_disconnect(s->ssh);
    ssh_free(s->ssh);
    // libssh leaves open a descriptor it was given. Should it have closed
    // it after all, the number may by now be another file's: only our own
    // socket is closed.
    struct stat st {};
    if (s->fd >= 0 && fstat(s->fd, &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == s->fdInode) ::close(s->fd);
  }
  explicit_bzero(s->out.data(), s->out.size());  // what was typed may hold a secret too
  delete s;
}

SshPhase sshPhase(const SshSession& s) {
  if (s.step == Step::open) return SshPhase::open;
  if (s.step == Step::ended) return SshPhase::ended;
  return SshPhase::calling;
}

const std::string& sshFailure(const SshSession& s) { return s.failure; }

void sshService(SshSession& s, bool deliver) { advance(s, deliver); }

int sshCollect(SshSession& s, pollfd* fds, int capacity, std::uint64_t* wakeAtMs, bool deliver) {
  if (s.step == Step::ended || capacity < 1) return 0;
  if (s.step == Step::connecting) {
    fds[0] = {s.socket.fd, POLLOUT, 0};
    *wakeAtMs = std::min(*wakeAtMs, s.deadline);
    return 1;
  }
  const int fd = ssh_get_fd(s.ssh);
  if (fd < 0) return 0;
  short events = (ssh_get_poll_flags(s.ssh) & SSH_WRITE_PENDING) ? POLLOUT : 0;
  if (s.answered) *wakeAtMs = std::min(*wakeAtMs, monotonicMs());
  if (waitingOnUser(s.step)) {
    // What the host sends meanwhile stays unread; only its hang-up wakes us.
    events |= POLLRDHUP;
  } else if (s.step == Step::open) {
    events |= POLLIN;
    if (deliver && s.moreWaiting && lineReceiveRoom(*s.line) > 0) *wakeAtMs = std::min(*wakeAtMs, monotonicMs());
  } else {
    events |= POLLIN;
    *wakeAtMs = std::min(*wakeAtMs, s.deadline);
  }
  if (!events) return 0;
  fds[0] = {fd, events, 0};
  return 1;
}

bool sshSend(SshSession& s, std::uint8_t byte) {
  if (pending(s) >= 4 * kLineOutputHigh) return false;
  s.out.push_back(static_cast<char>(byte));
  return true;
}

bool sshBacklogged(const SshSession& s) { return pending(s) >= kLineOutputHigh; }

bool sshClearToSend(SshSession& s) {
  if (pending(s) >= kLineOutputHigh) s.congested = true;
  if (pending(s) <= kLineOutputLow) s.congested = false;
  return !s.congested;
}

void sshSendBreak(SshSession& s) {
  if (s.step == Step::open) ssh_channel_request_send_break(s.channel, 500);
}

void sshWindowSizeChanged(SshSession& s) {
  if (s.step == Step::open) ssh_channel_change_pty_size(s.channel, 80, lineTerminalRows());
}

void sshAnswer(SshSession& s, std::uint32_t id, std::string_view text, bool given) {
  if (!id || id != s.questionId || !waitingOnUser(s.step)) return;
  if (given)
    s.answer.take(text);
  else
    s.answer.wipe();
  s.answered = true;
}

}  // namespace platform
