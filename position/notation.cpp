#include "position/notation.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "position/rules.h"
#include "position/attacks.h"
#include "position/capacity.h"
#include "position/hash.h"
#include "position/make_move.h"
#include "position/movegen.h"
#include "position/position.h"

namespace tobrik {

namespace {

bool is_pawn(int piece) { return piece == WHITE_PAWN || piece == BLACK_PAWN; }

// Upper-case letter of the piece on a square ("KQRBNP").
char piece_letter(int square) {
  return static_cast<char>(std::toupper(PIECE_LETTERS[position.board[square]]));
}

char file_letter(int square) { return static_cast<char>('a' + file_of(square)); }
char rank_digit(int square) { return static_cast<char>('1' + rank_of(square)); }

// The letter of a promotion as written out. In Knightmate GUIs name the king-stepping
// piece M, and read no other letter for it.
char promotion_letter(Move m) {
  const int index = promotion_index(m);
  return knightmate && PROMOTION_LETTERS[index] == 'N' ? 'M' : PROMOTION_LETTERS[index];
}

bool in_set(const char* set, unsigned char c) { return c != 0 && std::strchr(set, c) != nullptr; }

// The parts of a move text; 0 where a part is absent.
struct MoveText {
  char piece, from_file, from_rank, to_file, to_rank, promotion;
};

const char* skip_annotations(const char* c) {
  while (in_set("!#+?", static_cast<unsigned char>(*c))) c++;
  return c;
}

// Splits the text into its parts; returns the character behind them.
const char* read_move_text(const char* c, MoveText& t) {
  t = {};
  while (std::isspace(static_cast<unsigned char>(*c))) c++;
  static constexpr const char* long_forms[] = {"o-o-o", "O-O-O", "0-0-0"};
  static constexpr const char* short_forms[] = {"o-o", "O-O", "0-0"};
  for (const char* form : long_forms)
    if (std::strncmp(c, form, 5) == 0) {
      t = {'K', 'e', 0, 'c', 0, 0};
      return skip_annotations(c + 5);
    }
  for (const char* form : short_forms)
    if (std::strncmp(c, form, 3) == 0) {
      t = {'K', 'e', 0, 'g', 0, 0};
      return skip_annotations(c + 3);
    }
  auto take = [&c](const char* set) -> char {
    if (!in_set(set, static_cast<unsigned char>(*c))) return 0;
    return *c++;
  };
  t.piece = take("KQRBNP");
  const char first_file = take("abcdefgh");
  const char first_rank = take("12345678");
  if (*c == '-' || *c == 'x') c++;
  const char second_file = take("abcdefgh");
  if (second_file) {
    t.from_file = first_file;
    t.from_rank = first_rank;
    t.to_file = second_file;
  } else {
    t.to_file = first_file;
    t.to_rank = first_rank;
  }
  if (const char r = take("12345678")) t.to_rank = r;
  if (*c == '=') c++;
  if (const char p = take("QRBNqrbnMm")) t.promotion = p;
  return skip_annotations(c);
}

bool agrees(const MoveText& t, Move m) {
  const int from = move_from(m), to = move_to(m);
  if (t.piece && t.piece != piece_letter(from)) return false;
  if (t.from_file && t.from_file != file_letter(from)) return false;
  if (t.from_rank && t.from_rank != rank_digit(from)) return false;
  if (t.to_file && t.to_file != file_letter(to)) return false;
  if (t.to_rank && t.to_rank != rank_digit(to)) return false;
  if (t.promotion) {
    char p = static_cast<char>(std::toupper(static_cast<unsigned char>(t.promotion)));
    if (p == 'M') p = 'N';  // the Knightmate name of the king-stepping piece
    if (p != PROMOTION_LETTERS[promotion_index(m)]) return false;
  }
  return true;
}

// Some generated move of the side to move is legal. Call with current maps.
bool has_legal_move() {
  const int base = move_sp;
  generate_moves(0);
  bool found = false;
  for (int i = base; i < move_sp && !found; i++) found = !is_illegal(move_stack[i].move);
  move_sp = base;
  return found;
}

}  // namespace

// The maps stay those of the position after the move.
bool is_illegal(Move m) {
  make_move(m);
  compute_attacks();
  unmake_move();
  return mover_in_check();
}

bool is_legal_move(Move m) {
  compute_attacks();
  const int base = move_sp;
  generate_moves(0);
  bool generated = false;
  for (int i = base; i < move_sp && !generated; i++) generated = move_stack[i].move == m;
  move_sp = base;
  return generated && !is_illegal(m);
}

Move parse_move(const char* text, const char** end) {
  MoveText t;
  const char* after = read_move_text(text, t);
  if (end) *end = after;
  if (!t.piece && !t.from_file && !t.from_rank && !t.to_file && !t.to_rank && !t.promotion)
    return 0;

  const int base = move_sp;
  compute_attacks();
  generate_moves(0);
  Move pawn_move = 0, other_move = 0;
  int pawn_candidates = 0, other_candidates = 0;
  for (int i = move_sp - 1; i >= base; i--) {
    const Move m = move_stack[i].move;
    if (!agrees(t, m) || is_illegal(m)) continue;
    if (is_pawn(position.board[move_from(m)])) {
      pawn_candidates++;
      pawn_move = m;
    } else {
      other_candidates++;
      other_move = m;
    }
  }
  move_sp = base;

  if (t.piece) {
    const int candidates = pawn_candidates + other_candidates;
    return candidates == 1 ? (pawn_candidates ? pawn_move : other_move) : 0;
  }
  if (pawn_candidates) return pawn_candidates == 1 ? pawn_move : 0;
  return other_candidates == 1 ? other_move : 0;
}

void print_square(int square) { std::printf("%c%c", file_letter(square), rank_digit(square)); }

void print_move(Move m) {
  const int from = move_from(m), to = move_to(m);
  print_square(from);
  print_square(to);
  const int piece = position.board[from];
  if (m >= 4096 && ((piece == WHITE_PAWN && rank_of(to) == 7) || (piece == BLACK_PAWN && rank_of(to) == 0)))
    std::printf("=%c", promotion_letter(m));
}

void print_move_san(Move m) {
  const int from = move_from(m), to = move_to(m);
  const int piece = position.board[from];
  if (m == WHITE_LONG_CASTLING || m == BLACK_LONG_CASTLING) {
    std::fputs("O-O-O", stdout);
  } else if (m == WHITE_SHORT_CASTLING || m == BLACK_SHORT_CASTLING) {
    std::fputs("O-O", stdout);
  } else if (is_pawn(piece)) {
    if (file_of(from) != file_of(to)) std::printf("%cx", file_letter(from));
    print_square(to);
    if (m >= 4096 && (rank_of(to) == 0 || rank_of(to) == 7))
      std::printf("=%c", promotion_letter(m));
  } else {
    std::putchar(piece_letter(from));
    compute_attacks();
    const int base = move_sp;
    generate_moves(0);
    bool rival = false, rival_on_file = false, rival_on_rank = false;
    for (int i = base; i < move_sp; i++) {
      const Move r = move_stack[i].move;
      const int rf = move_from(r);
      if (move_to(r) != to || r == m || position.board[rf] != piece || is_illegal(r)) continue;
      rival = true;
      if (file_of(rf) == file_of(from)) rival_on_file = true;
      if (rank_of(rf) == rank_of(from)) rival_on_rank = true;
    }
    move_sp = base;
    if (rival) {
      if (!rival_on_file || rival_on_rank) std::putchar(file_letter(from));
      if (rival_on_file) std::putchar(rank_digit(from));
    }
    if (position.board[to]) std::putchar('x');
    print_square(to);
  }

  make_move(m);
  compute_attacks();
  if (in_check()) std::putchar(has_legal_move() ? '+' : '#');
  unmake_move();
}

}  // namespace tobrik
