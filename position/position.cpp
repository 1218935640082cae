#include "position/position.h"

#include <cctype>
#include <cstdio>

#include "position/hash.h"
#include "position/make_move.h"
#include "position/movegen.h"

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

bool is_pawn(uint8_t piece) { return piece == WHITE_PAWN || piece == BLACK_PAWN; }

// Reads the placement into p; returns the character behind the one that filled h1,
// or nullptr when the placement is malformed.
const unsigned char* read_placement(const unsigned char* c, Position& p) {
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
    for (; count > 0; count--) p.board[make_square(file++, rank)] = piece;
    if (rank == 0 && file == 8) return *c == '/' ? nullptr : c;  // no ninth rank behind
  }
}

// A right is kept only while its king and rook stand on their home squares.
uint8_t sound_castle_flags(const Position& p, uint8_t flags) {
  struct Home { uint8_t right, king_square, king, rook_square, rook; };
  constexpr Home homes[] = {
      {WHITE_SHORT, 32, WHITE_KING, 56, WHITE_ROOK},
      {WHITE_LONG, 32, WHITE_KING, 0, WHITE_ROOK},
      {BLACK_SHORT, 39, BLACK_KING, 63, BLACK_ROOK},
      {BLACK_LONG, 39, BLACK_KING, 7, BLACK_ROOK},
  };
  uint8_t kept = 0;
  for (const Home& h : homes)
    if ((flags & h.right) && p.board[h.king_square] == h.king && p.board[h.rook_square] == h.rook)
      kept |= h.right;
  return kept;
}

// The en-passant square is kept only when it holds a pawn of the side not to move and the
// square that pawn passed over is empty.
uint8_t sound_ep_square(const Position& p, int side_to_move, uint8_t square) {
  if (square == 0) return 0;
  uint8_t pawn = side_to_move == 0 ? BLACK_PAWN : WHITE_PAWN;
  int passed = side_to_move == 0 ? square + 1 : square - 1;
  return p.board[square] == pawn && p.board[passed] == EMPTY ? square : 0;
}

}  // namespace

bool setup_board(const char* text, bool report_error) {
  const unsigned char* c = reinterpret_cast<const unsigned char*>(text);
  while (std::isspace(*c)) c++;

  Position p{};
  c = read_placement(c, p);
  if (c == nullptr) {
    if (report_error) std::puts("fen error\n");
    return false;
  }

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

  p.castle_flags = sound_castle_flags(p, flags);
  p.ep_square = sound_ep_square(p, side, ep);
  p.irreversible_ply = static_cast<uint8_t>(side);
  position = p;
  sync_board_sets();
  ply = side;
  reset_stacks();
  return true;
}

void sync_board_sets() {
  std::memset(piece_squares, 0, sizeof piece_squares);
  colour_squares[0] = colour_squares[1] = colour_squares[2] = 0;
  piece_key = 0;
  square_value_sum = 0;
  for (int s = 0; s < 64; s++) {
    const uint8_t p = position.board[s];
    piece_squares[p] |= uint64_t{1} << s;
    colour_squares[colour_of[p]] |= uint64_t{1} << s;
    if (p == EMPTY) continue;
    piece_key ^= piece_keys[p][s];
    square_value_sum += square_values[p][s];
  }
}

bool board_sets_match() {
  uint64_t squares[PIECE_CODES] = {}, colours[2] = {};
  uint32_t key = 0;
  int32_t sum = 0;
  for (int s = 0; s < 64; s++) {
    const uint8_t p = position.board[s];
    if (p == EMPTY) continue;
    if (p > BLACK_PAWN) return false;
    squares[p] |= uint64_t{1} << s;
    colours[colour_of[p]] |= uint64_t{1} << s;
    key ^= piece_keys[p][s];
    sum += square_values[p][s];
  }
  for (int p = 1; p < PIECE_CODES; p++)
    if (squares[p] != piece_squares[p]) return false;
  return colours[0] == colour_squares[0] && colours[1] == colour_squares[1] && key == piece_key &&
         sum == square_value_sum;
}

void reset_stacks() {
  move_sp = 0;
  undo_sp = 0;
  hash_history[ply] = hash_key();
}

}  // namespace tobrik
