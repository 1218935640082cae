// Start-up and the command cycle.
#pragma once

#include <cstdio>

#include "front/game.h"

namespace tobrik {

constexpr int LINE_SIZE = 128;  // at most 127 characters and the NUL

// Sets the streams and the settings as the program starts, prints the banner and starts a
// new game.
void start_up(Game& game);

// Reads and executes lines until the input ends or "quit".
void command_cycle(Game& game, std::FILE* input);

}  // namespace tobrik
