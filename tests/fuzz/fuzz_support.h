// Shared by the fuzz targets: snapshots of the game, the soundness of a position, and the
// text a printing routine writes.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "position/hash.h"
#include "position/make_move.h"
#include "position/movegen.h"
#include "position/position.h"

namespace tobrik::fuzz {

// Ends the run as a finding, with a message that names what went wrong.
[[noreturn]] inline void fault(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "fuzz finding: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

// Sends standard output to /dev/null: the program's own lines ("fen error", the search's
// lines) are of no use to the fuzzer and would only slow it.
inline void silence_standard_output() {
  const int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd >= 0) {
    dup2(null_fd, STDOUT_FILENO);
    close(null_fd);
  }
}

// Everything of the game that a refused position text or a routine that must leave the
// game alone may not change.
struct GameState {
  Position position;
  int32_t ply;
  int undo_sp, move_sp;
  uint8_t undo_log[UNDO_LOG_SIZE];
  uint32_t hash_history[HASH_HISTORY_SIZE];

  void take() {
    position = tobrik::position;
    ply = tobrik::ply;
    undo_sp = tobrik::undo_sp;
    move_sp = tobrik::move_sp;
    std::memcpy(undo_log, tobrik::undo_log, static_cast<size_t>(undo_sp));
    std::memcpy(hash_history, tobrik::hash_history, sizeof hash_history);
  }
  bool same() const {
    return std::memcmp(&position, &tobrik::position, sizeof position) == 0 && ply == tobrik::ply &&
           undo_sp == tobrik::undo_sp && move_sp == tobrik::move_sp &&
           std::memcmp(undo_log, tobrik::undo_log, static_cast<size_t>(undo_sp)) == 0 &&
           std::memcmp(hash_history, tobrik::hash_history, sizeof hash_history) == 0;
  }
};

inline std::string square_name(int s) {
  return {static_cast<char>('a' + file_of(s)), static_cast<char>('1' + rank_of(s))};
}

// The position as text, for the messages of findings.
inline std::string describe_position() {
  std::string t;
  for (int rank = 7; rank >= 0; rank--) {
    for (int file = 0; file < 8; file++) {
      const uint8_t p = position.board[make_square(file, rank)];
      t += p < PIECE_CODES ? PIECE_LETTERS[p] : '?';
    }
    t += '/';
  }
  t += (ply & 1) ? " b" : " w";
  t += " castle " + std::to_string(position.castle_flags);
  t += " ep " + std::to_string(position.ep_square);
  return t;
}

// What the rest of the program relies on in every position it plays from: a piece code on
// every square, no pawn on the first or last rank, a castling right only with its king and
// rook at home, an en-passant square only on the pawn of the side not to move that has just
// stepped two squares (the square it passed over empty). "white" and "black" give the move
// to either side and keep the en-passant square; with either_side the pawn may be of the
// side to move. Returns the first fault, or nullptr.
inline const char* position_fault(bool either_side = false) {
  const uint8_t* b = position.board;
  for (int s = 0; s < 64; s++) {
    if (b[s] >= PIECE_CODES) return "a square holds no piece code";
    if ((b[s] == WHITE_PAWN || b[s] == BLACK_PAWN) && (rank_of(s) == 0 || rank_of(s) == 7))
      return "a pawn on the first or last rank";
  }
  const uint8_t flags = position.castle_flags;
  if (flags & ~15) return "castling flags beyond the four rights";
  if ((flags & (WHITE_SHORT | WHITE_LONG)) && b[32] != WHITE_KING) return "a white right without the king on e1";
  if ((flags & (BLACK_SHORT | BLACK_LONG)) && b[39] != BLACK_KING) return "a black right without the king on e8";
  if ((flags & WHITE_SHORT) && b[56] != WHITE_ROOK) return "a white short right without the rook on h1";
  if ((flags & WHITE_LONG) && b[0] != WHITE_ROOK) return "a white long right without the rook on a1";
  if ((flags & BLACK_SHORT) && b[63] != BLACK_ROOK) return "a black short right without the rook on h8";
  if ((flags & BLACK_LONG) && b[7] != BLACK_ROOK) return "a black long right without the rook on a8";
  const int ep = position.ep_square;
  if (ep != 0) {
    bool white_to_move = (ply & 1) == 0;
    if (ep >= 64) return "an en-passant square off the board";
    if (either_side) white_to_move = rank_of(ep) == 4;
    if (rank_of(ep) != (white_to_move ? 4 : 3)) return "an en-passant square off the double step's rank";
    if (b[ep] != (white_to_move ? BLACK_PAWN : WHITE_PAWN)) return "an en-passant square without the enemy pawn";
    if (b[white_to_move ? ep + 1 : ep - 1] != EMPTY) return "an en-passant pawn that passed no empty square";
  }
  return nullptr;
}

// The text that a printing routine writes for a move.
inline std::string printed(void (*print)(Move), Move m) {
  char* buffer = nullptr;
  size_t length = 0;
  std::FILE* memory = open_memstream(&buffer, &length);
  if (memory == nullptr) fault("open_memstream failed");
  std::FILE* const saved = stdout;
  stdout = memory;
  print(m);
  stdout = saved;
  std::fclose(memory);
  std::string text(buffer, length);
  std::free(buffer);
  return text;
}

// The input as a C string: it ends at the first NUL byte, as the program's reader ends a line.
inline std::string text_of_input(const uint8_t* data, size_t size) {
  if (size == 0) return "";
  const void* nul = std::memchr(data, 0, size);
  const size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) : size;
  return std::string(reinterpret_cast<const char*>(data), length);
}

}  // namespace tobrik::fuzz
