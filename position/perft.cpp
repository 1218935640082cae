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
// With a stop flag, the count gives up at the first look that finds it set.
template <bool STOPPABLE>
uint64_t count(Position& pos, int depth, MoveEntry* room, const std::atomic<bool>* stop) {
  if (depth == 1) return legal_move_count(pos);
  if constexpr (STOPPABLE) {
    if (depth >= 3 && stop->load(std::memory_order_relaxed)) return 0;
  }
  const int side = pos.side_to_move();
  const Bitboard attacked = attacked_squares(pos, side ^ 1);
  MoveEntry* const end = generate_all_moves(pos, attacked, NO_HISTORY, room);
  const KingGuard guard(pos, (attacked & bit(king_square_of(pos, side))) != 0);
  uint64_t n = 0;
  for (const MoveEntry* e = room; e < end; e++) {
    const Move m = e->move;
    const KingGuard::Verdict verdict = guard.verdict(m, pos.piece_on(move_from(m)), pos.piece_on(move_to(m)));
    if (verdict == KingGuard::ILLEGAL) continue;
    UndoRecord r;
    pos.make_move(m, r);
    if (verdict == KingGuard::LEGAL || !mover_left_king_attacked(pos))
      n += count<STOPPABLE>(pos, depth - 1, room + MAX_MOVES, stop);
    pos.unmake_move(r);
  }
  return n;
}

// The room of every ply at once, from malloc: nothing here needs unwinding.
MoveEntry* perft_room(int depth) {
  MoveEntry* const room = static_cast<MoveEntry*>(std::malloc(static_cast<size_t>(depth) * MAX_MOVES * sizeof(MoveEntry)));
  if (room == nullptr) std::abort();
  return room;
}

}  // namespace

uint64_t perft(Position& pos, int depth) {
  if (depth <= 0) return 1;
  MoveEntry* const room = perft_room(depth);
  const uint64_t n = count<false>(pos, depth, room, nullptr);
  std::free(room);
  return n;
}

uint64_t perft(Position& pos, int depth, const std::atomic<bool>& stop, bool& stopped) {
  stopped = false;
  if (depth <= 0) return 1;
  MoveEntry* const room = perft_room(depth);
  uint64_t n = count<true>(pos, depth, room, &stop);
  std::free(room);
  if (stop.load(std::memory_order_relaxed)) {
    stopped = true;
    n = 0;
  }
  return n;
}

}  // namespace tobrik
