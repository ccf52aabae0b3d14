#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "console/terminal.h"

namespace modemenu {

// The bytes a terminal sends for a key, and the key they give.
struct KeySequence {
  std::string bytes;
  KeyName key;
};

// The keys the loaded terminfo description names (function keys, cursor keys and their
// modified forms), with the cursor keys' other form (ESC [ for ESC O) that a terminal sends
// while its keypad is not in application mode.
std::vector<KeySequence> terminfoKeys();

// What some bytes from the terminal come to: keys and left-button presses in the order they
// came (a press at the terminal's cell, row and column from 1), and how many characters
// had no code page 437 glyph that may be typed.
struct DecodedInput {
  std::vector<KeyOrClick> inputs;
  int refused = 0;
};

// Turns the bytes a terminal sends into keys and clicks. A sequence cut off at the end of
// the bytes is held back until more come, or until `flush` says no more will. Besides the
// sequences it is given, it knows the usual forms of the modified cursor and editing keys.
class InputDecoder {
 public:
  InputDecoder(const std::vector<KeySequence>& sequences, bool utf8);

  void decode(std::string_view bytes, DecodedInput& out);
  // Whether the end of the last bytes may be the start of a longer sequence.
  bool holding() const { return !held_.empty(); }
  // Takes what is held back as it stands: ESC alone is the Esc key, ESC and a character is
  // Alt with it, a longer cut-off sequence is dropped.
  void flush(DecodedInput& out);

 private:
  // Decode the character at `at`; each returns the bytes used, or 0 when they are cut off.
  std::size_t decodeCharacter(std::string_view bytes, std::size_t at, DecodedInput& out) const;
  void decodeSequence(std::string_view sequence, DecodedInput& out) const;

  std::unordered_map<std::string, KeyName> keys_;
  bool utf8_;
  std::string held_;
};

}  // namespace modemenu
