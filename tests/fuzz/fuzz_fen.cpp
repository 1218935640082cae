// libFuzzer target: position text alone. Each input is read as the text behind "fen" (up to
// its first NUL byte) while a game is in progress. A refused text must leave that game
// exactly as it was; an accepted one must give a sound position (see position_fault) with
// fresh stacks, and in both variants every generated move must keep it sound and be taken
// back exactly. Beside that, the search's own routines must agree with the generator and
// the attack maps they stand in for: the set-based generator, the bit-sliced attack counts
// and the check and legality tests from the piece sets.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "front/globals.h"
#include "fuzz_support.h"
#include "position/attacks.h"
#include "position/bitboard.h"
#include "position/hash.h"
#include "position/make_move.h"
#include "position/movegen.h"
#include "position/position.h"

namespace {

using namespace tobrik;

// The game in progress before each input: 1. e4 e5 2. Nf3 played, with two entries of an
// outer caller on the move stack.
void start_prior_game() {
  knightmate = 0;
  setup_board(START_POSITION);
  for (const Move m : {make_move_code(33, 35), make_move_code(38, 36), make_move_code(48, 42)}) {
    compute_attacks();
    make_move(m);
    hash_history[ply] = hash_key();
  }
  move_stack[0] = {111, 1};
  move_stack[1] = {222, 2};
  move_sp = 2;
}

fuzz::GameState before;

std::string where(const std::string& text) {
  return text + " in " + (knightmate ? "Knightmate" : "normal chess");
}

std::string move_text(Move m) { return fuzz::square_name(move_from(m)) + fuzz::square_name(move_to(m)); }

// The entries the set-based generator of the search appends are those of generate_moves,
// keys included, in an order of their own; [base, end) holds generate_moves' own.
void compare_generators(uint16_t threshold, int base, int end, const std::string& text) {
  const int side = ply & 1;
  generate_search_moves(threshold, attacked_squares(side ^ 1));
  std::vector<uint32_t> ours, search;
  for (int i = base; i < end; i++) ours.push_back(sort_value(move_stack[i]));
  for (int i = end; i < move_sp; i++) search.push_back(sort_value(move_stack[i]));
  move_sp = end;
  std::sort(ours.begin(), ours.end());
  std::sort(search.begin(), search.end());
  if (ours != search)
    fuzz::fault("the search's generator and generate_moves disagree",
                "threshold " + std::to_string(threshold) + " from " + where(text));
}

// The bit-sliced attack counts agree with the attack maps.
void compare_attack_counts(const std::string& text) {
  for (int side = 0; side < 2; side++) {
    const AttackCounts c = count_attacks(side);
    for (int s = 0; s < 64; s++) {
      int n = 0;
      for (int i = 0; i < 5; i++) n |= static_cast<int>((c.plane[i] >> s) & 1) << i;
      if (n != sides[side].attacks[s])
        fuzz::fault("the attack counts disagree with the attack maps",
                    fuzz::square_name(s) + " from " + where(text));
    }
  }
}

void check_moves(const std::string& text) {
  compute_attacks();
  compare_attack_counts(text);
  if (side_to_move_in_check() != in_check()) fuzz::fault("the check tests disagree", where(text));
  const int base = move_sp;
  generate_moves(CAPTURE_KEY);
  compare_generators(CAPTURE_KEY, base, move_sp, text);
  move_sp = base;
  generate_moves(0);
  const int end = move_sp;
  compare_generators(0, base, end, text);
  for (int i = base; i < end; i++) {
    const Move m = move_stack[i].move;
    const int mover = position.board[move_from(m)];
    const bool white = (ply & 1) == 0;
    if (mover == EMPTY || (mover > BLACK_OFFSET) == white)
      fuzz::fault("a generated move of no piece of the side to move", text);
    const Position position_before = position;
    const int32_t ply_before = ply;
    const int undo_sp_before = undo_sp;
    make_move(m);
    if (const char* f = fuzz::position_fault()) fuzz::fault(f, "after the move " + move_text(m) + " from " + where(text));
    // The search's legality test, from the piece sets, agrees with the attack maps'.
    const bool left_king_attacked = mover_left_king_attacked();
    compute_attacks();
    if (left_king_attacked != mover_in_check())
      fuzz::fault("the legality tests disagree", move_text(m) + " from " + where(text));
    unmake_move();
    if (std::memcmp(&position_before, &position, sizeof position) != 0 || ply_before != ply ||
        undo_sp_before != undo_sp)
      fuzz::fault("unmaking a move does not restore the position", move_text(m) + " from " + where(text));
  }
  move_sp = base;
  compute_attacks();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_standard_output();
  fill_zobrist();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text_of_input(data, size);
  start_prior_game();
  before.take();
  if (!setup_board(text.c_str())) {
    if (!before.same()) fuzz::fault("a refused text changed the game", text);
    return 0;
  }
  if (const char* f = fuzz::position_fault()) fuzz::fault(f, text);
  if (ply != 0 && ply != 1) fuzz::fault("the ply is not the side to move", text);
  if (undo_sp != 0 || move_sp != 0) fuzz::fault("the stacks are not empty", text);
  if (position.irreversible_ply != ply) fuzz::fault("the irreversible ply is not the side to move", text);
  if (hash_history[ply] != hash_key()) fuzz::fault("the key of the position is not recorded", text);
  for (const int variant : {0, 1}) {
    knightmate = variant;
    check_moves(text);
  }
  knightmate = 0;
  return 0;
}
