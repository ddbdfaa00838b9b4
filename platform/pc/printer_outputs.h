#pragma once
// The printers a connection text can name (printer.h): a file, a device,
// a print queue. Each is a table of operations and its context, made here
// and destroyed through its own table.
#include <string>

#include "platform/pc/printer.h"

namespace platform {

struct PrinterOutput {
  const PrinterOps* ops = nullptr;
  void* context = nullptr;
};

PrinterOutput makeFilePrinter(std::string path);
PrinterOutput makeDevicePrinter(std::string path);
PrinterOutput makeQueuePrinter(std::string queue);

}  // namespace platform
