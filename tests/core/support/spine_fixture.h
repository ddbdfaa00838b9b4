#pragma once
// HeadlessTest with the terminal's parts reset: the emulation, the serial
// driver and its lines, the toolkit's settings, the script engine, the
// session block, and an overlay table that records every call instead of
// running services.
// A recording line on COM1 stands for the remote host.
#include <cstdint>
#include <string>
#include <vector>

#include "ground/overlay_abi.h"
#include "tests/support/headless.h"

struct OverlayCallRecord {
  int entry;
  std::int16_t value;
  std::string text;
  std::string directory = {};  // the current directory during the call
};

class SpineTest : public HeadlessTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // COM1 connected to the recording host, opened and programmed.
  void openRecordingLine(bool carrier = true);
  // Bytes the host has received since the last call.
  std::string takeSent();
  // Queues bytes from the host on the line.
  void hostSends(const std::string& bytes);
  void setCarrier(bool on);
  // The host stops taking what the line sends (the UART keeps its byte),
  // until the platform clock reaches resumeAtMs, or for good.
  void hostStopsReading(std::uint64_t resumeAtMs = UINT64_MAX);

  // The recorded overlay calls, and the ones of one entry.
  static std::vector<OverlayCallRecord>& calls();
  std::vector<OverlayCallRecord> callsOf(int entry) const;
  // The table of recording entries that SetUp installs.
  static const OverlayTable& recordingOverlayTable();
  // What the recording entry n returns (0 unless set).
  static void setOverlayResult(int entry, std::int16_t result);
  // The text the recording entry n leaves in args.result (untouched unless set).
  static void setOverlayResultText(int entry, const std::string& text);
};

// A row's text from column `from` to `to`.
std::string columns(int row, int from, int to);
