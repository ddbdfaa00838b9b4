#pragma once
// Where received files go and under what name. A name from the far end is
// reduced to a plain name (no folder, no "..", no control characters, no
// leading dot, at most kMaxReceivedName characters) in the download folder,
// and a file already there is kept unless the user said otherwise: the new
// one takes the first free NAME.1, NAME.2 ...
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr std::size_t kMaxReceivedName = 64;
// The name of a file whose sender gave none, or none that is left.
constexpr const char* kUnnamedFile = "RECEIVED.DAT";

std::string plainReceivedName(std::string_view sent);

// The folder a receive puts files in, as a DOS name ("" for the current
// directory): `given` when it names one, else download_dir, relative to the
// current directory unless that already is it.
std::string receiveFolder(std::string_view given);
// A name in a folder.
std::string inFolder(std::string_view folder, std::string_view name);
// Whether a DOS name is a folder that exists.
bool folderExists(std::string_view dosName);
// The first of NAME.1 .. NAME.999 not taken in the folder; empty when all are.
std::string freeNumberedName(std::string_view folder, std::string_view name);
// A name is taken by a file or a folder of that name, in any letter case.
bool nameTaken(std::string_view dosName);

// What to do with a received file whose name is taken.
enum class Existing : std::uint8_t { keep, resume, skip, overwrite };
// From the receive option letter (xfer/builtin_protocols.h) and the
// receive_overwrite setting.
Existing existingRule(char option);

// A name for notices and the window: the sender's bytes as the screen shows
// them, cut to a length that fits a line.
std::string shownName(std::string_view name, std::size_t most = 40);
