#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "screens/session.h"

namespace modemenu {

// The steps every question of the editor takes after its prompt.

// An entry bar of `width` blanks in BLACK on WHITE at (row, column) and the line typed into
// it, echoed in textFg on textBg, or in the bar's colours when `echoInBar`; textFg on
// textBg is in force afterwards.
std::string readInBar(Session& session, int row, int column, std::size_t width,
                      bool echoInBar = false);

// Asks with `ask` (a prompt and its line entry) until `refusalOf` finds nothing to refuse in
// the answer, which it may first cut to its limit; each refusal is shown with showRefusal at
// (row, column).
std::string askUntilAccepted(Session& session, int row, int column,
                             const std::function<std::string()>& ask,
                             const std::function<std::string_view(std::string&)>& refusalOf);

// A refused entry: 73 blanks from column 5 of `row` in the colours in force, `message` at
// (row, column) in RED on BLACK for a 2-second pause, and textFg on textBg again. A key
// pressed during the pause ends it and stays waiting for the next entry.
void showRefusal(Session& session, int row, int column, std::string_view message);

}  // namespace modemenu
