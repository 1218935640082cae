// The command table: every command the program understands, for a person at the console
// and for a GUI speaking the xboard protocol alike.
#pragma once

#include "front/game.h"

namespace tobrik {

using Handler = void (*)(Game& game, const char* line);

struct Command {
  const char* word;  // nullptr in the last row, which reads the line as a move
  Handler handler;
  const char* help;
};

constexpr int COMMAND_ROWS = 34;
extern const Command command_table[COMMAND_ROWS];

// The row for a command word: the first row whose word equals it exactly, else a hidden
// command a GUI sends ("setboard", "remove"), else the move handler's row.
const Command& find_command(const char* word);

// "test [N]": searches the current position without playing.
void test_command(Game& game, const char* line);

}  // namespace tobrik
