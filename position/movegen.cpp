#include "position/movegen.h"

namespace tobrik {

namespace {

// Which moves a generation keeps, and in what order it writes them.
enum class Keep : uint8_t {
  REACHING,       // those whose base key reaches the threshold, square by square
  ALL,            // all, each piece's quiet moves before its captures (the search picks by key)
  BELOW_CAPTURE,  // those whose key is below CAPTURE_KEY, in the order of ALL
};

// What one call of the generator needs at hand, and where it writes.
template <Keep keep>
struct Generator {
  const Position& pos;
  Bitboard attacked;  // the opponent's attacks
  uint16_t threshold;
  const uint16_t* history;
  MoveEntry* out;

  void add(Move m, uint16_t base) { *out++ = {m, static_cast<uint16_t>(base | history[m & SQUARES_MASK])}; }
  // A move whose key decides whether it is kept.
  void add_kept(int from, int to, uint16_t base) {
    if constexpr (keep == Keep::REACHING) {
      if (base < threshold) return;
    } else if constexpr (keep == Keep::BELOW_CAPTURE) {
      if (base >= CAPTURE_KEY) return;
    }
    add(make_move_code(from, to), base);
  }
  // The move of mover from `from` onto the empty square `to`, and onto the enemy piece there.
  void quiet(int from, int to, int mover) { add_kept(from, to, base_key(mover, EMPTY, (attacked & bit(to)) != 0)); }
  void capture(int from, int to, int mover) {
    add_kept(from, to, base_key(mover, pos.piece_on(to), (attacked & bit(to)) != 0));
  }
  void step(int from, int to) {
    add_kept(from, to, base_key(pos.piece_on(from), pos.piece_on(to), (attacked & bit(to)) != 0));
  }
  // The moves of the piece on `from` onto the targets, squares without a piece of its side.
  void piece_moves(int from, Bitboard targets, Bitboard enemy) {
    if constexpr (keep == Keep::REACHING) {
      while (targets) step(from, pop_square(targets));
    } else {
      const int mover = pos.piece_on(from);
      for (Bitboard b = targets & ~enemy; b;) quiet(from, pop_square(b), mover);
      // Below CAPTURE_KEY a capture only of a defended piece (worth less than the mover).
      for (Bitboard b = targets & enemy & (keep == Keep::BELOW_CAPTURE ? attacked : ~Bitboard{0}); b;)
        capture(from, pop_square(b), mover);
    }
  }
  // The four promotions of a pawn's move, kept whatever their key.
  void promotions(int from, int to) {
    const Move m = make_move_code(from, to);
    for (int index = 0; index < 4; index++)
      add(static_cast<Move>(m + MOVE_SPECIAL + (index << PROMOTION_SHIFT)), QUIET_KEY);
  }
  // A pawn's double step, special when the square it passes over is attacked.
  void double_step(int from, int to, int passed, int pawn) {
    const MoveEntry* before = out;
    quiet(from, to, pawn);
    if (out != before && (attacked & bit(passed))) out[-1].move |= MOVE_SPECIAL;
  }
};

// Pawn moves of the side, by set: captures to each side, then steps and double steps.
// up is the step towards the pawns' last rank (+1 for White, -1 for Black).
template <Keep keep>
void pawn_moves(Generator<keep>& g, int side, Bitboard pawns, Bitboard enemy, Bitboard empty) {
  const int pawn = code_of(side, WHITE_PAWN);
  const Bitboard last_rank = side == 0 ? RANK_8 : RANK_1;
  const int up = side == 0 ? 1 : -1;
  // Captures towards the h-file (+9 White, +7 Black) and the a-file (-7 White, -9 Black).
  const int right = 8 + up, left = -8 + up;
  for (Bitboard b = ((pawns & ~FILE_H) << right) & enemy; b;) {
    const int to = pop_square(b);
    if (bit(to) & last_rank) g.promotions(to - right, to);
    else g.capture(to - right, to, pawn);
  }
  for (Bitboard b = ((pawns & ~FILE_A) >> -left) & enemy; b;) {
    const int to = pop_square(b);
    if (bit(to) & last_rank) g.promotions(to - left, to);
    else g.capture(to - left, to, pawn);
  }
  const Bitboard steps = (side == 0 ? pawns << 1 : pawns >> 1) & empty;
  for (Bitboard b = steps & last_rank; b;) {
    const int to = pop_square(b);
    g.promotions(to - up, to);
  }
  for (Bitboard b = steps & ~last_rank; b;) {
    const int to = pop_square(b);
    g.quiet(to - up, to, pawn);
  }
  const Bitboard third = side == 0 ? RANK_1 << 2 : RANK_1 << 5;  // one step from home
  const Bitboard doubles = (side == 0 ? (steps & third) << 1 : (steps & third) >> 1) & empty;
  for (Bitboard b = doubles; b;) {
    const int to = pop_square(b);
    g.double_step(to - 2 * up, to, to - up, pawn);
  }
}

// Captures alone (and the promotions that are no captures), victim by victim: for each
// enemy piece on the squares of reach, the pieces that attack it. A capture on a square the
// opponent attacks reaches CAPTURE_KEY only when the victim is worth at least as much as the
// piece that takes (order_value), so only those pieces are looked for there, and every
// capture found reaches it; a pawn's capture onto the last rank is a promotion, which is
// always kept.
template <Keep keep>
[[gnu::always_inline]] inline void captures_by_victim(Generator<keep>& g, int side, Bitboard enemy, Bitboard occupied, Bitboard reach) {
  const Position& pos = g.pos;
  const bool km = pos.knightmate();
  const Bitboard pawns = pos.pieces(side, WHITE_PAWN), kings = pos.pieces(side, WHITE_KING);
  const Bitboard knights = pos.pieces(side, WHITE_KNIGHT), bishops = pos.pieces(side, WHITE_BISHOP);
  const Bitboard rooks = pos.pieces(side, WHITE_ROOK), queens = pos.pieces(side, WHITE_QUEEN);
  const Bitboard last_rank = side == 0 ? RANK_8 : RANK_1;
  // The squares the kings take on from a square, and those the knights do.
  const std::array<Bitboard, 64>& king_takes = km ? knight_jump_squares : king_step_squares;
  const std::array<Bitboard, 64>& knight_takes = km ? king_step_squares : knight_jump_squares;
  // A pawn takes on `to` from where a pawn of the other colour on `to` would take.
  const std::array<Bitboard, 64>& pawn_takes = pawn_attack_squares[side ^ 1];
  for (Bitboard victims = enemy & reach; victims;) {
    const int to = pop_square(victims);
    const int victim = pos.piece_on(to);
    const bool defended = (g.attacked & bit(to)) != 0;
    const unsigned limit = defended ? order_value[victim] : order_value[WHITE_QUEEN];
    Bitboard takers = kings & king_takes[to];
    if (limit >= order_value[WHITE_PAWN]) {
      const Bitboard pawn_takers = pawns & pawn_takes[to];
      if (bit(to) & last_rank) {
        for (Bitboard b = pawn_takers; b;) g.promotions(pop_square(b), to);
      } else {
        takers |= pawn_takers;
      }
      if (limit >= order_value[WHITE_KNIGHT]) {
        takers |= knights & knight_takes[to];
        const Bitboard diagonal = bishops | (limit >= order_value[WHITE_QUEEN] ? queens : 0);
        if (diagonal) takers |= bishop_attacks(to, occupied) & diagonal;
        const Bitboard straight = (limit >= order_value[WHITE_ROOK] ? rooks : 0) |
                                  (limit >= order_value[WHITE_QUEEN] ? queens : 0);
        if (straight) takers |= rook_attacks(to, occupied) & straight;
      }
    } else if (bit(to) & last_rank) {
      for (Bitboard b = pawns & pawn_takes[to]; b;) g.promotions(pop_square(b), to);
    }
    const uint16_t base = static_cast<uint16_t>(CAPTURE_KEY + order_value[victim]);
    while (takers) {
      const int from = pop_square(takers);
      g.add_kept(from, to, defended ? static_cast<uint16_t>(base - order_value[pos.piece_on(from)]) : base);
    }
  }
  const Bitboard steps = (side == 0 ? pawns << 1 : pawns >> 1) & ~occupied & last_rank;
  for (Bitboard b = steps; b;) {
    const int to = pop_square(b);
    g.promotions(to - (side == 0 ? 1 : -1), to);
  }
}

// Castling, whatever the threshold: not while in check; the squares between king and rook
// empty, and the square the king passes over not attacked.
template <Keep keep>
inline void castling(Generator<keep>& g, int side, Bitboard occupied) {
  const Position& pos = g.pos;
  // Looked for only while the side keeps a right.
  const uint8_t flags = pos.castle_flags() & (side == 0 ? WHITE_SHORT | WHITE_LONG : BLACK_SHORT | BLACK_LONG);
  if (!flags || (g.attacked & bit(king_square_of(pos, side)))) return;
  for (const Castling& c : castlings[side])
    if ((flags & c.right) && !(occupied & c.empty) && !(g.attacked & bit(c.passed))) g.add(c.move, QUIET_KEY);
}

// En passant, keyed as a quiet pawn move. The en-passant square holds the pawn that has
// just stepped two squares; after "white" or "black" it may hold a pawn of the side to move,
// which no one takes en passant.
template <Keep keep>
void en_passant(Generator<keep>& g, int side) {
  const Position& pos = g.pos;
  const int ep = pos.ep_square();
  if (ep == 0 || pos.piece_on(ep) != code_of(side ^ 1, WHITE_PAWN)) return;
  const int to = side == 0 ? ep + 1 : ep - 1;
  for (const int from : {ep - 8, ep + 8}) {
    if ((from == ep - 8 ? file_of(ep) == 0 : file_of(ep) == 7) || pos.piece_on(from) != code_of(side, WHITE_PAWN))
      continue;
    const MoveEntry* before = g.out;
    g.step(from, to);
    if (g.out != before) g.out[-1].move |= MOVE_SPECIAL;
  }
}

// Every move of the side to move that the generation keeps.
template <Keep keep>
MoveEntry* generate(const Position& pos, Bitboard attacked, uint16_t threshold, const uint16_t* history,
                    MoveEntry* out) {
  const int side = pos.side_to_move();
  Generator<keep> g{pos, attacked, threshold, history, out};
  const Bitboard own = pos.colour(side), enemy = pos.colour(side ^ 1);
  const Bitboard occupied = own | enemy;
  pawn_moves(g, side, pos.pieces(side, WHITE_PAWN), enemy, ~occupied);
  const Bitboard targets = ~own;
  for (Bitboard b = jumpers(pos, side); b;) {
    const int s = pop_square(b);
    g.piece_moves(s, knight_jump_squares[s] & targets, enemy);
  }
  for (Bitboard b = steppers(pos, side); b;) {
    const int s = pop_square(b);
    g.piece_moves(s, king_step_squares[s] & targets, enemy);
  }
  for (Bitboard b = straight_sliders(pos, side); b;) {
    const int s = pop_square(b);
    g.piece_moves(s, rook_attacks(s, occupied) & targets, enemy);
  }
  for (Bitboard b = diagonal_sliders(pos, side); b;) {
    const int s = pop_square(b);
    g.piece_moves(s, bishop_attacks(s, occupied) & targets, enemy);
  }
  castling(g, side, occupied);
  en_passant(g, side);
  return g.out;
}

// The captures (and the promotions and castling) that reach a threshold above QUIET_KEY.
template <Keep keep>
MoveEntry* captures(const Position& pos, Bitboard attacked, uint16_t threshold, const uint16_t* history,
                    MoveEntry* out, Bitboard reach) {
  const int side = pos.side_to_move();
  Generator<keep> g{pos, attacked, threshold, history, out};
  const Bitboard enemy = pos.colour(side ^ 1), occupied = pos.occupied();
  captures_by_victim(g, side, enemy, occupied, reach);
  castling(g, side, occupied);
  return g.out;
}

}  // namespace

MoveEntry* generate_captures(const Position& pos, Bitboard attacked, const uint16_t* history, MoveEntry* out,
                             Bitboard reach) {
  return captures<Keep::ALL>(pos, attacked, CAPTURE_KEY, history, out, reach);
}

MoveEntry* generate_moves(const Position& pos, Bitboard attacked, uint16_t threshold, const uint16_t* history,
                          MoveEntry* out, Bitboard reach) {
  // Quiet moves have a base key of at most QUIET_KEY: above it only captures can reach the
  // threshold (and the promotions and castling that are kept whatever their key).
  if (threshold > QUIET_KEY) {
    // Every capture found reaches CAPTURE_KEY: only a higher threshold (which no search
    // asks for) leaves some out, those below it; they are dropped on the way, so that
    // nothing is written past the end returned.
    if (threshold <= CAPTURE_KEY) return generate_captures(pos, attacked, history, out, reach);
    MoveEntry all[MAX_MOVES];
    const MoveEntry* const end = generate_captures(pos, attacked, history, all, reach);
    for (const MoveEntry* e = all; e < end; e++)
      if (base_of_key(e->key) >= threshold || base_of_key(e->key) < CAPTURE_KEY) *out++ = *e;
    return out;
  }
  return generate<Keep::REACHING>(pos, attacked, threshold, history, out);
}

MoveEntry* generate_all_moves(const Position& pos, Bitboard attacked, const uint16_t* history, MoveEntry* out) {
  return generate<Keep::ALL>(pos, attacked, 0, history, out);
}

MoveEntry* generate_all_but_good_captures(const Position& pos, Bitboard attacked, const uint16_t* history,
                                          MoveEntry* out) {
  return generate<Keep::BELOW_CAPTURE>(pos, attacked, 0, history, out);
}

bool leaves_king_attacked(const Position& pos, const KingGuard& guard, Move m) {
  const int from = move_from(m), to = move_to(m), piece = pos.piece_on(from);
  const KingGuard::Verdict verdict = guard.verdict(m, piece, pos.piece_on(to));
  if (verdict != KingGuard::LOOK) return verdict == KingGuard::ILLEGAL;
  // The occupancy after the move, and the square of the enemy piece it takes, if any.
  Bitboard occupied = (pos.occupied() & ~bit(from)) | bit(to), taken = bit(to);
  const MoveKind kind = kind_of(m, piece);
  if (kind == MoveKind::EN_PASSANT) {
    taken = bit(pos.ep_square());
    occupied &= ~taken;
  } else if (kind == MoveKind::CASTLING) {
    occupied ^= bit(castling_rook_from(from, to)) | bit(castling_rook_to(from, to));
  }
  const int side = pos.side_to_move(), enemy = side ^ 1;
  Bitboard kings = pos.pieces(side, WHITE_KING);
  if (is_king(piece)) kings ^= bit(from) | bit(to);
  const int k = kings ? last_square(kings) : 0;  // as king_square_of gives it after the move
  const Bitboard attackers = (pawn_attack_squares[side][k] & pos.pieces(enemy, WHITE_PAWN)) |
                             (knight_jump_squares[k] & jumpers(pos, enemy)) |
                             (king_step_squares[k] & steppers(pos, enemy)) |
                             (rook_attacks(k, occupied) & straight_sliders(pos, enemy)) |
                             (bishop_attacks(k, occupied) & diagonal_sliders(pos, enemy));
  return (attackers & ~taken) != 0;
}

LegalMoves::LegalMoves(const Position& pos, const uint16_t* history) {
  const int side = pos.side_to_move();
  const Bitboard attacked = attacked_squares(pos, side ^ 1);
  const KingGuard guard(pos, (attacked & bit(king_square_of(pos, side))) != 0);
  const MoveEntry* const end = generate_moves(pos, attacked, 0, history, moves_);
  for (const MoveEntry* e = moves_; e < end; e++)
    if (!leaves_king_attacked(pos, guard, e->move)) moves_[count_++] = *e;
}

bool LegalMoves::contains(Move m) const {
  for (const MoveEntry& e : *this)
    if (e.move == m) return true;
  return false;
}

bool has_legal_move(const Position& pos) { return !LegalMoves(pos).empty(); }

bool is_legal_move(const Position& pos, Move m) { return LegalMoves(pos).contains(m); }

}  // namespace tobrik
