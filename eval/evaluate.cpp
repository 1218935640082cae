#include "eval/evaluate.h"

#include <array>

#include "eval/pst.h"
#include "position/hash.h"
#include "position/position.h"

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
constexpr std::array<Bitboard, 3> white_weight_bits = weight_bits(false);
constexpr std::array<Bitboard, 3> black_weight_bits = weight_bits(true);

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

// The pawn terms of recent pawn structures, by a hash of both sides' pawns, and the files
// that make the rook terms. An entry's pawns are those of no position until it is filled.
struct alignas(64) PawnEntry {
  Bitboard white, black;
  Bitboard open;        // the squares of the files without pawns
  Bitboard white_half;  // of the files with Black's pawns alone (half open for White)
  Bitboard black_half;  // of the files with White's pawns alone
  int32_t terms;
};
constexpr int PAWN_CACHE_BITS = 12;
PawnEntry pawn_cache[1 << PAWN_CACHE_BITS];
const bool pawn_cache_marked = [] {
  for (PawnEntry& e : pawn_cache) e.white = e.black = ~Bitboard{0};
  return true;
}();

// The entry of a pawn structure: the top bits of a product with both sets' bits mixed in.
inline PawnEntry& pawn_slot(Bitboard white_pawns, Bitboard black_pawns) {
  const uint64_t h = (white_pawns + 2 * black_pawns) * 0x9E3779B97F4A7C15ULL;
  return pawn_cache[h >> (64 - PAWN_CACHE_BITS)];
}

// Fills the entry with the pawn structure; out of line, as it is rarely needed.
__attribute__((target_clones("popcnt", "default"), noinline))
void fill_pawn_entry(PawnEntry& e, Bitboard white_pawns, Bitboard black_pawns) {
  const PawnFiles w = pawn_files(white_pawns), b = pawn_files(black_pawns);
  e = {white_pawns, black_pawns, ~(w.occupied | b.occupied), b.occupied & ~w.occupied,
       w.occupied & ~b.occupied, pawn_terms_of(white_pawns, black_pawns, w, b)};
}

// Fills the entry of the current pawn structure, then evaluates with it at hand. Evaluation
// passes on to it at the end, so that no value of its own is kept over the call.
[[gnu::noinline]] int32_t evaluate_filling(const AttackCounts& white, const AttackCounts& black) {
  const Bitboard white_pawns = piece_squares[WHITE_PAWN], black_pawns = piece_squares[BLACK_PAWN];
  fill_pawn_entry(pawn_slot(white_pawns, black_pawns), white_pawns, black_pawns);
  return evaluate(white, black);
}

}  // namespace

// Compiled twice, once with the processor's population count where it has one.
__attribute__((target_clones("popcnt", "default")))
int32_t evaluate(const AttackCounts& white, const AttackCounts& black) {
  const Bitboard white_pawns = piece_squares[WHITE_PAWN], black_pawns = piece_squares[BLACK_PAWN];
  const PawnEntry& pawns = pawn_slot(white_pawns, black_pawns);
  if (pawns.white != white_pawns || pawns.black != black_pawns) [[unlikely]]
    return evaluate_filling(white, black);
  int32_t sum = square_value_sum;
  sum += pawns.terms;
  // A rook on a file without pawns of its own side: 20 when the file has no pawn at all,
  // 10 when it has the enemy's.
  const Bitboard white_rooks = piece_squares[WHITE_ROOK], black_rooks = piece_squares[BLACK_ROOK];
  sum += 20 * (std::popcount(white_rooks & pawns.open) - std::popcount(black_rooks & pawns.open)) +
         10 * (std::popcount(white_rooks & pawns.white_half) - std::popcount(black_rooks & pawns.black_half));

  // Square control: where one side's count is the higher, that side's weight. The counts are
  // compared plane by plane from the bottom, as numbers are digit by digit: a plane where
  // they differ decides for the side with the bit set there, whatever the planes below said.
  // The top plane (a count of 16) is rare.
  const auto compare_plane = [](Bitboard& white_more, Bitboard& differ, Bitboard w, Bitboard b) {
    const Bitboard x = w ^ b;
    white_more ^= (white_more ^ w) & x;  // w where the plane differs, as it was elsewhere
    differ |= x;
  };
  Bitboard white_more = 0, differ = 0;
  for (int i = 0; i < 4; i++) compare_plane(white_more, differ, white.plane[i], black.plane[i]);
  if (const Bitboard w = white.plane[4], b = black.plane[4]; w | b) compare_plane(white_more, differ, w, b);
  const Bitboard black_more = differ & ~white_more;
  for (int k = 0; k < 3; k++)
    sum += (std::popcount(white_more & white_weight_bits[k]) -
            std::popcount(black_more & black_weight_bits[k])) << k;

  sum += static_cast<int32_t>((hash_history[ply] ^ static_cast<uint32_t>(rand_seed)) % 17) - 8;
  // One unsigned comparison tells whether the sum is outside [-EVAL_LIMIT, EVAL_LIMIT].
  if (static_cast<uint32_t>(sum + EVAL_LIMIT) > 2u * EVAL_LIMIT) [[unlikely]]
    sum = sum < 0 ? -EVAL_LIMIT : EVAL_LIMIT;
  return (ply & 1) ? -sum : sum;
}

__attribute__((target_clones("popcnt", "default")))
int32_t pawn_terms(Bitboard white_pawns, Bitboard black_pawns) {
  return pawn_terms_of(white_pawns, black_pawns, pawn_files(white_pawns), pawn_files(black_pawns));
}

int32_t evaluate() { return evaluate(count_attacks(0), count_attacks(1)); }

}  // namespace tobrik
