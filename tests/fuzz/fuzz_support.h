// Shared by the fuzz targets: findings, the soundness of a position, snapshots of a position,
// and plain stand-ins for the attack sets and the move generator, walked square by square.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "position/attacks.h"
#include "position/movegen.h"
#include "position/notation.h"
#include "position/position.h"

namespace tobrik::fuzz {

// Ends the run as a finding, with a message that names what went wrong.
[[noreturn]] inline void fault(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "fuzz finding: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

// Sends standard output nowhere: the program's own lines are of no use to the fuzzer and
// would only slow it. The stream stdout names drops what it is given without a system call
// (the console program makes it unbuffered: a write to /dev/null per line would cost more
// than many a command that wrote it); the descriptor goes to /dev/null for anything that
// writes to it directly.
inline void silence_standard_output() {
  const int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd >= 0) {
    dup2(null_fd, STDOUT_FILENO);
    close(null_fd);
  }
  static const cookie_io_functions_t dropped = {
      nullptr, [](void*, const char*, size_t size) { return static_cast<ssize_t>(size); }, nullptr, nullptr};
  if (std::FILE* sink = fopencookie(nullptr, "w", dropped)) stdout = sink;
}

// The input as a C string: it ends at the first NUL byte, as the program's reader ends a line.
inline std::string text_of_input(const uint8_t* data, size_t size) {
  if (size == 0) return "";
  const void* nul = std::memchr(data, 0, size);
  const size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) : size;
  return std::string(reinterpret_cast<const char*>(data), length);
}

// A move as from- and to-square and its code, for the messages of findings.
inline std::string move_name(Move m) {
  return std::string(square_text(move_from(m)).c_str()) + square_text(move_to(m)).c_str() + " (" +
         std::to_string(m) + ")";
}

// The position as text, for the messages of findings.
inline std::string describe(const Position& pos) {
  std::string t;
  for (int rank = 7; rank >= 0; rank--) {
    for (int file = 0; file < 8; file++) {
      const uint8_t p = pos.piece_on(make_square(file, rank));
      t += p < PIECE_CODES ? PIECE_LETTERS[p] : '?';
    }
    if (rank) t += '/';
  }
  t += pos.side_to_move() ? " b" : " w";
  t += " castle " + std::to_string(pos.castle_flags()) + " ep " + std::to_string(pos.ep_square()) + " ply " +
       std::to_string(pos.ply()) + (pos.knightmate() ? " Knightmate" : " normal chess");
  return t;
}

// What the rest of the program relies on in every position it plays from: a piece code on
// every square, no pawn on the first or last rank, a castling right only with its king and
// rook at home, an en-passant square only on the pawn of the side not to move that has just
// stepped two squares (the square it passed over empty), the sets, key and value sum kept
// beside the board agreeing with it, and the key of the position recorded at its ply. "white"
// and "black" give the move to either side and keep the en-passant square; with either_side
// the pawn may be of the side to move. Returns the first fault, or nullptr.
inline const char* position_fault(const GamePosition& pos, bool either_side = false) {
  const uint8_t* b = pos.board();
  for (int s = 0; s < 64; s++) {
    if (b[s] >= PIECE_CODES) return "a square holds no piece code";
    if (is_pawn(b[s]) && (rank_of(s) == 0 || rank_of(s) == 7)) return "a pawn on the first or last rank";
  }
  const uint8_t flags = pos.castle_flags();
  if (flags & ~15) return "castling flags beyond the four rights";
  if ((flags & (WHITE_SHORT | WHITE_LONG)) && b[32] != WHITE_KING) return "a white right without the king on e1";
  if ((flags & (BLACK_SHORT | BLACK_LONG)) && b[39] != BLACK_KING) return "a black right without the king on e8";
  if ((flags & WHITE_SHORT) && b[56] != WHITE_ROOK) return "a white short right without the rook on h1";
  if ((flags & WHITE_LONG) && b[0] != WHITE_ROOK) return "a white long right without the rook on a1";
  if ((flags & BLACK_SHORT) && b[63] != BLACK_ROOK) return "a black short right without the rook on h8";
  if ((flags & BLACK_LONG) && b[7] != BLACK_ROOK) return "a black long right without the rook on a8";
  const int ep = pos.ep_square();
  if (ep != 0) {
    bool white_to_move = pos.side_to_move() == 0;
    if (ep >= 64) return "an en-passant square off the board";
    if (either_side) white_to_move = rank_of(ep) == 4;
    if (rank_of(ep) != (white_to_move ? 4 : 3)) return "an en-passant square off the double step's rank";
    if (b[ep] != (white_to_move ? BLACK_PAWN : WHITE_PAWN)) return "an en-passant square without the enemy pawn";
    if (b[white_to_move ? ep + 1 : ep - 1] != EMPTY) return "an en-passant pawn that passed no empty square";
  }
  if (!pos.sets_match_board()) return "the piece sets, key or value sum disagree with the board";
  if (pos.ply() < 0 || pos.ply() >= HASH_HISTORY_SIZE) return "the ply left its room";
  if (pos.moves_made() < 0 || pos.moves_made() > pos.ply()) return "more moves made than plies played";
  if (pos.key_at(pos.ply()) != pos.key()) return "the key of the position is not recorded at its ply";
  return nullptr;
}

// Every byte of a position, for routines that may not write to it at all (a refused
// position text).
struct PositionBytes {
  static_assert(std::is_trivially_copyable_v<GamePosition>);
  alignas(GamePosition) unsigned char bytes[sizeof(GamePosition)];
  void take(const GamePosition& pos) { std::memcpy(bytes, &pos, sizeof bytes); }
  bool same(const GamePosition& pos) const { return std::memcmp(bytes, &pos, sizeof bytes) == 0; }
};

// Everything of a position that means something, for routines that may make and take back
// moves on it but must leave it as they found it: the board and the sets beside it, the
// rights, the ply, the variant, the key and the value sum, the record of the moves made and
// the keys of the line since the setup. (What the records and the key history hold beyond
// the current ply means nothing; the square values change only by use_square_values.)
struct PositionState {
  std::array<uint8_t, 64> squares;
  std::array<Bitboard, PIECE_CODES + 1> sets;  // the codes 1 to 12, then either colour
  std::vector<unsigned char> records;
  std::vector<uint32_t> keys;
  int ply, moves_made, castle_flags, ep_square, irreversible_ply;
  Variant variant;
  uint32_t key;
  int32_t value_sum;

  static PositionState of(const GamePosition& pos) {
    PositionState s;
    std::memcpy(s.squares.data(), pos.board(), 64);
    for (int code = 1; code < PIECE_CODES; code++) s.sets[code - 1] = pos.pieces(code);
    s.sets[PIECE_CODES - 1] = pos.colour(0);
    s.sets[PIECE_CODES] = pos.colour(1);
    // last_move() is the record of the last move made; the earlier ones lie below it.
    if (pos.moves_made() > 0) {
      const auto* last = reinterpret_cast<const unsigned char*>(&pos.last_move());
      s.records.assign(last - (pos.moves_made() - 1) * sizeof(UndoRecord), last + sizeof(UndoRecord));
    }
    for (int p = pos.ply() - pos.moves_made(); p <= pos.ply(); p++) s.keys.push_back(pos.key_at(p));
    s.ply = pos.ply();
    s.moves_made = pos.moves_made();
    s.castle_flags = pos.castle_flags();
    s.ep_square = pos.ep_square();
    s.irreversible_ply = pos.irreversible_ply();
    s.variant = pos.variant();
    s.key = pos.key();
    s.value_sum = pos.value_sum();
    return s;
  }
  bool operator==(const PositionState&) const = default;
};

// The plain stand-ins: what a piece attacks and how it moves, walked square by square on the
// board alone, without the sets, the slider tables or the generator's shortcuts.

// Calls f(s) for each square the piece on `from` attacks.
template <typename F>
void for_each_attacked(const Position& pos, int from, F f) {
  const int p = pos.piece_on(from);
  const int file = file_of(from), rank = rank_of(from);
  const auto on_board = [](int fl, int r) { return fl >= 0 && fl < 8 && r >= 0 && r < 8; };
  const auto leap = [&](int df, int dr) {
    if (on_board(file + df, rank + dr)) f(make_square(file + df, rank + dr));
  };
  const auto ride = [&](int df, int dr) {
    for (int fl = file + df, r = rank + dr; on_board(fl, r); fl += df, r += dr) {
      f(make_square(fl, r));
      if (pos.piece_on(make_square(fl, r)) != EMPTY) break;
    }
  };
  constexpr int jumps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  constexpr int straight[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
  constexpr int diagonal[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
  int kind = kind_of_piece(p);
  if (pos.knightmate() && kind == WHITE_KING) kind = WHITE_KNIGHT;
  else if (pos.knightmate() && kind == WHITE_KNIGHT) kind = WHITE_KING;
  switch (kind) {
    case WHITE_PAWN:
      leap(-1, p == WHITE_PAWN ? 1 : -1);
      leap(1, p == WHITE_PAWN ? 1 : -1);
      break;
    case WHITE_KNIGHT:
      for (const auto& j : jumps) leap(j[0], j[1]);
      break;
    case WHITE_KING:
      for (const auto& d : straight) leap(d[0], d[1]);
      for (const auto& d : diagonal) leap(d[0], d[1]);
      break;
    case WHITE_ROOK:
      for (const auto& d : straight) ride(d[0], d[1]);
      break;
    case WHITE_BISHOP:
      for (const auto& d : diagonal) ride(d[0], d[1]);
      break;
    case WHITE_QUEEN:
      for (const auto& d : straight) ride(d[0], d[1]);
      for (const auto& d : diagonal) ride(d[0], d[1]);
      break;
    default:
      break;
  }
}

// How many of a side's pieces attack each square.
inline std::array<int, 64> plain_attack_counts(const Position& pos, int side) {
  std::array<int, 64> counts{};
  for (int s = 0; s < 64; s++)
    if (colour_of[pos.piece_on(s)] == side) for_each_attacked(pos, s, [&](int t) { counts[t]++; });
  return counts;
}

inline Bitboard plain_attacked_squares(const Position& pos, int side) {
  const std::array<int, 64> counts = plain_attack_counts(pos, side);
  Bitboard b = 0;
  for (int s = 0; s < 64; s++)
    if (counts[s]) b |= bit(s);
  return b;
}

// The pseudo-legal moves of the side to move as the generator's contract states them, by
// the rules alone: attacked is the set of squares the opponent attacks (castling needs the
// king's square and the square passed over free of it, and a double step is marked special
// when it passes over an attacked square). Sorted by code.
inline std::vector<Move> plain_moves(const Position& pos, Bitboard attacked) {
  std::vector<Move> moves;
  const int side = pos.side_to_move();
  const int up = side == 0 ? 1 : -1;
  const int last_rank = side == 0 ? 7 : 0, home_rank = side == 0 ? 1 : 6;
  const auto add_pawn_move = [&](int from, int to) {
    if (rank_of(to) == last_rank) {
      for (int index = 0; index < 4; index++)
        moves.push_back(static_cast<Move>(make_move_code(from, to) + MOVE_SPECIAL + (index << PROMOTION_SHIFT)));
    } else {
      moves.push_back(make_move_code(from, to));
    }
  };
  for (int from = 0; from < 64; from++) {
    const int p = pos.piece_on(from);
    if (colour_of[p] != side) continue;
    if (is_pawn(p)) {
      for_each_attacked(pos, from, [&](int to) {
        if (colour_of[pos.piece_on(to)] == (side ^ 1)) add_pawn_move(from, to);
      });
      const int one = from + up;
      if (pos.piece_on(one) != EMPTY) continue;
      add_pawn_move(from, one);
      if (rank_of(from) == home_rank && pos.piece_on(one + up) == EMPTY)
        moves.push_back(static_cast<Move>(make_move_code(from, one + up) | ((attacked & bit(one)) ? MOVE_SPECIAL : 0)));
      continue;
    }
    for_each_attacked(pos, from, [&](int to) {
      if (colour_of[pos.piece_on(to)] != side) moves.push_back(make_move_code(from, to));
    });
  }
  // Castling: the right, the squares between king and rook empty, the king's square and the
  // one it passes over not attacked.
  struct Castling { uint8_t right; Move move; int between[3]; int passed; };
  constexpr Castling castlings[4] = {
      {WHITE_SHORT, WHITE_SHORT_CASTLING, {40, 48, 40}, 40}, {WHITE_LONG, WHITE_LONG_CASTLING, {24, 16, 8}, 24},
      {BLACK_SHORT, BLACK_SHORT_CASTLING, {47, 55, 47}, 47}, {BLACK_LONG, BLACK_LONG_CASTLING, {31, 23, 15}, 31},
  };
  if (!(attacked & bit(king_square_of(pos, side))))
    for (const Castling& c : castlings) {
      const bool white_right = (c.right & (WHITE_SHORT | WHITE_LONG)) != 0;
      if (!(pos.castle_flags() & c.right) || white_right != (side == 0) || (attacked & bit(c.passed))) continue;
      if (std::all_of(std::begin(c.between), std::end(c.between), [&](int s) { return pos.piece_on(s) == EMPTY; }))
        moves.push_back(c.move);
    }
  // En passant: the pawn on the en-passant square is the opponent's, taken by a pawn beside it.
  const int ep = pos.ep_square();
  if (ep != 0 && pos.piece_on(ep) == code_of(side ^ 1, WHITE_PAWN))
    for (const int df : {-1, 1}) {
      const int file = file_of(ep) + df;
      if (file < 0 || file > 7 || pos.piece_on(make_square(file, rank_of(ep))) != code_of(side, WHITE_PAWN)) continue;
      moves.push_back(static_cast<Move>(make_move_code(make_square(file, rank_of(ep)), ep + up) | MOVE_SPECIAL));
    }
  std::sort(moves.begin(), moves.end());
  return moves;
}

// Reads a move text as the move handler does and checks what the reader owes: it leaves the
// position as it found it, its end lies inside the text, and a move that comes back is a
// legal move of the position (one of legal, when the caller has listed them). Returns the
// move, or 0.
inline Move read_back(GamePosition& pos, const std::string& text, const std::string& where,
                      const LegalMoves* legal = nullptr) {
  const PositionState before = PositionState::of(pos);
  const char* end = nullptr;
  const Move m = parse_move(pos, text.c_str(), &end);
  if (!(PositionState::of(pos) == before)) fault("reading a move changed the position", text + " in " + where);
  if (end == nullptr || end < text.c_str() || end > text.c_str() + text.size())
    fault("the end of the move text lies outside it", text + " in " + where);
  if (m != 0 && !(legal ? legal->contains(m) : is_legal_move(pos, m)))
    fault("the reader returned no legal move", text + " in " + where);
  return m;
}

// Whether another legal king move goes from the e-file to the file of the castling move's
// destination: the castling forms fix only the king, the e-file and the c- or g-file, so in
// Knightmate, where the king on e1 also jumps to c2 and g2, "O-O" then names two moves.
inline bool castling_text_is_ambiguous(const Position& pos, const LegalMoves& legal, Move castling) {
  for (const MoveEntry& e : legal) {
    const Move r = e.move;
    if (r != castling && is_king(pos.piece_on(move_from(r))) && file_of(move_from(r)) == 4 &&
        file_of(move_to(r)) == file_of(move_to(castling)))
      return true;
  }
  return false;
}

// Every legal move of the position reads back as itself from both texts Tobrik writes for
// it, its algebraic text and its coordinate text, and writing them leaves the position as
// it was.
inline void check_written_moves(GamePosition& pos, const std::string& where) {
  const LegalMoves legal(pos);
  for (const MoveEntry& e : legal) {
    const Move m = e.move;
    for (const bool algebraic : {true, false}) {
      const PositionState before = PositionState::of(pos);
      const std::string text = algebraic ? san_text(pos, m).c_str() : coordinate_text(pos, m).c_str();
      if (!(PositionState::of(pos) == before)) fault("writing a move changed the position", text + " in " + where);
      const Move back = read_back(pos, text, where, &legal);
      const bool castling = kind_of(m, pos.piece_on(move_from(m))) == MoveKind::CASTLING;
      if (back == 0 && algebraic && castling && castling_text_is_ambiguous(pos, legal, m)) continue;
      if (back != m)
        fault("a written move does not read back as itself",
              text + " (" + move_name(m) + ") reads as " + (back ? move_name(back) : "nothing") + " in " + where);
    }
  }
}

}  // namespace tobrik::fuzz
