/*
 * Writes the board as FEN placement text, walking the ranks from the eighth down and the files
 * from a to h.
 */
#include "protocol/position_text.h"

namespace tobrik {

std::string placement_text(const Position& pos) {
  std::string t;
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file = 0; file < 8; file++) {
      const int p = pos.piece_on(make_square(file, rank));
      if (p == EMPTY) {
        // The run is written only when a piece or the rank's end closes it: a lone white pawn on
        // the e-file gives "4P3".
        empty++;
        continue;
      }
      if (empty) t += static_cast<char>('0' + empty);
      empty = 0;
      char c = PIECE_LETTERS[p];
      if (pos.knightmate() && (c == 'N' || c == 'n')) c = c == 'N' ? 'M' : 'm';
      t += c;
    }
    if (empty) t += static_cast<char>('0' + empty);
    if (rank > 0) t += '/';
  }
  return t;
}

}  // namespace tobrik
