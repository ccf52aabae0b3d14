#pragma once

// What both fuzz targets share: a private working directory and plain file access that
// does not go through the file layer under test.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace modemenu::fuzz {

// Makes a fresh directory under the system's temporary one and moves into it. The fuzzer
// runs for the life of the process, so the directory goes when the process does.
inline void enterPrivateDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "modemenu-fuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  std::filesystem::current_path(pattern);
  static const std::filesystem::path made = pattern;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(made, ignored);
  });
}

// Removes every entry of the current directory, read-only ones included.
inline void emptyDirectory() {
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    std::error_code ignored;
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

inline void writeFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::abort();
}

inline std::optional<std::string> readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// What reading keeps of a field written as a line: no leading blanks and tabs, no trailing
// blanks.
inline std::string trimmedAsRead(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  text.erase(0, std::min(text.find_first_not_of(" \t"), text.size()));
  return text;
}

// Stops the run with a message the fuzzer keeps beside the input that caused it.
[[noreturn]] inline void fault(const std::string& what) {
  std::fprintf(stderr, "FAULT: %s\n", what.c_str());
  std::abort();
}

}  // namespace modemenu::fuzz
