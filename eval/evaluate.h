// Static evaluation of the current position, from the side to move's point of view.
#pragma once

#include <cstdint>

#include "position/bitboard.h"

namespace tobrik {

// Square weights for the control term, from White's side.
inline constexpr int32_t control_weight[64] = {
    1, 1, 1, 1, 2, 2, 2, 2,  1, 1, 1, 1, 2, 2, 2, 2,  1, 1, 2, 2, 3, 3, 2, 2,
    1, 1, 2, 5, 6, 3, 2, 2,  1, 1, 2, 5, 6, 3, 2, 2,  1, 1, 2, 2, 3, 3, 2, 2,
    1, 1, 1, 1, 2, 2, 2, 2,  1, 1, 1, 1, 2, 2, 2, 2,
};

// No real position comes near; the bound keeps every score far inside the search window.
constexpr int32_t EVAL_LIMIT = 25000;

// The score with White's and Black's attack counts as given (the quiescence search counts
// them once, for the evaluation and for its move generation). Needs the piece-square table
// of the current search and the position's key in hash_history[ply].
int32_t evaluate(const AttackCounts& white, const AttackCounts& black);

// The pawn terms of both sides, from White's point of view: for each pawn, 15 when its file
// has more of that side's pawns, and 5 n n for n of: no pawn of its side on the left file,
// none on the right, no enemy pawn on its own file. White's count negative, Black's positive.
int32_t pawn_terms(Bitboard white_pawns, Bitboard black_pawns);

// The score, with the attacks counted here.
int32_t evaluate();

}  // namespace tobrik
