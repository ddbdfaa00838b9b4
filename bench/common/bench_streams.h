#pragma once
// What the benchmarks send: the two kinds of stream a caller gets from a
// board, built the same way on every run (no file is read, nothing is
// fetched), cut to the exact size asked for at a point where no escape
// sequence is open.
#include <cstddef>
#include <string>

namespace bench {

// Lines of plain text between 20 and 79 columns, each ending in CR LF, as
// a message listing or a file list comes.
std::string textStream(std::size_t bytes);

// ANSI art as boards show it: 80-column rows of code page 437 blocks,
// shades and line drawing with SGR colour changes every few cells,
// ESC[nC over the empty stretches, ESC[row;1H on the first screen of each
// piece after ESC[2J, and rows ending in CR LF after that, so it scrolls.
std::string artStream(std::size_t bytes);

}  // namespace bench
