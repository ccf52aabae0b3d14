#pragma once

namespace modemenu {

// Thrown by a console operation that fails. It never returns to the step that called it:
// the driver loop catches it and hands control to the failure route in force.
struct Failure {};

// Thrown by endProgram. It unwinds to the program's entry, which gives the terminal back
// and exits with status 0; tests catch it instead of ending the process.
struct ProgramEnd {};

}  // namespace modemenu
