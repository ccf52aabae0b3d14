#pragma once

// What the fuzz targets share: a private working directory, plain file access that does
// not go through the file layer under test, and an area read apart from the program.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "console/disk/disk.h"
#include "console/failure.h"
#include "menufiles/submenu_file.h"
#include "temp_dir.h"

namespace modemenu::fuzz {

// Makes a fresh temporary directory and moves into it. The fuzzer runs for the life of the
// process, so the directory goes when the process does.
inline void enterPrivateDirectory() { static const test::TempDir directory; }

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

// Reads an area file through a disk of its own; nothing when it cannot be read.
inline std::optional<modemenu::Submenu> readArea(const std::string& fileName) {
  try {
    return modemenu::readSubmenu(modemenu::Disk(), fileName);
  } catch (const modemenu::Failure&) {
    return std::nullopt;
  }
}

// The bytes of an area as the program writes it when every field is written bare.
inline std::string bareBytes(const modemenu::Submenu& submenu) {
  std::string bytes = submenu.title + "\r\n";
  for (const modemenu::ModeEntry& entry : submenu.entries) {
    bytes += entry.modeFileName + "\r\n" + entry.description + "\r\n";
  }
  return bytes;
}

// Stops the run with a message the fuzzer keeps beside the input that caused it.
[[noreturn]] inline void fault(const std::string& what) {
  std::fprintf(stderr, "FAULT: %s\n", what.c_str());
  std::abort();
}

}  // namespace modemenu::fuzz
