/*
 * Builds the line of play to show by trying moves on the caller's position itself. shown_line
 * keeps the playable start of the search's line and, if all of it could be played, lets
 * append_table_line extend it. Each function takes back as many moves as it made, so the position
 * must not be shared while they run.
 */
#include "protocol/line.h"

#include <algorithm>

#include "position/movegen.h"

namespace tobrik {

int playable_prefix(GamePosition& pos, const Move* moves, int length, int most) {
  int k = 0;
  for (; k < length && k < most && is_legal_move(pos, moves[k]); k++) pos.make_move(moves[k]);
  for (int i = 0; i < k; i++) pos.unmake_move();
  return k;
}

void append_table_line(GamePosition& pos, const TranspositionTable& table, Move m, int max_length, ShownLine& out) {
  const int root = pos.ply();
  pos.make_move(m);
  for (int length = 1; length < max_length && out.length < SHOWN_LINE_LENGTH; length++) {
    const Move next = table.move_for(pos.wide_key());
    if (next == 0 || !is_legal_move(pos, next)) break;
    pos.make_move(next);
    const uint32_t key = pos.key();
    bool repeated = false;
    // Compares the new position with each one from before m on, so a cycle in the table ends the
    // line. The repeating move is not added, but it has been made, and the loop at the end takes
    // it back too.
    for (int i = root; i < pos.ply() && !repeated; i++) repeated = pos.key_at(i) == key;
    if (repeated) break;
    out.moves[out.length++] = next;
  }
  while (pos.ply() > root) pos.unmake_move();
}

ShownLine shown_line(GamePosition& pos, const TranspositionTable& table, const RootLine& line, int32_t depth) {
  ShownLine shown;
  shown.length = playable_prefix(pos, line.moves, line.length, SHOWN_LINE_LENGTH - 1);
  std::copy(line.moves, line.moves + shown.length, shown.moves);
  const int k = shown.length;
  if (k > 0 && k == line.length && k < depth) {
    // The table may know how the line goes on from where the search's own line ended, as far
    // as the depth searched.
    for (int i = 0; i < k - 1; i++) pos.make_move(line.moves[i]);
    // The length passed counts the line's last move as its first: with k = 3 and depth 8 it is 6,
    // so up to 5 moves follow and the whole reaches 8.
    append_table_line(pos, table, line.moves[k - 1], std::min<int>(depth, SHOWN_LINE_LENGTH) - k + 1, shown);
    for (int i = 0; i < k - 1; i++) pos.unmake_move();
  }
  return shown;
}

}  // namespace tobrik
