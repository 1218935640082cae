// libFuzzer target: move text alone. The first byte picks a position and a variant from a
// fixed set; the rest of the input, up to its first NUL byte, is read as a typed move. The
// reader must either refuse it or return a legal move of that position, and leave the game
// as it found it.
//
// The first time a position is picked, every legal move of it must also read back from
// the texts Tobrik writes for it: its algebraic text (print_move_san) and its coordinate
// text (print_move). That check depends on the position alone, so it runs once per position
// and process. One exception is the reader's rule: the castling forms fix only the king,
// the e-file and the c- or g-file, so in Knightmate, where the king on e1 also jumps to c2
// and g2, "O-O" reads as nothing while castling and that jump are both legal.

#include <cstdint>
#include <string>

#include "front/globals.h"
#include "fuzz_support.h"
#include "position/attacks.h"
#include "position/hash.h"
#include "position/make_move.h"
#include "position/movegen.h"
#include "position/notation.h"
#include "position/position.h"

namespace {

using namespace tobrik;

// Positions rich in what move text must tell apart: castling on both wings (also where a
// Knightmate king could jump to the same file), en passant (also pinned), promotions with
// capture and check, pieces of one kind that reach the same square, pawns and bishops on
// the b-file, mate, a board without kings.
constexpr const char* POSITIONS[] = {
    START_POSITION,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "r3k2r/pppppp1p/8/8/8/8/PP1PPP1P/R3K2R w KQkq -",
    "r3k2r/pp1ppp1p/8/8/8/8/PPPPPP1P/R3K2R b KQkq -",
    "8/8/8/K2pP2r/8/8/8/4k3 w - d6",
    "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3",
    "1r2k3/P1P5/8/8/8/8/5p1p/4K1R1 w - -",
    "1r2k3/P1P5/8/8/8/8/5p1p/4K1R1 b - -",
    "1k6/2N1N3/8/3q4/8/2N1N3/8/Q1Q1K2R w K -",
    "4k3/8/8/8/8/2p5/1P1B4/R3K2R w KQ -",
    "6k1/5ppp/8/8/8/8/5PPP/R3R1K1 w - -",
    "8/8/3q4/8/8/3Q4/8/8 w - -",
};
constexpr int POSITION_COUNT = sizeof POSITIONS / sizeof POSITIONS[0];

bool round_trip_done[POSITION_COUNT][2];

fuzz::GameState before;

void set_up(int index, int variant) {
  knightmate = variant;
  if (!setup_board(POSITIONS[index])) fuzz::fault("a fixed position is refused", POSITIONS[index]);
  // Entries of an outer caller on the move stack, which the reader must keep.
  move_stack[0] = {111, 1};
  move_stack[1] = {222, 2};
  move_sp = 2;
}

std::string where(int index, int variant) {
  return std::string(POSITIONS[index]) + (variant ? " in Knightmate" : " in normal chess");
}

// Reads the text as the move handler does; a move that comes back must be legal here.
Move read_back(const std::string& text, int index, int variant) {
  before.take();
  const char* end = nullptr;
  const Move m = parse_move(text.c_str(), &end);
  if (!before.same()) fuzz::fault("reading a move changed the game", text + " in " + where(index, variant));
  if (end == nullptr || end < text.c_str() || end > text.c_str() + text.size())
    fuzz::fault("the end of the move text lies outside it", text);
  if (m == 0) return 0;
  compute_attacks();
  const int base = move_sp;
  generate_moves(0);
  bool generated = false;
  for (int i = base; i < move_sp; i++) generated |= move_stack[i].move == m;
  move_sp = base;
  if (!generated || is_illegal(m))
    fuzz::fault("the reader returned no legal move", text + " in " + where(index, variant));
  return m;
}

bool is_castling(Move m) {
  return m == WHITE_SHORT_CASTLING || m == WHITE_LONG_CASTLING || m == BLACK_SHORT_CASTLING ||
         m == BLACK_LONG_CASTLING;
}

// Another legal king move among the generated ones [first, last) goes from the e-file to
// the file of the castling move's destination.
bool castling_text_is_ambiguous(Move castling, int first, int last) {
  const int king = (ply & 1) ? BLACK_KING : WHITE_KING;
  for (int i = first; i < last; i++) {
    const Move r = move_stack[i].move;
    if (r != castling && position.board[move_from(r)] == king && file_of(move_from(r)) == 4 &&
        file_of(move_to(r)) == file_of(move_to(castling)) && !is_illegal(r))
      return true;
  }
  return false;
}

void round_trip(int index, int variant) {
  compute_attacks();
  const int base = move_sp;
  generate_moves(0);
  const int end = move_sp;
  for (int i = base; i < end; i++) {
    const Move m = move_stack[i].move;
    if (is_illegal(m)) continue;
    move_sp = end;  // the reader and the writers work above the generated moves
    for (void (*print)(Move) : {print_move_san, print_move}) {
      before.take();
      const std::string text = fuzz::printed(print, m);
      if (!before.same()) fuzz::fault("writing a move changed the game", text + " in " + where(index, variant));
      const Move back = read_back(text, index, variant);
      if (back == 0 && print == print_move_san && is_castling(m) && castling_text_is_ambiguous(m, base, end))
        continue;
      if (back != m)
        fuzz::fault("a written move does not read back as itself",
                    text + " reads as " + (back ? fuzz::printed(print_move, back) : "nothing") + " in " +
                        where(index, variant));
    }
  }
  move_sp = base;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_standard_output();
  fill_zobrist();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int choice = data[0] % (2 * POSITION_COUNT);
  const int index = choice / 2, variant = choice % 2;
  set_up(index, variant);
  if (!round_trip_done[index][variant]) {
    round_trip_done[index][variant] = true;
    round_trip(index, variant);
  }
  read_back(fuzz::text_of_input(data + 1, size - 1), index, variant);
  knightmate = 0;
  return 0;
}
