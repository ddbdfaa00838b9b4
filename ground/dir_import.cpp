/*
 * Turns the text of a dialing list into 8.5 directory entries appended to the caller's vector. The
 * text is first judged to be an INI list or a plain one, then read line by line; both readers
 * convert values to code page 437 and end in Importer::add, which skips known addresses and fills
 * a new record. INI boards pass through addBoard on the way, which builds the dialer's address
 * form from host, port and connection type. The steps share one ImportReport, so a bad board or
 * line leaves a problem there and the reading goes on.
 */
#include "ground/dir_import.h"

#include <set>

#include "ground/dir_entry.h"
#include "ground/dir_file.h"
#include "platform/dos/dos_files.h"
#include "platform/terminal/cp437.h"

namespace {

// Carriage returns count as blanks because the readers split at the line feed alone, which leaves
// one at the end of each line of a CR LF file.
std::string_view trim(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\r')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r')) t.remove_suffix(1);
  return t;
}

std::string lowerText(std::string_view t) {
  std::string out(t);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The code page 437 form of a text that is valid UTF-8 with characters past
// ASCII; any other text is taken as code page 437 already.
std::string cp437Of(std::string_view text) {
  // Decodes strictly and gives the text back untouched at the first malformed sequence. A name
  // already in code page 437, such as "Caf" followed by byte 0x82, fails at that byte and is kept
  // as it is. The choice is made for each value, not for the whole list.
  std::string out;
  bool wide = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    // The number of continuation bytes the lead byte calls for, or -1 for a byte that cannot start
    // a sequence: 0x80 to 0xC1 and 0xF5 upwards.
    const int more = lead >= 0xF5 ? -1 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
    if (more < 0 || i + static_cast<std::size_t>(more) >= text.size()) return std::string(text);
    // The shift leaves just the payload bits of the lead byte. For 0xC3 0xA9, more is 1 and the
    // mask 0x1F, giving 3; the next byte makes it 3 * 64 + 0x29 = 0xE9.
    char32_t code = lead & (0x3Fu >> more);
    for (int k = 1; k <= more; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) return std::string(text);
      code = code << 6 | (next & 0x3Fu);
    }
    // Refuses sequences longer than the character needs, surrogates, and codes past the Unicode
    // range, none of which are valid UTF-8.
    const char32_t least = more == 1 ? 0x80 : more == 2 ? 0x800 : 0x10000;
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::string(text);
    const int byte = platform::unicodeToCp437(code);
    // A valid character that code page 437 lacks becomes a question mark; it does not make the
    // text count as malformed.
    out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
    wide = true;
    i += static_cast<std::size_t>(more) + 1;
  }
  return wide ? out : std::string(text);
}

bool allDigits(std::string_view t) {
  if (t.empty()) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  return true;
}

struct Importer {
  std::vector<DirRecord85>& entries;
  ImportReport& report;
  // The address keys of the entries there at the start and of the boards met since, so a double
  // inside the list is found as well as one in the directory.
  std::set<std::string> known;

  Importer(std::vector<DirRecord85>& e, ImportReport& r) : entries(e), report(r) {
    for (const DirRecord85& entry : entries) known.insert(addressKey(entryAddress(entry)));
  }

  // The offset must be that of a field in dirTextFields, since the pointer is followed without a
  // test. The offsets used in add are those of boardName (0), textBc (75), userA (342) and userB
  // (394).
  const DirTextField& field(std::uint16_t offset) { return *dirTextFieldAt(offset); }

  // Adds the board unless its address is there already.
  void add(std::string_view name, std::string_view address, std::string_view user, std::string_view password,
           std::string_view comment) {
    const std::string label = name.empty() ? std::string(address) : std::string(name);
    // An address is refused rather than cut, since a cut one would reach another host or none.
    // This comes before the key is noted, so a refused address does not count as known.
    if (address.size() > kDirAddressCapacity) {
      report.problems.push_back(label + ": the address is longer than " + std::to_string(kDirAddressCapacity) +
                                " characters, not imported");
      return;
    }
    const std::string key = addressKey(address);
    // The insert is both the test and the note: second is false when the key was there already.
    if (!known.insert(key).second) {
      ++report.alreadyThere;
      return;
    }
    if (entries.size() >= kMaxDirEntries) {
      report.problems.push_back(label + ": the directory is full, not imported");
      return;
    }
    DirRecord85 entry = newDirEntry();
    // A board without a name is listed under its address.
    setFieldText(entry, field(0), name.empty() ? address : name);
    setEntryAddress(entry, address);
    setFieldText(entry, field(342), user);
    setFieldText(entry, field(394), password);
    setFieldText(entry, field(75), comment);
    if (name.size() > field(0).capacity) report.problems.push_back(label + ": the name is cut to 23 characters");
    if (user.size() > field(342).capacity) report.problems.push_back(label + ": the user name is cut to 25 characters");
    if (password.size() > field(394).capacity)
      report.problems.push_back(label + ": the password is longer than 20 characters and is cut");
    entries.push_back(entry);
    ++report.added;
  }
};

// --- The INI dialing list -------------------------------------------------------

struct Board {
  std::string name;
  int line = 0;
  std::string address, port, type, user, password, comment;
  bool hasPort = false;
};

// "host", "host:port" or "[v6]:port" for the modem's telnet and tcp dials.
std::string hostAndPort(const std::string& host, unsigned port, unsigned usual) {
  // A colon in the host is taken to mean an IPv6 address, which needs brackets to keep its own
  // colons apart from the port's: "::1" with port 2323 and usual 23 gives "[::1]:2323".
  const std::string shown = host.find(':') != std::string::npos && host.front() != '[' ? '[' + host + ']' : host;
  return port == usual ? shown : shown + ':' + std::to_string(port);
}

void addBoard(Importer& in, const Board& b) {
  if (b.name.empty()) {
    in.report.problems.push_back("line " + std::to_string(b.line) + ": a board without a name, not imported");
    return;
  }
  if (b.address.empty()) {
    in.report.problems.push_back(b.name + ": no Address, not imported");
    return;
  }
  if (b.address.find_first_of(" \t") != std::string::npos) {
    in.report.problems.push_back(b.name + ": the address holds a space, not imported");
    return;
  }
  const std::string type = b.type.empty() ? "telnet" : lowerText(b.type);
  const bool ssh = type == "ssh" || type == "sshna";
  const unsigned usual = ssh ? 22 : 23;
  unsigned port = usual;
  if (b.hasPort && !b.port.empty()) {
    unsigned value = 0;
    // At most five digits are read, so the sum cannot overflow. Text that is no number leaves
    // value at 0, and the one test below refuses it together with port 0 and numbers such as
    // 70000.
    if (allDigits(b.port) && b.port.size() <= 5)
      for (char c : b.port) value = value * 10 + static_cast<unsigned>(c - '0');
    if (value == 0 || value > 65535) {
      in.report.problems.push_back(b.name + ": the port \"" + b.port + "\" is no port number, not imported");
      return;
    }
    port = value;
  }
  std::string address;
  if (type == "telnet") {
    address = hostAndPort(b.address, port, 23);
  } else if (type == "raw") {
    // A usual port of 0 matches no port that gets here, so the port is written out each time, 23
    // included.
    address = "tcp:" + hostAndPort(b.address, port, 0);
  } else if (ssh) {
    // The user name becomes part of the address, as in "ssh:ann@host:2222", and so counts towards
    // the address capacity; add also stores it in its own field.
    address = "ssh:";
    if (!b.user.empty()) address.append(b.user).push_back('@');
    address.append(hostAndPort(b.address, port, 22));
  } else if (type == "modem") {
    address = b.address;  // the number to dial
  } else {
    in.report.problems.push_back(b.name + ": connection type " + b.type + " is not one the dialer makes, not imported");
    return;
  }
  in.add(b.name, address, b.user, b.password, b.comment);
}

void importIni(std::string_view text, Importer& in) {
  Board board;
  bool inBoard = false;
  int lineNumber = 0;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    const std::string_view raw = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++lineNumber;
    const std::string_view line = trim(raw);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      // A section has no end mark, so a board is handed on when the next head arrives, and the
      // last one after the loop.
      if (inBoard) addBoard(in, board);
      board = Board{};
      board.name = cp437Of(trim(line.substr(1, line.size() - 2)));
      board.line = lineNumber;
      inBoard = true;
      continue;
    }
    // Only the first equals sign parts key from value, so a password may hold others.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      in.report.problems.push_back("line " + std::to_string(lineNumber) + ": neither a [board] nor key=value");
      continue;
    }
    if (!inBoard) continue;  // settings of the list itself
    const std::string key = lowerText(trim(line.substr(0, eq)));
    const std::string value = cp437Of(trim(line.substr(eq + 1)));
    if (key == "address") board.address = value;
    else if (key == "port") board.port = value, board.hasPort = true;
    else if (key == "connectiontype") board.type = value;
    else if (key == "username") board.user = value;
    else if (key == "password") board.password = value;
    else if (key == "comment") board.comment = value;
  }
  if (inBoard) addBoard(in, board);
}

// --- The plain list ---------------------------------------------------------------

void importPlain(std::string_view text, Importer& in) {
  int lineNumber = 0;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    const std::string_view raw = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++lineNumber;
    const std::string_view line = trim(raw);
    if (line.empty() || line.front() == '#') continue;
    const std::string where = "line " + std::to_string(lineNumber);
    // Host names hold no comma, names may: the last comma parts them.
    const std::size_t comma = line.rfind(',');
    if (comma == std::string_view::npos) {
      in.report.problems.push_back(where + ": no comma between the name and the address");
      continue;
    }
    // "Smith, Jones, host:23" gives the name "Smith, Jones" and the address "host:23". The name
    // may come out empty; add copes with that.
    const std::string name = cp437Of(trim(line.substr(0, comma)));
    const std::string address = cp437Of(trim(line.substr(comma + 1)));
    if (address.empty() || address.find_first_of(" \t") != std::string::npos) {
      in.report.problems.push_back(where + ": \"" + address + "\" is no address");
      continue;
    }
    in.add(name, address, {}, {}, {});
  }
}

bool looksLikeIni(std::string_view text) {
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    const std::string_view line = trim(text.substr(0, nl));
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') return true;
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
  }
  return false;
}

}  // namespace

ImportReport importDialingList(std::string_view text, std::vector<DirRecord85>& entries) {
  ImportReport report;
  // A UTF-8 byte order mark would otherwise stand before the first "[" and hide that section head.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  Importer in(entries, report);
  report.iniList = looksLikeIni(text);
  if (report.iniList) importIni(text, in);
  else importPlain(text, in);
  return report;
}

bool importDialingListFile(std::string_view dosName, std::vector<DirRecord85>& entries, ImportReport& report) {
  report = ImportReport{};
  platform::DosFile file;
  std::uint16_t error = file.open(dosName, platform::DosOpenMode::read);
  const std::string name(dosName);
  if (error) {
    report.problems.push_back(name + (error == platform::dosError::fileNotFound || error == platform::dosError::pathNotFound
                                          ? ": no such file"
                                          : ": cannot be read (error " + std::to_string(error) + ")"));
    return false;
  }
  std::uint32_t size = 0;
  if ((error = file.size(&size)) != 0 || size > kMaxImportBytes) {
    // A zero error here means that the size test failed, which picks the second text.
    report.problems.push_back(name + (error ? ": cannot be read" : ": too large for a dialing list"));
    return false;
  }
  std::string text(size, '\0');
  std::size_t got = 0;
  if ((error = file.read(text.data(), text.size(), &got)) != 0) {
    report.problems.push_back(name + ": read error " + std::to_string(error));
    return false;
  }
  text.resize(got);
  report = importDialingList(text, entries);
  // True means only that the file was read; boards may still have been refused, which
  // report.problems tells.
  return true;
}

std::string importSummary(const ImportReport& report) {
  std::string text = std::to_string(report.added) + (report.added == 1 ? " board" : " boards") + " imported";
  if (report.alreadyThere) text.append(", ").append(std::to_string(report.alreadyThere)).append(" already in the directory");
  return text;
}
