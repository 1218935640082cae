// Counting the legal moves of a position without writing them out: the last ply of perft.
#pragma once

#include <cstdint>

#include "position/position.h"

namespace tobrik {

// The number of legal moves of the side to move, as many as the generator gives that do not
// leave its king attacked. With one king the count comes from the target sets of the pieces,
// cut to the lines of pins and to the squares that answer a check; en passant is made and
// looked at. A side with no king or with several is counted move by move.
uint64_t legal_move_count(Position& pos);

}  // namespace tobrik
