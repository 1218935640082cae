// The modern evaluation's parameters: every value it adds up, a middle-game and an end-game
// value each, in one struct per variant, so that the tuner (tools/tune.cpp) can reach them.
// The values themselves are in eval/modern_eval_values.h, which the tuner writes.
#pragma once

#include <cstdint>

namespace tobrik::modern {

// A middle-game and an end-game value.
struct Pair {
  int32_t mg = 0, eg = 0;
  constexpr Pair& operator+=(Pair o) {
    mg += o.mg;
    eg += o.eg;
    return *this;
  }
  constexpr Pair& operator-=(Pair o) {
    mg -= o.mg;
    eg -= o.eg;
    return *this;
  }
};
constexpr Pair operator*(Pair a, int k) { return {a.mg * k, a.eg * k}; }

// Everything of one variant, by white piece code where it goes by piece (in Knightmate the
// knight's code is the piece that steps like a king). Pairs alone, so that the tuner can
// count them as an array (EVAL_PARAM_PAIRS).
struct EvalParams {
  Pair material[7];       // the king's counts nothing
  Pair square[7][64];     // piece-square values, material apart, by square from White's side
  Pair passed[8];         // a passed pawn by its rank from its own side
  Pair mobility[7];       // per safe square beyond a middling count (MOBILITY_MIDDLE)
  Pair doubled;           // per pawn beyond the first on a file
  Pair isolated;          // per pawn without a pawn of its own on the files beside it
  Pair bishop_pair;
  Pair rook_open;         // a rook on a file without pawns
  Pair rook_half_open;    // a rook on a file with enemy pawns alone
  Pair tempo;             // the side to move
  Pair pawn_threat;       // per enemy piece (not a pawn, not the king) an own pawn attacks
  // A passed pawn: per square the enemy king stands farther than the own from the square
  // before it, times the ranks it has come beyond its second.
  Pair passed_king_distance;
  Pair knight_outpost, bishop_outpost;
  Pair shield_near, shield_far;  // per pawn one and two ranks before a king at home
  Pair open_king_file;           // per file at or beside a king at home without an own pawn (subtracted)
};

// The pairs of EvalParams, counted as one array.
constexpr int EVAL_PARAM_PAIRS = static_cast<int>(sizeof(EvalParams) / sizeof(Pair));

}  // namespace tobrik::modern
