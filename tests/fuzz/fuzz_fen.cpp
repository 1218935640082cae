// libFuzzer target: position text alone. Each input is read as the text behind "fen" (up to
// its first NUL byte) by a position that has a game behind it. A refused text must leave that
// position exactly as it was, byte for byte; an accepted one must give a sound position (see
// position_fault) with the variant and the square values kept and the moves forgotten. In
// both variants the search's own routines must then agree with plain walks over the board:
// the attack counts, the attack sets and the check test; the generator must give exactly
// the moves of the rules, write nothing beyond them, and give the same entries by either of
// its ways (all moves, or only the captures above a threshold); the king guard's verdicts
// and the legality test must agree with the attacks after the move; the attack counts
// brought up to date after each move must be those counted afresh; every move must keep the
// position sound and be taken back exactly; and every legal move must read back from the
// texts Tobrik writes for it.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "eval/pst.h"
#include "fuzz_support.h"
#include "position/attacks.h"
#include "position/movegen.h"
#include "position/notation.h"
#include "position/position.h"

namespace {

using namespace tobrik;

// The game before each input: 1. e4 e5 2. Nf3 played, with the square values of a search
// from the start (lent from prior_pst), so that the value sum is something to keep.
SquareValues prior_pst;
GamePosition prior_game() {
  GamePosition pos;
  pos.set_up(START_POSITION);
  prepare_pst(pos, prior_pst);
  for (const char* text : {"e4", "e5", "Nf3"}) {
    const Move m = parse_move(pos, text);
    if (m == 0) fuzz::fault("a move of the prior game is refused", text);
    pos.make_move(m);
  }
  return pos;
}

std::string where(const Position& pos, const std::string& text) { return "'" + text + "', " + fuzz::describe(pos); }

// The generator's entries for the arguments given, written into a buffer with guard entries
// on both sides: no more than MAX_MOVES, and nothing written outside them.
std::vector<MoveEntry> generated(const Position& pos, Bitboard attacked, uint16_t threshold, const uint16_t* history,
                                 Bitboard reach, const std::string& text) {
  constexpr int GUARD = 16;
  constexpr MoveEntry UNTOUCHED{0xDEAD, 0xBEEF};
  static std::vector<MoveEntry> buffer(MAX_MOVES + 2 * GUARD);
  std::fill(buffer.begin(), buffer.end(), UNTOUCHED);
  MoveEntry* const out = buffer.data() + GUARD;
  MoveEntry* const end = generate_moves(pos, attacked, threshold, history, out, reach);
  if (end < out || end - out > MAX_MOVES) fuzz::fault("the generator gave more than MAX_MOVES entries", where(pos, text));
  const auto untouched = [&](const MoveEntry& e) { return e.move == UNTOUCHED.move && e.key == UNTOUCHED.key; };
  if (!std::all_of(buffer.data(), out, untouched) || !std::all_of(end, buffer.data() + buffer.size(), untouched))
    fuzz::fault("the generator wrote outside its entries", where(pos, text));
  return std::vector<MoveEntry>(out, end);
}

std::vector<uint32_t> sort_values(const std::vector<MoveEntry>& entries) {
  std::vector<uint32_t> v;
  for (const MoveEntry& e : entries) v.push_back(sort_value(e));
  std::sort(v.begin(), v.end());
  return v;
}

// The attack counts, the attack sets and the check test agree with the plain walk.
void check_attacks(const Position& pos, const std::string& text) {
  for (int side = 0; side < 2; side++) {
    const std::array<int, 64> plain = fuzz::plain_attack_counts(pos, side);
    const AttackCounts counts = count_attacks(pos, side);
    Bitboard plain_set = 0;
    for (int s = 0; s < 64; s++) {
      if (count_on(counts, s) != plain[s])
        fuzz::fault("the attack counts disagree with the board", std::string(square_text(s).c_str()) + " from " + where(pos, text));
      if (attacked_by(pos, side, s) != (plain[s] > 0))
        fuzz::fault("attacked_by disagrees with the board", std::string(square_text(s).c_str()) + " from " + where(pos, text));
      if (plain[s]) plain_set |= bit(s);
    }
    if (attacked_squares(pos, side) != plain_set || attacked_squares(counts) != plain_set)
      fuzz::fault("the attacked squares disagree with the board", where(pos, text));
  }
  const int side = pos.side_to_move();
  if (in_check(pos) != (fuzz::plain_attack_counts(pos, side ^ 1)[king_square_of(pos, side)] > 0))
    fuzz::fault("the check test disagrees with the board", where(pos, text));
}

// The generator's moves are those of the rules; the captures-only way gives the entries of
// the full way that reach its threshold (and the promotions, and castling, whatever their
// key; captures only of the pieces on the squares of reach, as the quiescence search asks
// for them); the history counters fill the bits below the base keys.
void check_generator(const Position& pos, const std::vector<MoveEntry>& all, Bitboard attacked,
                     const std::string& text) {
  std::vector<Move> codes;
  for (const MoveEntry& e : all) codes.push_back(e.move);
  std::sort(codes.begin(), codes.end());
  if (std::adjacent_find(codes.begin(), codes.end()) != codes.end())
    fuzz::fault("the generator gave a move twice", where(pos, text));
  if (codes != fuzz::plain_moves(pos, attacked)) fuzz::fault("the generator's moves are not those of the rules", where(pos, text));

  const int side = pos.side_to_move();
  const Bitboard everywhere = ~Bitboard{0};
  const struct {
    uint16_t threshold;
    Bitboard reach;
  } cases[] = {
      {QUIET_KEY, everywhere},
      {QUIET_KEY + 1, everywhere},
      {CAPTURE_KEY, everywhere},
      {CAPTURE_KEY, attacked_squares(pos, side)},
      {CAPTURE_KEY + order_value[WHITE_ROOK], everywhere},
  };
  for (const auto& c : cases) {
    std::vector<MoveEntry> expected;
    for (const MoveEntry& e : all) {
      const int to = move_to(e.move), victim = pos.piece_on(to);
      const MoveKind kind = kind_of(e.move, pos.piece_on(move_from(e.move)));
      const bool on_reach = (c.reach & bit(to)) != 0;
      bool kept;
      if (kind == MoveKind::CASTLING) kept = true;
      else if (c.threshold <= QUIET_KEY) kept = kind == MoveKind::PROMOTION || e.key >= c.threshold;
      else if (kind == MoveKind::PROMOTION) kept = victim == EMPTY || on_reach;
      else kept = victim != EMPTY && on_reach && e.key >= c.threshold;
      if (kept) expected.push_back(e);
    }
    if (sort_values(generated(pos, attacked, c.threshold, NO_HISTORY, c.reach, text)) != sort_values(expected))
      fuzz::fault("the generator's two ways disagree",
                  "threshold " + std::to_string(c.threshold) + " from " + where(pos, text));
  }

  static uint16_t history[4096];
  for (int i = 0; i < 4096; i++) history[i] = static_cast<uint16_t>((i * 2654435761u) >> 23);  // below 512
  const std::vector<MoveEntry> with_history = generated(pos, attacked, 0, history, everywhere, text);
  bool same = with_history.size() == all.size();
  for (size_t i = 0; same && i < all.size(); i++)
    same = with_history[i].move == all[i].move && with_history[i].key == (all[i].key | history[all[i].move & SQUARES_MASK]);
  if (!same) fuzz::fault("the history counters do not fill the keys' low bits", where(pos, text));
}

bool same_counts(const AttackCounts& a, const AttackCounts& b) { return std::equal(a.plane, a.plane + 5, b.plane); }

void check_moves(GamePosition& pos, const std::string& text) {
  check_attacks(pos, text);
  const int side = pos.side_to_move();
  const Bitboard attacked = attacked_squares(pos, side ^ 1);
  const std::vector<MoveEntry> all = generated(pos, attacked, 0, NO_HISTORY, ~Bitboard{0}, text);
  check_generator(pos, all, attacked, text);

  const fuzz::PositionState before = fuzz::PositionState::of(pos);
  const BothCounts counts = count_both(pos);
  const KingGuard guard(pos, in_check(pos));
  std::vector<Move> legal;
  for (const MoveEntry& e : all) {
    const Move m = e.move;
    const int piece = pos.piece_on(move_from(m)), victim = pos.piece_on(move_to(m));
    const Bitboard occupied = pos.occupied();
    const KingGuard::Verdict verdict = guard.verdict(m, piece, victim);
    const auto after_move = [&] { return "after " + fuzz::move_name(m) + " from '" + text + "', now " + fuzz::describe(pos); };
    pos.make_move(m);
    if (const char* f = fuzz::position_fault(pos)) fuzz::fault(f, after_move());
    if (pos.ply() != before.ply + 1 || pos.moves_made() != before.moves_made + 1 || pos.last_move().move != m)
      fuzz::fault("the move is not recorded", after_move());

    BothCounts brought = counts;
    count_made_move(pos, brought, m, piece, victim, occupied);
    for (int s = 0; s < 2; s++) {
      const std::array<int, 64> plain = fuzz::plain_attack_counts(pos, s);
      for (int sq = 0; sq < 64; sq++)
        if (count_on(brought.side[s], sq) != plain[sq])
          fuzz::fault("the attack counts brought up to date disagree with the board",
                      std::string(square_text(sq).c_str()) + " " + after_move());
    }
    if (!same_counts(brought.side[0], count_attacks(pos, 0)) || !same_counts(brought.side[1], count_attacks(pos, 1)))
      fuzz::fault("the attack counts brought up to date are not those counted afresh", after_move());

    const bool left_attacked = mover_left_king_attacked(pos);
    if (left_attacked != (count_on(brought.side[pos.side_to_move()], king_square_of(pos, side)) > 0))
      fuzz::fault("the legality test disagrees with the board", after_move());
    if ((verdict == KingGuard::LEGAL && left_attacked) || (verdict == KingGuard::ILLEGAL && !left_attacked))
      fuzz::fault("the king guard's verdict is wrong", after_move());
    if (!left_attacked) legal.push_back(m);

    pos.unmake_move();
    if (!(fuzz::PositionState::of(pos) == before)) fuzz::fault("unmaking a move does not restore the position", after_move());
  }

  const LegalMoves legal_moves(pos);
  std::vector<Move> listed;
  for (const MoveEntry& e : legal_moves) listed.push_back(e.move);
  if (listed != legal) fuzz::fault("the legal moves are not the generated ones that keep the king safe", where(pos, text));
  if (has_legal_move(pos) != !legal.empty()) fuzz::fault("has_legal_move disagrees with the legal moves", where(pos, text));
  if (!(fuzz::PositionState::of(pos) == before)) fuzz::fault("listing the legal moves changed the position", where(pos, text));

  fuzz::check_written_moves(pos, where(pos, text));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_standard_output();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const GamePosition prior = prior_game();
  static GamePosition pos;
  static fuzz::PositionBytes before;
  const std::string text = fuzz::text_of_input(data, size);
  pos = prior;
  before.take(pos);
  if (!pos.set_up(text.c_str())) {
    if (!before.same(pos)) fuzz::fault("a refused text changed the position", text);
    return 0;
  }
  if (const char* f = fuzz::position_fault(pos)) fuzz::fault(f, where(pos, text));
  if (pos.ply() != pos.side_to_move() || pos.moves_made() != 0)
    fuzz::fault("the setup is not a fresh game with the side to move at its ply", where(pos, text));
  if (pos.irreversible_ply() != pos.ply()) fuzz::fault("the irreversible ply is not the setup's", where(pos, text));
  if (pos.variant() != prior.variant()) fuzz::fault("the setup changed the variant", where(pos, text));
  for (int code = 0; code < PIECE_CODES; code++)
    for (int s = 0; s < 64; s++)
      if (pos.square_value(code, s) != prior.square_value(code, s))
        fuzz::fault("the setup changed the square values", where(pos, text));
  for (const Variant variant : {Variant::NORMAL, Variant::KNIGHTMATE}) {
    pos.set_variant(variant);
    check_moves(pos, text);
  }
  return 0;
}
