/*
 * Runs the program afresh for ever longer prefixes of one fixed key list and chains the resulting
 * pictures, so each step starts from the picture the step before it ended on.
 */
#include "screen_tour.h"

#include "screens/script_run.h"

namespace modemenu::bench {

ScreenModel pictureAfter(const std::vector<Key>& keys) {
  ScriptRun run;
  for (const Key& key : keys) {
    // Function number 0 marks a character key: Key{0, ' '} types a space, Key{9} presses F9.
    if (key.function) {
      run.terminal.feedFunctionKey(key.function);
    } else {
      run.terminal.type(std::string(1, key.character));
    }
  }
  run.run();
  return run.screen();
}

std::vector<TourStep> tourOfTheScreens() {
  const std::pair<const char*, Key> steps[] = {
      {"F9 main to editor", Key{9}},       {"F9 editor to overview", Key{9}},
      {"F1 overview to DIR", Key{1}},      {"Space DIR to editor", Key{0, ' '}},
      {"F8 editor to titles", Key{8}},     {"F10 titles to editor", Key{10}},
      {"F1 editor to entries", Key{1}},    {"F10 entries to editor", Key{10}},
      {"F10 editor to main", Key{10}},     {"F3 main to submenu", Key{3}},
      {"F10 submenu to main", Key{10}}};
  std::vector<TourStep> tour;
  std::vector<Key> keys;
  ScreenModel before = pictureAfter({});
  for (const auto& [name, key] : steps) {
    // Keys pile up: the third step replays F9, F9, F1, so moving one row changes the later
    // pictures too.
    keys.push_back(key);
    TourStep step{name, key, before, pictureAfter(keys)};
    // Must come before the push, which moves the picture out of `step`.
    before = step.picture;
    tour.push_back(std::move(step));
  }
  return tour;
}

}  // namespace modemenu::bench
