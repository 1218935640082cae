// Counting legal move sequences (perft) with the search's own machinery: the generator,
// make, the legality test from the attack sets, unmake; the last ply from the pieces'
// target sets (legal_count.h).
#pragma once

#include <cstdint>

#include "position/position.h"

namespace tobrik {

// The number of legal move sequences of depth plies from the position.
uint64_t perft(Position& pos, int depth);

}  // namespace tobrik
