#include "menufiles/fields.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace modemenu {
namespace {

constexpr char kEndOfFile = 26;
constexpr char kQuote = '"';
constexpr char kFieldEnd = ',';
// What reading trims from the start of an unquoted field.
constexpr std::string_view kLeadingTrimmed = " \t";

// The first byte of `text` at or after `from` that is one of `Set` (with `kOneOf`) or none
// of them (without), or text.size(). It compares 16 bytes at once, which the compiler turns
// into vector instructions, so a long field is searched about as fast as memchr searches
// for a single byte.
template <bool kOneOf, char... Set>
std::size_t findFirst(std::string_view text, std::size_t from) {
  using Block = unsigned char __attribute__((vector_size(16)));
  constexpr std::size_t kBlock = sizeof(Block);
  const auto hitsAt = [&text](std::size_t at) {
    Block bytes;
    std::memcpy(&bytes, text.data() + at, kBlock);
    const auto inSet = ((bytes == static_cast<unsigned char>(Set)) | ...);
    return kOneOf ? inSet : ~inSet;
  };
  using Hits = decltype(hitsAt(0));
  constexpr std::size_t kWords = kBlock / sizeof(std::uint64_t);
  const auto words = [](const Hits& hits) {
    std::array<std::uint64_t, kWords> words;
    std::memcpy(words.data(), &hits, kBlock);
    return words;
  };
  // The first byte of `Set` in the block at `at`, or npos.
  const auto firstIn = [&](std::size_t at) {
    const auto hits = words(hitsAt(at));
    for (std::size_t w = 0; w < kWords; ++w) {
      if (hits[w] == 0) continue;
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(hits[w])
                                                                  : std::countl_zero(hits[w]);
      return at + 8 * w + static_cast<std::size_t>(bit) / 8;
    }
    return std::string_view::npos;
  };
  std::size_t at = from;
  // One block first, as most fields are short; then four at once, so that a long field
  // costs one branch in 64 bytes.
  if (at + kBlock <= text.size()) {
    if (const std::size_t hit = firstIn(at); hit != std::string_view::npos) return hit;
    at += kBlock;
  }
  for (; at + 4 * kBlock <= text.size(); at += 4 * kBlock) {
    const auto any = words(hitsAt(at) | hitsAt(at + kBlock) | hitsAt(at + 2 * kBlock) |
                           hitsAt(at + 3 * kBlock));
    if (std::ranges::any_of(any, [](std::uint64_t word) { return word != 0; })) break;
  }
  for (; at + kBlock <= text.size(); at += kBlock) {
    if (const std::size_t hit = firstIn(at); hit != std::string_view::npos) return hit;
  }
  for (; at < text.size(); ++at) {
    if (((text[at] == Set) || ...) == kOneOf) return at;
  }
  return at;
}

template <char... Set>
std::size_t findAny(std::string_view text, std::size_t from) {
  return findFirst<true, Set...>(text, from);
}

template <char... Set>
std::size_t findNone(std::string_view text, std::size_t from) {
  return findFirst<false, Set...>(text, from);
}

// A field's bytes are gathered where it starts, in the bytes it is read from: no byte of a
// field lies before its own place there, so moving them down overwrites only bytes already
// read. The field is then bytes[start, start + size).
struct FieldSpan {
  std::size_t start = 0;
  std::size_t size = 0;
};

// Moves text[from, to) down to `write`; gives the next place to write.
std::size_t moveDown(std::string& text, std::size_t from, std::size_t to, std::size_t write) {
  if (write != from) std::memmove(text.data() + write, text.data() + from, to - from);
  return write + (to - from);
}

// Whether `at` is the end of the bytes: their physical end, or a byte 26, which is cut off
// there with all after it.
bool endsBytes(std::string& text, std::size_t at) {
  if (at < text.size() && text[at] != kEndOfFile) return false;
  text.resize(at);
  return true;
}

// Whether the carriage return at `at` belongs to the unquoted field that starts at `start`
// instead of ending it: it follows a line feed met inside the field.
bool keptCarriageReturn(std::string_view text, std::size_t start, std::size_t at) {
  return at > start && text[at - 1] == '\n';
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

// `position` is at the opening quote. NUL bytes are left out as the field is gathered.
FieldSpan readQuoted(std::string& text, std::size_t& position) {
  const std::size_t start = position + 1;
  std::size_t write = start;
  for (std::size_t at = start;;) {
    const std::size_t unmoved = at;
    at = findAny<kQuote, '\0', kEndOfFile>(text, at);
    write = moveDown(text, unmoved, at, write);
    if (endsBytes(text, at)) {
      position = at;
      break;
    }
    if (text[at] == kQuote) {
      position = at + 1;
      consumeQuotedEnd(text, position);
      break;
    }
    at = findNone<'\0'>(text, at);
  }
  return {start, write - start};
}

// `position` is at the field's first byte that is not a blank. Runs of ordinary bytes are
// moved whole; line feeds and NUL bytes are left out between them.
FieldSpan readUnquoted(std::string& text, std::size_t& position) {
  std::size_t write = position;
  std::size_t unmoved = position;
  std::size_t at = position;
  for (;;) {
    at = findAny<kFieldEnd, '\r', '\n', '\0', kEndOfFile>(text, at);
    if (at < text.size() && text[at] == '\r' && keptCarriageReturn(text, position, at)) {
      ++at;
      continue;
    }
    write = moveDown(text, unmoved, at, write);
    if (endsBytes(text, at) || text[at] == kFieldEnd || text[at] == '\r') break;
    at = unmoved = findNone<'\n', '\0'>(text, at);
  }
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
  const std::size_t start = std::min(text.find_first_not_of(' ', position), text.size());
  if (endsBytes(text, start)) return std::nullopt;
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

// Byte 26 ends the file for every purpose: the reader cuts the bytes off there when it
// meets it, so that no pass over all of them is needed first.
FieldReader::FieldReader(std::string bytes) : bytes_(std::move(bytes)) {}

std::string_view FieldReader::rest() const {
  const std::string_view rest = std::string_view(bytes_).substr(position_);
  return rest.substr(0, rest.find(kEndOfFile));
}

std::optional<std::string> FieldReader::next() {
  const std::optional<FieldSpan> span = nextSpan(bytes_, position_);
  if (!span) return std::nullopt;
  lastEndedByComma_ = position_ > 0 && bytes_[position_ - 1] == kFieldEnd;
  return takeField(bytes_, position_, *span);
}

bool FieldsInFront::holdAll(std::string_view front) {
  for (; left_ > 0; --left_) {
    const std::size_t start = front.find_first_not_of(' ', fieldStart_);
    if (start == std::string_view::npos) return false;
    if (front[start] == kEndOfFile) return true;
    const bool quoted = front[start] == kQuote;
    const std::size_t from = std::max(searched_, start + quoted);
    std::size_t end = quoted ? findAny<kQuote, kEndOfFile>(front, from)
                             : findAny<kFieldEnd, '\r', kEndOfFile>(front, from);
    while (!quoted && end < front.size() && front[end] == '\r' &&
           keptCarriageReturn(front, start, end)) {
      end = findAny<kFieldEnd, '\r', kEndOfFile>(front, end + 1);
    }
    searched_ = end;
    if (end == front.size()) return false;
    if (front[end] == kEndOfFile) return true;
    if (quoted) end = std::min(front.find_first_not_of(' ', end + 1), front.size());
    // What ends the field is consumed with it: a carriage return takes a line feed after it.
    if (end + 1 >= front.size()) return false;
    if (front[end] == kEndOfFile) return true;
    if (front[end] == kFieldEnd || front[end] == '\r') ++end;
    if (front[end - 1] == '\r' && front[end] == '\n') ++end;
    fieldStart_ = searched_ = end;
  }
  return true;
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
