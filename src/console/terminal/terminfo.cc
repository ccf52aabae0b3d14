/*
 * Reads one terminal description through ncurses and hands its capabilities out as plain strings,
 * flags and numbers. The lookups read the description ncurses holds as current, so a successful
 * `load` must come before them. Strings are copied out with their delays removed, and whatever is
 * absent becomes empty, false or -1.
 */
#include "console/terminal/terminfo.h"

#ifndef NCURSES_WIDECHAR
// Set before curses.h is included, since that header reads it to decide whether to declare the
// wide-character functions.
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

#include <cstring>
#include <utility>

namespace modemenu::terminfo {
namespace {

// A delay is for tputs to wait, not a character to send.
std::string withoutDelays(const char* text) {
  if (!std::strstr(text, "$<")) return text;
  std::string bytes;
  for (const char* p = text; *p; ++p) {
    // Only a "$<" with a ">" after it counts as a delay: "ab$<5>c" gives "abc", while an unclosed
    // "$<" is kept as text.
    const char* close = p[0] == '$' && p[1] == '<' ? std::strchr(p, '>') : nullptr;
    if (close) {
      p = close;
    } else {
      bytes.push_back(*p);
    }
  }
  return bytes;
}

}  // namespace

bool load(const std::string& name) {
  // Asked again for the entry it holds (the choice of backend looks before the owner), it
  // keeps that one; another replaces it, so no description is left behind unfreed.
  static std::string loaded;
  if (cur_term != nullptr && name == loaded) return true;
  TERMINAL* const previous = cur_term;
  int error = 0;
  // The descriptor only matters for the size, which the owner reads itself.
  if (setupterm(name.c_str(), -1, &error) != OK) return false;
  // The old entry is freed only once the new one is in place, and not if ncurses kept the same
  // one.
  if (previous != nullptr && previous != cur_term) del_curterm(previous);
  loaded = name;
  return true;
}

std::string string(const char* name) {
  const char* value = tigetstr(name);
  // tigetstr answers null for an absent capability and (char*)-1 for a name that is no string
  // capability; neither may be read as text.
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return withoutDelays(value);
}

std::string filledIn(const std::string& format, int a, int b) {
  if (format.empty()) return {};
  // tiparm's result lies in a buffer its next call reuses, so it is copied before returning.
  const char* text = tiparm(format.c_str(), a, b);
  return text ? withoutDelays(text) : std::string();
}

// tigetflag gives -1 for a name that is no flag, so a plain truth test would take that as set.
bool flag(const char* name) { return tigetflag(name) > 0; }

int number(const char* name) {
  const int value = tigetnum(name);
  // Folds tigetnum's -2, for a name that is no number, into -1.
  return value >= 0 ? value : -1;
}

Capabilities::Capabilities() = default;
Capabilities::~Capabilities() = default;

void lookUp(Capabilities& c) {
  // The first pair is spelled out to fix the list's element type; the bare braces after it convert
  // to that.
  for (auto [field, name] : {
           std::pair{&c.cup, "cup"},     {&c.home, "home"},   {&c.hpa, "hpa"},
           {&c.cuf, "cuf"},              {&c.cub, "cub"},     {&c.cud, "cud"},
           {&c.cuu, "cuu"},              {&c.cub1, "cub1"},   {&c.cuf1, "cuf1"},
           {&c.cuu1, "cuu1"},            {&c.cr, "cr"},       {&c.cud1, "cud1"},
           {&c.clear, "clear"},          {&c.ech, "ech"},     {&c.sgr0, "sgr0"},
           {&c.el, "el"},                {&c.ht, "ht"},       {&c.rep, "rep"},
           {&c.bold, "bold"},            {&c.blink, "blink"}, {&c.rev, "rev"},
           {&c.setaf, "setaf"},          {&c.setab, "setab"}, {&c.setf, "setf"},
           {&c.setb, "setb"},            {&c.smacs, "smacs"}, {&c.rmacs, "rmacs"},
           {&c.acsc, "acsc"},            {&c.rmam, "rmam"},   {&c.smam, "smam"},
           {&c.rmir, "rmir"},            {&c.smcup, "smcup"}, {&c.rmcup, "rmcup"},
           {&c.enacs, "enacs"},          {&c.smkx, "smkx"},   {&c.rmkx, "rmkx"},
           {&c.civis, "civis"},          {&c.cnorm, "cnorm"}, {&c.cvvis, "cvvis"},
           {&c.csr, "csr"},              {&c.BD, "BD"},       {&c.Ss, "Ss"},
           {&c.Se, "Se"},                {&c.bel, "bel"},     {&c.kmous, "kmous"},
           {&c.XM, "XM"}}) {
    *field = string(name);
  }
  c.am = flag("am");
  c.xenl = flag("xenl");
  c.bce = flag("bce");
  c.colors = number("colors");
  c.defaultLines = number("lines");
  c.defaultColumns = number("cols");
  c.tabStops = number("it");
}

}  // namespace modemenu::terminfo
