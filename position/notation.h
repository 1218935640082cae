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

}  // namespace tobrik
