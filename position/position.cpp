#include "position/position.h"

#include <cctype>

namespace tobrik {

namespace {

constexpr char PLACEMENT_LETTERS[] = "KQRBNPkqrbnp";

int piece_of_letter(unsigned char c) {
  if (c == 'M') return WHITE_KNIGHT;  // how GUIs name the king-stepping piece of Knightmate
  if (c == 'm') return BLACK_KNIGHT;
  for (int i = 0; PLACEMENT_LETTERS[i]; i++)
    if (PLACEMENT_LETTERS[i] == c) return i + 1;
  return EMPTY;
}

// Reads the placement onto the board; returns the character behind the one that filled h1,
// or nullptr when the placement is malformed.
const unsigned char* read_placement(const unsigned char* c, uint8_t (&board)[64]) {
  int file = 0, rank = 7;
  for (;;) {
    unsigned char ch = *c++;
    if (ch == '/') {
      if (--rank < 0) return nullptr;  // a ninth rank
      file = 0;
      continue;
    }
    int count = 1;
    uint8_t piece = EMPTY;
    if (ch >= '1' && ch <= '8') {
      count = ch - '0';
    } else {
      piece = static_cast<uint8_t>(piece_of_letter(ch));
      if (piece == EMPTY) return nullptr;  // any other character, the end of the text included
      if (is_pawn(piece) && (rank == 0 || rank == 7)) return nullptr;
    }
    if (file + count > 8) return nullptr;  // more than eight squares in a rank
    for (; count > 0; count--) board[make_square(file++, rank)] = piece;
    if (rank == 0 && file == 8) return *c == '/' ? nullptr : c;  // no ninth rank behind
  }
}

// A right is kept only while its king and rook stand on their home squares.
uint8_t sound_castle_flags(const uint8_t (&board)[64], uint8_t flags) {
  struct Home { uint8_t right, king_square, king, rook_square, rook; };
  constexpr Home homes[] = {
      {WHITE_SHORT, 32, WHITE_KING, 56, WHITE_ROOK},
      {WHITE_LONG, 32, WHITE_KING, 0, WHITE_ROOK},
      {BLACK_SHORT, 39, BLACK_KING, 63, BLACK_ROOK},
      {BLACK_LONG, 39, BLACK_KING, 7, BLACK_ROOK},
  };
  uint8_t kept = 0;
  for (const Home& h : homes)
    if ((flags & h.right) && board[h.king_square] == h.king && board[h.rook_square] == h.rook)
      kept |= h.right;
  return kept;
}

// The en-passant square is kept only when it holds a pawn of the side not to move and the
// square that pawn passed over is empty.
uint8_t sound_ep_square(const uint8_t (&board)[64], int side_to_move, uint8_t square) {
  if (square == 0) return 0;
  uint8_t pawn = side_to_move == 0 ? BLACK_PAWN : WHITE_PAWN;
  int passed = side_to_move == 0 ? square + 1 : square - 1;
  return board[square] == pawn && board[passed] == EMPTY ? square : 0;
}

}  // namespace

bool Position::set_up(const char* text) {
  const unsigned char* c = reinterpret_cast<const unsigned char*>(text);
  while (std::isspace(*c)) c++;

  uint8_t board[64] = {};
  c = read_placement(c, board);
  if (c == nullptr) return false;

  int side = 0;
  if (*c) {
    c++;  // the one separator
    if (*c == 'b') side = 1;
    if (*c) c++;
  }

  uint8_t flags = 0, ep = 0;
  for (; *c; c++) {
    switch (*c) {
      case 'K': flags |= WHITE_SHORT; break;
      case 'Q': flags |= WHITE_LONG; break;
      case 'k': flags |= BLACK_SHORT; break;
      case 'q': flags |= BLACK_LONG; break;
      default:
        if (*c >= 'a' && *c <= 'h')
          ep = static_cast<uint8_t>(make_square(*c - 'a', side == 0 ? 4 : 3));
    }
  }

  for (int s = 0; s < 64; s++) board_[s] = board[s];
  rights_.castle_flags = sound_castle_flags(board, flags);
  rights_.ep_square = sound_ep_square(board, side, ep);
  rights_.irreversible_ply = static_cast<uint8_t>(side);
  sync_board_sets();
  give_move_to(side);
  return true;
}

}  // namespace tobrik
