// The modern search's evaluation: middle-game and end-game terms, blended by the material
// left (the phase), from the side to move's view. Material, piece-square values, mobility,
// pawn structure, king safety, the bishop pair, with values of their own for Knightmate,
// where the king jumps and the knight's slot holds the piece that steps like a king.
#pragma once

#include <cstdint>

#include "position/position.h"

namespace tobrik::modern {

// The bound of every static score: far inside the mate scores.
constexpr int32_t EVAL_BOUND = 20000;

// The piece values the search's exchange counting and pruning use, by white code.
inline constexpr int32_t SEE_VALUE[7] = {0, 20000, 950, 500, 330, 320, 100};

// The score of the position for the side to move, within +-EVAL_BOUND.
int32_t evaluate(const Position& pos);

// The phase of the position: 0 (bare kings and pawns) to PHASE_FULL (all pieces on).
constexpr int PHASE_FULL = 24;
int game_phase(const Position& pos);

}  // namespace tobrik::modern
