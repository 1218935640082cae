#include "eval/evaluate.h"

#include <array>

#include "position/processor.h"

namespace tobrik {

namespace {

// The squares whose control weight has bit k set, from White's side and from Black's (the
// weight of the rank-mirrored square), so that a weighted count is three plain counts.
constexpr std::array<Bitboard, 3> weight_bits(bool mirrored) {
  std::array<Bitboard, 3> t{};
  for (int s = 0; s < 64; s++)
    for (int k = 0; k < 3; k++)
      if (control_weight[mirrored ? s ^ 7 : s] & (1 << k)) t[k] |= bit(s);
  return t;
}

}  // namespace

const std::array<Bitboard, 3> white_weight_bits = weight_bits(false);
const std::array<Bitboard, 3> black_weight_bits = weight_bits(true);

namespace {

// Each byte of b replaced by the count of its bits: pairs, then nibbles, then bytes.
constexpr Bitboard byte_counts(Bitboard b) {
  b -= (b >> 1) & 0x5555555555555555ULL;
  b = (b & 0x3333333333333333ULL) + ((b >> 2) & 0x3333333333333333ULL);
  return (b + (b >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
}

// The files (whole bytes) whose count in counts (a byte_counts) is at least at_least: adding
// 128 - at_least to a count of at most 8 sets the byte's top bit exactly then, without a
// carry into the next byte; that bit moved to the bottom, times 0xFF, fills the byte.
template <int at_least>
constexpr Bitboard files_counting(Bitboard counts) {
  const Bitboard top = (counts + (128 - at_least) * RANK_1) & RANK_8;
  return (top >> 7) * 0xFF;
}

// The files of a side's pawns: those with a pawn and those with two or more.
struct PawnFiles {
  Bitboard occupied, doubled;
};
constexpr PawnFiles pawn_files(Bitboard pawns) {
  const Bitboard counts = byte_counts(pawns);
  return {files_counting<1>(counts), files_counting<2>(counts)};
}

// The pawn terms of one side, the penalty to subtract: 15 for each pawn on a file with two
// or more, and 5 n n for each with n of: no own pawn on the left file, none on the right, no
// enemy pawn on this one. n is summed square by square in two bit planes.
inline int32_t side_pawn_penalty(Bitboard pawns, PawnFiles own, Bitboard enemy_files) {
  const Bitboard empty = ~own.occupied;
  const Bitboard left_free = (empty << 8) | FILE_A;  // no file beyond a
  const Bitboard right_free = (empty >> 8) | FILE_H;
  const Bitboard alone = ~enemy_files;
  const Bitboard low = left_free ^ right_free ^ alone;  // n odd
  const Bitboard high = (left_free & right_free) | (alone & (left_free ^ right_free));  // n >= 2
  // n n = low + 4 high + 4 (high & low): 1, 4 and 9 for n = 1, 2, 3.
  return 15 * std::popcount(pawns & own.doubled) +
         5 * (std::popcount(pawns & low) +
              4 * (std::popcount(pawns & high) + std::popcount(pawns & high & low)));
}

// The pawn terms of both sides from their pawns and pawn files, from White's point of view.
inline int32_t pawn_terms_of(Bitboard white_pawns, Bitboard black_pawns, PawnFiles white, PawnFiles black) {
  return side_pawn_penalty(black_pawns, black, white.occupied) -
         side_pawn_penalty(white_pawns, white, black.occupied);
}

}  // namespace

// The functions compiled twice below (TOBRIK_POPCOUNT_CLONES) have external linkage.

// Fills the entry with the pawn structure; out of line, as it is rarely needed.
TOBRIK_POPCOUNT_CLONES
void fill_pawn_entry(PawnEntry& e, Bitboard white_pawns, Bitboard black_pawns) {
  const PawnFiles w = pawn_files(white_pawns), b = pawn_files(black_pawns);
  e = {white_pawns, black_pawns, ~(w.occupied | b.occupied), b.occupied & ~w.occupied,
       w.occupied & ~b.occupied, pawn_terms_of(white_pawns, black_pawns, w, b)};
}

const PawnEntry& filled_pawn_entry(PawnCache& cache, Bitboard white_pawns, Bitboard black_pawns) {
  PawnEntry& e = cache.slot(white_pawns, black_pawns);
  fill_pawn_entry(e, white_pawns, black_pawns);
  return e;
}

TOBRIK_POPCOUNT_CLONES
int32_t evaluate(const EvalView& pos, const AttackCounts& white, const AttackCounts& black, EvalContext& ctx) {
  return evaluate_in_line(pos, white, black, ctx);
}

int32_t evaluate(const Position& pos, const AttackCounts& white, const AttackCounts& black, EvalContext& ctx) {
  return evaluate(eval_view(pos), white, black, ctx);
}

TOBRIK_POPCOUNT_CLONES
int32_t pawn_terms(Bitboard white_pawns, Bitboard black_pawns) {
  return pawn_terms_of(white_pawns, black_pawns, pawn_files(white_pawns), pawn_files(black_pawns));
}

int32_t evaluate(const Position& pos, EvalContext& ctx) {
  return evaluate(pos, count_attacks(pos, 0), count_attacks(pos, 1), ctx);
}

}  // namespace tobrik
