#pragma once
// What a folder holds, for tests that must show that a refused operation
// made or changed nothing: every entry below it, links not followed, with
// its kind and its content or link target.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace qrltest {

inline std::string fileContent(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::map<std::string, std::string> folderSnapshot(const std::string& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
    const std::string name = e.path().string();
    if (e.is_symlink()) {
      entries[name] = "link " + fs::read_symlink(e.path()).string();
    } else if (e.is_directory()) {
      entries[name] = "folder";
    } else {
      entries[name] = "file " + fileContent(name);
    }
  }
  return entries;
}

}  // namespace qrltest
