#pragma once

// The field grammar of the menu files, as pure functions over bytes: how a file's bytes
// split into fields, the form in which a field is written so that it reads back as itself,
// and what a typed field may hold. Every reader and writer of the files goes through here.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace modemenu {

// What ends every line the program writes.
inline constexpr std::string_view kLineEnd = "\r\n";

// The fields of one file's bytes, taken one at a time from the front.
//
// Blanks before a field are skipped; a field whose first other byte is a double quote runs
// to the next quote, line ends and commas included; any other field runs to the first comma
// or carriage return, a line feed inside it dropped, its leading blanks and tabs and its
// trailing blanks trimmed. A comma, or a carriage return with the line feed after it, ends
// a field and is consumed. NUL bytes are dropped, and byte 26 ends the file.
class FieldReader {
 public:
  explicit FieldReader(std::string bytes);

  // The next field; none when only blanks are left. A field longer than what is left after
  // it takes the buffer over, so that a huge field is held once, not twice.
  std::optional<std::string> next();
  // Whether the field next() gave last was ended by a comma, so that the next field starts
  // on the same line.
  bool lastEndedByComma() const { return lastEndedByComma_; }
  // The bytes not read yet, up to a byte 26.
  std::string_view rest() const;

 private:
  std::string bytes_;
  std::size_t position_ = 0;
  bool lastEndedByComma_ = false;
};

// Follows the start of a file as more of it is read, until it holds the file's first
// `count` fields whole: no byte after it could change them or where they end. So a reader
// that wants only those fields need read no further.
class FieldsInFront {
 public:
  explicit FieldsInFront(std::size_t count) : left_(count) {}
  // Whether `front`, the file's first bytes, holds them all; each call gives a longer start
  // of the same file, and the search goes on where the last one stopped.
  bool holdAll(std::string_view front);

 private:
  std::size_t left_;            // fields not yet known whole
  std::size_t fieldStart_ = 0;  // where the first of them starts, blanks before it included
  std::size_t searched_ = 0;    // how far it has been searched for its end
};

// Whether the lines of `bytes` end in a line feed alone, as text editors of this platform
// write them: a line feed and no carriage return anywhere. Such a file reads as one field.
bool linesEndInLineFeedOnly(std::string_view bytes);

// The line (without its line end) that reads back as exactly `field` and nothing more: bare
// when that reads back, else in quotes, else bare with a line feed before each carriage
// return and a tab before a leading quote. Every field a FieldReader gives has such a form;
// anything else is written bare.
std::string writtenForm(std::string_view field);

// Why text typed in the editor, written bare as typed, would not read back as a field of
// its own: a comma ends it early, or a leading double quote makes it a quoted field that
// runs on across line ends. A typed text holds no byte below 32, so these are the only ways.
enum class TypedFieldFault { None, Comma, LeadingQuote };
TypedFieldFault typedFieldFault(std::string_view typed);

}  // namespace modemenu
