/*
 * Resolves a DOS path one name at a time, each looked up in the host directory that the names
 * before it have produced. A name with no match is kept as written, so the same mapping serves
 * files that are yet to be created. A drive other than C yields nothing.
 */
#include "platform/dos_path.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <vector>

namespace platform {

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `name` but for case; `name` itself when none does.
std::string find_name(const std::string& dir, const std::string& name) {
  const std::string exact = dir.empty() ? name : dir + "/" + name;
  // An exact match wins before the directory is scanned, so DATA and data side by side are each
  // reached by their own spelling.
  if (name == "." || name == ".." || exists(exact)) return name;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return name;
  std::string found = name;
  while (const dirent* entry = readdir(d)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

std::vector<std::string> split_names(const std::string& path) {
  std::vector<std::string> names;
  std::string name;
  for (char ch : path) {
    if (ch == '\\' || ch == '/') {
      if (!name.empty()) names.push_back(name);
      name.clear();
    } else {
      name.push_back(ch);
    }
  }
  if (!name.empty()) names.push_back(name);
  return names;
}

}  // namespace

std::optional<std::string> map_dos_path(const std::string& dos_path,
                                        const std::string& c_drive_dir) {
  std::string rest = dos_path;
  std::string host;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (std::toupper(static_cast<unsigned char>(rest[0])) != 'C' || c_drive_dir.empty()) {
      return std::nullopt;
    }
    host = c_drive_dir;
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    rest = rest.substr(2);
  }
  // With c_drive_dir "/srv/c/" and the path "c:\qrx\A.TXT", host starts as "/srv/c", becomes
  // "/srv/c/QRX" if the entry is spelled so, and A.TXT is then sought in there.
  for (const std::string& name : split_names(rest)) {
    const std::string matched = find_name(host, name);
    host = host.empty() ? matched : (host == "/" ? "/" + matched : host + "/" + matched);
  }
  if (host.empty()) return std::nullopt;
  return host;
}

}  // namespace platform
