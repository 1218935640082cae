#include "position/perft.h"

#include <cstddef>
#include <cstdlib>

#include "position/attacks.h"
#include "position/legal_count.h"
#include "position/movegen.h"

namespace tobrik {

namespace {

// The count below one position; the moves of each ply are written from `room` on. The king
// guard tells most moves legal or not before they are made; only the few it cannot tell
// (the king's, a pinned piece's, en passant) are made and looked at. The last ply is counted
// from the pieces' target sets, without writing out its moves (legal_move_count).
uint64_t count(Position& pos, int depth, MoveEntry* room) {
  if (depth == 1) return legal_move_count(pos);
  const int side = pos.side_to_move();
  const Bitboard attacked = attacked_squares(pos, side ^ 1);
  MoveEntry* const end = generate_all_moves(pos, attacked, NO_HISTORY, room);
  const KingGuard guard(pos, (attacked & bit(king_square_of(pos, side))) != 0);
  uint64_t n = 0;
  for (const MoveEntry* e = room; e < end; e++) {
    const Move m = e->move;
    const KingGuard::Verdict verdict = guard.verdict(m, pos.piece_on(move_from(m)), pos.piece_on(move_to(m)));
    if (verdict == KingGuard::ILLEGAL) continue;
    pos.make_move(m);
    if (verdict == KingGuard::LEGAL || !mover_left_king_attacked(pos))
      n += count(pos, depth - 1, room + MAX_MOVES);
    pos.unmake_move();
  }
  return n;
}

}  // namespace

uint64_t perft(Position& pos, int depth) {
  if (depth <= 0) return 1;
  // The room of every ply at once, from malloc: nothing here needs unwinding.
  MoveEntry* const room = static_cast<MoveEntry*>(std::malloc(static_cast<size_t>(depth) * MAX_MOVES * sizeof(MoveEntry)));
  if (room == nullptr) std::abort();
  const uint64_t n = count(pos, depth, room);
  std::free(room);
  return n;
}

}  // namespace tobrik
