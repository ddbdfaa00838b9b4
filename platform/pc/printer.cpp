/*
 * Keeps one attached output per parallel port and forwards status, print and end-of-job requests
 * to its operations table. A connection text is parsed into a kind and an argument, which pick the
 * factory that makes the output. The port owns the output's context, so the old one is destroyed
 * through its own table before another takes its place. A null table means nothing is attached.
 */
#include "platform/pc/printer.h"

#include <array>

#include "platform/dos/dos_files.h"
#include "platform/pc/printer_outputs.h"

namespace platform {

namespace {

struct Port {
  std::string text = "none";
  PrinterOutput output;
};
std::array<Port, kPrinterPorts> ports;

enum class PrinterKind { none, file, queue, device };

struct ParsedConnection {
  PrinterKind kind = PrinterKind::none;
  std::string_view argument;
};

// Only text is folded to lower case, so prefix must be given in lower case.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != prefix[i]) return false;
  }
  return true;
}

// The argument is a view into text and must not outlive it. On false, out is left as it was, so a
// fresh one still reads as none.
bool parse(std::string_view text, ParsedConnection& out) {
  if (text.size() == 4 && startsWithIgnoringCase(text, "none")) {
    out = {};
    return true;
  }
  const struct {
    std::string_view prefix;
    PrinterKind kind;
  } forms[] = {{"file:", PrinterKind::file}, {"lp:", PrinterKind::queue}, {"device:", PrinterKind::device}};
  for (const auto& form : forms) {
    // A bare "file:" has the prefix's own length, 5, and is refused, so an accepted argument is
    // never empty.
    if (!startsWithIgnoringCase(text, form.prefix) || text.size() == form.prefix.size()) continue;
    out = {form.kind, text.substr(form.prefix.size())};
    return true;
  }
  return false;
}

// Clearing the output makes a second detach do nothing.
void detach(Port& port) {
  if (port.output.ops && port.output.ops->destroy) port.output.ops->destroy(port.output.context);
  port.output = {};
}

Port* portAt(int port) { return port >= 0 && port < kPrinterPorts ? &ports[static_cast<std::size_t>(port)] : nullptr; }

}  // namespace

bool printerConnectionValid(std::string_view text) {
  ParsedConnection ignored;
  return parse(text, ignored);
}

bool setPrinterConnection(int port, std::string_view text) {
  Port* p = portAt(port);
  if (!p) return false;
  ParsedConnection parsed;
  const bool valid = parse(text, parsed);
  // The comparison is exact: the same connection with its prefix in another case ends the open job
  // and attaches anew.
  if (valid && p->text == text) return true;
  detach(*p);
  p->text = valid ? std::string(text) : "none";
  switch (parsed.kind) {
    case PrinterKind::none:
      break;
    case PrinterKind::file: {
      std::string path(parsed.argument);
      // Anchored now: a later change of directory (the DOS shell, a
      // script) must not move the printer's file.
      if (path.front() != '/') path = dosCurrentDir() + '/' + path;
      p->output = makeFilePrinter(std::move(path));
      break;
    }
    case PrinterKind::queue:
      p->output = makeQueuePrinter(std::string(parsed.argument));
      break;
    case PrinterKind::device:
      p->output = makeDevicePrinter(std::string(parsed.argument));
      break;
  }
  return valid;
}

std::string printerConnection(int port) {
  const Port* p = portAt(port);
  return p ? p->text : std::string("none");
}

std::uint8_t printerStatus(int port) {
  const Port* p = portAt(port);
  return p && p->output.ops ? p->output.ops->status(p->output.context) : 0;
}

std::uint8_t printerPrint(int port, std::uint8_t byte) {
  const Port* p = portAt(port);
  return p && p->output.ops ? p->output.ops->print(p->output.context, byte) : 0;
}

bool endPrinterJob(int port) {
  const Port* p = portAt(port);
  // With nothing attached there is no job to lose, so this counts as success.
  return p && p->output.ops ? p->output.ops->endJob(p->output.context) : true;
}

void attachPrinter(int port, const PrinterOps* ops, void* context) {
  Port* p = portAt(port);
  if (!p) return;
  detach(*p);
  // parse refuses "test", so no later connection text can match it and keep this printer.
  p->text = "test";
  p->output = {ops, context};
}

void resetPrinters() {
  for (Port& p : ports) {
    detach(p);
    p.text = "none";
  }
}

}  // namespace platform
