#pragma once

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "console/terminal/input_decoder.h"
#include "console/terminal/painter.h"
#include "console/terminal.h"
#include "console/terminal/terminal_owner.h"

namespace modemenu {

// The real terminal: the owner of its state, the decoder of what it sends and the painter
// of the picture, put together. The picture stands in the middle of a larger terminal; on
// one too small for it a notice asks for room, and keys are refused until there is, but
// Ctrl-C, which ends the program: takeKeys and waitForKeys then throw std::runtime_error
// saying the size, for main to report once the terminal is given back.
class TtyTerminal : public Terminal {
 public:
  // Takes the terminal over; throws std::runtime_error when there is none (TerminalOwner).
  TtyTerminal();
  ~TtyTerminal() override;
  TtyTerminal(const TtyTerminal&) = delete;
  TtyTerminal& operator=(const TtyTerminal&) = delete;

  void show(const ScreenModel& screen, CursorShape cursor) override;
  bool takeKey(InputQueue& inputs) override;
  void waitForKeys(InputQueue& inputs, std::optional<Clock::time_point> deadline) override;
  Clock::time_point now() override { return Clock::now(); }
  void beep() override;
  ProgramRun runProgram(const std::string& path, const std::vector<std::string>& argv) override;
  void endWith(std::string_view text) override { owner_.endWith(text); }
  // The program ends on `screen`: it is drawn only where it stays in sight afterwards (no
  // alternate screen), when the terminal is given back.
  void leaveOn(const ScreenModel& screen) override { keep(screen, CursorShape::Underline); }

 private:
  // The last picture asked for, kept so that it can be drawn again after a resize.
  struct ModelCopy {
    std::array<Cell, kRows * kColumns> cells{};
    Cell colourPair;  // the current one, as a blank in it
    int cursorRow = 1;
    int cursorColumn = 1;
    CursorShape cursor = CursorShape::Hidden;
  };

  void keep(const ScreenModel& screen, CursorShape cursor);
  void paint();
  void layOutPicture();
  void layOutSizeNotice();
  void attend();
  int look(int timeoutMs);
  bool readKey(DecodedInput& decoded, int& pending);
  void takeOneMore(InputQueue& inputs, std::size_t waiting, int pending);
  void accept(DecodedInput& decoded, InputQueue& inputs);
  std::optional<Click> onPicture(Click at) const;
  TerminalCell lookOf(const Cell& cell) const;
  Rendition renditionOf(const Cell& cell) const;
  TerminalCell blankLook() const;

  TerminalOwner owner_;  // first made and last gone: every other part works on its terminal
  InputDecoder decoder_;
  Painter painter_;
  ModelCopy picture_;
  bool havePicture_ = false;
  bool noticeShown_ = false;
  bool canHideCursor_ = true;
  std::array<TerminalCell, 256> glyphs_;  // each code page 437 byte as the terminal shows it
  std::array<Rendition, 32 * 8> renditions_;  // each colour pair, by fg * 8 + bg
  std::vector<TerminalCell> wanted_;    // the picture (or notice) as the last paint asked for it
  Placement placement_;                 // where it stands on the terminal
  std::pair<int, int> cursorPlace_;  // where on the terminal the cursor belongs, from 0
};

}  // namespace modemenu
