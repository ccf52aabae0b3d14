// modemenu_terminal_bench: the built program measured as a whole process beside dialog's and
// whiptail's --menu, all in the same 80 x 25 pseudo-terminal read back through libvterm, in
// alternating runs. docs/performance.md says what each figure means.
//
//   modemenu_terminal_bench --binary build/modemenu --demo demo [--dialog /usr/bin/dialog]
//                           [--whiptail /usr/bin/whiptail]
//                           [--floor build/modemenu_terminfo_floor] [--before OTHER_BUILD]
//                           [--runs 5] [--idle 10]

#include <fcntl.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "pty_program.h"
#include "screen_tour.h"
#include "temp_dir.h"
#include "terminal_floor.h"

namespace modemenu::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kTimeout{10000};
// Output that pauses this long has ended: the picture and whatever follows it are sent.
constexpr milliseconds kQuiet{150};
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // the PC's colour numbers as ANSI's

struct Options {
  fs::path binary;
  fs::path demo;
  fs::path dialog = "/usr/bin/dialog";
  fs::path whiptail = "/usr/bin/whiptail";
  fs::path floor;   // the terminfo floor program; beside the binary when not given
  fs::path before;  // an earlier build of the program, measured beside it when given
  int runs = 5;
  int idleSeconds = 10;
};

// ---- The pictures, from the screen model ----

struct MenuText {
  std::string heading;
  std::vector<std::pair<std::string, std::string>> items;  // "F1", its text
};

// The heading and the function-key lines of a framed menu picture.
MenuText menuText(const ScreenModel& picture) {
  auto inner = [&](int row) {
    std::string text = picture.rowBytes(row).substr(1, kColumns - 2);
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
  };
  MenuText menu{inner(2), {}};
  for (int row = 4; row < kRows; ++row) {
    // A key line: "F", digits, a colon, then blanks and its text (or nothing).
    const std::string text = inner(row);
    const std::size_t colon = text.find(':');
    if (colon < 2 || text[0] != 'F' ||
        text.find_first_not_of("0123456789", 1) != colon) {
      continue;
    }
    const std::size_t start = text.find_first_not_of(' ', colon + 1);
    if (start == colon + 1) continue;  // text right after the colon is no key line
    menu.items.push_back({text.substr(0, colon),
                          start == std::string::npos ? std::string() : text.substr(start)});
  }
  return menu;
}

// ---- A program in a pseudo-terminal ----

struct CellLook {
  std::string text;
  int fg = -1;  // palette index; -1 for the default
  int bg = -1;
  bool blink = false;
  bool operator==(const CellLook&) const = default;
};

bool sameToTheEye(const CellLook& a, const CellLook& b) {
  if (a.text == " " && b.text == " ") return a.bg == b.bg;
  return a == b;
}

// A program on the tests' pseudo-terminal, with what the measures need: the bytes it wrote,
// when the last came, and which cells they drew.
class PtyProgram {
 public:
  PtyProgram(std::vector<std::string> argv, const fs::path& directory)
      : started_(Clock::now()),
        program_(optionsFor(std::move(argv), directory), callbacks(), this) {
    vterm_screen_set_damage_merge(program_.screen(), VTERM_DAMAGE_CELL);
  }

  Clock::time_point started() const { return started_; }
  pid_t pid() const { return program_.pid(); }
  std::size_t bytes() const { return bytes_; }
  const std::string& output() const { return output_; }

  // Reads output until `done` holds; the moment the output that made it hold was read.
  std::optional<Clock::time_point> readUntil(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + kTimeout;
    while (!done()) {
      const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
      if (left <= milliseconds::zero() || !pump(left)) return std::nullopt;
    }
    return lastRead_;
  }

  void readUntilQuiet() {
    while (pump(kQuiet)) {
    }
  }

  // Reads whatever comes for `time`, waking only when output arrives.
  void readFor(std::chrono::seconds time) {
    const auto end = Clock::now() + time;
    for (auto left = end - Clock::now(); left > Clock::duration::zero();
         left = end - Clock::now()) {
      pump(std::chrono::ceil<milliseconds>(left));
    }
  }

  void sendKey(VTermKey key) { vterm_keyboard_key(program_.vterm(), key, VTERM_MOD_NONE); }
  void sendKey(const Key& key) {
    if (key.function) {
      sendKey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(key.function)));
    } else {
      vterm_keyboard_unichar(program_.vterm(), static_cast<unsigned char>(key.character),
                             VTERM_MOD_NONE);
    }
  }

  CellLook cell(int row, int column) const {
    const test::PtyProgram::CellLook look = program_.cell(row, column);
    return {look.text, look.fg.value_or(-1), look.bg.value_or(-1), look.blink};
  }

  std::vector<CellLook> snapshot() const {
    std::vector<CellLook> cells;
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kColumns; ++column) cells.push_back(cell(row, column));
    }
    return cells;
  }

  std::string screenText() const {
    std::string text;
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kColumns; ++column) text += cell(row, column).text;
      text += '\n';
    }
    return text;
  }

  // Where the cursor stands and the colours in force now.
  TerminalState terminalState() const {
    VTermState* state = vterm_obtain_state(program_.vterm());
    VTermPos pos;
    vterm_state_get_cursorpos(state, &pos);
    TerminalState now{pos.row + 1, pos.col + 1};
    auto colour = [&](VTermAttr attr) {
      VTermValue value;
      vterm_state_get_penattr(state, attr, &value);
      return VTERM_COLOR_IS_INDEXED(&value.color) ? value.color.indexed.idx : -1;
    };
    now.fg = colour(VTERM_ATTR_FOREGROUND);
    now.bg = colour(VTERM_ATTR_BACKGROUND);
    VTermValue blink;
    vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &blink);
    now.blink = blink.boolean;
    return now;
  }

  // The cells that output has written or erased since the last call.
  int takeDrawnCells() {
    const int drawn = static_cast<int>(std::count(drawn_.begin(), drawn_.end(), true));
    drawn_.fill(false);
    return drawn;
  }

 private:
  static test::PtyProgram::Options optionsFor(std::vector<std::string> argv,
                                              const fs::path& directory) {
    test::PtyProgram::Options options;
    options.program = argv.front();
    options.args.assign(argv.begin() + 1, argv.end());
    options.directory = directory;
    // dialog's and whiptail's own defaults, whatever the user set.
    options.environment["DIALOGRC"] = "/dev/null";
    options.environment["NEWT_COLORS_FILE"] = "/dev/null";
    options.environment["NEWT_COLORS"] = std::nullopt;
    options.environment["NEWT_MONO"] = std::nullopt;
    // Their answers go to descriptor 3, away from the screen.
    options.inChild = [] {
      const int sink = open("/dev/null", O_WRONLY);
      if (sink != 3) dup2(sink, 3);
    };
    return options;
  }

  static const VTermScreenCallbacks* callbacks() {
    static const VTermScreenCallbacks screenCallbacks = [] {
      VTermScreenCallbacks each{};
      each.damage = onDamage;
      return each;
    }();
    return &screenCallbacks;
  }

  static int onDamage(VTermRect rect, void* self) {
    auto* program = static_cast<PtyProgram*>(self);
    for (int row = rect.start_row; row < rect.end_row; ++row) {
      for (int column = rect.start_col; column < rect.end_col; ++column) {
        program->drawn_[row * kColumns + column] = true;
      }
    }
    return 1;
  }

  // Feeds the emulator what has arrived, waiting at most `timeout` for the first bytes.
  bool pump(milliseconds timeout) {
    const std::string output = program_.read(timeout);
    if (output.empty()) return false;
    program_.feed(output);
    bytes_ += output.size();
    output_ += output;
    lastRead_ = Clock::now();
    return true;
  }

  Clock::time_point started_;
  Clock::time_point lastRead_;
  std::size_t bytes_ = 0;
  std::string output_;
  std::array<bool, kRows * kColumns> drawn_{};
  test::PtyProgram program_;  // last, so that the emulator's first reports find the rest set
};

// ---- What the kernel knows of the process ----

struct ProcessSample {
  long ticks = 0;     // user and system time, in clock ticks
  long switches = 0;  // voluntary and involuntary context switches: each a wake-up
};

ProcessSample sampleProcess(pid_t pid) {
  ProcessSample sample;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::vector<std::string> field{std::istream_iterator<std::string>(fields), {}};
  // After the name come state (field 3) and on; utime and stime are fields 14 and 15.
  if (field.size() > 12) sample.ticks = std::stol(field[11]) + std::stol(field[12]);
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.find("ctxt_switches:") != std::string::npos) {
      sample.switches += std::stol(line.substr(line.find(':') + 1));
    }
  }
  return sample;
}

long peakResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// ---- One run of one program ----

struct Transition {
  Key key;
  std::function<bool(const PtyProgram&)> shown;
};

struct Subject {
  std::string name;
  std::vector<std::string> argv;
  std::function<bool(const PtyProgram&)> firstShown = {};
  // Not waiting for keys: the first picture alone (the floor program).
  bool interactive = true;
  // None where the program cannot change its picture as these do (whiptail).
  std::optional<Transition> forward = {};  // F2 into a submenu, or dialog's closest
  std::optional<Transition> back = {};     // F10 back to the main menu
  const std::vector<TourStep>* tour = nullptr;
};

// Every figure of one run.
using Figures = std::map<std::string, double>;

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

void measureTransition(PtyProgram& program, const Transition& transition, const std::string& name,
                       Figures& figures) {
  const std::vector<CellLook> before = program.snapshot();
  program.takeDrawnCells();
  const std::size_t bytesBefore = program.bytes();
  const auto sent = Clock::now();
  program.sendKey(transition.key);
  const auto shown = program.readUntil([&] { return transition.shown(program); });
  if (!shown) throw std::runtime_error(name + " never showed:\n" + program.screenText());
  program.readUntilQuiet();
  const std::vector<CellLook> after = program.snapshot();
  int changed = 0;
  for (std::size_t i = 0; i < after.size(); ++i) changed += !sameToTheEye(before[i], after[i]);
  figures[name + " ms"] = millisecondsBetween(sent, *shown);
  figures[name + " bytes"] = static_cast<double>(program.bytes() - bytesBefore);
  figures[name + " cells drawn"] = program.takeDrawnCells();
  figures[name + " cells changed"] = changed;
}

bool showsPicture(const PtyProgram& program, const ScreenModel& picture);

Figures measure(const Subject& subject, const fs::path& directory, int idleSeconds) {
  Figures figures;
  PtyProgram program(subject.argv, directory);
  const auto shown = program.readUntil([&] { return subject.firstShown(program); });
  if (!shown) {
    throw std::runtime_error(subject.name + ": no first picture:\n" + program.screenText());
  }
  figures["first frame ms"] = millisecondsBetween(program.started(), *shown);
  program.readUntilQuiet();
  figures["first frame bytes"] = static_cast<double>(program.bytes());
  if (!subject.interactive) {
    figures["peak resident kB"] = static_cast<double>(peakResidentKb(program.pid()));
    return figures;
  }

  const ProcessSample before = sampleProcess(program.pid());
  const std::size_t bytesBefore = program.bytes();
  program.readFor(std::chrono::seconds(idleSeconds));
  const ProcessSample after = sampleProcess(program.pid());
  figures["idle CPU ticks"] = static_cast<double>(after.ticks - before.ticks);
  figures["idle wake-ups"] = static_cast<double>(after.switches - before.switches);
  figures["idle bytes"] = static_cast<double>(program.bytes() - bytesBefore);

  if (subject.forward) measureTransition(program, *subject.forward, "forward", figures);
  if (subject.back) measureTransition(program, *subject.back, "back", figures);
  if (subject.tour) {
    for (const TourStep& step : *subject.tour) {
      const Transition transition{step.key, [&step](auto& p) { return showsPicture(p, step.picture); }};
      // The fewest bytes from the terminal as the change finds it.
      figures["tour " + step.name + " floor"] =
          static_cast<double>(floorBytes(step.before, step.picture, program.terminalState()));
      measureTransition(program, transition, "tour " + step.name, figures);
    }
  }
  figures["peak resident kB"] = static_cast<double>(peakResidentKb(program.pid()));
  return figures;
}

// ---- The programs ----

bool showsPicture(const PtyProgram& program, const ScreenModel& picture) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& want = picture.cell(row, column);
      CellLook expected;
      appendUtf8(expected.text, cp437ToUnicode(want.ch));
      expected.fg = kAnsi[want.fg & 7] + (want.fg & 8);
      expected.bg = kAnsi[want.bg & 7];
      expected.blink = want.fg >= 16;
      if (!sameToTheEye(program.cell(row, column), expected)) return false;
    }
  }
  return true;
}

Subject modemenuSubject(const std::string& name, const fs::path& binary,
                        const ScreenModel& mainMenu, const ScreenModel& submenu,
                        const std::vector<TourStep>& tour) {
  Subject s{name, {binary.string()}};
  s.firstShown = [&mainMenu](const PtyProgram& p) { return showsPicture(p, mainMenu); };
  s.forward = {Key{2}, [&submenu](auto& p) { return showsPicture(p, submenu); }};
  s.back = {Key{10}, [&mainMenu](auto& p) { return showsPicture(p, mainMenu); }};
  s.tour = &tour;
  return s;
}

// The floor program writes the program's own first-frame bytes; as "setupterm floor", with no
// setlocale, as the program has none.
Subject floorSubject(const fs::path& floor, const std::string& firstFrame,
                     const ScreenModel& mainMenu, bool withLocale) {
  Subject s{withLocale ? "floor" : "setupterm floor", {floor.string()}};
  if (!withLocale) s.argv.push_back("--no-locale");
  s.argv.push_back(firstFrame);
  s.firstShown = [&mainMenu](const PtyProgram& p) { return showsPicture(p, mainMenu); };
  s.interactive = false;
  return s;
}

// The program's first frame as it sends it, set-up included.
std::string firstFrameBytes(const Subject& subject, const fs::path& directory) {
  PtyProgram program(subject.argv, directory);
  if (!program.readUntil([&] { return subject.firstShown(program); })) {
    throw std::runtime_error(subject.name + ": no first picture:\n" + program.screenText());
  }
  program.readUntilQuiet();
  return program.output();
}

// dialog's and whiptail's --menu with its arguments, the same for both.
std::vector<std::string> menuArguments(const MenuText& menu) {
  std::vector<std::string> args{"--menu", menu.heading, std::to_string(kRows),
                                std::to_string(kColumns), std::to_string(menu.items.size())};
  for (const auto& [tag, text] : menu.items) {
    args.push_back(tag);
    args.push_back(text);
  }
  return args;
}

// The buttons under a menu, as each program labels them.
using Buttons = std::array<const char*, 2>;
constexpr Buttons kDialogButtons{"<  OK  >", "<Cancel>"};
constexpr Buttons kWhiptailButtons{"<Ok>", "<Cancel>"};

// Whether every text of `menu` shows, its buttons too, and none of `gone`.
bool showsMenu(const PtyProgram& program, const Buttons& buttons, const MenuText& menu,
               const MenuText& gone = {}) {
  const std::string screen = program.screenText();
  auto shows = [&](const std::string& text) { return screen.find(text) != std::string::npos; };
  if (!shows(menu.heading) || !shows(buttons[0]) || !shows(buttons[1])) return false;
  for (const auto& item : menu.items) {
    if (!shows(item.second)) return false;
  }
  for (const auto& item : gone.items) {
    const bool shared = item.second.empty() || item.second == menu.heading ||
                        std::any_of(menu.items.begin(), menu.items.end(),
                                    [&](const auto& mine) { return mine.second == item.second; });
    if (!shared && shows(item.second)) return false;
  }
  return true;
}

// dialog has no submenu inside one menu, so its closest to F2 and F10 is a chain of three
// menus in one process: Enter on the main menu brings the area's menu, Enter there brings
// the main menu again, each a whole new picture as F2 and F10 bring one.
Subject dialogSubject(const fs::path& dialog, const MenuText& mainMenu, const MenuText& area) {
  Subject s{"dialog", {dialog.string(), "--output-fd", "3"}};
  const MenuText* chain[] = {&mainMenu, &area, &mainMenu};
  for (std::size_t i = 0; i < std::size(chain); ++i) {
    if (i > 0) s.argv.push_back("--and-widget");
    for (std::string& arg : menuArguments(*chain[i])) s.argv.push_back(std::move(arg));
  }
  s.firstShown = [&mainMenu](auto& p) { return showsMenu(p, kDialogButtons, mainMenu); };
  const Key enter{0, '\r'};
  s.forward = {enter, [&](auto& p) { return showsMenu(p, kDialogButtons, area, mainMenu); }};
  s.back = {enter, [&](auto& p) { return showsMenu(p, kDialogButtons, mainMenu, area); }};
  return s;
}

// whiptail shows one menu per process and ends on Enter, so it has no transition to measure:
// its first frame, idle and memory only.
Subject whiptailSubject(const fs::path& whiptail, const MenuText& mainMenu) {
  Subject s{"whiptail", {whiptail.string(), "--output-fd", "3"}};
  for (std::string& arg : menuArguments(mainMenu)) s.argv.push_back(std::move(arg));
  s.firstShown = [&mainMenu](auto& p) { return showsMenu(p, kWhiptailButtons, mainMenu); };
  return s;
}

// The other menu programs, measured where they are installed.
const char* const kOtherMenus[] = {"dialog", "whiptail"};

// ---- The report ----

struct Spread {
  double median, low, high;
};

Spread spreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}

std::string formatted(double value) {
  char text[32];
  std::snprintf(text, sizeof text, value == static_cast<long>(value) ? "%.0f" : "%.2f", value);
  return text;
}

std::string withSpread(const Spread& s) {
  return formatted(s.median) + " [" + formatted(s.low) + ".." + formatted(s.high) + "]";
}

std::string padded(std::string text, std::size_t width) {
  text.resize(std::max(text.size(), width), ' ');
  return text;
}

const char* const kRowNames[] = {
    "first frame ms",      "first frame bytes",     "forward ms",     "forward bytes",
    "forward cells drawn", "forward cells changed", "back ms",        "back bytes",
    "back cells drawn",    "back cells changed",    "idle CPU ticks", "idle wake-ups",
    "idle bytes",          "peak resident kB"};

using Runs = std::map<std::string, std::vector<Figures>>;

// The figure's spread over the runs; none where the subject does not have it.
std::optional<Spread> spreadIn(const Runs& runs, const std::string& subject,
                               const std::string& name) {
  std::vector<double> values;
  for (const Figures& f : runs.at(subject)) {
    if (auto it = f.find(name); it != f.end()) values.push_back(it->second);
  }
  if (values.empty()) return std::nullopt;
  return spreadOf(values);
}

// A column for each subject in `order`, and modemenu's ratio to each other menu program's.
void printTable(const Runs& runs, const std::vector<std::string>& order) {
  constexpr std::size_t kColumn = 36;  // the longest heading, "setupterm floor median ...", and more
  std::cout << padded("", 24);
  for (const std::string& subject : order) {
    std::cout << padded(subject + " median [min..max]", kColumn);
  }
  std::vector<std::string> others;
  for (const char* other : kOtherMenus) {
    if (runs.contains(other)) others.push_back(other);
  }
  for (const std::string& other : others) std::cout << padded("ratio to " + other, 20);
  std::cout << "\n";
  for (const char* name : kRowNames) {
    std::cout << padded(name, 24);
    for (const std::string& subject : order) {
      const std::optional<Spread> spread = spreadIn(runs, subject, name);
      std::cout << padded(spread ? withSpread(*spread) : "-", kColumn);
    }
    for (const std::string& other : others) {
      const auto ours = spreadIn(runs, "modemenu", name);
      const auto theirs = spreadIn(runs, other, name);
      std::cout << padded(ours && theirs && theirs->median != 0
                              ? formatted(ours->median / theirs->median)
                              : "-",
                          20);
    }
    std::cout << "\n";
  }
}

// Each step of the tour: time, bytes, and the bytes against the step's floor, the fewest
// bytes from the terminal as that program left it before the step.
void printTour(const Runs& runs, const std::vector<TourStep>& tour,
               const std::vector<std::string>& order) {
  std::cout << "\ntour of the screens (medians; floor: the fewest bytes for the change):\n"
            << padded("  step", 26);
  for (const std::string& subject : order) {
    if (subject == "modemenu" || subject == "before") {
      std::cout << padded(subject + " ms", 22) << padded("bytes", 7) << padded("floor", 7)
                << padded("x floor", 9);
    }
  }
  std::cout << "\n";
  for (const TourStep& step : tour) {
    std::cout << padded("  " + step.name, 26);
    for (const std::string& subject : order) {
      if (subject != "modemenu" && subject != "before") continue;
      const std::string name = "tour " + step.name;
      const double bytes = spreadIn(runs, subject, name + " bytes")->median;
      const double floor = spreadIn(runs, subject, name + " floor")->median;
      std::cout << padded(withSpread(*spreadIn(runs, subject, name + " ms")), 22)
                << padded(formatted(bytes), 7) << padded(formatted(floor), 7)
                << padded(formatted(bytes / floor), 9);
    }
    std::cout << "\n";
  }
}

double medianOf(const std::vector<Figures>& runs, const std::string& name) {
  std::vector<double> values;
  for (const Figures& f : runs) values.push_back(f.at(name));
  return spreadOf(values).median;
}

struct Floors {
  std::size_t first, forward, back;
  int forwardChanged, backChanged;
};

void printFloorsAndTargets(const Runs& runs, const Floors& floor,
                           const std::vector<TourStep>& tour) {
  const auto& ours = runs.at("modemenu");
  auto median = [&](const std::string& name) { return medianOf(ours, name); };
  auto ratio = [](double a, double b) { return formatted(a / b); };
  std::cout << "\nfloor (fewest bytes any program needs, from the screen model):\n"
            << "  main menu from scratch " << floor.first << " bytes; first frame "
            << ratio(median("first frame bytes"), floor.first) << " x floor\n"
            << "  F2 into the submenu    " << floor.forward << " bytes for " << floor.forwardChanged
            << " changed cells; sent " << ratio(median("forward bytes"), floor.forward)
            << " x floor\n"
            << "  F10 back               " << floor.back << " bytes for " << floor.backChanged
            << " changed cells; sent " << ratio(median("back bytes"), floor.back) << " x floor\n";

  std::cout << "\ntargets:\n";
  auto target = [](bool met, const std::string& text) {
    std::cout << "  " << (met ? "met   " : "MISSED") << "  " << text << "\n";
  };
  for (const std::string other : kOtherMenus) {
    if (!runs.contains(other)) continue;
    const auto& theirs = runs.at(other);
    target(median("first frame ms") <= 0.8 * medianOf(theirs, "first frame ms"),
           "first frame at most 0.8 x " + other + "'s");
    target(median("peak resident kB") <= 0.85 * medianOf(theirs, "peak resident kB"),
           "peak memory at most 0.85 x " + other + "'s");
  }
  // The first frame against a floor program's, which draws the same bytes.
  auto againstFloor = [&](const std::string& subject, const std::string& what, double limit) {
    const double floorMs = medianOf(runs.at(subject), "first frame ms");
    std::cout << "  the " << subject << " (" << what << ") draws it in " << formatted(floorMs)
              << " ms; the program " << ratio(median("first frame ms"), floorMs) << " x that\n";
    target(median("first frame ms") <= limit * floorMs,
           "first frame within " + formatted(limit) + " x the " + subject + "'s");
  };
  againstFloor("floor", "terminfo, setlocale and one write of the same bytes", 1.15);
  againstFloor("setupterm floor", "terminfo and one write, no setlocale, as the program", 1.10);
  bool tourWithin = true;
  for (const TourStep& step : tour) {
    const std::string name = "tour " + step.name;
    tourWithin = tourWithin && median(name + " bytes") <= 1.05 * median(name + " floor");
  }
  target(tourWithin, "every change of the tour within 1.05 x its floor");
  target(median("first frame bytes") <= 1.25 * static_cast<double>(floor.first),
         "first-frame bytes at most 1.25 x floor");
  // A screen cleared and drawn whole, because that is shorter, draws every cell.
  auto drawsOnlyChanged = [&](const std::string& way) {
    const double drawn = median(way + " cells drawn");
    return drawn <= median(way + " cells changed") * 1.25 || drawn == kRows * kColumns;
  };
  target(drawsOnlyChanged("forward") && drawsOnlyChanged("back") &&
             median("forward bytes") <= 1.25 * static_cast<double>(floor.forward) &&
             median("back bytes") <= 1.25 * static_cast<double>(floor.back),
         "a transition sends only what changed (bytes within 1.25 x; cells drawn too, "
         "where not cleared and drawn whole)");
  double worstTicks = 0, worstWakeUps = 0;
  for (const Figures& f : ours) {
    worstTicks = std::max(worstTicks, f.at("idle CPU ticks"));
    worstWakeUps = std::max(worstWakeUps, f.at("idle wake-ups"));
  }
  target(worstTicks <= 1 && worstWakeUps == 0,
         "idle: at most 1 clock tick and no wake-ups in every run");
}

// ---- Start ----

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--binary") {
      options.binary = value;
    } else if (name == "--demo") {
      options.demo = value;
    } else if (name == "--dialog") {
      options.dialog = value;
    } else if (name == "--whiptail") {
      options.whiptail = value;
    } else if (name == "--floor") {
      options.floor = value;
    } else if (name == "--before") {
      options.before = value;
    } else if (name == "--runs") {
      options.runs = std::max(1, std::stoi(value));
    } else if (name == "--idle") {
      options.idleSeconds = std::max(1, std::stoi(value));
    } else {
      throw std::runtime_error("unknown option " + name);
    }
  }
  if (options.binary.empty() || options.demo.empty()) {
    throw std::runtime_error(
        "usage: modemenu_terminal_bench --binary PATH --demo DIR [--dialog PATH] "
        "[--whiptail PATH] [--floor PATH] [--before PATH] [--runs N] [--idle SECONDS]");
  }
  return options;
}

int run(const Options& options) {
  // Every path as given, before the current directory becomes the demo's copy.
  const fs::path binary = fs::absolute(options.binary);
  const fs::path demoSource = fs::absolute(options.demo);
  const fs::path before = options.before.empty() ? fs::path() : fs::absolute(options.before);
  const fs::path floorProgram = options.floor.empty()
                                    ? binary.parent_path() / "modemenu_terminfo_floor"
                                    : fs::absolute(options.floor);
  const fs::path dialog = fs::absolute(options.dialog);
  const fs::path whiptail = fs::absolute(options.whiptail);
  // A fresh copy of the demo directory, the current one until the end.
  const test::TempDir demo;
  fs::copy(demoSource, demo.path(), fs::copy_options::recursive);
  const ScreenModel mainMenu = pictureAfter({});
  const ScreenModel submenu = pictureAfter({Key{2}});
  const Floors floor{floorBytes(mainMenu), floorBytes(mainMenu, submenu),
                     floorBytes(submenu, mainMenu), changedCells(mainMenu, submenu),
                     changedCells(submenu, mainMenu)};

  const bool withDialog = access(dialog.c_str(), X_OK) == 0;
  const bool withWhiptail = access(whiptail.c_str(), X_OK) == 0;
  const std::vector<TourStep> tour = tourOfTheScreens();
  std::vector<Subject> subjects{modemenuSubject("modemenu", binary, mainMenu, submenu, tour)};
  if (!before.empty()) {
    subjects.push_back(modemenuSubject("before", before, mainMenu, submenu, tour));
  }
  const std::string firstFrame = firstFrameBytes(subjects.front(), demo.path());
  for (bool withLocale : {true, false}) {
    subjects.push_back(floorSubject(floorProgram, firstFrame, mainMenu, withLocale));
  }
  const MenuText mainText = menuText(mainMenu), areaText = menuText(submenu);
  if (withDialog) subjects.push_back(dialogSubject(dialog, mainText, areaText));
  if (withWhiptail) subjects.push_back(whiptailSubject(whiptail, mainText));

  std::cout << "modemenu_terminal_bench: " << options.runs << " runs of each, alternating; "
            << "80 x 25 pseudo-terminal, TERM=xterm-256color, LC_ALL=C.UTF-8; idle "
            << options.idleSeconds << " s; " << sysconf(_SC_NPROCESSORS_ONLN) << " cores\n";
  auto sayMissing = [](const char* name, const fs::path& path) {
    std::cout << name << " not found at " << path.string()
              << ": tools/ensure-packages installs it; measuring without it\n";
  };
  if (!withDialog) sayMissing("dialog", dialog);
  if (!withWhiptail) sayMissing("whiptail", whiptail);
  std::cout << "forward: modemenu F2 (area 2), dialog Enter (the next menu of a chain); "
               "back: modemenu F10, dialog Enter (the main menu again)\n";
  if (withWhiptail) {
    std::cout << "whiptail cannot chain menus in one process: no forward or back figures\n";
  }
  std::cout << "\n";

  Runs runs;
  std::vector<std::string> order;
  for (const Subject& subject : subjects) order.push_back(subject.name);
  for (int i = 0; i < options.runs; ++i) {
    for (const Subject& subject : subjects) {
      runs[subject.name].push_back(measure(subject, demo.path(), options.idleSeconds));
    }
  }
  printTable(runs, order);
  printTour(runs, tour, order);
  printFloorsAndTargets(runs, floor, tour);
  return 0;
}

}  // namespace
}  // namespace modemenu::bench

int main(int argc, char** argv) {
  try {
    return modemenu::bench::run(modemenu::bench::parseOptions(argc, argv));
  } catch (const std::exception& e) {
    std::cerr << "modemenu_terminal_bench: " << e.what() << "\n";
    return 1;
  }
}
