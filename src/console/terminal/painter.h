#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace modemenu {

// How a terminal draws a cell: its colours as the terminal numbers them (-1: the terminal's
// own default, as on a terminal without colour) and its attributes.
struct Rendition {
  std::int8_t fg = -1;
  std::int8_t bg = -1;
  bool bold : 1 = false;
  bool blink : 1 = false;
  bool reverse : 1 = false;
  bool operator==(const Rendition&) const = default;
};

// One cell as the terminal is to show it. `glyph` is a Unicode character on a UTF-8
// terminal and a byte of the terminal's own character set otherwise; with `lineDrawing` it
// is a byte of the terminal's line-drawing set.
struct TerminalCell {
  char32_t glyph = U' ';
  bool lineDrawing = false;
  Rendition rendition;
  bool operator==(const TerminalCell&) const = default;
};

// Whether two cells look the same on the screen: a blank shows only its background (its
// foreground too when reversed).
inline bool looksAlike(const TerminalCell& a, const TerminalCell& b) {
  if (a.glyph == U' ' && b.glyph == U' ') {
    const Rendition& x = a.rendition;
    const Rendition& y = b.rendition;
    return x.reverse == y.reverse && (x.reverse ? x.fg == y.fg : x.bg == y.bg);
  }
  return a == b;
}

// The terminal's control strings for what the painter does, as its terminfo description
// gives them; empty where it has none. Parameterised strings are filled in by tiparm.
struct TerminalStrings {
  std::string cursorAddress;    // cup: row and column, from 0
  std::string cursorHome;       // home
  std::string columnAddress;    // hpa: column, from 0
  std::string cursorRight;      // cuf: by a count
  std::string cursorLeft;       // cub: by a count
  std::string cursorDown;       // cud: by a count
  std::string cursorUp;         // cuu: by a count
  std::string cursorLeftOne;    // cub1
  std::string cursorRightOne;   // cuf1
  std::string cursorUpOne;      // cuu1
  std::string carriageReturn;   // cr
  std::string lineFeed;         // cud1: one row down (and maybe to the first column)
  bool lineFeedKeepsColumn = false;  // ... and only down: the column stays
  std::string clearScreen;      // clear: every cell blank, cursor home
  std::string eraseCharacters;  // ech: a count of cells blank from the cursor on
  std::string eraseLine;        // el: the cells from the cursor to the end of its row blank
  std::string tab;              // ht: on to the next tab stop
  int tabStops = 0;             // it: the columns between tab stops as the terminal starts
  std::string repeat;           // rep: a character (first), then written a count of times
  std::string attributesOff;    // sgr0: attributes and colours back to the defaults
  std::string bold;
  std::string blink;
  std::string reverse;
  std::string foreground;       // setaf, or setf when swappedColours
  std::string background;       // setab, or setb when swappedColours
  bool swappedColours = false;  // setf and setb number red and blue the other way round
  std::string lineDrawingOn;    // smacs
  std::string lineDrawingOff;   // rmacs
  std::string wrapOff;          // rmam
  std::string wrapOn;           // smam
  bool autoWrap = false;        // am: a character in the last column moves the cursor on
  bool deferredWrap = false;    // xenl: ... only when the next character comes
  bool erasesInColour = false;  // bce: erased cells take the current background
  bool utf8 = true;             // glyphs go out as UTF-8, else as single bytes
};

// A parameterised string of the usual form: text around one or two decimal parameters,
// the first before the second, perhaps each one more than given (%i). Its length is
// worked out and it is filled in by arithmetic; any other form goes to terminfo.
class ParameterisedString {
 public:
  ParameterisedString() = default;
  explicit ParameterisedString(std::string format);

  bool empty() const { return format_.empty(); }
  std::size_t length(int a, int b = 0) const;
  void append(std::string& bytes, int a, int b = 0) const;

 private:
  std::string format_;
  bool usual_ = false;
  int increment_ = 0;
  std::string texts_[3];  // before the first parameter, between the two, after the last
  int parameters_ = 0;
};

// Where a picture stands on the terminal: its rows and columns from `top` and `left` (from
// 0) on a terminal of `lines` x `columns`; every cell outside it is blank.
struct Placement {
  int lines = 0;
  int columns = 0;
  int top = 0;
  int left = 0;
  int height = 0;
  int width = 0;
  bool operator==(const Placement&) const = default;
};

// The last column (from 0) of a row of `columns` that a repeat by rep meant to end in column
// `last` may end in, on any terminal: libvterm (0.1.4), which cannot be told from the
// terminals it stands in for, miscounts a repeat that ends just before the last column.
int repeatReach(int last, int columns);

// Works out the bytes that bring the terminal from what it shows to a wanted picture:
// only the cells that look different are drawn, in reading order, each reached by the
// shortest cursor move the terminal offers and drawn with the fewest attribute changes.
// Where much changes, it also tries the cells grouped by look, and clearing the screen
// and drawing it afresh, and sends the shortest of these.
// It holds cells for the picture alone, so a huge terminal costs no more than its picture.
class Painter {
 public:
  Painter() : Painter(TerminalStrings{}) {}
  explicit Painter(TerminalStrings strings);

  // Forgets what the terminal shows, the cursor and the rendition: the next paint clears
  // the screen and draws it whole.
  void forget() { known_ = false; }

  // The bytes that make the terminal show `wanted` (row by row) where `placement` puts it,
  // and blanks elsewhere. With `cursor` (row and column from 0, on the whole terminal) the
  // cursor is left there; without, anywhere.
  std::string paint(const std::vector<TerminalCell>& wanted, const Placement& placement,
                    std::optional<std::pair<int, int>> cursor);
  // The same where `wanted` fills the whole terminal of `lines` x `columns`.
  std::string paint(const std::vector<TerminalCell>& wanted, int lines, int columns,
                    std::optional<std::pair<int, int>> cursor) {
    return paint(wanted, Placement{lines, columns, 0, 0, lines, columns}, cursor);
  }
  // The bytes that leave the terminal drawing in `rendition` with its default character
  // set, for a program that writes next.
  std::string handOver(const Rendition& rendition);

 private:
  struct Position {
    int row = 0;
    int column = 0;
  };

  enum class Order { Reading, ByLook };
  int changedCells() const;
  void drawDifferences(std::optional<std::pair<int, int>> cursor, Order order);
  bool afreshMayBeShorter() const;
  void startAfresh(const std::vector<TerminalCell>& wanted);
  void blankOutside();
  static Rendition commonBlank(const std::vector<TerminalCell>& wanted);
  Position positionOf(int index) const;
  const TerminalCell& shownAt(Position at) const;
  int paintCell(int index);  // returns how many cells it painted
  int eraseBlanks(int index);
  int blankRun(int index) const;
  bool blanksReachRowEnd(int index) const;
  int repeatAlong(int index);
  int repeatRun(int index) const;
  std::size_t writingCost(int from, int to) const;
  void moveTo(Position target, bool glyphFollows);
  std::size_t relativeMove(Position target, std::string* bytes) const;
  std::size_t returnDown(Position target, std::string* bytes) const;
  static std::size_t steps(const ParameterisedString& byCount, const std::string& one, int n,
                           std::string* bytes);
  std::size_t rightward(int from, int to, const std::string& one, std::string* bytes) const;
  bool fillsGap(Position target, std::string& bytes) const;
  void useRendition(const TerminalCell& look);
  void setRendition(const Rendition& target);
  void setLineDrawing(bool on);
  void putGlyph(int index, const TerminalCell& look, bool wraps);
  void advance(int cells, bool wraps);
  void appendGlyph(std::string& bytes, const TerminalCell& look) const;
  std::size_t glyphBytes(const TerminalCell& look) const;
  std::string colourString(bool foreground, int number) const;
  int colour(int number) const;

  // The strings with their parameterised forms prepared, shared by the copies that weigh
  // one way of drawing against another.
  struct Prepared : TerminalStrings {
    explicit Prepared(TerminalStrings strings);
    ParameterisedString address;
    ParameterisedString column;
    ParameterisedString right;
    ParameterisedString left;
    ParameterisedString down;
    ParameterisedString up;
    ParameterisedString erase;
    // rep's bytes after the character for it repeated `count` more times; empty where the
    // entry's rep does not start with the character itself.
    const std::string& repeatAfter(int count) const;
    bool canRepeat = false;
    mutable std::vector<std::string> repeats;  // by count, filled in at their first use
    // The colour strings of the colours 0 to 15, filled in at their first use.
    mutable std::array<std::optional<std::string>, 16> foregrounds;
    mutable std::array<std::optional<std::string>, 16> backgrounds;
  };

  std::shared_ptr<const Prepared> strings_;
  std::string out_;
  const std::vector<TerminalCell>* wanted_ = nullptr;
  std::vector<TerminalCell> shown_;  // the picture's cells as the terminal shows them
  TerminalCell shownOutside_;        // every cell outside the picture
  Placement placement_;
  bool known_ = false;
  // The cursor, where known; `pendingWrap`: it stands in the last column, and the next
  // character goes to the start of the next row.
  std::optional<Position> cursor_;
  bool pendingWrap_ = false;
  std::optional<Rendition> rendition_;
  bool lineDrawingOn_ = false;
};

}  // namespace modemenu
