/*
 * Turns the terminal's raw input into the keys that screens wait for, and draws through one shared
 * screen model. Input goes from the terminal into the queue keys_, which holds keys and clicks in
 * order of arrival; the waits take from its front, and the pauses measure its growth. nextInput is
 * the base of the blocking waits: nextKey drops clicks from it, while nextMenuKey turns clicks,
 * Alt digits and Esc digits into function keys. The screen is shown only when a wait finds no
 * input, so typed-ahead keys are answered without redrawing.
 */
#include "console/console.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "console/text.h"

namespace modemenu {
namespace {

constexpr auto kEscapeDigitTime = std::chrono::seconds(1);

// F1..F10 for the digits 1..9 and 0; 0 for any other key.
int digitKeyNumber(const KeyName& key) {
  if (key.size() != 1 || key[0] < '0' || key[0] > '9') return 0;
  return key[0] == '0' ? 10 : key[0] - '0';
}

// F1..F10 for Alt with 1..9 and 0; 0 for any other key.
int altDigitKeyNumber(const KeyName& key) {
  if (!isExtended(key)) return 0;
  const int code = static_cast<unsigned char>(key[1]);
  // Alt1 + 9 is the code for Alt with 0, so it gives 10, for F10.
  return (code >= scan::Alt1 && code <= scan::Alt1 + 9) ? code - scan::Alt1 + 1 : 0;
}

bool onScreen(Click at) {
  return at.row >= 1 && at.row <= kRows && at.column >= 1 && at.column <= kColumns;
}

}  // namespace

Console::Console(Terminal& terminal, std::string commandLine)
    : terminal_(terminal), commandLine_(std::move(commandLine)) {}

KeyName Console::pollKey() {
  while (takeArrivedInput()) {
    KeyOrClick input = std::move(keys_.front());
    keys_.pop_front();
    if (KeyName* key = std::get_if<KeyName>(&input)) return std::move(*key);
  }
  return {};
}

bool Console::takeArrivedInput() {
  while (keys_.empty()) {
    if (!terminal_.takeKey(keys_)) return false;
  }
  return true;
}

void Console::printKeyLabel(int key, std::string_view text) {
  // The tag marks the cells printed while it is set; without the reset to 0, later text would
  // answer clicks as this label.
  screen_.setKeyTag(key);
  screen_.printText(text);
  screen_.setKeyTag(0);
}

void Console::printKeyLabelLine(int key, std::string_view text) {
  printKeyLabel(key, text);
  screen_.lineEnd();
}

std::optional<KeyOrClick> Console::nextInput(std::optional<Terminal::Clock::time_point> deadline,
                                        CursorShape cursor) {
  // Input that already waits is returned even when the deadline has passed.
  if (!takeArrivedInput()) {
    show(cursor);
    while (keys_.empty()) {
      if (deadline && terminal_.now() >= *deadline) return std::nullopt;
      terminal_.waitForKeys(keys_, deadline);
    }
  }
  KeyOrClick input = std::move(keys_.front());
  keys_.pop_front();
  return input;
}

std::optional<KeyName> Console::nextKey(std::optional<Terminal::Clock::time_point> deadline,
                                        CursorShape cursor) {
  for (;;) {
    // The same deadline serves each pass, so clicks do not lengthen the wait.
    std::optional<KeyOrClick> input = nextInput(deadline, cursor);
    if (!input) return std::nullopt;
    if (KeyName* key = std::get_if<KeyName>(&*input)) return std::move(*key);
  }
}

KeyName Console::waitKey() { return *nextKey(std::nullopt); }

KeyName Console::waitMenuKey() {
  KeyName key;
  {
    // The inner block clears the flag before the clicks are erased, and also when the wait ends by
    // an exception.
    WaitFlag waiting(terminal_, &Terminal::setMenuKeyWait);
    key = nextMenuKey();
  }
  // A click still waiting was made on this screen; no later wait may take it for its own.
  std::erase_if(keys_,
                [](const KeyOrClick& input) { return std::holds_alternative<Click>(input); });
  return key;
}

KeyName Console::nextMenuKey() {
  for (;;) {
    KeyOrClick input = *nextInput(std::nullopt);
    if (const Click* click = std::get_if<Click>(&input)) {
      const int n = onScreen(*click) ? screen_.keyTag(click->row, click->column) : 0;
      if (n != 0) return functionKey(n);
      continue;  // a click beside every label
    }
    KeyName key = std::get<KeyName>(std::move(input));
    if (int n = altDigitKeyNumber(key)) return functionKey(n);
    if (key != characterKey(key::Escape)) return key;
    // These screens ignore Esc, so it can wait for the digit that may follow it.
    std::optional<KeyOrClick> next = nextInput(terminal_.now() + kEscapeDigitTime);
    if (!next) continue;
    if (const KeyName* digit = std::get_if<KeyName>(&*next)) {
      if (int n = digitKeyNumber(*digit)) return functionKey(n);
    }
    // Not a digit, so the Esc is dropped and this input is handled afresh: Esc then x gives x, and
    // a second Esc starts a new pair.
    keys_.push_front(std::move(*next));
  }
}

void Console::pause(int seconds) {
  // The PC clock ticks 18.2 times a second: s * 18 + s / 5 ticks (2 seconds are 36).
  const int ticks = seconds * 18 + static_cast<int>(std::lrint(seconds / 5.0));
  // The 36 ticks of 2 seconds last 36 / 18.2, about 1.978 seconds.
  const auto deadline = terminal_.now() + std::chrono::microseconds(
                                              static_cast<long long>(ticks * 1'000'000 / 18.2));
  terminal_.takeKeys(keys_);  // keys already waiting do not end the pause
  show();
  const std::size_t waiting = keys_.size();
  while (keys_.size() == waiting && terminal_.now() < deadline) {
    terminal_.waitForKeys(keys_, deadline);
  }
}

void Console::pauseDroppingKey(int seconds) {
  terminal_.takeKeys(keys_);
  // Counted after the terminal's waiting keys are taken in, so keys typed before the pause survive
  // and whatever is queued behind them goes.
  const auto waiting = static_cast<std::ptrdiff_t>(keys_.size());
  pause(seconds);
  if (std::ssize(keys_) > waiting) keys_.erase(keys_.begin() + waiting);
}

void Console::restWhileBusy(Terminal::Clock::time_point until, bool dropKeys,
                            bool hideCursor) {
  const std::size_t kept = keys_.size();
  if (hideCursor) show(CursorShape::Hidden);
  while (terminal_.now() < until) terminal_.waitForKeys(keys_, until);
  if (dropKeys) keys_.resize(kept);
}

void Console::runCommand(std::string_view commandLine) {
  show();
  runShellCommand(*this, commandLine);
  if (screen_.cursorRow() == kRows) screen_.lineEnd();
}

std::string Console::commandTail() const {
  // For an empty or all-blank line the search gives npos, on which substr would throw; the clamp
  // to the size gives an empty tail instead.
  return upperCased(commandLine_.substr(std::min(commandLine_.find_first_not_of(' '),
                                                 commandLine_.size())));
}

void Console::endProgram(int status, std::string report) {
  // Being an exception, this unwinds the callers, so their destructors run before the program
  // ends, provided it is caught.
  throw ProgramEnd{status, std::move(report)};
}

}  // namespace modemenu
