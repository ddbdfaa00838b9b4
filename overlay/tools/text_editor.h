#pragma once
// A small full-screen editor for the texts the tools keep in files (the
// notepad and the board help): DOS text files read whole, edited line by
// line, and written back through a temporary file, so that a file is
// either as it was or as the user saved it, never half written. A file
// that was not changed is not written at all.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct TextDocument {
  std::vector<std::string> lines{std::string()};  // never empty
  bool crlf = true;           // the file's line ends; new files get CR LF
  bool finalLineEnd = true;   // the last line had a line end
};

// The largest file the editor takes: a note, not a book.
constexpr std::size_t kLargestTextFile = 256 * 1024;

// Reads the file; a missing file gives an empty document. False, with a
// line for the user in problem, when it cannot be read or is too large.
// Every byte is kept: only the line ends (LF, or CR LF) are taken apart.
bool readTextDocument(std::string_view dosName, TextDocument& document, std::string& problem);
// The file's bytes for the document.
std::string documentBytes(const TextDocument& document);
// Writes the document over the file through a temporary file beside it.
bool writeTextDocument(std::string_view dosName, const TextDocument& document);

enum class EditEnd : unsigned char { unchanged, save, discard };

// Edits the document on the whole screen under title; heading, when not
// empty, stands above the text and is not part of it. Esc leaves, asking
// whether to save when something changed; F2 saves and leaves.
EditEnd editTextDocument(TextDocument& document, std::string_view title, std::string_view heading);

// Reads the file, lets the user edit it and writes it when asked; a write
// that fails is told and the editor opens again on the same text, so that
// nothing typed is lost without the user choosing so. True when the file
// was written.
bool editTextFile(std::string_view dosName, std::string_view title, std::string_view heading);
