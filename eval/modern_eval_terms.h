// The modern evaluation's terms, for the evaluation itself (eval/modern_eval.cpp) and for the
// tuner (tools/tune.cpp): one template over a trace, which the evaluation leaves empty and
// the tuner fills with how often each parameter counts in a position (White's minus Black's).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "eval/modern_eval.h"
#include "eval/modern_eval_params.h"
#include "eval/modern_eval_values.h"
#include "position/attacks.h"
#include "position/bitboard.h"

namespace tobrik::modern::terms {

// The trace of the evaluation: nothing.
struct NoTrace {
  // The parameter counts `times` for White (negative: for Black).
  void add(const Pair*, int) {}
  // A value outside the parameters (the attacks on the king), White's view.
  void constant(Pair) {}
  // The end's divisor of a lead that material alone cannot win (1 for none).
  void divisor(int) {}
};

// A trace that counts each parameter (the tuner's): the pairs of one variant's EvalParams,
// which the counts index, given.
struct CountingTrace {
  explicit CountingTrace(const EvalParams& p) : base(reinterpret_cast<const Pair*>(&p)) {}
  const Pair* base;
  int32_t times[EVAL_PARAM_PAIRS] = {};
  Pair fixed{};
  int divisor_of_lead = 1;
  void add(const Pair* p, int n) { times[p - base] += n; }
  void constant(Pair v) { fixed += v; }
  void divisor(int d) { divisor_of_lead = d; }
};

// The score, White's view, that the counts give with the values of p in a position of the
// phase (before the bound of EVAL_BOUND): the evaluation's, with the values it counted.
inline int32_t traced_score(const CountingTrace& t, const EvalParams& p, int phase) {
  Pair sum = t.fixed;
  const Pair* pairs = reinterpret_cast<const Pair*>(&p);
  for (int i = 0; i < EVAL_PARAM_PAIRS; i++)
    if (t.times[i]) sum += pairs[i] * t.times[i];
  return (sum.mg * phase + sum.eg * (PHASE_FULL - phase)) / PHASE_FULL / t.divisor_of_lead;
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
        Pair v = EVAL_PARAMS[km].square[code][s];
        v += EVAL_PARAMS[km].material[code];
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
inline constexpr Tables tables = make_tables();

// The middling count of safe squares of a piece, by white code, from which mobility counts.
constexpr int MOBILITY_MIDDLE[7] = {0, 0, 13, 7, 6, 4, 0};
// The weight of one attack on a square next to the enemy king, by white code.
constexpr int KING_ATTACK_WEIGHT[7] = {0, 1, 5, 3, 2, 2, 0};

// The rank of a square as a side counts it (0 its first).
constexpr int relative_rank(int side, int s) { return side == 0 ? rank_of(s) : 7 - rank_of(s); }
// The square from White's side: the same for White, the rank mirrored for Black.
constexpr int white_view(int side, int s) { return side == 0 ? s : s ^ 7; }

// A square of the enemy's half that an own pawn guards and no enemy pawn can ever attack.
[[gnu::always_inline]] constexpr bool outpost(int side, int s, Bitboard pawns, Bitboard enemy_pawns) {
  const int r = relative_rank(side, s);
  if (r < 3 || r > 5 || !(pawn_attack_squares[side ^ 1][s] & pawns)) return false;
  return !(tables.passed[side][s] & ~file_squares(file_of(s)) & enemy_pawns);
}

// The king's distance of two squares: the steps a king needs from one to the other.
[[gnu::always_inline]] constexpr int king_distance(int a, int b) {
  const int df = file_of(a) - file_of(b), dr = rank_of(a) - rank_of(b);
  return std::max(df < 0 ? -df : df, dr < 0 ? -dr : dr);
}

// One side's terms, White's view of its own pieces; sign is 1 for White, -1 for Black (the
// trace's view).
template <bool km, class Trace>
[[gnu::always_inline]] inline Pair side_terms(const Position& pos, int side, Bitboard enemy_pawn_attacks,
                                              Trace& trace) {
  constexpr const EvalParams& p = EVAL_PARAMS[km];
  const int sign = side == 0 ? 1 : -1;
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
      trace.add(&p.square[code][white_view(side, s)], sign);
      trace.add(&p.material[code], sign);
      if (code == WHITE_PAWN || code == WHITE_KING) continue;
      const Bitboard a = piece_attacks(km, code, s, occupied);
      const int mobility = std::popcount(a & safe);
      score += p.mobility[code] * (mobility - MOBILITY_MIDDLE[code]);
      trace.add(&p.mobility[code], sign * (mobility - MOBILITY_MIDDLE[code]));
      if (const Bitboard near = a & king_zone) {
        attackers++;
        attack_weight += KING_ATTACK_WEIGHT[code] * std::popcount(near);
      }
      if (code == WHITE_ROOK) {
        const Bitboard file = file_squares(file_of(s));
        if (!(file & pawns)) {
          score += file & enemy_pawns ? p.rook_half_open : p.rook_open;
          trace.add(file & enemy_pawns ? &p.rook_half_open : &p.rook_open, sign);
        }
      } else if ((code == WHITE_KNIGHT || code == WHITE_BISHOP) && outpost(side, s, pawns, enemy_pawns)) {
        score += code == WHITE_KNIGHT ? p.knight_outpost : p.bishop_outpost;
        trace.add(code == WHITE_KNIGHT ? &p.knight_outpost : &p.bishop_outpost, sign);
      }
    }
  }
  if (std::popcount(pos.pieces(side, WHITE_BISHOP)) >= 2) {
    score += p.bishop_pair;
    trace.add(&p.bishop_pair, sign);
  }
  // Pressure on the enemy king: nothing for one attacker, growing with the square of the
  // attacks' weight for more.
  int pressure = 0;
  if (attackers >= 2 && pos.pieces(side, WHITE_QUEEN)) {
    const int w = attack_weight * (attackers >= 3 ? 3 : 2);
    pressure = std::min(w * w / 8, 500);
  } else if (attackers >= 2) {
    pressure = std::min(attack_weight * attack_weight / 6, 200);
  }
  score.mg += pressure;
  trace.constant(Pair{pressure * sign, 0});

  // Pawns: doubled, isolated and passed.
  const int own_king = king_square_of(pos, side);
  for (Bitboard b = pawns; b;) {
    const int s = pop_square(b);
    const int f = file_of(s);
    if (!(tables.adjacent[f] & pawns)) {
      score += p.isolated;
      trace.add(&p.isolated, sign);
    }
    if (!(tables.passed[side][s] & enemy_pawns)) {
      // Passed, unless a pawn of its own stands in front of it on its file.
      if (!(tables.passed[side][s] & file_squares(f) & pawns)) {
        const int r = relative_rank(side, s);
        score += p.passed[r];
        trace.add(&p.passed[r], sign);
        const int front = side == 0 ? s + 1 : s - 1;
        const int distance = (r - 1) * (king_distance(enemy_king, front) - king_distance(own_king, front));
        score += p.passed_king_distance * distance;
        trace.add(&p.passed_king_distance, sign * distance);
      }
    }
  }
  // Enemy pieces that the own pawns attack.
  const Bitboard enemy_pieces = pos.colour(enemy) & ~enemy_pawns & ~pos.pieces(enemy, WHITE_KING);
  const int threats = std::popcount(pawn_attacks(side, pawns) & enemy_pieces);
  score += p.pawn_threat * threats;
  trace.add(&p.pawn_threat, sign * threats);
  for (int f = 0; f < 8; f++) {
    const int n = std::popcount(pawns & file_squares(f));
    if (n > 1) {
      score += p.doubled * (n - 1);
      trace.add(&p.doubled, sign * (n - 1));
    }
  }

  // The pawns before the own king, while it stays on its first two ranks; the files beside it
  // without a pawn of its own.
  const int king = own_king;
  if (pos.pieces(side, WHITE_KING) && relative_rank(side, king) <= 1) {
    const Bitboard shield = tables.shield[side][king] & pawns;
    const Bitboard near = shield & king_step_squares[king];
    const int near_count = std::popcount(near), far_count = std::popcount(shield & ~near);
    score += p.shield_near * near_count;
    score += p.shield_far * far_count;
    trace.add(&p.shield_near, sign * near_count);
    trace.add(&p.shield_far, sign * far_count);
    const int kf = file_of(king);
    int open = 0;
    for (int f = std::max(kf - 1, 0); f <= std::min(kf + 1, 7); f++)
      if (!(file_squares(f) & pawns)) open++;
    score -= p.open_king_file * open;
    trace.add(&p.open_king_file, -sign * open);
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

// The score for the side to move, within +-EVAL_BOUND.
template <bool km, class Trace>
[[gnu::always_inline]] inline int32_t evaluate(const Position& pos, Trace& trace) {
  constexpr const EvalParams& p = EVAL_PARAMS[km];
  const Bitboard white_pawn_att = pawn_attacks(0, pos.pieces(0, WHITE_PAWN));
  const Bitboard black_pawn_att = pawn_attacks(1, pos.pieces(1, WHITE_PAWN));
  Pair score = side_terms<km>(pos, 0, black_pawn_att, trace);
  score -= side_terms<km>(pos, 1, white_pawn_att, trace);
  const int side = pos.side_to_move();
  if (side == 0) score += p.tempo;
  else score -= p.tempo;
  trace.add(&p.tempo, side == 0 ? 1 : -1);
  const int phase = phase_of(pos);
  int32_t v = (score.mg * phase + score.eg * (PHASE_FULL - phase)) / PHASE_FULL;

  // A side ahead without pawns and with no more than a minor piece beyond the other cannot
  // win by material alone: most of its lead goes.
  const int strong = v > 0 ? 0 : 1;
  int divisor = 1;
  if (!pos.pieces(strong, WHITE_PAWN)) {
    const auto pieces_value = [&](int s) {
      return 320 * std::popcount(pos.pieces(s, WHITE_KNIGHT) | pos.pieces(s, WHITE_BISHOP)) +
             500 * std::popcount(pos.pieces(s, WHITE_ROOK)) + 950 * std::popcount(pos.pieces(s, WHITE_QUEEN));
    };
    const int strong_value = pieces_value(strong), weak_value = pieces_value(strong ^ 1);
    if (strong_value <= 330 && !km) divisor = 16;
    else if (strong_value - weak_value < 400) divisor = 4;
  }
  v /= divisor;
  trace.divisor(divisor);
  v = std::clamp(v, -EVAL_BOUND, EVAL_BOUND);
  return side == 0 ? v : -v;
}

}  // namespace tobrik::modern::terms
