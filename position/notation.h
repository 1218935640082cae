// Move text in and out, and the legality test.
#pragma once

#include "position/move.h"

namespace tobrik {

// The one legal move the text names, or 0. When end is given it receives the character
// behind the move text (after any annotation characters).
Move parse_move(const char* text, const char** end = nullptr);

void print_square(int square);
void print_move(Move m);
void print_move_san(Move m);

// The move, taken from the generator, leaves the mover's own king attacked.
bool is_illegal(Move m);

// The move is one of the side to move's legal moves, code for code as the generator gives
// it (special-move mark included). Rebuilds the attack maps: they describe no particular
// position afterwards.
bool is_legal_move(Move m);

}  // namespace tobrik
