// SSH calls to a real OpenSSH server: /usr/sbin/sshd started by the test as
// the test's own user on a loopback port, with its own host key, its own
// sshd_config and authorized_keys, and a board script as its ForceCommand.
// The logins with keys (from ~/.ssh, with a passphrase, through an agent),
// host keys unknown and changed, the board's text both ways, the window
// size the board sees, 10 MB byte-exact, and a ZMODEM download from sz.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/dos/wait.h"
#include "platform/line/line_port.h"
#include "serial/driver.h"
#include "tests/serial/ssh_fixture.h"
#include "tests/support/needed_tools.h"

extern char** environ;

using platform::LineQuestionKind;

namespace {
constexpr const char* kSshd = "/usr/sbin/sshd";

// Runs a program to its end with its output in a file; its exit status.
int run(const std::vector<std::string>& args, const std::string& outputFile = "/dev/null",
        const std::vector<std::string>& extraEnv = {}) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (const auto& e : extraEnv) env.push_back(e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A program left running (sshd, ssh-agent), ended with the test.
struct Running {
  pid_t pid = -1;
  bool start(const std::vector<std::string>& args, const std::string& logFile) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) pid = -1;
    return error == 0;
  }
  void stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~Running() { stop(); }
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// A port that was free a moment ago.
std::uint16_t freeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  std::uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
    port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

std::string userName() {
  const passwd* pw = getpwuid(geteuid());
  return pw ? pw->pw_name : "";
}
}  // namespace

class SshdTest : public SshLineTest {
 protected:
  void SetUp() override {
    SshLineTest::SetUp();
    TELVOR_NEED(access(kSshd, X_OK) == 0, "openssh-server is not installed (tools/install-deps test)");
    TELVOR_NEED_PROGRAMS("ssh-keygen");
    dir = home + "/sshd";
    std::filesystem::create_directories(dir);
    ASSERT_EQ(run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "test host", "-f", dir + "/host_ed25519"}), 0);
    ASSERT_EQ(run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "test user", "-f", userHome + "/.ssh/id_ed25519"}), 0);
    std::filesystem::copy_file(userHome + "/.ssh/id_ed25519.pub", dir + "/authorized_keys");
    // Running as root, sshd wants its privilege separation directory,
    // which the system's service makes when it starts (and this test
    // starts no service).
    if (geteuid() == 0) mkdir("/run/sshd", 0755);
  }
  void TearDown() override {
    sshd.stop();
    SshLineTest::TearDown();
  }

  // Starts sshd with the board script; false when it does not listen.
  bool startSshd(const std::string& board) {
    writeFile("sshd/board.sh", "#!/bin/bash\n" + board);
    chmod((dir + "/board.sh").c_str(), 0755);
    for (int attempt = 0; attempt < 3; ++attempt) {
      port = freeLoopbackPort();
      std::ofstream(dir + "/sshd_config") << "ListenAddress 127.0.0.1\n"
                                          << "Port " << port << "\n"
                                          << "HostKey " << dir << "/host_ed25519\n"
                                          << "PidFile none\n"
                                          << "AuthorizedKeysFile " << dir << "/authorized_keys\n"
                                          << "StrictModes no\n"
                                          << "PubkeyAuthentication yes\n"
                                          << "PasswordAuthentication no\n"
                                          << "KbdInteractiveAuthentication no\n"
                                          << "UsePAM no\n"
                                          << "PermitRootLogin prohibit-password\n"
                                          << "AllowUsers " << userName() << "\n"
                                          << "ForceCommand " << dir << "/board.sh\n"
                                          << "PrintMotd no\n"
                                          << "PrintLastLog no\n"
                                          << "UseDNS no\n"
                                          << "LogLevel VERBOSE\n";
      const std::string log = dir + "/sshd.log";
      std::filesystem::remove(log);
      if (!sshd.start({kSshd, "-D", "-e", "-f", dir + "/sshd_config"}, log)) return false;
      const bool listening = serviceUntil(
          [&] {
            const std::string text = slurp(log);
            return text.find("Server listening on 127.0.0.1 port") != std::string::npos ||
                   waitpid(sshd.pid, nullptr, WNOHANG) != 0;
          },
          10'000);
      if (listening && slurp(log).find("Server listening") != std::string::npos) return true;
      sshd.stop();  // the port was taken meanwhile, or sshd refused: again
    }
    ADD_FAILURE() << "sshd does not listen: " << slurp(dir + "/sshd.log");
    return false;
  }

  std::string target() const { return "ssh:" + userName() + "@127.0.0.1:" + std::to_string(port); }
  // The host key as known_hosts keeps it for this server.
  std::string hostKeyLine() const {
    std::string pub = slurp(dir + "/host_ed25519.pub");
    return "[127.0.0.1]:" + std::to_string(port) + " " + pub.substr(0, pub.find(" test host"));
  }
  void trustHost() { std::ofstream(telvorHome + "/known_hosts") << hostKeyLine() << "\n"; }

  // Everything received until the carrier drops (or the limit).
  std::string readUntilHangUp(int realMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    std::string got;
    while (std::chrono::steady_clock::now() < deadline) {
      while (!receiveEmpty()) got.push_back(static_cast<char>(readByte()));
      if (!carrierDetect()) break;
      platform::waitForEvents(20);
    }
    while (!receiveEmpty()) got.push_back(static_cast<char>(readByte()));
    return got;
  }

  static constexpr const char* kGreeter =
      "echo 'Welcome to the sshd board'\n"
      "echo \"term=$TERM size=$(stty size)\"\n"
      "while read -r line; do\n"
      "  case \"$line\" in\n"
      "    size) echo \"size=$(stty size)\" ;;\n"
      "    bye) exit 0 ;;\n"
      "    *) echo \"you said: $line\" ;;\n"
      "  esac\n"
      "done\n";

  std::string dir;
  std::uint16_t port = 0;
  Running sshd;
};

// First call: the unknown host key is asked about with its fingerprint and
// stored; the board greets with the terminal's type and window, echoes a
// typed line and sees the window change. The second call asks nothing.
TEST_F(SshdTest, KeyLoginWithAnUnknownHostKeyAskedAndStored) {
  ASSERT_TRUE(startSshd(kGreeter));
  ASSERT_EQ(run({"ssh-keygen", "-l", "-E", "sha256", "-f", dir + "/host_ed25519.pub"}, dir + "/print.txt"), 0);
  const std::string print = slurp(dir + "/print.txt");
  const std::string sha = print.substr(print.find("SHA256:"), print.find(' ', print.find("SHA256:")) - print.find("SHA256:"));

  answerWith({{"yes"}});
  platform::setLineTerminalRows(25);
  open(target());
  const std::string greeting = readUntil("size=25 80\r\n", 15'000);
  ASSERT_NE(greeting.find("Welcome to the sshd board\r\nterm=ansi size=25 80\r\n"), std::string::npos)
      << greeting << platform::lastLineNotice(1);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, LineQuestionKind::hostKey);
  EXPECT_EQ(asked[0].detail, "ED25519 " + sha);
  EXPECT_TRUE(carrierDetect());
  EXPECT_EQ(slurp(telvorHome + "/known_hosts"), hostKeyLine() + "\n");

  sendString("hello board\r");
  const std::string echoed = readUntil("you said: hello board\r\n");
  EXPECT_NE(echoed.find("hello board\r\nyou said: hello board\r\n"), std::string::npos) << echoed;
  platform::setLineTerminalRows(40);
  sendString("size\r");
  EXPECT_NE(readUntil("size=40 80\r\n").find("size=40 80\r\n"), std::string::npos);
  sendString("bye\r");
  EXPECT_TRUE(waitForCarrier(false));

  closePort();
  platform::resetLines();
  answerWith({});
  open(target());
  EXPECT_NE(readUntil("size=25 80\r\n", 15'000).find("Welcome to the sshd board"), std::string::npos);
  EXPECT_TRUE(asked.empty());
}

// The keys a login may come from: ~/.ssh's without a passphrase, with one
// (asked, a wrong one asked again), and the agent's.
TEST_F(SshdTest, KeyLogins) {
  ASSERT_TRUE(startSshd(kGreeter));
  trustHost();
  struct Case {
    const char* name;
    std::vector<Answer> answers;
    std::vector<LineQuestionKind> questions;
  };
  const Case cases[] = {
      {"key", {}, {}},
      {"key with a passphrase", {{"wrong"}, {"correct horse"}}, {LineQuestionKind::passphrase, LineQuestionKind::passphrase}},
      {"agent", {}, {}},
  };
  Running agent;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    if (name == "key with a passphrase") {
      ASSERT_EQ(run({"ssh-keygen", "-q", "-p", "-N", "correct horse", "-P", "", "-f", userHome + "/.ssh/id_ed25519"}), 0);
    } else if (name == "agent") {
      TELVOR_NEED_PROGRAMS("ssh-agent", "ssh-add");
      // A key only the agent has: ~/.ssh has none.
      std::filesystem::remove(userHome + "/.ssh/id_ed25519");
      std::filesystem::remove(userHome + "/.ssh/id_ed25519.pub");
      ASSERT_EQ(run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", dir + "/agent_key"}), 0);
      std::ofstream(dir + "/authorized_keys", std::ios::app) << slurp(dir + "/agent_key.pub");
      const std::string socket = dir + "/agent.sock";
      ASSERT_TRUE(agent.start({"/usr/bin/ssh-agent", "-D", "-a", socket}, dir + "/agent.log"));
      ASSERT_TRUE(serviceUntil([&] { return access(socket.c_str(), F_OK) == 0; }));
      ASSERT_EQ(run({"ssh-add", dir + "/agent_key"}, dir + "/add.txt", {"SSH_AUTH_SOCK=" + socket}), 0)
          << slurp(dir + "/add.txt");
      setenv("SSH_AUTH_SOCK", socket.c_str(), 1);
    }
    answerWith(c.answers);
    open(target());
    const std::string greeting = readUntil("size=25 80\r\n", 15'000);
    EXPECT_NE(greeting.find("Welcome to the sshd board"), std::string::npos) << platform::lastLineNotice(1);
    ASSERT_EQ(asked.size(), c.questions.size());
    for (std::size_t i = 0; i < asked.size(); ++i) EXPECT_EQ(asked[i].kind, c.questions[i]);
    if (asked.size() == 2) {
      EXPECT_NE(asked[1].text.find("Wrong passphrase"), std::string::npos) << asked[1].text;
    }
    EXPECT_FALSE(anyFileHolds(home, "correct horse"));
    closePort();
    platform::resetLines();
  }
}

// A host key that differs from the one known is refused with a warning,
// and the user is never asked whether to go on.
TEST_F(SshdTest, ChangedHostKeyRefused) {
  ASSERT_TRUE(startSshd(kGreeter));
  ASSERT_EQ(run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", dir + "/other_key"}), 0);
  std::string other = slurp(dir + "/other_key.pub");
  other = other.substr(0, other.rfind(' '));
  std::ofstream(userHome + "/.ssh/known_hosts") << "[127.0.0.1]:" << port << " " << other << "\n";
  answerWith({{"yes"}});
  open("modem");
  const std::string result = dial(target());
  EXPECT_NE(result.find("WARNING: the host key has changed"), std::string::npos) << result;
  EXPECT_NE(result.find(userHome + "/.ssh/known_hosts"), std::string::npos) << result;
  EXPECT_EQ(result.substr(result.size() - 14), "\r\nNO CARRIER\r\n");
  EXPECT_NE(platform::lastLineNotice(1).find("WARNING: the host key has changed"), std::string::npos);
  EXPECT_TRUE(asked.empty());
  EXPECT_FALSE(carrierDetect());
  EXPECT_FALSE(std::filesystem::exists(telvorHome + "/known_hosts"));
}

// 10 MB from the board arrive byte for byte.
TEST_F(SshdTest, TenMegabytesByteExact) {
  std::string data(10 * 1024 * 1024, '\0');
  std::mt19937 random(4711);
  for (auto& c : data) c = static_cast<char>(random());
  writeFile("sshd/data.bin", data);
  // Raw and without echo, then the data; the board waits for a byte so
  // that its end does not race the last of it.
  ASSERT_TRUE(startSshd("stty raw -echo\ncat " + dir + "/data.bin\nhead -c 1 >/dev/null\n"));
  trustHost();
  open(target());
  ASSERT_TRUE(waitForCarrier(true, 15'000)) << platform::lastLineNotice(1);
  std::string got;
  got.reserve(data.size());
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::seconds(120);
  while (got.size() < data.size() && std::chrono::steady_clock::now() < deadline) {
    while (!receiveEmpty() && got.size() < data.size()) got.push_back(static_cast<char>(readByte()));
    if (got.size() < data.size()) platform::waitForEvents(20);
  }
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(got.size(), data.size());
  EXPECT_TRUE(got == data) << "the data came changed";
  RecordProperty("megabytes_per_second", std::to_string(10 / seconds));
  sendString("x");
  EXPECT_TRUE(waitForCarrier(false));
}

// A ZMODEM download from sz on the board to rz here, through the line as
// raw bytes: what sz sent (kept by tee on the board) arrives unchanged, and
// the file with it.
TEST_F(SshdTest, ZmodemDownloadFromSz) {
  TELVOR_NEED_PROGRAMS("sz", "rz", "tee");
  std::string payload(256 * 1024, '\0');
  std::mt19937 random(1994);
  for (auto& c : payload) c = static_cast<char>(random());
  writeFile("sshd/payload.bin", payload);
  ASSERT_TRUE(startSshd("stty raw -echo\ncd " + dir + "\nsz -q -b payload.bin 2>/dev/null | tee sent.bin\n"));
  trustHost();
  const std::string receiveDir = home + "/received";
  std::filesystem::create_directories(receiveDir);

  // rz on pipes: what the line brings goes to its input, what it answers
  // goes to the line.
  int toRz[2], fromRz[2];
  ASSERT_EQ(pipe2(toRz, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(fromRz, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toRz[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromRz[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, receiveDir.c_str());
  const char* argv[] = {"rz", "-q", "-b", "-y", nullptr};
  pid_t rz = -1;
  ASSERT_EQ(posix_spawnp(&rz, "rz", &actions, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(toRz[0]);
  close(fromRz[1]);
  fcntl(toRz[1], F_SETFL, O_NONBLOCK);
  fcntl(fromRz[0], F_SETFL, O_NONBLOCK);
  signal(SIGPIPE, SIG_IGN);

  open(target());
  ASSERT_TRUE(waitForCarrier(true, 15'000)) << platform::lastLineNotice(1);
  std::string received, toSend, pendingForRz;
  bool rzDone = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline && (carrierDetect() || !receiveEmpty())) {
    while (!receiveEmpty()) {
      const char c = static_cast<char>(readByte());
      received.push_back(c);
      pendingForRz.push_back(c);
    }
    if (!rzDone && !pendingForRz.empty()) {
      const ssize_t n = write(toRz[1], pendingForRz.data(), pendingForRz.size());
      if (n > 0) pendingForRz.erase(0, static_cast<std::size_t>(n));
    }
    char buffer[4096];
    const ssize_t n = read(fromRz[0], buffer, sizeof buffer);
    if (n > 0) toSend.append(buffer, static_cast<std::size_t>(n));
    // rz greets as it starts; the board hears nothing until sz runs, after
    // its stty, or the pty would echo the greeting back.
    while (!toSend.empty() && !received.empty() && transmitHasRoom()) {
      sendByte(static_cast<std::uint8_t>(toSend[0]));
      toSend.erase(0, 1);
    }
    if (!rzDone && waitpid(rz, nullptr, WNOHANG) == rz) rzDone = true;
    platform::waitForEvents(5);
  }
  close(toRz[1]);
  close(fromRz[0]);
  if (!rzDone) {
    kill(rz, SIGTERM);
    waitpid(rz, nullptr, 0);
  }
  EXPECT_FALSE(carrierDetect()) << "the board did not end";
  const std::string sent = slurp(dir + "/sent.bin");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent) << "what sz sent came changed";
  EXPECT_TRUE(slurp(receiveDir + "/payload.bin") == payload) << "rz did not get the file";
}

// The board's pty is a terminal's line (echo, line editing, 8 bits) even
// while the program's own standard input is the host terminal in raw mode:
// the pty's modes are never taken from there.
TEST_F(SshdTest, BoardPtyIsATerminalsLine) {
  ASSERT_TRUE(startSshd("echo \"modes: $(stty -a | tr '\\n' ' ') end\"\nread -r line\n"));
  trustHost();
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  const int savedStdin = dup(STDIN_FILENO);
  dup2(slave, STDIN_FILENO);
  open(target());
  const std::string modes = readUntil(" end\r\n", 15'000);
  dup2(savedStdin, STDIN_FILENO);
  close(savedStdin);
  close(slave);
  close(master);
  for (const char* mode : {" icanon ", " echo ", " cs8 ", " -istrip ", " icrnl ", " onlcr "})
    EXPECT_NE(modes.find(mode), std::string::npos) << mode << " in " << modes;
  sendString("x\r");
  EXPECT_TRUE(waitForCarrier(false));
}
