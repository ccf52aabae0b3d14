/* The least a terminal program does before its first picture: the locale, the terminal's
 * description, and one write of the picture's bytes (its last argument), with line feeds
 * that keep the column as the menu has them. It then waits for a byte of input, as a menu
 * waits for a key. With --no-locale first it leaves the locale alone, as the menu does.
 * The terminal benchmark measures it beside the menu to show how far the menu's own work
 * is from nothing. */

#include <curses.h>
#include <locale.h>
#include <string.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char** argv) {
  int error = 0;
  char key;
  struct termios modes;
  const int withLocale = argc == 2;
  if (argc != 2 && !(argc == 3 && strcmp(argv[1], "--no-locale") == 0)) return 2;
  if (withLocale) setlocale(LC_ALL, "");
  if (setupterm(NULL, STDOUT_FILENO, &error) != OK) return 1;
  if (tcgetattr(STDOUT_FILENO, &modes) != 0) return 1;
  modes.c_oflag &= ~ONLCR;
  if (tcsetattr(STDOUT_FILENO, TCSADRAIN, &modes) != 0) return 1;
  if (write(STDOUT_FILENO, argv[argc - 1], strlen(argv[argc - 1])) < 0) return 1;
  return read(STDIN_FILENO, &key, 1) < 0;
}
