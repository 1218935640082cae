// Counting legal move sequences (perft) with the search's own machinery: the generator,
// make, the legality test from the attack sets, unmake; the last ply from the pieces'
// target sets (legal_count.h).
#pragma once

#include <atomic>
#include <cstdint>

#include "position/position.h"

namespace tobrik {

// The number of legal move sequences of depth plies from the position.
uint64_t perft(Position& pos, int depth);

// The same, given up once stop turns true (read at the nodes three or more plies above the
// leaves, a few thousandths of them): then 0, with stopped set.
uint64_t perft(Position& pos, int depth, const std::atomic<bool>& stop, bool& stopped);

}  // namespace tobrik
