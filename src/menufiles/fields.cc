#include "menufiles/fields.h"

#include <algorithm>

namespace modemenu {
namespace {

constexpr char kEndOfFile = 26;
constexpr char kQuote = '"';
constexpr char kFieldEnd = ',';
// What reading trims from the start of an unquoted field.
constexpr std::string_view kLeadingTrimmed = " \t";

// A field's bytes are gathered where it starts, in the bytes it is read from: no byte of a
// field lies before its own place there, so moving them down overwrites only bytes already
// read. The field is then bytes[start, start + size).
struct FieldSpan {
  std::size_t start = 0;
  std::size_t size = 0;
};

// Moves text[from, to) down to `write`, leaving out NUL bytes; gives the next place to write.
std::size_t moveDownWithoutNul(std::string& text, std::size_t from, std::size_t to,
                               std::size_t write) {
  for (std::size_t at = from; at < to;) {
    const std::size_t nul = std::min(text.find('\0', at), to);
    std::copy(text.begin() + static_cast<std::ptrdiff_t>(at),
              text.begin() + static_cast<std::ptrdiff_t>(nul),
              text.begin() + static_cast<std::ptrdiff_t>(write));
    write += nul - at;
    at = nul + 1;
  }
  return write;
}

// After a closing quote: blanks, then a comma or a line end that belongs to the field.
void consumeQuotedEnd(std::string_view text, std::size_t& position) {
  position = std::min(text.find_first_not_of(' ', position), text.size());
  if (position == text.size()) return;
  if (text[position] == kFieldEnd) {
    ++position;
  } else if (text[position] == '\r') {
    ++position;
    if (position < text.size() && text[position] == '\n') ++position;
  }
}

// `position` is at the opening quote.
FieldSpan readQuoted(std::string& text, std::size_t& position) {
  const std::size_t start = position + 1;
  const std::size_t close = text.find(kQuote, start);
  if (close == std::string::npos) {
    position = text.size();
    return {start, moveDownWithoutNul(text, start, text.size(), start) - start};
  }
  const std::size_t end = moveDownWithoutNul(text, start, close, start);
  position = close + 1;
  consumeQuotedEnd(text, position);
  return {start, end - start};
}

// `position` is at the field's first byte that is not a blank. Runs of ordinary bytes are
// moved whole.
FieldSpan readUnquoted(std::string& text, std::size_t& position) {
  std::size_t write = position;
  std::size_t at = position;
  std::size_t unmoved = at;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c != kFieldEnd && c != '\r' && c != '\n' && c != '\0') continue;
    if (c == '\r' && at > position && text[at - 1] == '\n') continue;  // kept, not an end
    write = moveDownWithoutNul(text, unmoved, at, write);
    unmoved = at + 1;
    if (c == kFieldEnd || c == '\r') break;
  }
  if (at == text.size()) write = moveDownWithoutNul(text, unmoved, at, write);
  FieldSpan span{position, write - position};
  if (at < text.size()) {
    const bool lineEnd = text[at] == '\r';
    ++at;
    if (lineEnd && at < text.size() && text[at] == '\n') ++at;
  }
  position = at;
  while (span.size > 0 && text[span.start + span.size - 1] == ' ') --span.size;
  while (span.size > 0 && kLeadingTrimmed.find(text[span.start]) != std::string_view::npos) {
    ++span.start;
    --span.size;
  }
  return span;
}

// The field that starts at `position` (blanks first skipped); nothing when only blanks are
// left. Moves `position` past the field.
std::optional<FieldSpan> nextSpan(std::string& text, std::size_t& position) {
  const std::size_t start = text.find_first_not_of(' ', position);
  if (start == std::string::npos) return std::nullopt;
  position = start;
  return text[start] == kQuote ? readQuoted(text, position) : readUnquoted(text, position);
}

// The field read from `bytes` as a string of its own. One larger than what is left after
// it takes the buffer over.
std::string takeField(std::string& bytes, std::size_t& position, FieldSpan span) {
  if (span.size <= bytes.size() - position) return bytes.substr(span.start, span.size);
  std::string rest = bytes.substr(position);
  std::string field = std::move(bytes);
  field.resize(span.start + span.size);
  field.erase(0, span.start);
  bytes = std::move(rest);
  position = 0;
  return field;
}

// Whether `line`, written with its line end, reads back as exactly `field` and nothing more.
bool readsBackAs(const std::string& line, std::string_view field) {
  if (line.find(kEndOfFile) != std::string::npos) return false;
  std::string text = line + "\r\n";
  std::size_t position = 0;
  const std::optional<FieldSpan> read = nextSpan(text, position);
  return read && text.compare(read->start, read->size, field) == 0 && position == text.size();
}

}  // namespace

FieldReader::FieldReader(std::string bytes) : bytes_(std::move(bytes)) {
  // Byte 26 ends the file for every purpose, so nothing after it is kept.
  bytes_.resize(std::min(bytes_.find(kEndOfFile), bytes_.size()));
}

std::optional<std::string> FieldReader::next() {
  const std::optional<FieldSpan> span = nextSpan(bytes_, position_);
  if (!span) return std::nullopt;
  lastEndedByComma_ = position_ > 0 && bytes_[position_ - 1] == kFieldEnd;
  return takeField(bytes_, position_, *span);
}

bool linesEndInLineFeedOnly(std::string_view bytes) {
  return bytes.find('\r') == std::string_view::npos && bytes.find('\n') != std::string_view::npos;
}

// A field holding a double quote can hold no comma, line feed, leading blank or tab or
// trailing blank, so the last form serves every field that needs it.
std::string writtenForm(std::string_view field) {
  std::string bare(field);
  if (readsBackAs(bare, field)) return bare;
  std::string quoted = kQuote + bare + kQuote;
  if (readsBackAs(quoted, field)) return quoted;
  // Blanks are skipped before the test for a quote, a tab is not; a carriage return right
  // after a line feed belongs to the field, and the line feed is dropped.
  std::string escaped = field.starts_with(kQuote) ? "\t" : "";
  for (const char c : field) {
    if (c == '\r') escaped += '\n';
    escaped += c;
  }
  return readsBackAs(escaped, field) ? escaped : bare;
}

TypedFieldFault typedFieldFault(std::string_view typed) {
  if (typed.find(kFieldEnd) != std::string_view::npos) return TypedFieldFault::Comma;
  // The quote is looked for behind every byte that reading trims from a field's start.
  const std::size_t first = typed.find_first_not_of(kLeadingTrimmed);
  if (first != std::string_view::npos && typed[first] == kQuote) {
    return TypedFieldFault::LeadingQuote;
  }
  return TypedFieldFault::None;
}

}  // namespace modemenu
