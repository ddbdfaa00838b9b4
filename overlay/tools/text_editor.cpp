/*
 * Loads a DOS text file into lines, edits them on the full screen and writes them back.
 * editTextFile joins these steps and opens the editor again when the write fails. Inside the
 * editor one state struct, passed to the helpers, refers straight to the caller's document. Each
 * pass of the loop brings the cursor into view, draws, reads a key and applies it. The helpers
 * rely on the document holding at least one line and on the cursor column staying within its line.
 */
#include "overlay/tools/text_editor.h"

#include <algorithm>
#include <cstdio>

#include "overlay/tools/tool_screen.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/keyboard.h"
#include "platform/pc/text_page.h"
#include "ui/frames.h"

namespace {

namespace scan = platform::scan;

constexpr int kLeft = 1, kRight = 80, kTop = 1, kBottom = 25;
constexpr int kTextLeft = kLeft + 1, kTextWidth = kRight - kLeft - 1;
constexpr int kTabWidth = 8;
constexpr std::uint16_t kOverwriteShape = 0x000D;  // the block the field editor's insert mode uses

std::string folderOf(std::string_view dosName) {
  const std::size_t slash = dosName.find_last_of("\\/");
  return slash == std::string_view::npos ? std::string() : std::string(dosName.substr(0, slash + 1));
}

struct Editor {
  TextDocument& doc;
  std::string_view title, heading;
  int firstRow = 0, rows = 0;  // where the text shows
  std::size_t line = 0, column = 0;  // the cursor, 0-based, column up to the line's length
  std::size_t top = 0, left = 0;     // the view
  std::size_t wantedColumn = 0;      // kept over shorter lines on Up and Down
  bool insert = true;
  bool changed = false;
};

void placeView(Editor& e) {
  if (e.line < e.top) e.top = e.line;
  if (e.line >= e.top + static_cast<std::size_t>(e.rows)) e.top = e.line - static_cast<std::size_t>(e.rows) + 1;
  if (e.column < e.left) e.left = e.column;
  if (e.column >= e.left + kTextWidth) e.left = e.column - kTextWidth + 1;
}

void draw(Editor& e) {
  placeView(e);
  const std::uint8_t text = toolColours::text();
  for (int r = 0; r < e.rows; ++r) {
    const std::size_t n = e.top + static_cast<std::size_t>(r);
    std::string_view shown;
    if (n < e.doc.lines.size() && e.left < e.doc.lines[n].size()) shown = std::string_view(e.doc.lines[n]).substr(e.left);
    writeAt(fitted(shown, kTextWidth), e.firstRow + r, kTextLeft, text);
  }
  std::string where = " Line ";
  where.append(std::to_string(e.line + 1)).append(1, '/').append(std::to_string(e.doc.lines.size()));
  where.append(" Col ").append(std::to_string(e.column + 1)).append(e.insert ? " Ins " : " Ovr ");
  if (e.changed) where.append("* ");
  where = where.substr(0, 30);
  // These 30 cells are drawn as frame first, since the status changes length and a shorter one
  // would leave part of a longer one standing. The status is set flush right, ending at column 78.
  writeAt(std::string(30, '\xCD'), kBottom, kRight - 31, toolColours::frame());
  writeAt(where, kBottom, kRight - 1 - static_cast<int>(where.size()), toolColours::frame());
  platform::setCursorPosition(e.firstRow - 1 + static_cast<int>(e.line - e.top),
                              kTextLeft - 1 + static_cast<int>(e.column - e.left));
}

void drawFrameAndHeading(Editor& e) {
  drawToolWindow(kLeft, kTop, kRight, kBottom, e.title, "");
  writeAt(" Esc leaves  F2 saves  Ins insert/overwrite ", kBottom, kLeft + 2, toolColours::frame());
  e.firstRow = kTop + 1;
  if (!e.heading.empty()) {
    writeAt(fitted(e.heading, kTextWidth), kTop + 1, kTextLeft, toolColours::title());
    writeAt('\xC7' + std::string(kTextWidth, '\xC4') + '\xB6', kTop + 2, kLeft, toolColours::frame());
    e.firstRow = kTop + 3;
  }
  // The text ends just above the bottom frame: 25 - 2 = 23 rows without a heading, 25 - 4 = 21
  // with one.
  e.rows = kBottom - e.firstRow;
}

void typeCharacter(Editor& e, char c) {
  std::string& l = e.doc.lines[e.line];
  if (e.insert || e.column >= l.size()) l.insert(e.column, 1, c);
  else l[e.column] = c;
  ++e.column;
  e.changed = true;
}

void backspace(Editor& e) {
  if (e.column > 0) {
    e.doc.lines[e.line].erase(--e.column, 1);
  } else if (e.line > 0) {
    // The text is moved out before its line is erased, and the column is taken before the append,
    // so the cursor lands on the join: "ab" and "cd" become "abcd" with the column at 2.
    std::string rest = std::move(e.doc.lines[e.line]);
    e.doc.lines.erase(e.doc.lines.begin() + static_cast<std::ptrdiff_t>(e.line));
    --e.line;
    e.column = e.doc.lines[e.line].size();
    e.doc.lines[e.line] += rest;
  } else {
    return;
  }
  e.changed = true;
}

void deleteHere(Editor& e) {
  std::string& l = e.doc.lines[e.line];
  if (e.column < l.size()) {
    l.erase(e.column, 1);
  } else if (e.line + 1 < e.doc.lines.size()) {
    // The reference l stays valid, because erasing a vector element leaves the ones before it in
    // place.
    l += e.doc.lines[e.line + 1];
    e.doc.lines.erase(e.doc.lines.begin() + static_cast<std::ptrdiff_t>(e.line + 1));
  } else {
    return;
  }
  e.changed = true;
}

void splitLine(Editor& e) {
  std::string rest = e.doc.lines[e.line].substr(e.column);
  e.doc.lines[e.line].erase(e.column);
  e.doc.lines.insert(e.doc.lines.begin() + static_cast<std::ptrdiff_t>(e.line + 1), std::move(rest));
  ++e.line;
  e.column = 0;
  e.changed = true;
}

// Holds the line to the last one and the column to the line's length, but leaves wantedColumn
// alone: from column 40, Down onto a line of 10 characters gives 10, and Down again onto one of 60
// gives 40.
void moveToLine(Editor& e, std::size_t line) {
  e.line = std::min(line, e.doc.lines.size() - 1);
  e.column = std::min(e.wantedColumn, e.doc.lines[e.line].size());
}

// An extended key; false when it is not an editing key.
bool extendedKey(Editor& e, std::uint8_t code) {
  // One row less than the window, so that one row of the old page stays in view.
  const std::size_t page = static_cast<std::size_t>(std::max(e.rows - 1, 1));
  const std::size_t lineLength = e.doc.lines[e.line].size();
  switch (code) {
    case scan::left:
      if (e.column > 0) --e.column;
      else if (e.line > 0) e.column = e.doc.lines[--e.line].size();
      break;
    case scan::right:
      if (e.column < lineLength) ++e.column;
      else if (e.line + 1 < e.doc.lines.size()) ++e.line, e.column = 0;
      break;
    case scan::up:
      if (e.line > 0) moveToLine(e, e.line - 1);
      // Up, Down and the page keys return here, past the assignment to wantedColumn at the end, so
      // that the column survives a run of them.
      return true;
    case scan::down:
      moveToLine(e, e.line + 1);
      return true;
    case scan::pgUp:
      moveToLine(e, e.line > page ? e.line - page : 0);
      if (e.top > page) e.top -= page;
      else e.top = 0;
      return true;
    case scan::pgDn:
      moveToLine(e, e.line + page);
      e.top += page;
      if (e.top > e.line) e.top = e.line;
      return true;
    case scan::home:
      e.column = 0;
      break;
    case scan::end:
      e.column = lineLength;
      break;
    case scan::ctrlHome:
      e.line = 0, e.column = 0;
      break;
    case scan::ctrlEnd:
      e.line = e.doc.lines.size() - 1, e.column = e.doc.lines[e.line].size();
      break;
    case scan::del:
      deleteHere(e);
      break;
    case scan::ins:
      e.insert = !e.insert;
      platform::setCursorShape(e.insert ? platform::kDefaultCursorShape : kOverwriteShape);
      break;
    default:
      return false;
  }
  e.wantedColumn = e.column;
  return true;
}

enum class Answer : unsigned char { save, discard, back };

Answer askToSave() {
  constexpr int kRow = 11;
  // Three whole rows of 80 cells, a character and an attribute byte each; they are put back
  // whatever the answer.
  std::uint8_t cells[3 * 80 * 2];
  readScreenCells(cellOffset(kRow, 1), cells, 3 * 80);
  drawToolWindow(17, kRow, 64, kRow + 2, "", "Esc: back to the text");
  writeCentredIn("Save the changes? Y saves, N drops them", kRow + 1, 18, 63, toolColours::text());
  Answer answer = Answer::back;
  for (;;) {
    const int key = readToolKey();
    if (key == 'y' || key == 'Y') answer = Answer::save;
    else if (key == 'n' || key == 'N') answer = Answer::discard;
    else if (key != kEscKey) continue;
    break;
  }
  writeScreenCells(cells, cellOffset(kRow, 1), 3 * 80);
  return answer;
}

}  // namespace

bool readTextDocument(std::string_view dosName, TextDocument& document, std::string& problem) {
  document = TextDocument{};
  platform::DosFile file;
  const std::uint16_t error = file.open(dosName, platform::DosOpenMode::read);
  // No file yet, or not even its folder: an empty text, made when saved.
  if (error == platform::dosError::fileNotFound || error == platform::dosError::pathNotFound) return true;
  if (error) {
    problem = concat({"cannot be read (error ", std::to_string(error), ")"});
    return false;
  }
  std::string bytes;
  char buffer[4096];
  for (;;) {
    std::size_t got = 0;
    if (file.read(buffer, sizeof buffer, &got)) {
      problem = "read error";
      return false;
    }
    if (got == 0) break;
    bytes.append(buffer, got);
    // Checked after each block, so reading stops at most one block past the limit; a file of
    // exactly the limit is taken.
    if (bytes.size() > kLargestTextFile) {
      problem = concat({"too large (", std::to_string(kLargestTextFile / 1024), " KB at most)"});
      return false;
    }
  }
  if (bytes.empty()) return true;
  const std::size_t firstEnd = bytes.find('\n');
  // The first line end decides for the whole document; a text without one gets CR LF.
  document.crlf = firstEnd == std::string::npos || (firstEnd > 0 && bytes[firstEnd - 1] == '\r');
  document.finalLineEnd = bytes.back() == '\n';
  document.lines.clear();
  // A line end that closes the file adds no empty line: "a", LF, "b", LF gives the two lines "a"
  // and "b", and finalLineEnd alone records the last LF.
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t nl = bytes.find('\n', at);
    const std::size_t end = nl == std::string::npos ? bytes.size() : nl;
    // A CR stays part of its line where the file's line ends are LF alone,
    // so that writing the file back gives every byte as it was.
    const bool dropCr = document.crlf && nl != std::string::npos && end > at && bytes[end - 1] == '\r';
    document.lines.push_back(bytes.substr(at, end - at - (dropCr ? 1 : 0)));
    at = nl == std::string::npos ? bytes.size() : nl + 1;
  }
  if (document.lines.empty()) document.lines.emplace_back();
  return true;
}

std::string documentBytes(const TextDocument& document) {
  const char* end = document.crlf ? "\r\n" : "\n";
  std::string out;
  for (std::size_t i = 0; i < document.lines.size(); ++i) {
    out += document.lines[i];
    if (i + 1 < document.lines.size() || document.finalLineEnd) out += end;
  }
  // An empty document is an empty file, not one line end.
  if (document.lines.size() == 1 && document.lines[0].empty()) out.clear();
  return out;
}

bool writeTextDocument(std::string_view dosName, const TextDocument& document) {
  const std::string temp = folderOf(dosName) + "TELVOR.$ED";
  const std::string bytes = documentBytes(document);
  platform::DosFile file;
  if (file.create(temp)) return false;
  // The bytes are written, committed and closed before the rename puts them under the real name,
  // so a failure up to there leaves the old file as it was. The close stands first in its
  // expression so that it runs even after a failed write.
  bool ok = file.write(bytes.data(), bytes.size()) == 0;
  ok = ok && file.commit() == 0;
  ok = file.close() == 0 && ok;
  if (ok) ok = std::rename(platform::resolveDosName(temp).c_str(), platform::resolveDosName(dosName).c_str()) == 0;
  if (!ok) platform::dosDelete(temp);
  return ok;
}

// Edits go straight into the caller's document, so it still holds them after discard; the caller
// must then not write it.
EditEnd editTextDocument(TextDocument& document, std::string_view title, std::string_view heading) {
  if (document.lines.empty()) document.lines.emplace_back();
  Editor e{document, title, heading};
  drawFrameAndHeading(e);
  platform::setCursorShape(platform::kDefaultCursorShape);
  for (;;) {
    draw(e);
    const int key = readToolKey();
    if (key == kEscKey) {
      if (!e.changed) return EditEnd::unchanged;
      const Answer answer = askToSave();
      if (answer == Answer::save) return EditEnd::save;
      if (answer == Answer::discard) return EditEnd::discard;
      continue;
    }
    if (key == extendedKey(scan::f1 + 1)) return e.changed ? EditEnd::save : EditEnd::unchanged;
    if (key >= kExtendedKey) {
      if (!extendedKey(e, static_cast<std::uint8_t>(key - kExtendedKey))) offerToScreenTools(key);
      continue;
    }
    if (key == kEnterKey) splitLine(e);
    else if (key == kBackspaceKey) backspace(e);
    else if (key == '\t') {
      // Types spaces up to the next multiple of 8, and at least one: five from column 3, eight
      // from column 8. In overwrite mode they replace the characters there.
      do typeCharacter(e, ' ');
      while (e.column % kTabWidth != 0);
    } else if (key >= 32) {
      typeCharacter(e, static_cast<char>(key));
    } else {
      continue;
    }
    e.wantedColumn = e.column;
  }
}

bool editTextFile(std::string_view dosName, std::string_view title, std::string_view heading) {
  TextDocument document;
  std::string problem;
  if (!readTextDocument(dosName, document, problem)) {
    messageBox(std::string(dosName), problem);
    return false;
  }
  for (;;) {
    const EditEnd end = editTextDocument(document, title, heading);
    if (end != EditEnd::save) return false;
    if (writeTextDocument(dosName, document)) return true;
    messageBox("Problem writing file", std::string(dosName));
  }
}
