// The computer's turn and the end-of-game report.
#pragma once

#include "front/game.h"

namespace tobrik {

// A game that reaches this ply on the computer's turn is a draw.
constexpr int PLY_LIMIT = 1000;

// Plays the computer's moves until the user is to move or the game is over.
void computer_turn(Game& game);

}  // namespace tobrik
