#pragma once
// The home directory as the only drive the file tools (mini-DOS, the
// directory lister, the binary reader) can reach. A name the user types is
// resolved the way the tools read it, and refused when the file or folder
// it stands for lies outside the home directory, whether it gets there by
// "..", by an absolute path or through a symbolic link.
#include <filesystem>
#include <string>
#include <string_view>

// The home directory (the program's current directory), with every
// symbolic link resolved; empty when it cannot be found.
std::filesystem::path toolHome();

// True when path (resolved) is home or lies below it.
bool liesInside(const std::filesystem::path& home, const std::filesystem::path& path);

// The host path a name typed by the user stands for, seen from folder (a
// resolved folder inside home): a name starting with "\" starts at the
// home directory, one starting with "/" is a host path, anything else is
// relative to folder; a drive ("C:") is ignored, "\" and "/" both separate
// folders, and a name found in another letter case is taken as it is.
// False when the result is outside home or cannot be resolved.
bool resolveInsideHome(const std::filesystem::path& home, const std::filesystem::path& folder, std::string_view typed,
                       std::filesystem::path& resolved);

// The same for a name whose own entry is meant, not what it leads to (to
// delete, rename or remove it): the folder it is in is resolved and must
// lie inside home; the last part is kept as it is, found in any letter
// case, and must be a name (not "." or "..").
bool resolveEntryInsideHome(const std::filesystem::path& home, const std::filesystem::path& folder,
                            std::string_view typed, std::filesystem::path& resolved);

// "\" for home itself, "\CAPTURE\OLD" below it, as the tools show folders.
std::string homeRelativeName(const std::filesystem::path& home, const std::filesystem::path& path);
