// Static evaluation of the current position, from the side to move's point of view.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "position/attacks.h"
#include "position/bitboard.h"
#include "position/position.h"

namespace tobrik {

// Square weights for the control term, from White's side.
inline constexpr int32_t control_weight[64] = {
    1, 1, 1, 1, 2, 2, 2, 2,  1, 1, 1, 1, 2, 2, 2, 2,  1, 1, 2, 2, 3, 3, 2, 2,
    1, 1, 2, 5, 6, 3, 2, 2,  1, 1, 2, 5, 6, 3, 2, 2,  1, 1, 2, 2, 3, 3, 2, 2,
    1, 1, 1, 1, 2, 2, 2, 2,  1, 1, 1, 1, 2, 2, 2, 2,
};

// No real position comes near; the bound keeps every score far inside the search window.
constexpr int32_t EVAL_LIMIT = 25000;

// The pawn terms of both sides, from White's point of view: for each pawn, 15 when its file
// has more of that side's pawns, and 5 n n for n of: no pawn of its side on the left file,
// none on the right, no enemy pawn on its own file. White's count negative, Black's positive.
int32_t pawn_terms(Bitboard white_pawns, Bitboard black_pawns);

// The squares whose control weight has bit k set, from White's side and from Black's (the
// weight of the rank-mirrored square), so that a weighted count is three plain counts. They
// are kept in memory, where an and takes them from, rather than built in a register.
extern const std::array<Bitboard, 3> white_weight_bits, black_weight_bits;

// The pawn terms of recent pawn structures, by a hash of both sides' pawns, and the files
// that make the rook terms.
struct alignas(64) PawnEntry {
  Bitboard white, black;
  Bitboard open;        // the squares of the files without pawns
  Bitboard white_half;  // of the files with Black's pawns alone (half open for White)
  Bitboard black_half;  // of the files with White's pawns alone
  int32_t terms;
};
constexpr int PAWN_CACHE_BITS = 12;

// A search's own cache of pawn entries. An entry's pawns are those of no position until it
// is filled.
struct PawnCache {
  PawnEntry entries[1 << PAWN_CACHE_BITS];
  PawnCache() {
    for (PawnEntry& e : entries) e.white = e.black = ~Bitboard{0};
  }
  // The entry of a pawn structure: the top bits of a product with both sets' bits mixed in.
  PawnEntry& slot(Bitboard white_pawns, Bitboard black_pawns) {
    const uint64_t h = (white_pawns + 2 * black_pawns) * 0x9E3779B97F4A7C15ULL;
    return entries[h >> (64 - PAWN_CACHE_BITS)];
  }
};

// What an evaluation needs besides the position and its attack counts: the search's pawn
// cache, and the seed of the noise term (a new one every game).
struct EvalContext {
  PawnCache& pawns;
  uint32_t noise_seed;
};

// What the evaluation reads of a position: the pawns and the rooks of both sides, the sum
// of the square values, the key and the ply. The quiescence search takes it of the position
// a move leads to before making the move, so that a child that stands pat is never made.
struct EvalView {
  Bitboard white_pawns, black_pawns, white_rooks, black_rooks;
  int32_t value_sum;
  uint32_t key;
  int32_t ply;
};

// The view of the position as it stands.
inline EvalView eval_view(const Position& pos) {
  return {pos.pieces(WHITE_PAWN), pos.pieces(BLACK_PAWN), pos.pieces(WHITE_ROOK), pos.pieces(BLACK_ROOK),
          pos.value_sum(),        pos.key(),              pos.ply()};
}

// The static score of the position from the side to move's point of view, with White's and
// Black's attack counts as given (the quiescence search counts them once, for the evaluation
// and for its move generation). The position's square values must be the piece-square table
// of the current search.
int32_t evaluate(const Position& pos, const AttackCounts& white, const AttackCounts& black, EvalContext& ctx);
// The same of the position a view shows.
int32_t evaluate(const EvalView& pos, const AttackCounts& white, const AttackCounts& black, EvalContext& ctx);
// The same with the attacks counted here.
int32_t evaluate(const Position& pos, EvalContext& ctx);

// x % 17 by two multiplications: the low 64 bits of x times 2^64 / 17 (rounded up) are the
// fraction x / 17 less its whole part, which times 17 gives the remainder in the top bits.
// Where the compiler has no 128-bit product, the division.
constexpr uint32_t remainder_of_17(uint32_t x) {
#if defined(__SIZEOF_INT128__)
  constexpr uint64_t inverse = ~uint64_t{0} / 17 + 1;
  __extension__ using Product = unsigned __int128;
  return static_cast<uint32_t>((static_cast<Product>(inverse * x) * 17) >> 64);
#else
  return x % 17;
#endif
}

// Fills the entry of a pawn structure and returns it; out of line, as it is rarely needed.
[[gnu::noinline]] const PawnEntry& filled_pawn_entry(PawnCache& cache, Bitboard white_pawns, Bitboard black_pawns);

// The evaluation in its two parts, for callers that take it into their own code (it counts
// with the processor's population count where the caller is compiled with it), and that may
// want the first part alone. The first: every term but square control, from White's point
// of view (the square values, the pawn and rook terms, the noise). Its pieces: the pawn and
// rook terms, which only a move of a pawn or a rook or the capture of one can change,
inline int32_t structure_terms(const EvalView& pos, EvalContext& ctx) {
  const Bitboard white_pawns = pos.white_pawns, black_pawns = pos.black_pawns;
  const PawnEntry* pawns = &ctx.pawns.slot(white_pawns, black_pawns);
  if (pawns->white != white_pawns || pawns->black != black_pawns) [[unlikely]]
    pawns = &filled_pawn_entry(ctx.pawns, white_pawns, black_pawns);
  // A rook on a file without pawns of its own side: 20 when the file has no pawn at all,
  // 10 when it has the enemy's.
  const Bitboard white_rooks = pos.white_rooks, black_rooks = pos.black_rooks;
  return pawns->terms +
         20 * (std::popcount(white_rooks & pawns->open) - std::popcount(black_rooks & pawns->open)) +
         10 * (std::popcount(white_rooks & pawns->white_half) - std::popcount(black_rooks & pawns->black_half));
}
// and the noise, from the position's key and the game's seed.
constexpr int32_t noise_term(uint32_t key, const EvalContext& ctx) {
  return static_cast<int32_t>(remainder_of_17(key ^ ctx.noise_seed)) - 8;
}
inline int32_t static_terms(const EvalView& pos, EvalContext& ctx) {
  return pos.value_sum + structure_terms(pos, ctx) + noise_term(pos.key, ctx);
}

// The squares where White's count is the higher and those where Black's is. The counts are
// compared plane by plane from the bottom, as numbers are digit by digit: a plane where they
// differ decides for the side with the bit set there, whatever the planes below said. The
// top plane (a count of 16) is rare.
struct ControlSides {
  Bitboard white_more, black_more;
};
inline ControlSides control_sides(const AttackCounts& white, const AttackCounts& black) {
  const auto compare_plane = [](Bitboard& white_more, Bitboard& differ, Bitboard w, Bitboard b) {
    const Bitboard x = w ^ b;
    white_more ^= (white_more ^ w) & x;  // w where the plane differs, as it was elsewhere
    differ |= x;
  };
  Bitboard white_more = 0, differ = 0;
  for (int i = 0; i < 4; i++) compare_plane(white_more, differ, white.plane[i], black.plane[i]);
  if (const Bitboard w = white.plane[4], b = black.plane[4]; w | b) compare_plane(white_more, differ, w, b);
  return {white_more, differ & ~white_more};
}

// The sum of a side's control weights over a set (white_weight_bits or black_weight_bits).
inline int32_t weight_of(Bitboard set, const std::array<Bitboard, 3>& weight_bits) {
  int32_t sum = 0;
  for (int k = 0; k < 3; k++) sum += std::popcount(set & weight_bits[k]) << k;
  return sum;
}

// The second: square control, from White's point of view. Where one side's count is the
// higher, that side's weight.
inline int32_t control_of(const ControlSides& sides) {
  int32_t sum = 0;
  for (int k = 0; k < 3; k++)
    sum += (std::popcount(sides.white_more & white_weight_bits[k]) -
            std::popcount(sides.black_more & black_weight_bits[k])) << k;
  return sum;
}
[[gnu::always_inline]] inline int32_t control_term(const AttackCounts& white, const AttackCounts& black) {
  return control_of(control_sides(white, black));
}

// The control term lies within this bound either way: the weight of every square.
constexpr int32_t CONTROL_BOUND = [] {
  int32_t sum = 0;
  for (const int32_t w : control_weight) sum += w;
  return sum;
}();

// The score of a sum of both parts from the side to move's point of view: bounded, then
// negated when Black is to move.
inline int32_t side_score(int ply, int32_t sum) {
  // One unsigned comparison tells whether the sum is outside [-EVAL_LIMIT, EVAL_LIMIT].
  if (static_cast<uint32_t>(sum + EVAL_LIMIT) > 2u * EVAL_LIMIT) [[unlikely]]
    sum = sum < 0 ? -EVAL_LIMIT : EVAL_LIMIT;
  return (ply & 1) ? -sum : sum;
}
inline int32_t side_score(const EvalView& pos, int32_t sum) { return side_score(pos.ply, sum); }

// The score as evaluate gives it, in line.
inline int32_t evaluate_in_line(const EvalView& pos, const AttackCounts& white, const AttackCounts& black,
                                EvalContext& ctx) {
  return side_score(pos, static_terms(pos, ctx) + control_term(white, black));
}
inline int32_t evaluate_in_line(const Position& pos, const AttackCounts& white, const AttackCounts& black,
                                EvalContext& ctx) {
  return evaluate_in_line(eval_view(pos), white, black, ctx);
}

}  // namespace tobrik
