// Scores as the protocols tell them.
#pragma once

#include <cstdint>

#include "search/search.h"

namespace tobrik {

// The moves to the mate a score announces (negative when the side to move is mated), or 0
// for a score that is no mate.
constexpr int32_t mate_moves(int32_t score) {
  const int32_t magnitude = score < 0 ? -score : score;
  if (magnitude <= -MATE_BAND) return 0;
  // Mate with the n-th own move scores MATE_SCORE + 1 - n; being mated after n, its negative.
  const int32_t n = MATE_SCORE + 1 - magnitude;
  return score < 0 ? -n : n;
}

}  // namespace tobrik
