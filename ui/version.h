#pragma once
// The version both programs show: the project's version of the build.
#include <string_view>

// In full, for --version: "0.1.0".
extern const std::string_view kProgramVersion;
// Major and minor, three characters, for the banner and the status line,
// which have room for no more: "0.1".
extern const std::string_view kVersionText;
