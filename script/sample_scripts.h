#pragma once
// The scripts a new home's SCRIPT\ receives, for the user to copy and change.
#include <string_view>

struct SampleScript {
  const char* dosName;  // e.g. "SCRIPT\LOGON.SCR"
  std::string_view text;
};

extern const SampleScript kSampleScripts[];
extern const int kSampleScriptCount;
