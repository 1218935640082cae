/*
 * Starts the program and runs its read-and-execute loop. Each line's first word picks a handler,
 * which gets the whole line and may change the shared Game; the loop then looks at that state to
 * decide whether to stop or let the computer play. start_up comes first, since it sets up the
 * streams and the start position.
 */
#include "front/cycle.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "front/commands.h"
#include "front/computer.h"
#include "protocol/input.h"
#include "protocol/version.h"

namespace tobrik {

namespace {

// Written as a line, after the title line that names the program and its version.
constexpr char BANNER[] =
    "Console and xboard edition\n"
    "In addition to normal chess this version also\n"
    "plays the Knightmate chess variant.\n"
    "\n"
    "In Knightmate each king leaps as a knight does\n"
    "and each knight steps as a king does, while all\n"
    "else, the start position too, stays as in chess.\n"
    "\n"
    "Type 'help' for a list of commands\n";

// Installs itself again because some systems restore the default action once a signal is
// delivered; a second interrupt would then end the program.
extern "C" void on_interrupt(int signal_number) { std::signal(signal_number, on_interrupt); }

// The first word as scanf's "%s" takes it; false when the line is blank.
bool first_word(const char* line, char* word) {
  const unsigned char* c = reinterpret_cast<const unsigned char*>(line);
  while (std::isspace(*c)) c++;
  if (!*c) return false;
  while (*c && !std::isspace(*c)) *word++ = static_cast<char>(*c++);
  *word = '\0';
  return true;
}

}  // namespace

void start_up(Game& game) {
  // Unbuffered, so a GUI at the other end of a pipe gets each answer at once.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  game.max_time = START_MAX_TIME;
  game.max_depth = START_MAX_DEPTH;
  std::printf("\n%s, a small chess engine for the console and for GUIs\n", NAME_AND_VERSION);
  std::puts(BANNER);
  std::signal(SIGINT, on_interrupt);
  new_game(game);
}

void command_cycle(Game& game, std::FILE* input) {
  char line[LINE_SIZE];
  char word[LINE_SIZE];
  const auto report = [](const char* message) { std::printf("error: %s\n", message); };
  for (;;) {
    if (!game.xboard_mode) std::fputs("tobrik> ", stdout);
    std::fflush(stdout);
    int kept = 0;
    if (read_line(input, line, LINE_SIZE, kept, report) != LineRead::LINE) return;
    if (!first_word(line, word)) continue;
    find_command(word).handler(game, line);
    if (game.quit_requested) return;
    // Checked after other commands than moves too: "go" only sets computer_side, and the
    // computer's turn starts here.
    if (game.computer_side[game.position.side_to_move()]) computer_turn(game);
  }
}

}  // namespace tobrik
