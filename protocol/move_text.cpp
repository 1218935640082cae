/*
 * Converts between moves and coordinate text, with the position deciding what the text means.
 * Writing joins two square names and adds a letter for a promotion; reading checks the shape of
 * the text, then looks for its match among the legal moves, so a move it returns carries the
 * generator's own flags. Both directions take the letter from promotion_char, which keeps them in
 * agreement.
 */
#include "protocol/move_text.h"

#include <cctype>

#include "position/bitboard.h"
#include "position/movegen.h"

namespace tobrik {

std::string square_name(int square) {
  return {static_cast<char>('a' + file_of(square)), static_cast<char>('1' + rank_of(square))};
}

bool is_promotion(const Position& pos, Move m) {
  const int piece = pos.piece_on(move_from(m));
  const int to = move_to(m);
  // The pawn is looked up on its starting square, so this must be asked before the move is made.
  return (m & MOVE_SPECIAL) &&
         ((piece == WHITE_PAWN && rank_of(to) == 7) || (piece == BLACK_PAWN && rank_of(to) == 0));
}

char promotion_char(const Position& pos, Move m) {
  const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(PROMOTION_LETTERS[promotion_index(m)])));
  return pos.knightmate() && c == 'n' ? 'm' : c;
}

std::string move_text(const Position& pos, Move m) {
  std::string text = square_name(move_from(m)) + square_name(move_to(m));
  if (is_promotion(pos, m)) text += promotion_char(pos, m);
  return text;
}

Move parse_coordinate_move(const Position& pos, const std::string& text) {
  if (text.size() != 4 && text.size() != 5) return 0;
  auto file = [&](size_t i) { return text[i] >= 'a' && text[i] <= 'h'; };
  auto rank = [&](size_t i) { return text[i] >= '1' && text[i] <= '8'; };
  if (!file(0) || !rank(1) || !file(2) || !rank(3)) return 0;
  const int from = make_square(text[0] - 'a', text[1] - '1');
  const int to = make_square(text[2] - 'a', text[3] - '1');
  char promotion = text.size() == 5 ? static_cast<char>(std::tolower(static_cast<unsigned char>(text[4]))) : 0;
  if (pos.knightmate() && promotion == 'n') promotion = 'm';  // either name of the king-stepping piece
  for (const MoveEntry& e : LegalMoves(pos)) {
    const Move m = e.move;
    if (move_from(m) != from || move_to(m) != to) continue;
    // 0 stands for no letter on both sides: "e7e8" does not match a promotion, and "e2e4q" does
    // not match a plain move.
    if ((is_promotion(pos, m) ? promotion_char(pos, m) : 0) != promotion) continue;
    return m;
  }
  return 0;
}

}  // namespace tobrik
