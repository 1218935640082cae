// libFuzzer target: move text alone. The first byte picks a position and a variant from a
// fixed set; the rest of the input, up to its first NUL byte, is read as a typed move. The
// reader must either refuse it or return a legal move of that position, and leave the
// position as it found it (see read_back).
//
// The first time a position is picked, every legal move of it must also read back from the
// texts Tobrik writes for it: its algebraic text (san_text) and its coordinate text
// (coordinate_text). That check depends on the position alone, so it runs once per position
// and process. One exception is the reader's rule: the castling forms fix only the king, the
// e-file and the c- or g-file, so in Knightmate, where the king on e1 also jumps to c2 and
// g2, "O-O" reads as nothing while castling and that jump are both legal.

#include <cstdint>
#include <string>

#include "fuzz_support.h"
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

GamePosition position_of(int index, int variant) {
  GamePosition pos;
  pos.set_variant(variant ? Variant::KNIGHTMATE : Variant::NORMAL);
  if (!pos.set_up(POSITIONS[index])) fuzz::fault("a fixed position is refused", POSITIONS[index]);
  return pos;
}

std::string where(int index, int variant) {
  return std::string(POSITIONS[index]) + (variant ? " in Knightmate" : " in normal chess");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_standard_output();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int choice = data[0] % (2 * POSITION_COUNT);
  const int index = choice / 2, variant = choice % 2;
  static GamePosition pos;
  pos = position_of(index, variant);
  if (!round_trip_done[index][variant]) {
    round_trip_done[index][variant] = true;
    fuzz::check_written_moves(pos, where(index, variant));
  }
  fuzz::read_back(pos, fuzz::text_of_input(data + 1, size - 1), where(index, variant));
  return 0;
}
