/*
 * Turns names typed by the user into host paths and back, and holds the test that keeps them
 * inside home. toolHome() supplies the resolved root that the other functions compare with as
 * text. resolveInsideHome() follows links and tests where the name ends up, while
 * resolveEntryInsideHome() does this for the parent folder only and leaves the last part
 * unfollowed. Both write their result only on success.
 */
#include "overlay/tools/home_paths.h"

#include <algorithm>
#include <system_error>

#include "platform/dos/dos_files.h"

namespace fs = std::filesystem;

fs::path toolHome() {
  std::error_code error;
  const fs::path here = fs::current_path(error);
  if (error) return {};
  fs::path home = fs::canonical(here, error);
  return error ? fs::path() : home;
}

namespace {
// The path's text without a trailing separator ("/" stays "/").
std::string plainText(const fs::path& path) {
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}
}  // namespace

bool liesInside(const fs::path& home, const fs::path& path) {
  if (home.empty() || path.empty()) return false;
  const std::string h = plainText(home), p = plainText(path);
  if (p == h) return true;
  // The separator is part of the comparison so that /home/alice does not pass as lying below
  // /home/al. The root already ends in one, and a second would match nothing.
  const std::string below = h == "/" ? h : h + '/';
  return p.size() > below.size() && p.compare(0, below.size(), below) == 0;
}

bool resolveInsideHome(const fs::path& home, const fs::path& folder, std::string_view typed, fs::path& resolved) {
  std::string name(typed);
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.erase(0, 1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
  // The drive goes first, so that "C:\CAPTURE" is seen to start with "\" below and "C:" alone
  // becomes an empty name, meaning folder.
  if (name.size() >= 2 && name[1] == ':' && ((name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z')) name.erase(0, 2);
  fs::path base = folder;
  // The starting point has to be chosen before the replacement below makes "\" and "/" look alike.
  // The leading separators are then removed, since base / "/x" would throw base away.
  if (!name.empty() && name.front() == '\\') base = home;
  else if (!name.empty() && name.front() == '/') base = "/";
  std::replace(name.begin(), name.end(), '\\', '/');
  while (!name.empty() && name.front() == '/') name.erase(0, 1);
  const fs::path joined = name.empty() ? base : base / name;
  // Each component as the disk spells it, in any letter case.
  const fs::path spelled = platform::resolveDosName(joined.string());
  std::error_code error;
  // Links are resolved in the part of the path that exists and the rest is only normalised, so a
  // name that does not exist can still succeed here; the caller finds that out when it opens it.
  fs::path real = fs::weakly_canonical(spelled, error);
  if (error) return false;
  // weakly_canonical keeps a trailing separator as an empty element.
  if (!real.empty() && !real.has_filename()) real = real.parent_path();
  if (!liesInside(home, real)) return false;
  resolved = real;
  return true;
}

bool resolveEntryInsideHome(const fs::path& home, const fs::path& folder, std::string_view typed, fs::path& resolved) {
  std::string name(typed);
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.erase(0, 1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
  while (!name.empty() && (name.back() == '\\' || name.back() == '/')) name.pop_back();
  // "OLD\A.TXT" splits into "OLD\" and "A.TXT". The separator stays with the parent part, so that
  // "\A.TXT" gives "\", which is home, and "C:A.TXT" gives "C:", which is folder.
  const std::size_t cut = name.find_last_of("\\/:");
  const std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
  const std::string parentPart = cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
  if (last.empty() || last == "." || last == "..") return false;
  fs::path parent;
  if (parentPart.empty()) parent = folder;
  else if (!resolveInsideHome(home, folder, parentPart, parent)) return false;
  const fs::path spelled = platform::resolveDosName((parent / last).string());
  // Finding the spelling on disk may change the last part only; a result in another folder than
  // the one just checked is refused.
  if (spelled.parent_path() != parent) return false;
  resolved = spelled;
  return true;
}

std::string homeRelativeName(const fs::path& home, const fs::path& path) {
  if (!liesInside(home, path)) return plainText(path);
  const std::string h = plainText(home), p = plainText(path);
  // With home /home/al, /home/al/CAPTURE leaves "/CAPTURE" and home itself leaves nothing, which
  // becomes "\" below. When home is "/" nothing is cut, as that character is also the separator in
  // front of the name.
  std::string rest = p.substr(std::min(p.size(), h == "/" ? std::size_t{0} : h.size()));
  std::replace(rest.begin(), rest.end(), '/', '\\');
  if (rest.empty() || rest.front() != '\\') rest.insert(rest.begin(), '\\');
  return rest;
}
