#include "eval/modern_eval.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>

#include "position/attacks.h"
#include "position/bitboard.h"
#include "position/processor.h"

namespace tobrik::modern {

namespace {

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

// Material by white code (the king's counts nothing), in normal chess and in Knightmate
// (whose knight code is the piece that steps like a king).
constexpr Pair MATERIAL[7] = {{0, 0}, {0, 0}, {960, 940}, {470, 520}, {335, 320}, {320, 300}, {80, 105}};
constexpr Pair MANN_MATERIAL = {300, 350};

// The distance of a square from the four centre squares: 0 there, 6 in a corner.
constexpr int centre_distance(int s) {
  const int f = file_of(s), r = rank_of(s);
  const int df = f < 4 ? 3 - f : f - 4, dr = r < 4 ? 3 - r : r - 4;
  return df + dr;
}

// The piece-square values of a white piece on a square, by white code, for one variant.
constexpr Pair square_value(bool knightmate, int code, int s) {
  const int f = file_of(s), r = rank_of(s), c = centre_distance(s);
  switch (code) {
    case WHITE_PAWN: {
      const bool central = f == 3 || f == 4;
      return {(r - 1) * 3 + (central && (r == 3 || r == 4) ? 15 : 0) + (central && r == 2 ? 5 : 0) -
                  (central && r == 1 ? 5 : 0),
              (r - 1) * 8};
    }
    case WHITE_KNIGHT:
      if (knightmate) return {-c * 5, -c * 8};
      return {-c * 8 - (r == 0 ? 8 : 0), -c * 6};
    case WHITE_BISHOP: return {-c * 3 - (r == 0 ? 5 : 0), -c * 3};
    case WHITE_ROOK: return {(r == 6 ? 15 : 0) + (f == 3 || f == 4 ? 4 : 0), 0};
    case WHITE_QUEEN: return {-c * 2 - (r == 0 ? 0 : 0), -c * 4};
    case WHITE_KING: {
      if (knightmate) {
        // A king that jumps: safe at home early, in the centre (where it has its eight
        // squares) late.
        const int mg = r == 0 ? 0 : r == 1 ? -8 : -25 - 10 * (r - 2);
        return {mg - (f == 0 || f == 7 ? 10 : 0), -c * 9};
      }
      constexpr int home[8] = {15, 25, 10, -5, 0, -5, 25, 15};
      const int mg = r == 0 ? home[f] : r == 1 ? home[f] / 2 - 10 : -30 - 10 * (r - 2);
      return {mg, -c * 10};
    }
    default: return {0, 0};
  }
}

struct Tables {
  Pair psq[2][7][64];  // [knightmate][white code][square from White's side], material included
  Bitboard passed[2][64];   // the squares in front of a pawn and beside them, by side
  Bitboard adjacent[8];     // the files beside a file
  Bitboard shield[2][64];   // the squares before a king, one and two ranks ahead
};

constexpr Bitboard file_squares(int f) { return FILE_A << (8 * f); }

constexpr Tables make_tables() {
  Tables t{};
  for (int km = 0; km < 2; km++)
    for (int code = 1; code < 7; code++)
      for (int s = 0; s < 64; s++) {
        Pair v = square_value(km != 0, code, s);
        v += km && code == WHITE_KNIGHT ? MANN_MATERIAL : MATERIAL[code];
        t.psq[km][code][s] = v;
      }
  for (int f = 0; f < 8; f++)
    t.adjacent[f] = (f > 0 ? file_squares(f - 1) : 0) | (f < 7 ? file_squares(f + 1) : 0);
  for (int s = 0; s < 64; s++) {
    const int f = file_of(s), r = rank_of(s);
    for (int g = std::max(f - 1, 0); g <= std::min(f + 1, 7); g++) {
      for (int q = r + 1; q < 8; q++) t.passed[0][s] |= bit(make_square(g, q));
      for (int q = r - 1; q >= 0; q--) t.passed[1][s] |= bit(make_square(g, q));
      for (int q = r + 1; q <= std::min(r + 2, 7); q++) t.shield[0][s] |= bit(make_square(g, q));
      for (int q = r - 1; q >= std::max(r - 2, 0); q--) t.shield[1][s] |= bit(make_square(g, q));
    }
  }
  return t;
}
constexpr Tables tables = make_tables();

constexpr Pair PASSED[8] = {{0, 0}, {0, 8}, {5, 15}, {12, 30}, {25, 55}, {45, 95}, {70, 150}, {0, 0}};
constexpr Pair DOUBLED = {-10, -20};
constexpr Pair ISOLATED = {-10, -14};
constexpr Pair BISHOP_PAIR = {30, 50};
constexpr Pair ROOK_OPEN = {22, 8};
constexpr Pair ROOK_HALF_OPEN = {10, 5};
constexpr Pair TEMPO = {12, 8};
constexpr int SHIELD_NEAR = 12, SHIELD_FAR = 6;
// A pawn that attacks an enemy piece (not a pawn), per piece attacked.
constexpr Pair PAWN_THREAT = {40, 30};
// A passed pawn in the end game: per square of distance from the square before it, for the
// enemy king (more is better) and the own king (less), weighted by how far it has come.
constexpr int PASSED_KING_DISTANCE = 3;
constexpr Pair KNIGHT_OUTPOST = {25, 12}, BISHOP_OUTPOST = {12, 6};
constexpr int OPEN_KING_FILE = 15;
// Mobility per square beyond a middling count, by white code (the knight's slot in
// Knightmate steps like a king).
constexpr Pair MOBILITY[7] = {{0, 0}, {0, 0}, {1, 2}, {2, 4}, {5, 5}, {4, 4}, {0, 0}};
constexpr int MOBILITY_MIDDLE[7] = {0, 0, 13, 7, 6, 4, 0};
constexpr Pair MANN_MOBILITY = {3, 3};
// The weight of one attack on a square next to the enemy king, by white code.
constexpr int KING_ATTACK_WEIGHT[7] = {0, 1, 5, 3, 2, 2, 0};

// The rank of a square as a side counts it (0 its first).
constexpr int relative_rank(int side, int s) { return side == 0 ? rank_of(s) : 7 - rank_of(s); }
// The square from White's side: the same for White, the rank mirrored for Black.
constexpr int white_view(int side, int s) { return side == 0 ? s : s ^ 7; }

// A square of the enemy's half that an own pawn guards and no enemy pawn can ever attack.
constexpr bool outpost(int side, int s, Bitboard pawns, Bitboard enemy_pawns) {
  const int r = relative_rank(side, s);
  if (r < 3 || r > 5 || !(pawn_attack_squares[side ^ 1][s] & pawns)) return false;
  return !(tables.passed[side][s] & ~file_squares(file_of(s)) & enemy_pawns);
}

// The king's distance of two squares: the steps a king needs from one to the other.
constexpr int king_distance(int a, int b) {
  const int df = file_of(a) - file_of(b), dr = rank_of(a) - rank_of(b);
  return std::max(df < 0 ? -df : df, dr < 0 ? -dr : dr);
}

// One side's terms, White's view of its own pieces.
[[gnu::always_inline]] inline Pair side_terms(const Position& pos, int side, Bitboard enemy_pawn_attacks, int& bishops) {
  const bool km = pos.knightmate();
  const int enemy = side ^ 1;
  const Bitboard own = pos.colour(side), occupied = pos.occupied();
  const Bitboard pawns = pos.pieces(side, WHITE_PAWN), enemy_pawns = pos.pieces(enemy, WHITE_PAWN);
  const int enemy_king = king_square_of(pos, enemy);
  const Bitboard king_zone = king_step_squares[enemy_king] | bit(enemy_king);
  Pair score;
  int attackers = 0, attack_weight = 0;
  const Bitboard safe = ~own & ~enemy_pawn_attacks;

  for (int code = WHITE_KING; code <= WHITE_PAWN; code++) {
    for (Bitboard b = pos.pieces(side, code); b;) {
      const int s = pop_square(b);
      score += tables.psq[km][code][white_view(side, s)];
      if (code == WHITE_PAWN || code == WHITE_KING) continue;
      const Bitboard a = piece_attacks(km, code, s, occupied);
      const int mobility = std::popcount(a & safe);
      score += (km && code == WHITE_KNIGHT ? MANN_MOBILITY : MOBILITY[code]) * (mobility - MOBILITY_MIDDLE[code]);
      if (const Bitboard near = a & king_zone) {
        attackers++;
        attack_weight += KING_ATTACK_WEIGHT[code] * std::popcount(near);
      }
      if (code == WHITE_ROOK) {
        const Bitboard file = file_squares(file_of(s));
        if (!(file & pawns)) score += file & enemy_pawns ? ROOK_HALF_OPEN : ROOK_OPEN;
      } else if ((code == WHITE_KNIGHT || code == WHITE_BISHOP) && outpost(side, s, pawns, enemy_pawns)) {
        score += code == WHITE_KNIGHT ? KNIGHT_OUTPOST : BISHOP_OUTPOST;
      }
    }
  }
  bishops = std::popcount(pos.pieces(side, WHITE_BISHOP));
  if (bishops >= 2) score += BISHOP_PAIR;
  // Pressure on the enemy king: nothing for one attacker, growing with the square of the
  // attacks' weight for more.
  if (attackers >= 2 && pos.pieces(side, WHITE_QUEEN)) {
    const int w = attack_weight * (attackers >= 3 ? 3 : 2);
    score.mg += std::min(w * w / 8, 500);
  } else if (attackers >= 2) {
    score.mg += std::min(attack_weight * attack_weight / 6, 200);
  }

  // Pawns: doubled, isolated and passed.
  const int own_king = king_square_of(pos, side);
  for (Bitboard b = pawns; b;) {
    const int s = pop_square(b);
    const int f = file_of(s);
    if (!(tables.adjacent[f] & pawns)) score += ISOLATED;
    if (!(tables.passed[side][s] & enemy_pawns)) {
      // Passed, unless a pawn of its own stands in front of it on its file.
      if (!(tables.passed[side][s] & file_squares(f) & pawns)) {
        const int r = relative_rank(side, s);
        score += PASSED[r];
        const int front = side == 0 ? s + 1 : s - 1;
        score.eg += PASSED_KING_DISTANCE * (r - 1) *
                    (king_distance(enemy_king, front) - king_distance(own_king, front));
      }
    }
  }
  // Enemy pieces that the own pawns attack.
  const Bitboard enemy_pieces = pos.colour(enemy) & ~enemy_pawns & ~pos.pieces(enemy, WHITE_KING);
  score += PAWN_THREAT * std::popcount(pawn_attacks(side, pawns) & enemy_pieces);
  for (int f = 0; f < 8; f++) {
    const int n = std::popcount(pawns & file_squares(f));
    if (n > 1) score += DOUBLED * (n - 1);
  }

  // The pawns before the own king, while it stays on its first two ranks; the files beside it
  // without a pawn of its own.
  const int king = king_square_of(pos, side);
  if (pos.pieces(side, WHITE_KING) && relative_rank(side, king) <= 1) {
    const Bitboard shield = tables.shield[side][king] & pawns;
    const Bitboard near = shield & king_step_squares[king];
    score.mg += SHIELD_NEAR * std::popcount(near) + SHIELD_FAR * std::popcount(shield & ~near);
    const int kf = file_of(king);
    for (int f = std::max(kf - 1, 0); f <= std::min(kf + 1, 7); f++)
      if (!(file_squares(f) & pawns)) score.mg -= OPEN_KING_FILE;
  }
  return score;
}

// The phase, counted in line where the evaluation needs it.
[[gnu::always_inline]] inline int phase_of(const Position& pos) {
  int phase = 0;
  for (int side = 0; side < 2; side++)
    phase += std::popcount(pos.pieces(side, WHITE_KNIGHT) | pos.pieces(side, WHITE_BISHOP)) +
             2 * std::popcount(pos.pieces(side, WHITE_ROOK)) + 4 * std::popcount(pos.pieces(side, WHITE_QUEEN));
  return std::min(phase, PHASE_FULL);
}

}  // namespace

int game_phase(const Position& pos) { return phase_of(pos); }

TOBRIK_POPCOUNT_CLONES int32_t evaluate(const Position& pos) {
  const Bitboard white_pawn_att = pawn_attacks(0, pos.pieces(0, WHITE_PAWN));
  const Bitboard black_pawn_att = pawn_attacks(1, pos.pieces(1, WHITE_PAWN));
  int bishops[2];
  Pair score = side_terms(pos, 0, black_pawn_att, bishops[0]);
  score -= side_terms(pos, 1, white_pawn_att, bishops[1]);
  const int side = pos.side_to_move();
  if (side == 0) score += TEMPO;
  else score -= TEMPO;
  const int phase = phase_of(pos);
  int32_t v = (score.mg * phase + score.eg * (PHASE_FULL - phase)) / PHASE_FULL;

  // A side ahead without pawns and with no more than a minor piece beyond the other cannot
  // win by material alone: most of its lead goes.
  const int strong = v > 0 ? 0 : 1;
  if (!pos.pieces(strong, WHITE_PAWN)) {
    const auto pieces_value = [&](int s) {
      return 320 * std::popcount(pos.pieces(s, WHITE_KNIGHT) | pos.pieces(s, WHITE_BISHOP)) +
             500 * std::popcount(pos.pieces(s, WHITE_ROOK)) + 950 * std::popcount(pos.pieces(s, WHITE_QUEEN));
    };
    const int strong_value = pieces_value(strong), weak_value = pieces_value(strong ^ 1);
    if (strong_value <= 330 && !pos.knightmate()) v /= 16;
    else if (strong_value - weak_value < 400) v /= 4;
  }
  v = std::clamp(v, -EVAL_BOUND, EVAL_BOUND);
  return side == 0 ? v : -v;
}

}  // namespace tobrik::modern
